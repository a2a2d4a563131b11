// The search results as plain data: the present-programme drop, the groups, the pages, the
// TV guide list and the time-line jump, from hits alone.

#include "search/search_results.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::search;

namespace {

// The minute offsets in this file count from this instant, 12:00 in Japan. It is given in UTC, so
// the time zone of the machine can't shift an expected value.
const QDateTime kT0(QDate(2026, 12, 21), QTime(3, 0), QTimeZone::utc());
constexpr qint64 kMinute = 60LL * 1000 * 1000;

// Guide hits keep times in microseconds, while Qt returns milliseconds, hence the factor 1000
// before the minutes are added: at(1) lies 60,000,000 above at(0).
qint64 at(int minutes) { return kT0.toMSecsSinceEpoch() * 1000 + minutes * kMinute; }

// Without a startMinute the hit keeps hasStart and start as default-built, yet still gets an end
// counted from kT0, so such a hit with the default length ends at minute 30.
GuideHit hit(qint64 id, ChannelKey k, std::optional<int> startMinute, int minutes = 30,
             qint64 genre = 3) {
    GuideHit h;
    h.id = id;
    h.networkId = k.networkId;
    h.tsId = k.tsId;
    h.serviceId = k.serviceId;
    // The wave follows from the network id alone: 4 gives 2, 6 and 7 give 3, and the rest, such as
    // 32736, give 1.
    h.waveType = k.networkId == 4 ? 2 : k.networkId == 6 || k.networkId == 7 ? 3 : 1;
    h.genreMain = genre;
    if (startMinute) {
        h.hasStart = true;
        h.start = at(*startMinute);
    }
    h.hasEnd = true;
    h.end = at(startMinute.value_or(0) + minutes);
    return h;
}

// Stored channels hold QDateTime values instead of microseconds, and their present programme lasts
// 30 minutes whatever the start.
store::Channel channel(ChannelKey k, int startMinute, qint64 source, const char* number,
                       qint64 genre = 3) {
    store::Channel c;
    c.network_id = k.networkId;
    c.ts_id = k.tsId;
    c.service_id = k.serviceId;
    c.source = source;
    c.channel_id = QString::fromUtf8(number);
    c.genreMain = genre;
    c.start_time = kT0.addSecs(qint64(startMinute) * 60);
    c.end_time = c.start_time.addSecs(30 * 60);
    return c;
}

ChannelEntry entry(ChannelKey k, qint64 source, const char* number) {
    return ChannelEntry{k, source, QString::fromUtf8(number), std::nullopt};
}

const ChannelKey kTr1{32736, 32736, 1024};
const ChannelKey kTr2{32737, 32737, 1032};
const ChannelKey kBs1{4, 16625, 101};
const ChannelKey kCs1{7, 24608, 333};
// This key stays out of lineUp() on purpose; it stands for a service that has hits but no place in
// the channel list.
const ChannelKey kUnlisted{4, 16626, 999};

std::shared_ptr<const std::vector<GuideHit>> shared(std::vector<GuideHit> hits) {
    return std::make_shared<const std::vector<GuideHit>>(std::move(hits));
}

// The order matters: the page tests expect pages in this sequence.
std::vector<ChannelEntry> lineUp() {
    return {entry(kTr1, 1, "1"), entry(kTr2, 1, "2"), entry(kBs1, 2, "101"), entry(kCs1, 3, "333")};
}

std::vector<qint64> ids(const GuideHitList& list) {
    std::vector<qint64> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.at(i).id);
    return out;
}

TEST(SearchResults, AGuideHitStartingWithItsServicesPresentProgrammeIsDropped) {
    RunInputs in;
    // Three hits share BS1, at minute 0, at minute 30 and without a start, so one service shows
    // what is dropped and what stays. A hit without a start has nothing to compare and survives
    // both runs.
    in.guideHits = shared({hit(1, kBs1, 0), hit(2, kBs1, 30), hit(3, kTr1, 0), hit(4, kCs1, 0),
                           hit(5, kBs1, std::nullopt)});
    // BS1's present programme starts at 0; the channel itself is no hit. TR1 has no stored
    // channel; CS1's present programme started earlier.
    in.storedChannels = {channel(kBs1, 0, 2, "101"), channel(kCs1, -10, 3, "333"),
                         channel(kBs1, 30, 2, "101")};  // a later record of BS1: the first counts
    in.allChannels = lineUp();
    const auto r = buildResults(in);
    EXPECT_EQ(ids(r->allEpg()), (std::vector<qint64>{2, 3, 4, 5}));
    // The caches cover every stored service, read from this run's records.
    ASSERT_TRUE(r->channelById.contains("4_16625_101"));
    EXPECT_EQ(r->channelById.value("4_16625_101").start_time, kT0);

    // The next run sees the present programme that changed since.
    in.storedChannels = {channel(kBs1, 30, 2, "101")};
    // With BS1's present programme now at minute 30, hit 2 is dropped and hit 1 comes back, so
    // nothing of the first run is carried over.
    EXPECT_EQ(ids(buildResults(in)->allEpg()), (std::vector<qint64>{1, 3, 4, 5}));
}

TEST(SearchResults, GroupsKeepFirstAppearanceAndSortByStart) {
    // A group holds indices into the input vector, not hit ids. For BS1 the hits sit at indices 0,
    // 2 and 3 with starts 60, none and 5, which sorts to 3, 0, 2.
    const std::vector<GuideHit> hits{hit(1, kBs1, 60), hit(2, kTr1, 10), hit(3, kBs1, std::nullopt),
                                     hit(4, kBs1, 5), hit(5, kTr1, 0)};
    const Groups g = groupEpgByChannelKey(hits);
    EXPECT_EQ(g.keys, (std::vector<ChannelKey>{kBs1, kTr1}));
    EXPECT_EQ(*g.find(kBs1), (std::vector<quint32>{3, 0, 2}));  // 5, 60, then without a start
    EXPECT_EQ(*g.find(kTr1), (std::vector<quint32>{4, 1}));
    // A key without hits yields a null pointer, so a caller has to test the result of find()
    // before dereferencing it.
    EXPECT_EQ(g.find(kCs1), nullptr);

    const std::vector<store::Channel> channels{channel(kTr2, 20, 1, "2"), channel(kTr1, 0, 1, "1"),
                                               channel(kTr2, 5, 1, "2")};
    const Groups c = groupChannelsByChannelKey(channels);
    EXPECT_EQ(c.keys, (std::vector<ChannelKey>{kTr2, kTr1}));
    EXPECT_EQ(*c.find(kTr2), (std::vector<quint32>{2, 0}));
}

TEST(SearchResults, PagesFollowTheChannelListNotTheHits) {
    struct Case {
        const char* name;
        QSet<ChannelKey> withHits;
        std::vector<ChannelKey> pages;
    };
    // An empty set means no narrowing and gives all four pages. Otherwise the list is walked in
    // its own order, which is why TR2 precedes BS1 although the set names BS1 first.
    const Case cases[] = {
        {"hits on BS and terrestrial", {kBs1, kTr2}, {kTr2, kBs1}},
        {"no hit: every listed channel", {}, {kTr1, kTr2, kBs1, kCs1}},
        {"a channel that is not listed gets no page", {kUnlisted, kCs1}, {kCs1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildPagedChannelKeys(lineUp(), c.withHits), c.pages) << c.name;
}

TEST(SearchResults, TheTvGuideListFiltersByWaveChannelHourAndGenre) {
    RunInputs in;
    // The channels go in as BS1, TR2, TR1, so the expected 1024, 1032, 101 can't come from input
    // order. None has genre 7, which empties the channel part of the genre case.
    in.channelHits = {channel(kBs1, 0, 2, "101"), channel(kTr2, 0, 1, "2"),
                      channel(kTr1, 0, 1, "1", 5)};
    // In the scan's order: earliest first, without a start last.
    const std::vector<GuideHit> scanned{hit(1, kBs1, 60), hit(2, kTr1, 90),
                                        hit(3, kCs1, 120, 30, 7), hit(5, kTr2, 150, 60),
                                        hit(4, kBs1, std::nullopt)};
    in.guideHits = shared(scanned);
    in.allChannels = lineUp();
    const auto r = buildResults(in);
    struct Case {
        const char* name;
        EpgViewFilter filter;
        std::vector<qint64> items;
        std::vector<qint64> channelServices;
    };
    EpgViewFilter bs;
    bs.wave = BroadcastType::bs;
    EpgViewFilter one;
    one.channel = kTr1;
    EpgViewFilter hour;
    // The window runs from minute 160 to 220. Hit 5 runs from 150 to 210 and overlaps it, while
    // hit 3 ends at 150 and falls out.
    hour.dayTime = kT0.addSecs(160 * 60);  // 2:40 after: only the hour from then
    EpgViewFilter genre;
    genre.genre = 7;
    const Case cases[] = {
        {"everything, channels by source then number", {}, {1, 2, 3, 5, 4}, {1024, 1032, 101}},
        {"BS keeps network 4 only", bs, {1, 4}, {101}},
        {"one channel", one, {2}, {1024}},
        // An item without a start passes the hour; the channels have all ended by then.
        {"the hour from a time", hour, {5, 4}, {}},
        {"a genre", genre, {3}, {}},
    };
    for (const Case& c : cases) {
        const EpgViewCache cache = buildEpgViewCache(*r, lineUp(), c.filter);
        EXPECT_EQ(ids(cache.items), c.items) << c.name;
        std::vector<qint64> services;
        for (const auto& ch : cache.channels) services.push_back(ch.service_id);
        EXPECT_EQ(services, c.channelServices) << c.name;
    }
    // The show-all page: listed channels only, in start order.
    std::vector<GuideHit> withStray = scanned;
    // Hit 6 starts at minute 10, earlier than the others, but its service isn't in lineUp(), so
    // the expected ids equal those of the unfiltered case.
    withStray.push_back(hit(6, kUnlisted, 10));
    in.guideHits = shared(withStray);
    const auto withUnlisted = buildResults(in);
    EXPECT_EQ(ids(buildShowAllPage(*withUnlisted, lineUp(), {}).items),
              (std::vector<qint64>{1, 2, 3, 5, 4}));
}

TEST(SearchResults, TheTimeLineJumpsToTheFirstRowAtOrAfterATime) {
    // Rows are numbered through both lists: channels take 0 and 1, guide hits 2 to 5. From minute
    // 20 the candidates are channel row 1 at 60 and guide row 2 at 30, and the earlier start wins.
    const std::vector<store::Channel> channels{channel(kTr1, 0, 1, "1"), channel(kTr2, 60, 1, "2")};
    auto hits = std::make_shared<const std::vector<GuideHit>>(std::vector<GuideHit>{
        hit(1, kBs1, 30), hit(2, kBs1, 60), hit(3, kBs1, 90), hit(4, kBs1, std::nullopt)});
    const GuideHitList items(hits);
    struct Case {
        const char* name;
        int minute;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {"the first channel row", -5, 0},
        {"a guide row before the next channel row", 20, 2},
        {"the same minute: the guide row", 60, 3},
        {"later than every start: the last row", 500, 5},
        {"only a guide row left", 75, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timelineTarget(channels, items, kT0.addSecs(c.minute * 60)), c.row) << c.name;
    // With no rows at all there is no target. With channels but no guide hits, a time past the end
    // falls back to the last channel row, index 1.
    EXPECT_EQ(timelineTarget({}, GuideHitList(), kT0), std::nullopt);
    EXPECT_EQ(timelineTarget(channels, GuideHitList(), kT0.addSecs(500 * 60)), 1u);
}

TEST(SearchResults, ChannelMapsReadWithMissingIdsAsZero) {
    const ChannelEntry e = channelEntryOf(
        {{"service_id", 101}, {"source", 2}, {"logo_image_base64", QStringLiteral("abc")}});
    EXPECT_EQ(e.key, (ChannelKey{0, 0, 101}));
    EXPECT_EQ(e.source, 2);
    EXPECT_EQ(e.logo, QStringLiteral("abc"));
    // A logo value that isn't text leaves the logo unset instead of being converted.
    EXPECT_FALSE(channelEntryOf({{"logo_image_base64", 5}}).logo);
    EXPECT_EQ(idKeyOf({4, 16625, 101}), "4_16625_101");
    // A source number outside the known ones falls back to terrestrial.
    EXPECT_EQ(broadcastTypeOfSource(9), BroadcastType::tr);
    EXPECT_TRUE(waveMatches(BroadcastType::cs, 6));
    EXPECT_FALSE(waveMatches(BroadcastType::tr, 7));
    EXPECT_TRUE(waveMatches(BroadcastType::clear, 7));
}

}  // namespace
