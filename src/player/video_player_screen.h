#pragma once

// The player screen: a bare video view over the playback engine's session, started when the
// screen is made and stopped when it goes. Its layout, controls and menus come on top of
// this view; what plays and how is the engine's (playback/playback_session.h).

#include "core/state/provider_scope.h"
#include "host/video_player.h"
#include "host/video_view.h"
#include "player/player_overlay.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class PlaybackSession;
class SwipeZapper;

// How the screen's controllers play: with a picture (libmpv into an OpenGL view; needs a
// display with OpenGL) or without, with sound or without, and the registry their player ids
// go to (may be null).
struct VideoOutput {
    bool picture = true;
    bool sound = true;
    host::VideoPlayerRegistry* registry = nullptr;
};

struct VideoPlayerScreenParams {
    std::function<void()> onClose;
    std::function<void(bool)> onPinPChanged;
    // A controller handed back by the mini player: its presence makes this an attach start.
    host::VideoPlayerControllerPtr controller;
    std::optional<PlayerSession> session;
    bool changeContents = false;
    QString sessionId;
    QColor backgroundColor = Qt::black;
};

class VideoPlayerScreen final : public QWidget {
    Q_OBJECT
  public:
    VideoPlayerScreen(ProviderScope& scope, VideoPlayerScreenParams params, VideoOutput output,
                      QWidget* parent = nullptr);
    ~VideoPlayerScreen() override;

    [[nodiscard]] PlaybackSession& session() { return *_session; }
    // Zapping to the neighbours of the programme list (the gesture layer drives it).
    [[nodiscard]] SwipeZapper& zapper() { return *_zapper; }
    // The picture, or null without one.
    [[nodiscard]] host::MpvVideoView* videoView() const { return _view; }
    // Closes the player (Back): ends playback (closeMiniPlayer), which runs `onClose`.
    void close();

    // ---- the mini player's hand-over (video_player_screen_pinp.cpp) ----------------------

    // Hands the running controller, the tuner session and a snapshot of this screen to the
    // overlay's mini player; run on every change of swipeToPipRequestProvider.
    void togglePinP();
    // Ends playback when the user closes the player: the tune aborted, the controller
    // paused, a recording's position saved, then `onClose`, then the heartbeat, the download
    // thread, the cloud flow and the notices stopped.
    Future<void> closeMiniPlayer();
    // Whether the PiP button may be pressed, and why not; a change is logged.
    struct PipButtonState {
        bool enabled = false;
        QString reason;
        friend bool operator==(const PipButtonState&, const PipButtonState&) = default;
    };
    [[nodiscard]] PipButtonState canPressMiniPipButton();
    [[nodiscard]] bool handedOverToMini() const { return _handedOverToMini; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void _onTenMinutesReached();
    void _onApplicationState(Qt::ApplicationState state);
    host::VideoPlayerControllerPtr _makeController(const QString& url);

    ProviderScope& _scope;
    VideoPlayerScreenParams _params;
    VideoOutput _output;
    std::unique_ptr<PlaybackSession> _session;
    std::unique_ptr<SwipeZapper> _zapper;
    QPointer<host::MpvVideoView> _view;
    QList<QMetaObject::Connection> _subscriptions;
    bool _handedOverToMini = false;
    // The hand-over's side (video_player_screen_pinp.cpp).
    void _restoreFromSession();
    bool _isPinP = false;
    bool _isTogglingPinP = false;
    std::optional<PipButtonState> _lastPipButton;
};

}  // namespace korvane
