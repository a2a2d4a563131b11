#pragma once

// The home feed's live rows: the channels on air in the order of the live viewer ranking,
// each with its ranking entry, and for terrestrial channels filled up with unranked ones.
// One derived value per wave group, recomputed whenever the connection state, the ranking or
// a channel list it reads changes.

#include "core/providers.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"

#include <QList>
#include <QVariantMap>

#include <optional>

namespace korvane::store {

enum class HomeLiveChannelProviderArg { tr, bscs };
// "HomeLiveChannelProviderArg.tr".
[[nodiscard]] QString toString(HomeLiveChannelProviderArg arg);

// The ranking map's key of a wave group.
[[nodiscard]] QString rankingKeyOf(HomeLiveChannelProviderArg arg);

// Ranking entries as the vendor's services give them: "epgInfo" holds a VideoEPGInfo,
// "waveSource" the wave's index (0 terrestrial, 1 BS, 2 CS).
[[nodiscard]] qint64 rankingServiceId(const RankingInfo& ranking);
[[nodiscard]] WaveSource rankingWaveSource(const RankingInfo& ranking);

struct HomeLiveChannel {
    std::optional<QVariantMap> channel;      // none: tunerless and no channel matched
    std::optional<RankingInfo> rankingInfo;  // none: added to fill the list
    friend bool operator==(const HomeLiveChannel&, const HomeLiveChannel&) = default;
};

inline constexpr int kHomeLiveTrCount = 11;

// The list of one wave group. `tr` is the terrestrial list, `bs` and `cs` the satellite ones.
[[nodiscard]] QList<HomeLiveChannel> buildHomeLiveChannelList(
    HomeLiveChannelProviderArg arg, bool tunerless,
    const std::optional<QList<RankingInfo>>& ranking, const QList<QVariantMap>& tr,
    const QList<QVariantMap>& bs, const QList<QVariantMap>& cs);

class HomeLiveChannelListNotifier final : public StateNotifier<QList<HomeLiveChannel>> {
  public:
    HomeLiveChannelListNotifier(ProviderScope& scope, HomeLiveChannelProviderArg arg);

  private:
    void _recompute();

    ProviderScope& _scope;
    HomeLiveChannelProviderArg _arg;
};

inline const ProviderFamily<HomeLiveChannelListNotifier, HomeLiveChannelProviderArg>
    homeLiveChannelListProvider{"homeLiveChannelListProvider",
                                [](ProviderScope& scope, const HomeLiveChannelProviderArg& arg) {
                                    return std::make_unique<HomeLiveChannelListNotifier>(scope,
                                                                                         arg);
                                }};

}  // namespace korvane::store
