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
    // The picture, or null without one.
    [[nodiscard]] host::MpvVideoView* videoView() const { return _view; }
    // Closes the player (Back): runs `onClose`.
    void close();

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
    QPointer<host::MpvVideoView> _view;
    QList<QMetaObject::Connection> _subscriptions;
    bool _handedOverToMini = false;
};

}  // namespace korvane
