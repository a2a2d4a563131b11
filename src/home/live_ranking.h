#pragma once

// The live viewer ranking as the home feed's live rows use it: the vendor's unified entries
// turned into ranking rows matched to the user's channels, the branch reduction of the
// terrestrial channels, the trend classes and badges, and the live words of a service.
//
// A ranking row is the map the live-row list reads (store/channels/home_live_channel_list.h):
// "epgInfo" (a VideoEPGInfo), "title", "waveSource" (0 TR, 1 BS, 2 CS), "startEpoch",
// "endEpoch", "rank", "count".

#include "core/providers.h"
#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace korvane::home {

// The ranking map's keys (kRankingTrKey, kRankingBsCsKey) are beside its provider in
// core/providers.h.

class RankingEntryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "d.hh:mm:ss" or "hh:mm:ss" in seconds; any other shape is 0; a part that is not a number
// throws RankingEntryError.
[[nodiscard]] qint64 parseRankingDuration(const QString& text);

// 1 terrestrial, 2 BS, 3 CS from "tr", "bs", "cs" (anything else terrestrial).
[[nodiscard]] WaveSource waveOfBroadcastType(const QString& type);

// One ranking row of an entry's programme; throws RankingEntryError for a programme whose
// start, duration, rank or count break the format.
[[nodiscard]] RankingInfo rankingRowOf(const QVariantMap& entry, const QVariantMap& program);

// The rows of `entries`, each matched to a channel of `channels` (same "service_id", and
// "source" the programme's wave) unless tunerless. A malformed entry is logged and left out;
// the rest still count.
[[nodiscard]] QList<RankingInfo> rankingInfoListFromUnifiedRankingList(
    const QList<QVariantMap>& channels, bool tunerless, const QVariantList& entries);

// Per "channel_id" the channel with the smallest branch number, in the order the ids first
// appear; channels without a text id or a numeric branch are left out.
[[nodiscard]] QList<QVariantMap> keepMinBranchByChannelId(const QList<QVariantMap>& channels);

// The two lists (terrestrial, BS and CS) of a ranking, split by "broadcast_type".
struct SplitRanking {
    QVariantList tr;
    QVariantList bscs;
};
[[nodiscard]] SplitRanking splitUnifiedRanking(const QVariantList& entries);

// Reading a ranking row.
[[nodiscard]] WaveSource rowWave(const RankingInfo& row);
[[nodiscard]] qint64 rowCount(const RankingInfo& row);
[[nodiscard]] dovur::v1::VideoEPGInfo rowEpgInfo(const RankingInfo& row);
[[nodiscard]] bool sameRankingProgram(const RankingInfo& a, const RankingInfo& b);

// The viewer-count class of a live programme.
enum class ContentsTrending { normal, nowHot, hotTrendLive };
[[nodiscard]] ContentsTrending contentsTrending(const RankingInfo& row);
[[nodiscard]] QString trendingCaption(ContentsTrending trending);
[[nodiscard]] QString trendingIconPath(const std::optional<RankingInfo>& row);
[[nodiscard]] QString bgImageUrl(ContentsTrending trending);
[[nodiscard]] QString sectionTitleImageWide(ContentsTrending trending);
[[nodiscard]] QString sectionTitleImageNarrow(ContentsTrending trending);

// Live-word entries of `region` within 180 s of `nowSecs` (either side), one per
// "broadcast_type"_"ts_id"_"service_id": the newest, or at equal times the one whose "device"
// sorts first; in the order their keys first appear.
[[nodiscard]] QList<QVariantMap> filterByRegionAndDedup(const QList<QVariantMap>& entries,
                                                        int region, qint64 nowSecs);

// "TB", "BS" or "CS".
[[nodiscard]] QString liveWordBroadcastType(WaveSource wave);

// The words of one service: the candidate channels in order (terrestrial ones filter by their
// own region, BS and CS ones by 0) until one's filtered entries hold the service.
struct LiveWordChannels {
    QList<QVariantMap> tr;
    QList<QVariantMap> bs;
    QList<QVariantMap> cs;
};
[[nodiscard]] QStringList liveWordsWithTuner(const QList<QVariantMap>& entries,
                                             const LiveWordChannels& channels,
                                             const QString& broadcastType, qint64 tsId,
                                             qint64 serviceId, qint64 nowSecs);
// In tunerless mode: through the vendor's service list entry of the row's service.
[[nodiscard]] QStringList liveWordsTunerless(const QList<QVariantMap>& entries,
                                             const QList<QVariantMap>& serviceInfos,
                                             const std::optional<RankingInfo>& row, qint64 nowSecs);

}  // namespace korvane::home
