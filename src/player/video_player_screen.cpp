#include "player/video_player_screen.h"

#include "app/global_env.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "host/mpv_player_controller.h"
#include "host/video_view.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "player/swipe_zapping.h"
#include "store/channels/channel_helper.h"
#include "tuner/tuner_providers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace korvane {

VideoPlayerScreen::VideoPlayerScreen(ProviderScope& scope, VideoPlayerScreenParams params,
                                     VideoOutput output, QWidget* parent)
    : QWidget(parent), _scope(scope), _params(std::move(params)), _output(output) {
    setObjectName(QStringLiteral("video-player-screen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    if (_output.picture) {
        _view = new host::MpvVideoView(this);
        _view->setObjectName(QStringLiteral("video-view"));
        _view->setGeometry(rect());
    }
    _session = std::make_unique<PlaybackSession>(
        scope, [this](const QString& url) { return _makeController(url); });
    _zapper = std::make_unique<SwipeZapper>(scope, *_session);
    _zapper->screenSize = [this] { return QSizeF(size()); };
    // The neighbour cards follow each new controller (a new item, a restore).
    connect(_session.get(), &PlaybackSession::controllerChanged, _zapper.get(),
            [z = _zapper.get()] { z->updateNeighbour(); });

    // 1. The desktop's volume and mute.
    if (!appEnvIsSet() || appEnv().isDesktop) {
        const auto& prefs = AppPreferences::instance();
        _session->setVolume(prefs.playerVolume(), prefs.playerMuted());
    }
    // 5, 6. The watch timer's ten-minute mark, the connection state.
    auto& timer = scope.read(playbackWatchTimerProvider);
    _subscriptions.append(
        connect(&timer, &PlaybackWatchTimer::thresholdReachedChanged, this, [this](bool reached) {
            if (!reached) return;
            _scope.read(playbackWatchTimerProvider).consumeThresholdReached();
            _onTenMinutesReached();
        }));
    _subscriptions.append(scope.read(krConnectionStateProvider)
                              .listen(this, [this](KrConnectionState prev, KrConnectionState next) {
                                  _session->handleTunerConnectionStateChanged(prev, next);
                              }));
    // 8, 12. What the screen starts with; a terrestrial channel list in its own order.
    const VideoInfoState info = scope.read(videoInfoProvider).value();
    QList<QVariantMap> list = info.programList;
    if (info.isLive && info.waveSource == WaveSource::TR) store::sortChannelsForTR(list);
    _session->setProgramList(list);
    // Later changes of what plays.
    _subscriptions.append(scope.read(videoInfoProvider).listen(this, [this](const VideoInfoState&) {
        QPointer<VideoPlayerScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->_session->checkAndUpdateVideoInfo();
        });
    }));
    // The overlay host's request to hand the controller to the mini player.
    _subscriptions.append(
        scope.read(swipeToPipRequestProvider).listen(this, [this](int, int) { togglePinP(); }));
    // 10. The app's lifecycle.
    _subscriptions.append(connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                  [this](Qt::ApplicationState s) { _onApplicationState(s); }));

    QPointer<VideoPlayerScreen> self(this);
    if (_params.controller) {
        // 9. The attach start, after the first frame.
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->_session->attachController(self->_params.controller, self->_params.sessionId,
                                             self->_params.changeContents);
            if (!self->_params.changeContents) self->_restoreFromSession();
            self->_params.controller.reset();
        });
    } else {
        // 16. The new-playback start.
        QTimer::singleShot(0, this, [self] {
            if (self) (void)self->_session->startNewPlayback();
        });
    }
    // 17. After the first frame the tune may run.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_scope.read(abortTuneProvider).set(false);
    });
}

VideoPlayerScreen::~VideoPlayerScreen() {
    for (const auto& c : _subscriptions) disconnect(c);
    if (_view) _view->setController(nullptr);
    _session->dispose(_handedOverToMini);
}

host::VideoPlayerControllerPtr VideoPlayerScreen::_makeController(const QString& url) {
    host::MpvPlayerOptions options;
    options.video = _output.picture && _view;
    options.audio = _output.sound;
    auto c = std::make_shared<host::MpvPlayerController>(url, options, _output.registry);
    if (options.video) {
        // The view shows the newest controller; the one it replaces gives its picture up.
        _view->setController(c.get());
    }
    return c;
}

void VideoPlayerScreen::close() { (void)closeMiniPlayer(); }

void VideoPlayerScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoPlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _zapper->scheduleNeighbourRefresh();
    if (_view) _view->setGeometry(rect());
}

void VideoPlayerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _params.backgroundColor);
}

void VideoPlayerScreen::_onTenMinutesReached() {
    // The ten-minute mission is paid through the likes of the programme on screen, which
    // this screen does not show yet.
    Logger::trace(QStringLiteral("ten minutes watched"), QStringLiteral("_VideoPlayerScreenState"));
}

void VideoPlayerScreen::_onApplicationState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        _session->onAppPaused();
    } else if (state == Qt::ApplicationActive) {
        _session->onAppResumed();
    }
}

}  // namespace korvane
