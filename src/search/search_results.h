#pragma once

// The search screen's results as plain data: what one search run found, grouped by channel
// and ready for the result pages, computed from the scans' hits without reading a single
// guide or recording row. Everything here is immutable once made and free of QObjects, so a
// run computes it on a worker and hands it to the event loop whole.

#include "store/channels/channel.h"
#include "store/search/search_index.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace korvane::search {

using store::ChannelKey;
using store::search_index::ContentHit;
using store::search_index::GuideHit;

// The wave filter of the search screen, in this order: no restriction, terrestrial, BS, CS.
// The index of tr, bs and cs equals a channel map's "source".
enum class BroadcastType { clear, tr, bs, cs };

// A channel map's "source": 1 tr, 2 bs, 3 cs, anything else tr.
[[nodiscard]] BroadcastType broadcastTypeOfSource(qint64 source);
// A network id: 4 bs, 6 or 7 cs, anything else tr.
[[nodiscard]] BroadcastType broadcastTypeOfNetwork(qint64 networkId);
// Whether a network id passes a wave filter (clear passes everything).
[[nodiscard]] bool waveMatches(BroadcastType filter, qint64 networkId);

// "<network id>_<transport stream id>_<service id>": the key of the channel and logo
// lookups of the rows.
[[nodiscard]] QString idKeyOf(const ChannelKey& key);

// A channel map of the channel lists, as the results read it.
struct ChannelEntry {
    ChannelKey key;  // missing ids count as 0
    qint64 source = 0;
    QString channelId;            // "channel_id"
    std::optional<QString> logo;  // "logo_image_base64" when it is a text
};
[[nodiscard]] ChannelEntry channelEntryOf(const QVariantMap& map);

// Hits grouped by channel: the keys in the order the grouping first met them, and per key
// the positions of its hits in the list grouped.
struct Groups {
    std::vector<ChannelKey> keys;
    QHash<ChannelKey, std::vector<quint32>> rows;
    [[nodiscard]] const std::vector<quint32>* find(const ChannelKey& key) const;
    [[nodiscard]] bool hasAny(const ChannelKey& key) const;
};

// Guide hits: all of a result's, or some of them by position. Cheap to copy.
class GuideHitList {
  public:
    GuideHitList() = default;
    explicit GuideHitList(std::shared_ptr<const std::vector<GuideHit>> hits,
                          std::shared_ptr<const std::vector<quint32>> rows = {})
        : _hits(std::move(hits)), _rows(std::move(rows)) {}

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const GuideHit& at(std::size_t i) const;
    // The record ids of `count` hits from `offset` (fewer at the end).
    [[nodiscard]] std::vector<qint64> ids(std::size_t offset, std::size_t count) const;
    [[nodiscard]] std::vector<GuideHit> toVector() const;
    // Same hits, same order.
    [[nodiscard]] bool sameAs(const GuideHitList& other) const;

  private:
    std::shared_ptr<const std::vector<GuideHit>> _hits;
    std::shared_ptr<const std::vector<quint32>> _rows;  // none: every hit
};

// The filters of the TV guide list (and of the desktop's show-all page).
struct EpgViewFilter {
    BroadcastType wave = BroadcastType::clear;
    std::optional<ChannelKey> channel;  // none: no channel chosen
    std::optional<QDateTime> dayTime;   // the hour from this instant
    qint64 genre = -1;                  // -1: all
};

// The TV guide list: its channel rows and its guide rows.
struct EpgViewCache {
    std::vector<store::Channel> channels;
    GuideHitList items;
};

// What a search run found.
struct SearchResults {
    // The live channel hits, in stored order.
    std::vector<store::Channel> channels;
    // The guide hits without the channels' present programmes, earliest first.
    std::shared_ptr<const std::vector<GuideHit>> epg =
        std::make_shared<const std::vector<GuideHit>>();
    Groups channelGroups;  // rows: positions in `channels`, earliest start first
    Groups epgGroups;      // rows: positions in `epg`
    // Channels with at least one channel or guide hit.
    QSet<ChannelKey> keysWithResults;
    // The first stored channel of every service, and the listed channels' logos, by idKey.
    QHash<QString, store::Channel> channelById;
    QHash<QString, QString> logoById;

    [[nodiscard]] GuideHitList allEpg() const { return GuideHitList(epg); }
    [[nodiscard]] GuideHitList epgOf(const ChannelKey& key) const;
    [[nodiscard]] std::vector<store::Channel> channelsOf(const ChannelKey& key) const;
    [[nodiscard]] bool hasAnyResult(const ChannelKey& key) const;
    [[nodiscard]] bool empty() const { return channels.empty() && epg->empty(); }
};

// What a run hands to the worker.
struct RunInputs {
    std::vector<store::Channel> channelHits;
    std::shared_ptr<const std::vector<GuideHit>> guideHits =
        std::make_shared<const std::vector<GuideHit>>();
    std::vector<store::Channel> storedChannels;  // every stored channel, in stored order
    std::vector<ChannelEntry> allChannels;       // terrestrial, BS, CS
    EpgViewFilter tvFilter;
};

// The run's results: the caches of the stored channels and logos (read afresh by each run,
// so a new present programme is seen at once), the guide hits without those that start with
// their service's present programme, the groups.
[[nodiscard]] std::shared_ptr<const SearchResults> buildResults(const RunInputs& inputs);
// Results made of channel hits only (the assistant's live ranking).
[[nodiscard]] std::shared_ptr<const SearchResults> channelOnlyResults(
    std::vector<store::Channel> channels, const std::vector<store::Channel>& storedChannels,
    const std::vector<ChannelEntry>& allChannels);

// Groupings of the Part: keys in first-appearance order, each group sorted by start, earliest
// first (guide hits without a start last).
[[nodiscard]] Groups groupChannelsByChannelKey(const std::vector<store::Channel>& channels);
[[nodiscard]] Groups groupEpgByChannelKey(const std::vector<GuideHit>& hits);

// The channels that get a result page, in channel-list order: every listed channel when no
// channel has a hit, else the listed channels with hits.
[[nodiscard]] std::vector<ChannelKey> buildPagedChannelKeys(
    const std::vector<ChannelEntry>& allChannels, const QSet<ChannelKey>& keysWithResults);

// The TV guide list of a result.
[[nodiscard]] EpgViewCache buildEpgViewCache(const SearchResults& results,
                                             const std::vector<ChannelEntry>& allChannels,
                                             const EpgViewFilter& filter);
// The desktop's show-all page: the hits of listed channels, filtered by day-time and genre.
[[nodiscard]] EpgViewCache buildShowAllPage(const SearchResults& results,
                                            const std::vector<ChannelEntry>& allChannels,
                                            const EpgViewFilter& filter);

// The row of a time-line jump over a channel-filtered view (its channel rows, then its guide
// rows): the first row starting at `t` or later, the channel row when it starts before the
// guide row; the last row when none does; none without rows.
[[nodiscard]] std::optional<std::size_t> timelineTarget(const std::vector<store::Channel>& channels,
                                                        const GuideHitList& items,
                                                        const QDateTime& t);

}  // namespace korvane::search
