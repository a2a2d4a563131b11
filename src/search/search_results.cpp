/*
 * Turns the hits of one search run into grouped, immutable results and derives the list views from
 * them. buildResults stores the kept guide hits once, and groups, filters and sorts then work on
 * quint32 positions into that vector, so a position is meaningful only together with the exact
 * list it was made for. buildEpgViewCache and buildShowAllPage return a GuideHitList that shares
 * the hit vector and carries its own positions, while channel rows are copied out. timelineTarget
 * then picks a row from such a pair of lists, counting channel rows first and guide rows after
 * them.
 */
#include "search/search_results.h"

#include "store/db/sql_condition.h"

#include <algorithm>

namespace korvane::search {

namespace {

// A missing key yields an invalid QVariant whose conversion fails, so absent and non-numeric
// values both end as 0.
qint64 intOf(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QString::fromLatin1(key));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

ChannelKey keyOf(const GuideHit& h) { return {h.networkId, h.tsId, h.serviceId}; }

// An invalid time becomes 0, so a caller that must tell "no time" from a time checks validity
// first, as buildResults does before it sets presentStart.
qint64 micros(const QDateTime& t) { return t.isValid() ? store::toMicros(t) : 0; }

// Earliest start first; hits without a start last; equal starts keep their order (stable).
bool earlierGuide(const GuideHit& a, const GuideHit& b) {
    // Two hits without a start compare false both ways and so count as equal. That keeps this a
    // valid ordering for the sorts, and start is compared only when both hits have one.
    if (a.hasStart != b.hasStart) return a.hasStart;
    return a.hasStart && a.start < b.start;
}

// The same ordering as earlierGuide, with an invalid start_time in the role of a missing start.
bool earlierChannel(const store::Channel& a, const store::Channel& b) {
    if (a.start_time.isValid() != b.start_time.isValid()) return a.start_time.isValid();
    return a.start_time.isValid() && a.start_time < b.start_time;
}

QSet<ChannelKey> listedKeys(const std::vector<ChannelEntry>& allChannels) {
    QSet<ChannelKey> out;
    for (const ChannelEntry& e : allChannels) out.insert(e.key);
    return out;
}

// Only the end is tested for a channel: with a dayTime of 20:00, a programme ending at 19:59 is
// dropped and one ending at 20:00 stays. Without a valid end the time test is passed.
bool passesDayTimeAndGenre(const store::Channel& c, const EpgViewFilter& f) {
    if (f.dayTime && c.end_time.isValid() && c.end_time < *f.dayTime) return false;
    return f.genre < 0 || c.genreMain == f.genre;
}

// A guide hit must overlap the hour that begins at dayTime, both borders excluded. For 20:00, a
// hit from 19:30 to 20:00 fails, one from 20:59 to 21:30 passes and one starting at 21:00 fails. A
// hit lacking its start or end passes the time test.
bool passesDayTimeAndGenre(const GuideHit& h, const EpgViewFilter& f) {
    if (f.dayTime && h.hasStart && h.hasEnd) {
        const qint64 from = micros(*f.dayTime);
        // One hour in microseconds is 3,600,000,000, which does not fit 32 bits, hence the LL.
        const qint64 to = from + 3600LL * 1000 * 1000;
        if (!(h.start < to && h.end > from)) return false;
    }
    return f.genre < 0 || h.genreMain == f.genre;
}

// Needs both groupings complete. A key enters a grouping only along with its first row, so every
// key collected here has a hit.
void finishKeys(SearchResults& r) {
    for (const ChannelKey& k : r.channelGroups.keys) r.keysWithResults.insert(k);
    for (const ChannelKey& k : r.epgGroups.keys) r.keysWithResults.insert(k);
}

}  // namespace

BroadcastType broadcastTypeOfSource(qint64 source) {
    switch (source) {
        case 2:
            return BroadcastType::bs;
        case 3:
            return BroadcastType::cs;
        default:
            return BroadcastType::tr;
    }
}

BroadcastType broadcastTypeOfNetwork(qint64 networkId) {
    if (networkId == 4) return BroadcastType::bs;
    if (networkId == 6 || networkId == 7) return BroadcastType::cs;
    return BroadcastType::tr;
}

bool waveMatches(BroadcastType filter, qint64 networkId) {
    return filter == BroadcastType::clear || broadcastTypeOfNetwork(networkId) == filter;
}

// For network 4, stream 16625 and service 101 this gives "4_16625_101". Channel and logo lookups
// must build their key here too, or they will not match the stored ones.
QString idKeyOf(const ChannelKey& key) {
    return QStringLiteral("%1_%2_%3").arg(key.networkId).arg(key.tsId).arg(key.serviceId);
}

ChannelEntry channelEntryOf(const QVariantMap& map) {
    ChannelEntry e;
    e.key = {intOf(map, "network_id"), intOf(map, "ts_id"), intOf(map, "service_id")};
    e.source = intOf(map, "source");
    e.channelId = map.value(QStringLiteral("channel_id")).toString();
    const QVariant logo = map.value(QStringLiteral("logo_image_base64"));
    // toString would also turn a number into text, so the type is tested first. For other types
    // logo stays unset and buildResults stores nothing for the service.
    if (logo.typeId() == QMetaType::QString) e.logo = logo.toString();
    return e;
}

// The pointer leads into rows and holds only as long as rows is not modified. An unknown key gives
// null and adds no entry.
const std::vector<quint32>* Groups::find(const ChannelKey& key) const {
    const auto it = rows.constFind(key);
    return it == rows.constEnd() ? nullptr : &*it;
}

bool Groups::hasAny(const ChannelKey& key) const {
    const auto* r = find(key);
    return r && !r->empty();
}

// A default-constructed list has no hit vector and counts as empty, so loops bounded by size()
// never reach at().
std::size_t GuideHitList::size() const {
    if (!_hits) return 0;
    return _rows ? _rows->size() : _hits->size();
}

// Requires i < size(). With positions {2, 5}, at(1) is hit 5 of the shared vector; without
// positions it is simply hit 1.
const GuideHit& GuideHitList::at(std::size_t i) const {
    return _rows ? (*_hits)[(*_rows)[i]] : (*_hits)[i];
}

// With 5 hits, offset 3 and count 4 give the ids of hits 3 and 4. An offset at or past the end
// gives an empty list.
std::vector<qint64> GuideHitList::ids(std::size_t offset, std::size_t count) const {
    std::vector<qint64> out;
    const std::size_t n = size();
    for (std::size_t i = offset; i < n && i < offset + count; ++i) out.push_back(at(i).id);
    return out;
}

std::vector<GuideHit> GuideHitList::toVector() const {
    std::vector<GuideHit> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(at(i));
    return out;
}

bool GuideHitList::sameAs(const GuideHitList& other) const {
    if (size() != other.size()) return false;
    // Shared vectors prove equality without a walk. Otherwise the hits are compared by value, so
    // lists from different runs, or one with positions and one without, can still be the same.
    if (_hits == other._hits && _rows == other._rows) return true;
    for (std::size_t i = 0; i < size(); ++i)
        if (!(at(i) == other.at(i))) return false;
    return true;
}

GuideHitList SearchResults::epgOf(const ChannelKey& key) const {
    const auto* rows = epgGroups.find(key);
    // An empty hit vector is needed here: a list over epg with no positions would mean every hit,
    // not none.
    if (!rows) return GuideHitList(std::make_shared<const std::vector<GuideHit>>());
    // The positions are copied and the hit vector is shared, so the returned list stays usable
    // after this SearchResults is gone.
    return GuideHitList(epg, std::make_shared<const std::vector<quint32>>(*rows));
}

std::vector<store::Channel> SearchResults::channelsOf(const ChannelKey& key) const {
    std::vector<store::Channel> out;
    if (const auto* rows = channelGroups.find(key))
        for (quint32 i : *rows) out.push_back(channels[i]);
    return out;
}

bool SearchResults::hasAnyResult(const ChannelKey& key) const {
    return channelGroups.hasAny(key) || epgGroups.hasAny(key);
}

namespace {

// Groups the positions of `list` by key, keys in first-appearance order, each group sorted
// by `earlier` (stable).
template <class T, class KeyOf, class Earlier>
Groups groupBy(const std::vector<T>& list, KeyOf keyOf, Earlier earlier) {
    Groups g;
    for (quint32 i = 0; i < list.size(); ++i) {
        const ChannelKey key = keyOf(list[i]);
        auto it = g.rows.find(key);
        if (it == g.rows.end()) {
            // The key is recorded just when its group is created, so keys holds no duplicates and
            // matches the entries of rows exactly.
            g.keys.push_back(key);
            it = g.rows.insert(key, {});
        }
        it->push_back(i);
    }
    // Positions are sorted by what they point at; the list itself is never reordered, which would
    // make the positions of the other groups wrong.
    const auto byTime = [&](quint32 a, quint32 b) { return earlier(list[a], list[b]); };
    // The scans give their hits earliest first: most groups are in order already.
    for (auto& rows : g.rows)
        if (!std::is_sorted(rows.begin(), rows.end(), byTime))
            std::stable_sort(rows.begin(), rows.end(), byTime);
    return g;
}

}  // namespace

Groups groupChannelsByChannelKey(const std::vector<store::Channel>& channels) {
    return groupBy(channels, &ChannelKey::fromChannel, earlierChannel);
}

// buildResults does this same grouping inside its own pass, so a change to the order or the keys
// here has to be made there as well.
Groups groupEpgByChannelKey(const std::vector<GuideHit>& hits) {
    return groupBy(hits, keyOf, earlierGuide);
}

// guideHits must not be null. RunInputs starts it as an empty list, which channelOnlyResults
// relies on.
std::shared_ptr<const SearchResults> buildResults(const RunInputs& in) {
    auto r = std::make_shared<SearchResults>();
    r->channels = in.channelHits;
    // The caches of the rows, read afresh by every run: the first stored channel of each
    // service, and the listed channels' logos.
    for (const store::Channel& c : in.storedChannels) {
        const QString idKey = idKeyOf(ChannelKey::fromChannel(c));
        // QHash::insert replaces an existing value, so without this test the last stored channel
        // of a service would win instead of the first.
        if (!r->channelById.contains(idKey)) r->channelById.insert(idKey, c);
    }
    // logoById cannot serve as the record of services met: one without a logo leaves no entry
    // there, and a later duplicate with a logo would then be taken.
    QSet<ChannelKey> seen;
    for (const ChannelEntry& e : in.allChannels) {
        // The first map of a service decides, with or without a logo.
        if (seen.contains(e.key)) continue;
        seen.insert(e.key);
        if (e.logo) r->logoById.insert(idKeyOf(e.key), *e.logo);
    }
    // A guide hit that starts with its service's present programme as stored now shows as
    // that channel's row instead.
    // The hits are grouped by service in the same pass (as groupEpgByChannelKey groups
    // them): one look-up per hit finds both the service's present start and its group.
    struct Service {
        // Stays unset when the service has no stored channel or that channel has no valid start;
        // none of its hits is dropped then.
        std::optional<qint64> presentStart;
        // Index into both groups.keys and groupRows, or -1 until the first hit of the service is
        // kept.
        int group = -1;
    };
    auto epg = std::make_shared<std::vector<GuideHit>>();
    epg->reserve(in.guideHits->size());
    QHash<ChannelKey, Service> services;
    std::vector<std::vector<quint32>> groupRows;
    Groups& groups = r->epgGroups;
    for (const GuideHit& h : *in.guideHits) {
        const ChannelKey key = keyOf(h);
        auto s = services.find(key);
        // The text key is built and looked up once per service, at its first hit; later hits reuse
        // the stored start.
        if (s == services.end()) {
            Service fresh;
            const auto c = r->channelById.constFind(idKeyOf(key));
            if (c != r->channelById.constEnd() && c->start_time.isValid())
                fresh.presentStart = micros(c->start_time);
            s = services.insert(key, fresh);
        }
        // Must come before a group is opened: a service whose hits are all dropped here gets no
        // key, and so does not count as having results. If the present programme starts at 20:00,
        // the 20:00 hit goes and the 21:00 hit stays.
        if (s->presentStart && h.hasStart && h.start == *s->presentStart) continue;
        if (s->group < 0) {
            s->group = static_cast<int>(groups.keys.size());
            groups.keys.push_back(key);
            groupRows.emplace_back();
        }
        // The position is that in the filtered list, taken before the hit is appended. If the
        // second of three hits was dropped, the third gets position 1, not 2.
        groupRows[std::size_t(s->group)].push_back(static_cast<quint32>(epg->size()));
        epg->push_back(h);
    }
    // Reads the hits through the local epg, so all sorting has to be finished before epg is moved
    // into the result below.
    const auto byTime = [&](quint32 a, quint32 b) { return earlierGuide((*epg)[a], (*epg)[b]); };
    groups.rows.reserve(static_cast<qsizetype>(groups.keys.size()));
    for (std::size_t i = 0; i < groups.keys.size(); ++i) {
        std::vector<quint32>& rows = groupRows[i];
        if (!std::is_sorted(rows.begin(), rows.end(), byTime))
            std::stable_sort(rows.begin(), rows.end(), byTime);
        groups.rows.insert(groups.keys[i], std::move(rows));
    }
    r->epg = std::move(epg);
    // The positions refer to r->channels, which was filled at the start and must not change order
    // from here on.
    r->channelGroups = groupChannelsByChannelKey(r->channels);
    finishKeys(*r);
    return r;
}

std::shared_ptr<const SearchResults> channelOnlyResults(
    std::vector<store::Channel> channels, const std::vector<store::Channel>& storedChannels,
    const std::vector<ChannelEntry>& allChannels) {
    RunInputs in;
    in.channelHits = std::move(channels);
    in.storedChannels = storedChannels;
    in.allChannels = allChannels;
    return buildResults(in);
}

// Hits on unlisted channels alone do not bring back the full list: keysWithResults is not empty
// then, and the result is empty.
std::vector<ChannelKey> buildPagedChannelKeys(const std::vector<ChannelEntry>& allChannels,
                                              const QSet<ChannelKey>& keysWithResults) {
    std::vector<ChannelKey> out;
    for (const ChannelEntry& e : allChannels)
        if (keysWithResults.isEmpty() || keysWithResults.contains(e.key)) out.push_back(e.key);
    return out;
}

EpgViewCache buildEpgViewCache(const SearchResults& results,
                               const std::vector<ChannelEntry>& allChannels,
                               const EpgViewFilter& filter) {
    std::vector<store::Channel> channels;
    std::vector<quint32> items;
    // A chosen channel takes precedence and the wave filter is not applied. If that channel has no
    // hits, both lists stay empty.
    if (!filter.channel) {
        for (const store::Channel& c : results.channels)
            if (waveMatches(filter.wave, c.network_id)) channels.push_back(c);
        for (quint32 i = 0; i < results.epg->size(); ++i)
            if (waveMatches(filter.wave, (*results.epg)[i].networkId)) items.push_back(i);
    } else {
        channels = results.channelsOf(*filter.channel);
        if (const auto* rows = results.epgGroups.find(*filter.channel)) items = *rows;
    }
    // Order is source, then channel number compared as text, then start. Stability keeps rows that
    // tie on all three in their previous order.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const store::Channel& a, const store::Channel& b) {
                         if (a.source != b.source) return a.source < b.source;
                         const QString na = a.channelNumberWithBranch();
                         const QString nb = b.channelNumberWithBranch();
                         if (na != nb) return na < nb;
                         return earlierChannel(a, b);
                     });
    // Items with a start by it; the few without one after them, by wave and channel number
    // (a single order for every pair, so that the sort is well defined).
    QHash<ChannelKey, QString> channelIds;
    for (const ChannelEntry& e : allChannels)
        if (!channelIds.contains(e.key)) channelIds.insert(e.key, e.channelId);
    const auto& hits = *results.epg;
    std::stable_sort(items.begin(), items.end(), [&](quint32 x, quint32 y) {
        const GuideHit& a = hits[x];
        const GuideHit& b = hits[y];
        if (a.hasStart != b.hasStart) return a.hasStart;
        if (a.hasStart) return a.start < b.start;
        if (a.waveType != b.waveType) return a.waveType < b.waveType;
        // An unlisted channel yields an empty id and so sorts before the listed ones of the same
        // wave.
        return channelIds.value(keyOf(a)) < channelIds.value(keyOf(b));
    });
    // Erasing keeps the order of what remains, so no second sort is needed. With neither filter
    // set the tests would pass every row, and the walk is skipped.
    if (filter.dayTime || filter.genre >= 0) {
        std::erase_if(channels,
                      [&](const store::Channel& c) { return !passesDayTimeAndGenre(c, filter); });
        std::erase_if(items, [&](quint32 i) { return !passesDayTimeAndGenre(hits[i], filter); });
    }
    return {std::move(channels),
            GuideHitList(results.epg, std::make_shared<const std::vector<quint32>>(items))};
}

// The wave and channel of the filter are not read here. Channel rows keep the order of
// results.channels, unlike in buildEpgViewCache, which sorts them.
EpgViewCache buildShowAllPage(const SearchResults& results,
                              const std::vector<ChannelEntry>& allChannels,
                              const EpgViewFilter& filter) {
    const QSet<ChannelKey> listed = listedKeys(allChannels);
    const bool filtering = filter.dayTime || filter.genre >= 0;
    std::vector<store::Channel> channels;
    for (const store::Channel& c : results.channels)
        if (listed.contains(ChannelKey::fromChannel(c)) &&
            (!filtering || passesDayTimeAndGenre(c, filter)))
            channels.push_back(c);
    // The hits are already earliest first, without a start last.
    std::vector<quint32> items;
    const auto& hits = *results.epg;
    for (quint32 i = 0; i < hits.size(); ++i)
        if (listed.contains(keyOf(hits[i])) &&
            (!filtering || passesDayTimeAndGenre(hits[i], filter)))
            items.push_back(i);
    return {std::move(channels),
            GuideHitList(results.epg, std::make_shared<const std::vector<quint32>>(items))};
}

// Row numbers run from 0 to n - 1 for channels and from n to n + m - 1 for guide items. Both
// searches stop at the first match in list order, so each list must be sorted by start for that
// match to be the earliest.
std::optional<std::size_t> timelineTarget(const std::vector<store::Channel>& channels,
                                          const GuideHitList& items, const QDateTime& t) {
    const std::size_t n = channels.size();
    const std::size_t m = items.size();
    if (n + m == 0) return std::nullopt;
    std::optional<std::size_t> c;
    for (std::size_t i = 0; i < n && !c; ++i)
        if (channels[i].start_time.isValid() && channels[i].start_time >= t) c = i;
    const qint64 at = micros(t);
    std::optional<std::size_t> g;
    for (std::size_t i = 0; i < m && !g; ++i)
        if (items.at(i).hasStart && items.at(i).start >= at) g = i;
    if (!c && !g) return n + m - 1;
    if (c && !g) return *c;
    if (!c) return n + *g;
    // With 2 channel rows, a match at channel 1 and one at item 0, the result is 1 if the channel
    // starts earlier, else 2 + 0 = 2. Equal starts go to the guide row.
    return micros(channels[*c].start_time) < items.at(*g).start ? *c : n + *g;
}

}  // namespace korvane::search
