#pragma once

// The one way into the player: `openVideoPlayer` writes what is to be played into the
// app-wide VideoInfoState (core/providers.h) and asks the overlay for the full player.

#include "core/providers.h"
#include "core/state/provider_scope.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace korvane {

// Set each time a new platform player controller has been put in place.
inline const StateProvider<bool> isVideoPlayingProvider{"isVideoPlayingProvider", false};
// Raised by one on every accepted openVideoPlayer.
inline const StateProvider<int> openVideoPlayerProvider{"openVideoPlayerProvider", 0};

// What openVideoPlayer reaches beyond the playback engine; the composition root fills it.
struct PlayerEntryHooks {
    // The usage event ("live_play" or "file_play"), sent without waiting.
    std::function<void(const QString& name, WaveSource wave, const QList<QVariantMap>& items,
                       const QString& id)>
        sendEvent;
    // The overlay's full player (not called in the TV edition).
    std::function<void(bool changeContents)> openFullscreen;
    bool tvEdition = false;
};

// Always true. Opening the recording that is already open does nothing.
bool openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request,
                     const PlayerEntryHooks& hooks);
void updateOpenVideoPlayer(ProviderScope& scope);
// `programList`, or it followed by the entry of `source` whose "key" is `id` when
// `programList` has none.
[[nodiscard]] QList<QVariantMap> ensureCurrentItemIncluded(const std::optional<QString>& id,
                                                           const QList<QVariantMap>& programList,
                                                           const QList<QVariantMap>& source);

// The "closed" state: nothing open, not full screen, no highlights.
[[nodiscard]] VideoInfoState closedVideoInfo(const VideoInfoState& current);

}  // namespace korvane
