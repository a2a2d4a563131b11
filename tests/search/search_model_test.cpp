// The search screen model over a stored guide, recordings and channels: the runs through
// the index against the database queries with the post-processing they stand in for, the
// result pages, the request ids, the history, and the faults of the flow mended.

#include "search_model_fixture.h"

#include "store/db/database_service.h"

#include <QSignalSpy>

#include <algorithm>

using namespace korvane;
using namespace korvane::test;

namespace {

// The screen's search as the database gives it, post-processed as the flow describes:
// the three queries, the guide hits starting with their channel's present programme
// dropped, the grouping and the pages.
struct Reference {
    std::vector<qint64> channels;
    std::vector<qint64> guide;
    std::vector<qint64> contents;
    std::vector<ChannelKey> groupKeys;
    std::map<QString, std::vector<qint64>> guideByKey;
    std::vector<ChannelKey> pages;
};

struct Filters {
    qint64 epgGenre = -1;
    BroadcastType contentWave = BroadcastType::clear;
    qint64 contentGenre = -1;
    std::optional<QDate> yearMonth;
};

Filters epgGenre(qint64 genre) {
    Filters f;
    f.epgGenre = genre;
    return f;
}
Filters contentWave(BroadcastType wave) {
    Filters f;
    f.contentWave = wave;
    return f;
}
Filters contentGenre(qint64 genre) {
    Filters f;
    f.contentGenre = genre;
    return f;
}
Filters month(QDate firstDay) {
    Filters f;
    f.yearMonth = firstDay;
    return f;
}

Reference reference(SQLite::Database& db, const QString& keyword, const Filters& f,
                    const std::array<QList<QVariantMap>, 3>& lists) {
    Reference r;
    const QString half = store::toHalfWidth(keyword);
    const QStringList words = store::searchWords(half);
    const std::optional<qint64> genre =
        f.epgGenre >= 0 ? std::optional<qint64>(f.epgGenre) : std::nullopt;
    store::ChannelCollection channels(db);
    for (const auto& c : channels.search(words, genre, kNow)) r.channels.push_back(c.id);
    store::ContentSearchFilter filter;
    if (f.contentWave == BroadcastType::tr) filter.broadcast = store::BroadcastKind::terrestrial;
    if (f.contentWave == BroadcastType::bs) filter.broadcast = store::BroadcastKind::bs;
    if (f.contentWave == BroadcastType::cs) filter.broadcast = store::BroadcastKind::cs;
    if (f.contentGenre >= 0) filter.genreMain = f.contentGenre;
    if (f.yearMonth)
        filter.startRange = store::japanMonthRange(f.yearMonth->year(), f.yearMonth->month());
    for (const auto& c : store::ContentCollection(db).search(words, filter))
        r.contents.push_back(c.id);
    std::vector<store::VideoEPGInfoEntity> guide =
        store::searchEpgForScreenInDatabase(db, half, genre, kNow);
    std::vector<store::VideoEPGInfoEntity> kept;
    for (const auto& e : guide) {
        const auto present =
            channels.findByIds(e.stream->krNetworkId, e.stream->krTsId, e.stream->krServiceId);
        if (present && e.epgBase->scheduledStartTime == present->start_time) continue;
        kept.push_back(e);
    }
    QSet<ChannelKey> withHits;
    for (const auto& c : channels.search(words, genre, kNow)) {
        const ChannelKey k = ChannelKey::fromChannel(c);
        if (!withHits.contains(k)) r.groupKeys.push_back(k);
        withHits.insert(k);
    }
    std::vector<ChannelKey> guideKeys;
    for (const auto& e : kept) {
        r.guide.push_back(e.id);
        const ChannelKey k = ChannelKey::fromStream(*e.stream);
        auto& list = r.guideByKey[k.toString()];
        if (list.empty()) guideKeys.push_back(k);
        list.push_back(e.id);
        withHits.insert(k);
    }
    for (const auto& list : lists)
        for (const auto& m : list) {
            const ChannelKey k = channelEntryOf(m).key;
            if (withHits.isEmpty() || withHits.contains(k)) r.pages.push_back(k);
        }
    return r;
}

// The model's answer in the same shape.
Reference answerOf(const SearchScreenModel& m) {
    Reference r;
    for (const auto& c : m.channelResults()) r.channels.push_back(c.id);
    for (std::size_t i = 0; i < m.epgResults().size(); ++i)
        r.guide.push_back(m.epgResults().at(i).id);
    for (const auto& c : m.contentResults()) r.contents.push_back(c.id);
    r.groupKeys = m.results().channelGroups.keys;
    for (const ChannelKey& k : m.results().epgGroups.keys) {
        const GuideHitList list = m.results().epgOf(k);
        for (std::size_t i = 0; i < list.size(); ++i)
            r.guideByKey[k.toString()].push_back(list.at(i).id);
    }
    r.pages = m.pagedChannelKeys();
    return r;
}

void applyFilters(SearchScreenModel& m, const Filters& f) {
    if (f.epgGenre != m.epgGenre()) m.setEpgGenre(f.epgGenre);
    if (f.contentWave != m.contentWave()) m.setContentWave(f.contentWave);
    if (f.contentGenre != m.contentGenre()) m.setContentGenre(f.contentGenre);
    if (f.yearMonth != m.contentYearMonth()) m.setContentYearMonth(f.yearMonth);
}

TEST_F(SearchModelTest, RunsThroughTheIndexEqualTheDatabaseQueries) {
    fill(6);
    const auto lists = channelMaps(6);
    auto& m = open();
    struct Case {
        const char* name;
        const char* keyword;
        Filters filters;
    };
    const Case cases[] = {
        {"common word", "ニュース", {}},
        {"cast name", "山田太郎", {}},
        {"rare title", "珍品", {}},
        {"three words", "ニュース 天気 7", {}},
        {"one kanji", "旅", {}},
        {"full-width letters", "ＭＩＮＡＴＯ", {}},
        {"ASCII in another case", "MiNaTo", {}},
        {"full-width in the short text", "ＡＢＣ", {}},
        {"ideographic space between words", "ニュース　天気", {}},
        {"channel name", "テスト局", {}},
        {"no hit", "存在しない番組", {}},
        {"empty keyword", "", {}},
        {"only white space", " \t　", {}},
        {"percent", "%", {}},
        {"a word inside another", "ニュー ニュース", {}},
        {"guide genre", "ニュース", epgGenre(1)},
        {"guide genre, empty keyword", "", epgGenre(5)},
        {"recorded terrestrial", "", contentWave(BroadcastType::tr)},
        {"recorded BS", "minato", contentWave(BroadcastType::bs)},
        {"recorded CS", "", contentWave(BroadcastType::cs)},
        {"recorded genre", "", contentGenre(2)},
        {"recorded month", "", month(QDate(2026, 11, 1))},
        {"every filter", "ニュース", {1, BroadcastType::bs, 0, QDate(2026, 12, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        applyFilters(m, c.filters);
        search(m, QString::fromUtf8(c.keyword));
        const Reference want = reference(db(), QString::fromUtf8(c.keyword), c.filters, lists);
        const Reference got = answerOf(m);
        EXPECT_EQ(got.channels, want.channels);
        EXPECT_EQ(got.guide, want.guide);
        EXPECT_EQ(got.contents, want.contents);
        EXPECT_EQ(got.groupKeys, want.groupKeys);
        EXPECT_EQ(got.guideByKey, want.guideByKey);
        EXPECT_EQ(got.pages, want.pages);
        EXPECT_EQ(m.programmeCount(), want.channels.size() + want.guide.size());
        EXPECT_EQ(m.recordedCount(), want.contents.size());
        EXPECT_EQ(m.pageCount(), want.pages.empty() ? 0
                                                    : int(want.pages.size()) +
                                                          (QString(c.keyword).isEmpty() ? 0 : 1));
        EXPECT_FALSE(m.isSearching());
        // The rows in view are read by id, in the hits' order.
        const auto rows = m.guideRows(m.epgResults(), 0, 5);
        ASSERT_EQ(rows.size(), std::min<std::size_t>(5, want.guide.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].id, want.guide[i]);
        const auto recorded = m.contentRows(0, 3);
        for (std::size_t i = 0; i < recorded.size(); ++i)
            EXPECT_EQ(recorded[i].id, want.contents[i]);
    }
    // The fixture is not trivial: hits, drops and no hits.
    applyFilters(m, {});
    search(m, "ニュース");
    EXPECT_FALSE(m.channelResults().empty());
    EXPECT_FALSE(m.epgResults().empty());
    EXPECT_FALSE(m.contentResults().empty());
}

// "ａｂｃ　ドラマ" is two words, the first in half-width letters: a recording holds both, each
// in any of its three texts, in any letter case.
TEST_F(SearchModelTest, FullWidthLettersAndAnIdeographicSpaceMakeTwoWords) {
    std::vector<store::Content> contents;
    const auto add = [&](const char* key, const char* title, const char* channel, const char* dc) {
        store::Content c;
        c.key = QString::fromUtf8(key);
        c.title = QString::fromUtf8(title);
        c.titleHalfWidth = store::toHalfWidth(c.title);
        c.channel_name = QString::fromUtf8(channel);
        c.channel_nameHalfWidth = store::toHalfWidth(c.channel_name);
        c.epg_base.dc_description = QString::fromUtf8(dc);
        c.dc_descriptionHalfWidth = store::toHalfWidth(c.epg_base.dc_description);
        c.start_time = kNow.addDays(-std::atoi(key));
        contents.push_back(c);
    };
    add("1", "ABCの旅", "みなと総合", "ドラマ特集");  // both, in two fields
    add("2", "ａｂｃドラマ", "", "");                 // both in the title, stored full-width
    add("3", "abc", "BSあおぞら", "");                // one word only
    add("4", "旅", "ドラマch", "aBc が出演");         // both, channel name and description
    add("5", "ドラマ", "", "");                       // the other word only
    store::ContentCollection(db()).putAll(contents);
    index().buildNow();
    auto& m = open();
    search(m, QStringLiteral("ａｂｃ　ドラマ"));
    std::vector<QString> keys;
    for (const auto& c : m.contentResults()) keys.push_back(c.key);
    EXPECT_EQ(keys, (std::vector<QString>{"1", "2", "4"}));
}

// December 2024 is December in Japan, whatever the machine's zone.
TEST_F(SearchModelTest, AYearMonthIsAJapanMonth) {
    struct Rec {
        const char* key;
        QDateTime start;
        bool inDecember;
    };
    const QTimeZone z = QTimeZone::utc();
    const Rec recs[] = {
        {"1", QDateTime(QDate(2024, 11, 30), QTime(15, 0), z), true},  // 12/1 0:00 in Japan
        {"2", QDateTime(QDate(2024, 11, 30), QTime(14, 59, 59), z), false},
        {"3", QDateTime(QDate(2024, 12, 31), QTime(14, 59, 59), z), true},
        {"4", QDateTime(QDate(2024, 12, 31), QTime(15, 0), z), false},  // 1/1 in Japan
        {"5", QDateTime(QDate(2024, 12, 15), QTime(3, 0), z), true},
    };
    std::vector<store::Content> contents;
    for (const Rec& r : recs) {
        store::Content c;
        c.key = QString::fromUtf8(r.key);
        c.title = QStringLiteral("月末");
        c.titleHalfWidth = c.title;
        c.start_time = r.start;
        contents.push_back(c);
    }
    store::ContentCollection(db()).putAll(contents);
    index().buildNow();
    auto& m = open();
    m.setContentYearMonth(QDate(2024, 12, 1));
    settle(m);
    std::vector<QString> keys;
    for (const auto& c : m.contentResults()) keys.push_back(c.key);
    EXPECT_EQ(keys, (std::vector<QString>{"3", "5", "1"}));
    EXPECT_FALSE(m.noFilterSet());
}

// A guide programme that ends exactly now is over; one ending a second later is a hit.
TEST_F(SearchModelTest, AProgrammeEndingNowIsNoHitOneEndingASecondLaterIs) {
    saveGuide(*writer, 1);
    index().buildNow();
    // Programme 0 of channel 0 runs 30 minutes from programmeStart(0, 0).
    const QDateTime end = programmeStart(0, 0).addSecs(30 * 60);
    struct Case {
        const char* name;
        QDateTime now;
        bool hit;
    };
    for (const Case& c :
         {Case{"ending now", end, false}, Case{"ending a second later", end.addSecs(-1), true}}) {
        SCOPED_TRACE(c.name);
        auto& m = open(true, false, c.now);
        search(m, QStringLiteral("ニュース７"));
        EXPECT_EQ(!m.epgResults().empty(), c.hit);
    }
}

// A guide hit that starts with its channel's stored present programme is that channel's row:
// dropped from the guide hits even when the channel is no hit; and each run reads the
// present programmes afresh.
TEST_F(SearchModelTest, ThePresentProgrammeShowsOnceAndFollowsTheStoredChannel) {
    fill(3, false);
    auto& m = open();
    search(m, QStringLiteral("ニュース７"));
    // Channel 0's present programme is "ニュース７" (programme 0), but the channel's own title
    // is another: no channel row, and no guide row for that programme.
    const ChannelKey ch0{4, 32736, 1024};
    EXPECT_TRUE(m.results().channelsOf(ch0).empty());
    EXPECT_TRUE(m.results().epgOf(ch0).empty());
    // Channels 1 and 2 carry other present programmes: their "ニュース７" is a guide row.
    EXPECT_EQ(m.epgResults().size(), 2u);

    // The channel moves on to programme 1; the next run shows programme 0 as a guide row.
    auto channel = *store::ChannelCollection(db()).findByIds(4, 32736, 1024);
    channel.start_time = programmeStart(1, 0);
    channel.end_time = channel.start_time.addSecs(1800);
    store::ChannelCollection(db()).put(channel);
    search(m, QStringLiteral("ニュース７"));
    EXPECT_EQ(m.results().epgOf(ch0).size(), 1u);
    EXPECT_EQ(m.epgResults().size(), 3u);
}

// Hits on a BS and a terrestrial channel: the pages are all, then terrestrial, then BS.
TEST_F(SearchModelTest, PagesAreAllThenTheChannelsInChannelListOrder) {
    fill(3, false);
    // A programme of its own on BS channel 2 (earliest) and terrestrial channel 1.
    const auto own = [&](int c, int minutes, qint64 event) {
        const FixtureService s = serviceOf(c);
        Programme p{"固有番組", "", {}};
        std::vector<store::VideoEPGInfoEntity> batch{entityFor(
            p, s.tsId, s.serviceId, event, kNow.addSecs(minutes * 60), s.networkId, s.waveType)};
        writer->saveEpgsIfChanged(QStringLiteral("own_%1").arg(c), std::move(batch), kNow);
    };
    own(2, 10, 900);
    own(1, 20, 901);
    index().buildNow();
    auto& m = open();
    QSignalSpy pages(&m, &SearchScreenModel::pageRequested);
    search(m, QStringLiteral("固有番組"));
    const ChannelKey tr = channelEntryOf(channelMaps(3)[0][0]).key;
    const ChannelKey bs{4, serviceOf(2).tsId, serviceOf(2).serviceId};
    ASSERT_EQ(m.pagedChannelKeys(), (std::vector<ChannelKey>{tr, bs}));
    EXPECT_EQ(m.pageCount(), 3);
    EXPECT_EQ(m.keyAtPage(0), std::nullopt);
    EXPECT_EQ(m.keyAtPage(1), tr);
    EXPECT_EQ(m.keyAtPage(2), bs);
    EXPECT_EQ(m.keyAtPage(3), std::nullopt);
    EXPECT_EQ(m.pageOf(bs), 2);
    EXPECT_EQ(m.pageOf({1, 2, 3}), -1);
    // A desktop keyword search opens on the show-all page with no channel selected.
    EXPECT_EQ(m.selectedChannel(), std::nullopt);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.last().at(0).toInt(), 0);
    EXPECT_EQ(m.pageContents(0).items.size(), 2u);
    EXPECT_EQ(m.pageContents(2).items.size(), 1u);
    EXPECT_EQ(m.channelView().size() + m.epgView().size(), 2u);

    // The TV edition has no show-all page: page 0 is the first channel.
    auto& tv = open(true, true);
    search(tv, QStringLiteral("固有番組"));
    EXPECT_EQ(tv.pageCount(), 2);
    EXPECT_EQ(tv.keyAtPage(0), tr);
    EXPECT_EQ(tv.selectedChannel(), tr);
}

// A search that finds only recordings gives every listed channel an (empty) page.
TEST_F(SearchModelTest, OnlyRecordingsFoundPagesEveryChannel) {
    fill(3);
    auto& m = open();
    search(m, QStringLiteral("50%オフ"));
    EXPECT_TRUE(m.channelResults().empty());
    EXPECT_TRUE(m.epgResults().empty());
    EXPECT_EQ(m.recordedCount(), 5u);
    EXPECT_TRUE(m.keysWithResults().isEmpty());
    EXPECT_EQ(m.pagedChannelKeys().size(), 3u);
    EXPECT_EQ(m.pageCount(), 4);
    EXPECT_TRUE(m.pageContents(1).items.empty());
    EXPECT_FALSE(m.allResultsEmpty());
}

// A tap on the channel of page 3 while page 1 shows: the report of page 2 on the way is
// ignored, the report of page 3 selects its channel.
TEST_F(SearchModelTest, AnAnimationsIntermediatePageIsIgnored) {
    fill(6, false);
    auto& m = open();
    search(m, QStringLiteral("ニュース"));
    ASSERT_GE(m.pageCount(), 4);
    const ChannelKey first = *m.keyAtPage(1);
    const ChannelKey third = *m.keyAtPage(3);
    m.pageSettled(1);
    ASSERT_EQ(m.selectedChannel(), first);
    QSignalSpy pages(&m, &SearchScreenModel::pageRequested);
    m.channelChosen(third);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 3);
    EXPECT_EQ(pages.at(0).at(1).toInt(), SearchScreenModel::kPageAnimationMs);
    const int tick = m.channelEnsureVisibleTick();
    m.pageSettled(2);
    EXPECT_EQ(m.selectedChannel(), third);
    EXPECT_EQ(m.pendingTargetPage(), 3);
    EXPECT_EQ(m.channelEnsureVisibleTick(), tick);
    m.pageSettled(3);
    EXPECT_EQ(m.selectedChannel(), third);
    EXPECT_EQ(m.pendingTargetPage(), std::nullopt);
    EXPECT_EQ(m.channelEnsureVisibleTick(), tick + 1);
    // A swipe: the page's channel, the show-all page for page 0.
    m.pageSettled(0);
    EXPECT_EQ(m.selectedChannel(), std::nullopt);
    EXPECT_EQ(m.epgView().size(), m.epgResults().size());
    // Choosing the CS wave when no CS channel has a hit changes only the wave.
    m.pageSettled(2);
    const auto before = m.selectedChannel();
    m.waveChosen(BroadcastType::cs);
    EXPECT_EQ(m.epgWave(), BroadcastType::cs);
    EXPECT_EQ(m.selectedChannel(), before);
    EXPECT_FALSE(m.hasAnyResultEpgResult(BroadcastType::cs));
    EXPECT_TRUE(m.hasAnyResultEpgResult(BroadcastType::bs));
    m.waveChosen(BroadcastType::tr);
    EXPECT_EQ(m.selectedChannel(), m.firstKeyInBroadcastWithAnyResult(BroadcastType::tr));
    // The all tile.
    m.allChosen();
    EXPECT_EQ(m.selectedChannel(), std::nullopt);
    EXPECT_EQ(m.pendingTargetPage(), 0);
}

// Row keys stay with their rows across rebuilds; a page that shrank keeps its first keys.
TEST_F(SearchModelTest, RowKeysKeepTheirRows) {
    fill(3, false);
    auto& m = open();
    search(m, QStringLiteral("ニュース"));
    const ChannelKey k = *m.keyAtPage(1);
    const auto five = m.ensureRowKeys(RowKind::epg, k, 5);
    EXPECT_EQ(m.ensureRowKeys(RowKind::epg, k, 5), five);
    const auto three = m.ensureRowKeys(RowKind::epg, k, 3);
    EXPECT_EQ(three, std::vector<RowKey>(five.begin(), five.begin() + 3));
    const auto channelKeys = m.ensureRowKeys(RowKind::channel, k, 2);
    for (RowKey r : channelKeys) EXPECT_EQ(std::count(five.begin(), five.end(), r), 0);
    // A channel without a page loses its keys at the next prune.
    (void)m.ensureRowKeys(RowKind::epg, {1, 2, 3}, 2);
    m.refreshPagedChannelKeys();
    EXPECT_FALSE(m.rowKeys(RowKind::epg).contains({1, 2, 3}));
    EXPECT_TRUE(m.rowKeys(RowKind::epg).contains(k));
    // The key of a combined row on the selected channel's page.
    m.channelChosen(k);
    const std::size_t n = m.channelView().size();
    (void)m.ensureRowKeys(RowKind::channel, k, n);
    EXPECT_EQ(m.rowKeyAtCombinedIndex(n), three[0]);
    m.allChosen();
    EXPECT_EQ(m.rowKeyAtCombinedIndex(0), std::nullopt);
}

// A then B: the slower A stores nothing, B's results stay, and the progress ends with B.
TEST_F(SearchModelTest, TheNewestRequestWins) {
    fill(6);
    auto& m = open();
    (void)m.searchItemsByKeyword(QStringLiteral("ニュース"));
    (void)m.searchItemsByKeyword(QStringLiteral("天気予報"));
    settle(m);
    EXPECT_EQ(m.keyword(), QStringLiteral("天気予報"));
    EXPECT_EQ(answerOf(m).guide,
              reference(db(), QStringLiteral("天気予報"), {}, channelMaps(6)).guide);
    EXPECT_FALSE(m.isSearching());
    // A run given an id that is no longer current changes nothing.
    const int stale = m.requestTracker().latestId() - 1;
    (void)m.searchItemsByKeyword(QStringLiteral("珍品"), stale);
    settle(m);
    EXPECT_EQ(m.keyword(), QStringLiteral("天気予報"));
}

// Blank keywords write no history; the history keeps the newest 100; a history that cannot
// be written costs the entry, not the search.
TEST_F(SearchModelTest, TheHistoryOfRuns) {
    fill(3);
    auto& m = open();
    search(m, QStringLiteral("　　"));
    EXPECT_TRUE(m.searchHistory().empty());
    EXPECT_EQ(store::SearchHistoryCollection(db()).count(), 0);
    // Ideographic spaces alone search with no word condition.
    EXPECT_EQ(m.epgResults().size(), reference(db(), "", {}, channelMaps(3)).guide.size());
    for (int i = 0; i < 101; ++i) {
        (void)m.searchItemsByKeyword(QStringLiteral("語%1").arg(i));
    }
    settle(m);
    EXPECT_EQ(store::SearchHistoryCollection(db()).count(), 100);
    ASSERT_EQ(m.searchHistory().size(), 10u);
    EXPECT_EQ(m.searchHistory().front().keyword, QStringLiteral("語100"));
    m.removeHistoryKeyword(QStringLiteral("語100"));
    EXPECT_EQ(m.searchHistory().front().keyword, QStringLiteral("語99"));

    db().exec(
        "CREATE TRIGGER no_history BEFORE INSERT ON search_history "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    search(m, QStringLiteral("ニュース"));
    EXPECT_FALSE(m.epgResults().empty());
    EXPECT_FALSE(m.isSearching());
    EXPECT_TRUE(appLog().contains("search: the history cannot be written"));
}

// A database error ends the run: the last results stay, the progress ends, a line is logged.
TEST_F(SearchModelTest, ADatabaseErrorKeepsTheLastResults) {
    fill(3);
    auto& m = open();
    search(m, QStringLiteral("ニュース"));
    const std::size_t shown = m.epgResults().size();
    ASSERT_GT(shown, 0u);
    db().exec("ALTER TABLE channel RENAME TO channel_gone");
    search(m, QStringLiteral("天気"));
    EXPECT_EQ(m.epgResults().size(), shown);
    EXPECT_FALSE(m.isSearching());
    EXPECT_TRUE(appLog().contains("search: the run ended early"));
}

// The terrestrial list is ordered on a copy: the provider keeps the order its writer gave.
TEST_F(SearchModelTest, TheTerrestrialOrderDoesNotChangeTheProvidersList) {
    fill(3, false);
    QVariantMap a = channelMaps(3)[0][0];
    QVariantMap b = a;
    a.insert(QStringLiteral("service_id"), 1040);
    b.insert(QStringLiteral("service_id"), 1030);
    const QList<QVariantMap> given{a, b};
    scope->read(channelListProvider).set(given);
    auto& m = open();
    m.loadChannelList();
    EXPECT_EQ(m.trChannels().at(0).value("service_id").toInt(), 1030);
    EXPECT_EQ(scope->read(channelListProvider).value(), given);
    // A list that did not change is not read again; a new one is.
    const QList<QVariantMap> before = m.trChannels();
    m.loadChannelList();
    EXPECT_TRUE(m.trChannels().isSharedWith(before));
    scope->read(channelListProvider).set({b});
    m.loadChannelList();
    EXPECT_EQ(m.trChannels().size(), 1);
}

// Without a tuner: one tab and an immediate search for "". With one but nothing stored: no
// first search. The connection going to standby, searching or tryOutSide closes the screen.
TEST_F(SearchModelTest, OpeningAndClosing) {
    fill(3);
    auto& offline = open(false);
    EXPECT_EQ(offline.tabCount(), 1);
    (void)offline.firstFrame();
    EXPECT_TRUE(offline.isSearching());
    settle(offline);
    EXPECT_FALSE(offline.contentResults().empty());
    EXPECT_TRUE(scope->read(eiPreloadedProvider).value());

    auto& online = open(true);
    EXPECT_EQ(online.tabCount(), 3);
    EXPECT_EQ(online.selectedCategory(), ResultCategory::none);
    auto first = online.firstFrame();
    settle(online);
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    EXPECT_EQ(online.selectedCategory(), ResultCategory::epg);
    // The first channel is selected, and on the desktop without a keyword it has page 0.
    EXPECT_EQ(online.selectedChannel(), channelEntryOf(online.allChannels().front()).key);
    EXPECT_EQ(online.keyAtPage(0), online.selectedChannel());
    ASSERT_TRUE(online.contentMinDate() && online.contentMaxDate());
    EXPECT_LE(*online.contentMinDate(), *online.contentMaxDate());

    // Nothing stored: no run at all.
    setLists({});
    store::DatabaseService::instance().clearAllCollections();
    auto& empty = open(true);
    QSignalSpy texts(&empty, &SearchScreenModel::searchTextChanged);
    (void)empty.firstFrame();
    settle(empty);
    EXPECT_FALSE(empty.isSearching());
    EXPECT_EQ(empty.requestTracker().latestId(), 0);

    struct Case {
        KrConnectionState state;
        bool closes;
    };
    for (const Case& c :
         {Case{KrConnectionState::connectLan, false}, Case{KrConnectionState::standby, true},
          Case{KrConnectionState::connectOutside, false}, Case{KrConnectionState::searching, true},
          Case{KrConnectionState::tryOutSide, true},
          Case{KrConnectionState::connectErrorLan, false}}) {
        QSignalSpy closes(&empty, &SearchScreenModel::closeRequested);
        scope->read(krConnectionStateProvider).set(c.state);
        EXPECT_EQ(closes.size(), c.closes ? 1 : 0) << int(c.state);
    }
}

// The selected channel sets the guide's wave on the desktop when it moves between channels.
TEST_F(SearchModelTest, TheSelectionSetsTheWave) {
    fill(3, false);
    auto& m = open();
    search(m, QStringLiteral("ニュース"));
    const ChannelKey tr = channelEntryOf(m.trChannels().front()).key;
    const ChannelKey bs = channelEntryOf(m.bsChannels().front()).key;
    m.setSelectedChannel(tr);
    m.setSelectedChannel(bs);
    EXPECT_EQ(m.epgWave(), BroadcastType::bs);
    m.setSelectedChannel(tr);
    EXPECT_EQ(m.epgWave(), BroadcastType::tr);
    // A selection without hits moves to the first channel with hits a frame later.
    m.setSelectedChannel(ChannelKey{1, 2, 3});
    m.rebuildChannelFilteredView();
    EXPECT_EQ(m.channelView().size() + m.epgView().size(),
              m.results().channelsOf(*m.firstKeyWithAnyResult()).size() +
                  m.results().epgOf(*m.firstKeyWithAnyResult()).size());
    settle(m);
    EXPECT_EQ(m.selectedChannel(), m.firstKeyWithAnyResult());
}

// The TV guide list is built from the hits of the run, the wave filter reset by the run.
TEST_F(SearchModelTest, TheTvGuideListFollowsItsFilters) {
    fill(6, false);
    auto& m = open(true, true);
    search(m, QStringLiteral("ニュース"));
    EXPECT_EQ(m.epgViewCache().items.size(), m.epgResults().size());
    m.waveChosen(BroadcastType::bs);
    m.buildEpgViewCache();
    settle(m);
    for (std::size_t i = 0; i < m.epgViewCache().items.size(); ++i)
        EXPECT_EQ(m.epgViewCache().items.at(i).networkId, 4);
    EXPECT_LT(m.epgViewCache().items.size(), m.epgResults().size());
    const ChannelKey one = m.results().epgGroups.keys.front();
    m.setEpgChannelFilter(one);
    settle(m);
    EXPECT_EQ(m.epgViewCache().items.size(), m.results().epgOf(one).size());
    // A run resets the wave, the day-time and the channel filter.
    search(m, QStringLiteral("ニュース"));
    EXPECT_EQ(m.epgWave(), BroadcastType::clear);
    EXPECT_EQ(m.epgChannelFilter(), std::nullopt);
    EXPECT_EQ(m.epgViewCache().items.size(), m.epgResults().size());
}

// The time-line jump over the selected channel's rows, with the rows' keys.
TEST_F(SearchModelTest, TheTimeLineTargetsARowOfTheView) {
    fill(3, false);
    auto& m = open();
    search(m, QStringLiteral("ニュース"));
    // A channel with guide rows only.
    const auto& keys = m.results().epgGroups.keys;
    const auto k = *std::find_if(keys.begin(), keys.end(), [&](const ChannelKey& c) {
        return m.results().channelsOf(c).empty();
    });
    m.channelChosen(k);
    ASSERT_TRUE(m.channelView().empty());
    ASSERT_GT(m.epgView().size(), 1u);
    const QDateTime second = store::fromMicros(m.epgView().at(1).start);
    EXPECT_EQ(m.timelineTarget(second), 1u);
    EXPECT_EQ(m.timelineTarget(second.addSecs(-1)), 1u);
    EXPECT_EQ(m.timelineTarget(second.addDays(30)), m.epgView().size() - 1);
    const auto rowKeys = m.ensureRowKeys(RowKind::epg, k, m.epgView().size());
    EXPECT_EQ(m.rowKeyAtCombinedIndex(*m.timelineTarget(second)), rowKeys[1]);
}

}  // namespace
