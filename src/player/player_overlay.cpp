/*
 * Moves the one player between mini, full screen and hidden by publishing a whole new state value,
 * and tears playback down on close. openMini stores the controller and session, and openFullscreen
 * keeps both for the page that takes over. closeAndDispose publishes the hidden state first and
 * then works through hooks that playerOverlayHooks ties to a provider scope.
 */
#include "player/player_overlay.h"

#include "app/global_env.h"
#include "playback/playback_providers.h"
#include "playback/video_info_state.h"

#include <QPointer>

namespace korvane {

PlayerOverlayNotifier::PlayerOverlayNotifier(PlayerOverlayHooks hooks) : _hooks(std::move(hooks)) {}

void PlayerOverlayNotifier::openMini(host::VideoPlayerControllerPtr controller,
                                     const QString& sessionId, std::function<void()> onClosed,
                                     const PlayerSession& session) {
    PlayerOverlayState s;
    s.mode = VideoPlayerMode::pip;
    s.controller = std::move(controller);
    s.sessionId = sessionId;
    s.onClosed = std::move(onClosed);
    s.session = session;
    set(std::move(s));
}

void PlayerOverlayNotifier::openFullscreen(bool changeContents) {
    // Works on a copy, so the controller, session, session id and onClosed set by openMini survive
    // the change of mode. Clearing errCode lets the same code count as a change when it is set
    // again.
    PlayerOverlayState s = value();
    s.mode = VideoPlayerMode::fullscreen;
    s.errCode = 0;
    s.changeContents = changeContents;
    set(std::move(s));
}

Future<void> PlayerOverlayNotifier::closeAndDispose(bool) {
    // Taken before the state is reset, since the reset empties the stored pointer; the steps below
    // hold this copy until dispose has been called.
    host::VideoPlayerControllerPtr controller = value().controller;
    set(PlayerOverlayState{});
    if (_hooks.abortTune) _hooks.abortTune();
    if (_hooks.clearPlaying) _hooks.clearPlaying();
    if (_hooks.stopHeartbeat) _hooks.stopHeartbeat();
    // The desktop has no system picture-in-picture to switch off.
    Future<void> paused =
        controller ? controller->pause().onError([](std::exception_ptr) {}) : makeReadyFuture();
    // Copied out so that the delayed steps do not touch this notifier, which may be gone when the
    // pause completes. A failed pause or download stop still leads on to dispose, because each
    // step swallows its own error.
    auto stopDownload = _hooks.stopDownloadThread;
    return paused
        .then([stopDownload] {
            return stopDownload ? stopDownload().onError([](std::exception_ptr) {})
                                : makeReadyFuture();
        })
        .then([controller] {
            return controller ? controller->dispose().onError([](std::exception_ptr) {})
                              : makeReadyFuture();
        })
        .onError([](std::exception_ptr) {});
}

void PlayerOverlayNotifier::setHidden() { set(PlayerOverlayState{}); }

void PlayerOverlayNotifier::setHeartbeatError() {
    PlayerOverlayState s = value();
    s.errCode = kHeartbeatFailCode;
    set(std::move(s));
}

void PlayerOverlayNotifier::onSleepSignal(int previous, int next) {
    if (next > previous && value().mode != VideoPlayerMode::hidden) (void)closeAndDispose(false);
}

std::unique_ptr<PlayerOverlayNotifier> makePlayerOverlayNotifier(ProviderScope& scope) {
    auto n = std::make_unique<PlayerOverlayNotifier>(playerOverlayHooks(scope));
    PlayerOverlayNotifier* raw = n.get();
    scope.read(pcSleepStopVideoProvider).listen(raw, [raw](int previous, int next) {
        raw->onSleepSignal(previous, next);
    });
    return n;
}

PlayerOverlayHooks playerOverlayHooks(ProviderScope& scope) {
    QPointer<ProviderScope> s(&scope);
    PlayerOverlayHooks h;
    h.abortTune = [s] {
        if (s) s->read(abortTuneProvider).set(true);
    };
    h.clearPlaying = [s] {
        if (s) s->read(isVideoPlayingProvider).set(false);
    };
    h.stopHeartbeat = [s] {
        if (s) s->read(heartbeatManagerProvider).stopSession();
    };
    h.stopDownloadThread = [s]() -> Future<void> {
        host::DeviceMethods* device = s ? s->read(playbackHostProvider).value().device : nullptr;
        // With the scope gone or no device there is nothing to wait for, and a ready future lets
        // the close continue.
        if (!device) return makeReadyFuture();
        Promise<void> p;
        device->stopDownloadThread([p](const host::HostReply&) { p.resolve(); });
        return p.future();
    };
    return h;
}

}  // namespace korvane
