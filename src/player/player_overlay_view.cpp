/*
 * Shows the full player as a child of the overlay while the overlay state says fullscreen, and
 * deletes it in any other mode. State changes, and one queued pass after construction, go through
 * _sync, which builds the screen on demand. The screen's close callback only updates the
 * providers; the state change that follows deletes it.
 */
#include "player/player_overlay_view.h"

#include "playback/video_info_state.h"

#include <QResizeEvent>
#include <QTimer>

namespace korvane {

PlayerOverlayView::PlayerOverlayView(ProviderScope& scope, VideoOutput output, QWidget* parent)
    : QWidget(parent), _scope(scope), _output(output) {
    setObjectName(QStringLiteral("player-overlay"));
    hide();
    _subscription =
        scope.read(playerOverlayProvider).listen(this, [this](const PlayerOverlayState&) {
            _sync();
        });
    // Covers the state as it already stands at construction, since the listener is there for later
    // changes.
    QTimer::singleShot(0, this, [this] { _sync(); });
}

PlayerOverlayView::~PlayerOverlayView() {
    // Disconnected first, so a state change made while the screen is torn down cannot reach _sync.
    disconnect(_subscription);
    delete _screen.data();
}

void PlayerOverlayView::_sync() {
    const PlayerOverlayState& s = _scope.read(playerOverlayProvider).value();
    if (s.mode != VideoPlayerMode::fullscreen) {
        delete _screen.data();
        hide();
        return;
    }
    if (!_screen) {
        VideoPlayerScreenParams params;
        // The screen itself calls this, and closing deletes the screen, so the work waits for the
        // event loop instead of destroying the caller under its own call.
        params.onClose = [this] { QTimer::singleShot(0, this, [this] { _close(); }); };
        if (!s.changeContents && s.controller) {
            params.controller = s.controller;
            params.session = s.session;
            params.sessionId = s.sessionId.value_or(QString());
        }
        _screen = new VideoPlayerScreen(_scope, std::move(params), _output, this);
        _screen->setGeometry(rect());
        _screen->show();
    }
    show();
    raise();
    _screen->setFocus(Qt::OtherFocusReason);
}

void PlayerOverlayView::_close() {
    auto& overlay = _scope.read(playerOverlayProvider);
    auto& info = _scope.read(videoInfoProvider);
    info.set(closedVideoInfo(info.value()));
    if (overlay.value().controller) {
        (void)overlay.closeAndDispose();
    } else {
        overlay.setHidden();
    }
}

void PlayerOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_screen) _screen->setGeometry(rect());
}

}  // namespace korvane
