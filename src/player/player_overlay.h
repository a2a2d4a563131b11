#pragma once

// Where the one video player is: the full player screen, the in-app mini player or nowhere,
// with what the mini player needs to keep playing after the screen has gone.

#include "core/state/provider_scope.h"
#include "host/video_player.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

enum class VideoPlayerMode { pip, fullscreen, hidden };

// A snapshot of the player screen taken when it hands its controller to the mini player.
struct PlayerSession {
    bool isLive = false;
    QString videoUrl;
    std::optional<qint64> contentId;
    bool isChaseVod = false;
    QString liveUrl;
    std::optional<QString> liveId;
    double speed = 1.0;
    std::chrono::milliseconds position{0};
    friend bool operator==(const PlayerSession&, const PlayerSession&) = default;
};

struct PlayerOverlayState {
    VideoPlayerMode mode = VideoPlayerMode::hidden;
    host::VideoPlayerControllerPtr controller;  // owned by the overlay while set
    std::optional<PlayerSession> session;
    std::function<void()> onClosed;
    std::int64_t errCode = 0;
    bool changeContents = false;
    std::optional<QString> sessionId;
    friend bool operator==(const PlayerOverlayState& a, const PlayerOverlayState& b) {
        return a.mode == b.mode && a.controller == b.controller && a.session == b.session &&
               static_cast<bool>(a.onClosed) == static_cast<bool>(b.onClosed) &&
               a.errCode == b.errCode && a.changeContents == b.changeContents &&
               a.sessionId == b.sessionId;
    }
};

// What closing the overlay stops besides the controller: the tune, the playing flag, the
// heartbeat and the download thread. The composition root (or a test) fills it; an empty
// member is skipped.
struct PlayerOverlayHooks {
    std::function<void()> abortTune;
    std::function<void()> clearPlaying;
    std::function<void()> stopHeartbeat;
    std::function<Future<void>()> stopDownloadThread;
};

class PlayerOverlayNotifier final : public StateNotifier<PlayerOverlayState> {
  public:
    static constexpr std::int64_t kHeartbeatFailCode = 0x90000006;

    explicit PlayerOverlayNotifier(PlayerOverlayHooks hooks = {});

    void openMini(host::VideoPlayerControllerPtr controller, const QString& sessionId,
                  std::function<void()> onClosed, const PlayerSession& session);
    void openFullscreen(bool changeContents = false);
    // Hides at once (the tune aborted, the playing flag cleared), then stops the heartbeat,
    // pauses the kept controller, stops the download thread and disposes the controller.
    // Never fails.
    Future<void> closeAndDispose(bool disableAndroidPip = true);
    void setHidden();
    void setHeartbeatError();
    // The sleep counter changed: a rise while the player is shown closes it.
    void onSleepSignal(int previous, int next);

  private:
    PlayerOverlayHooks _hooks;
};

// The hooks of a provider scope's own playback state (abort flag, playing flag, heartbeat,
// "stopDownloadThread").
[[nodiscard]] PlayerOverlayHooks playerOverlayHooks(ProviderScope& scope);

// Made with the scope's hooks, and listening to the sleep counter.
[[nodiscard]] std::unique_ptr<PlayerOverlayNotifier> makePlayerOverlayNotifier(
    ProviderScope& scope);
inline const Provider<PlayerOverlayNotifier> playerOverlayProvider{"playerOverlayProvider",
                                                                   &makePlayerOverlayNotifier};

// One-shot requests between the player screen and the overlay host: +1 asks.
inline const StateProvider<int> hideVideoControlsSignalProvider{"hideVideoControlsSignalProvider",
                                                                0};
inline const StateProvider<int> buttonToPipRequestProvider{"buttonToPipRequestProvider", 0};
inline const StateProvider<int> swipeToPipRequestProvider{"swipeToPipRequestProvider", 0};

}  // namespace korvane
