/*
 * Stacks the picture, tuning indicator, gestures, controls, notice and mini view, and connects
 * them to a PlaybackSession. Session signals and changes of the playing item lead to _refresh,
 * which updates texts and the fit-screen state and then calls _layout; _layout derives geometry,
 * visibility and stacking from the current fields. Changes of PlayerControlsState go to
 * _syncControls instead. The session asks _makeController for its players, which also ties each
 * one to the view and the caption feed. Construction follows dependencies: captions, session,
 * controls state, layers, likes, controls bar. Deferred work checks a QPointer or _mounted,
 * because it can run after teardown has begun.
 */
#include "player/video_player_screen.h"

#include "app/global_env.h"
#include "connection/connection_providers.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/tuner_setting.h"
#include "host/mpv_player_controller.h"
#include "host/video_view.h"
#include "playback/captions/caption_player_link.h"
#include "playback/captions/caption_setup.h"
#include "playback/live_info_poll.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback/player_helpers.h"
#include "playback/player_seek.h"
#include "player/controls_bar.h"
#include "player/controls_engine.h"
#include "player/player_help_overlay.h"
#include "player/player_layout.h"
#include "player/swipe_zapping.h"
#include "player/tuner_notice_box.h"
#include "store/channels/channel_helper.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/icons.h"
#include "ui/long_press_hold_detector.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/dazovare_helper.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyleHints>
#include <QTimer>

#include <cmath>

namespace korvane {

namespace {

const QString kTag = QStringLiteral("_VideoPlayerScreenState");

// The caller's value wins, then the app-wide environment once it is set. The fixed default lets
// the screen be built with neither.
AppEnv editionOf(const std::optional<AppEnv>& given) {
    if (given) return *given;
    if (appEnvIsSet()) return appEnv();
    return AppEnv{false, true};
}

// The gesture layer over the picture: a tap (once the double-tap time has passed without a
// second one), a double tap, and horizontal drags.
class GestureLayer final : public QWidget {
  public:
    // Empty hooks are skipped. onDragUpdate gets the step since the last update in pixels,
    // onDragEnd the last measured speed in pixels per second, negative to the left.
    struct Hooks {
        std::function<void()> onTap;
        std::function<void(QPointF)> onDoubleTap;
        std::function<void(double)> onDragUpdate;
        std::function<void(double)> onDragEnd;
        std::function<bool()> holdHappened;
    };
    // Keeps a reference to the timers, which must outlive the layer. Tap delay and drag speed both
    // use them, so a caller that supplies its own timers controls both.
    GestureLayer(PlayerTimers& timers, Hooks hooks, QWidget* parent)
        : QWidget(parent), _timers(timers), _hooks(std::move(hooks)), _tapTimer(timers.make()) {
        setObjectName(QStringLiteral("gestureLayer"));
        setMouseTracking(true);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        // The press point decides whether a drag starts, while _lastX and _lastT measure the
        // single steps of one.
        _pressAt = e->position();
        _lastX = e->position().x();
        _lastT = _timers.nowMs();
        _dragging = false;
        _pressed = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_pressed || !(e->buttons() & Qt::LeftButton)) return;
        const QPointF d = e->position() - _pressAt;
        // A drag must pass the platform's start distance and be more horizontal than vertical: 30
        // across and 40 down does not start one. A tap still waiting from an earlier click is
        // dropped, so it cannot toggle the controls during the swipe.
        if (!_dragging && std::abs(d.x()) > QApplication::startDragDistance() &&
            std::abs(d.x()) > std::abs(d.y())) {
            _dragging = true;
            _tapTimer->cancel();
        }
        if (_dragging) {
            // _lastX still holds the press position on the first update, so that step covers the
            // whole way since the press and the picture catches up with the pointer.
            const double dx = e->position().x() - _lastX;
            const qint64 now = _timers.nowMs();
            // Pixels per second: 12 pixels in 16 ms give 750. Two moves within the same
            // millisecond keep the former speed, which avoids a division by zero.
            if (now > _lastT) _velocity = dx * 1000.0 / double(now - _lastT);
            _lastX = e->position().x();
            _lastT = now;
            if (_hooks.onDragUpdate) _hooks.onDragUpdate(dx);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton || !_pressed) return;
        _pressed = false;
        // The order of these checks matters: a drag, the second click of a pair and the release of
        // a hold each end here, before a tap can be started.
        if (_dragging) {
            _dragging = false;
            if (_hooks.onDragEnd) _hooks.onDragEnd(_velocity);
            return;
        }
        // Qt sends press, release, double click, release. This is the last of them, and it must
        // not start a tap after the double tap was already reported.
        if (_secondOfDouble) {
            _secondOfDouble = false;
            return;
        }
        if (_hooks.holdHappened && _hooks.holdHappened()) return;
        // The tap is held back for the double-click interval, so that mouseDoubleClickEvent can
        // still cancel it.
        _tapTimer->start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), [this] {
            if (_hooks.onTap) _hooks.onTap();
        });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        _tapTimer->cancel();
        // Qt delivers the second press as this event and not through mousePressEvent, so the
        // pressed state is set here as well.
        _secondOfDouble = true;
        _pressed = true;
        _pressAt = e->position();
        if (_hooks.onDoubleTap) _hooks.onDoubleTap(e->position());
    }

  private:
    PlayerTimers& _timers;
    Hooks _hooks;
    std::unique_ptr<PlayerTimer> _tapTimer;
    QPointF _pressAt;
    double _lastX = 0;
    qint64 _lastT = 0;
    double _velocity = 0;
    bool _pressed = false;
    bool _dragging = false;
    bool _secondOfDouble = false;
};

// The controls overlay: the darkened picture with the controls bar; a tap on it toggles
// the controls (so a tap on the dark area hides them). It lets the pointer through while
// the controls are hidden (also during the fade).
class ControlsOverlay final : public QWidget {
  public:
    // The opacity effect acts on the overlay together with its children, so the bar and the dark
    // ground fade as one. It starts at 0, and fadeTo brings it up.
    ControlsOverlay(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("controlsOverlay"));
        setMouseTracking(true);
        _effect = new QGraphicsOpacityEffect(this);
        _effect->setOpacity(0);
        setGraphicsEffect(_effect);
        _animation = new QPropertyAnimation(_effect, "opacity", this);
        _animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Starts from the opacity reached so far: a fade-out turned round at 0.4 rises from 0.4
    // without a jump. A duration of 0 or less sets the value at once, after stopping a running
    // fade that would overwrite it.
    void fadeTo(double opacity, int ms) {
        _animation->stop();
        if (ms <= 0) {
            _effect->setOpacity(opacity);
            return;
        }
        _animation->setDuration(ms);
        _animation->setStartValue(_effect->opacity());
        _animation->setEndValue(opacity);
        _animation->start();
    }
    // Takes the bar in as a child and fills the overlay with it. setParent hides a widget, hence
    // the show(). Null is accepted and leaves the overlay without a bar to place; the former bar
    // is not deleted.
    void setBar(QWidget* bar) {
        _bar = bar;
        if (_bar) {
            _bar->setParent(this);
            _bar->show();
        }
        _place();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    // Accepted so that the press stays here and Qt sends the matching release to this widget too.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // A release outside the overlay does not count, so a press can be called off by moving
        // away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }
    void resizeEvent(QResizeEvent*) override { _place(); }

  private:
    void _place() {
        if (_bar) _bar->setGeometry(rect());
    }
    std::function<void()> _onTap;
    QGraphicsOpacityEffect* _effect = nullptr;
    QPropertyAnimation* _animation = nullptr;
    QPointer<QWidget> _bar;
};

// The mini view's frame: rounded black corners around the picture, a tap toggles the
// controls, a drag moves it, the picture-in-picture and close icons in its top corners.
class MiniChrome final : public QWidget {
  public:
    struct Hooks {
        std::function<void()> onTap;
        std::function<void(QPointF)> onDrag;
        std::function<void()> onPip;
        std::function<void()> onClose;
    };
    MiniChrome(Hooks hooks, QWidget* parent) : QWidget(parent), _hooks(std::move(hooks)) {
        setObjectName(QStringLiteral("miniPlayer"));
    }
    // Used for painting as well as for the hit test, so the two cannot drift apart. At a width of
    // 200 the icon starts at x 175 and leaves 5 pixels at the right.
    [[nodiscard]] QRect pipRect() const { return {width() - 25, 5, 20, 20}; }
    [[nodiscard]] QRect closeRect() const { return {5, 5, 20, 20}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rounded corners: black outside a rounded rectangle.
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(outside.subtracted(inner), Qt::black);
        p.drawPixmap(pipRect(),
                     ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/ic_player_pip.svg")),
                                   {20, 20}, devicePixelRatioF()));
        p.drawPixmap(
            closeRect(),
            ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/ic_player_close.svg")),
                          {20, 20}, devicePixelRatioF()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        // Global coordinates, because the frame itself moves during a drag; local ones would shift
        // under the pointer and make the steps wrong.
        _pressAt = e->globalPosition();
        _last = _pressAt;
        _moved = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        if (!_moved &&
            (e->globalPosition() - _pressAt).manhattanLength() > QApplication::startDragDistance())
            _moved = true;
        if (_moved && _hooks.onDrag) _hooks.onDrag(e->globalPosition() - _last);
        // Updated before the threshold is passed too, so the view starts from its place with a
        // small step and does not jump by the distance already covered.
        _last = e->globalPosition();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // A press that became a drag ends without a tap, even if it is let go over one of the
        // icons.
        if (_moved) return;
        const QPoint at = e->position().toPoint();
        if (pipRect().contains(at)) {
            if (_hooks.onPip) _hooks.onPip();
        } else if (closeRect().contains(at)) {
            if (_hooks.onClose) _hooks.onClose();
        } else if (_hooks.onTap) {
            _hooks.onTap();
        }
    }

  private:
    Hooks _hooks;
    QPointF _pressAt;
    QPointF _last;
    bool _moved = false;
};

// The black box the mini view shows while no picture can be shown.
class BlackBox final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// Gives the form in which the "key" entries of the programme list are compared: the live id as it
// is, a recording's id in decimal, such as "42".
QString currentKey(const VideoInfoState& info) {
    return info.isLive ? info.liveId : QString::number(info.contentId);
}

// Returns an empty map when the list does not hold the playing item. The text helpers are then
// called with that empty map.
QVariantMap currentItemOf(const VideoInfoState& info, const QList<QVariantMap>& list) {
    const QString key = currentKey(info);
    for (const auto& m : list) {
        if (m.value(QStringLiteral("key")).toString() == key) return m;
    }
    return {};
}

}  // namespace

// The scope, and the timers when the caller passes them, are used by reference and must outlive
// the screen.
VideoPlayerScreen::VideoPlayerScreen(ProviderScope& scope, VideoPlayerScreenParams params,
                                     VideoOutput output, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _params(std::move(params)),
      _output(output),
      _env(editionOf(_params.edition)),
      _timers(_params.timers ? *_params.timers : loopPlayerTimers()) {
    setObjectName(_env.isTv ? QStringLiteral("video-player")
                            : QStringLiteral("video-player-screen"));
    // Fills in the defaults for what the caller left out. The lambda captures the scope and not
    // this, so it does not depend on the screen's lifetime.
    if (!_params.liveThumbnail)
        _params.liveThumbnail = [&scope](const QVariantMap& item) {
            return liveThumbnailImage(scope, item);
        };
    if (!_params.channelLogo) _params.channelLogo = &channelLogoImage;
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setMouseTracking(true);
    const VideoInfoState info = scope.read(videoInfoProvider).value();

    // The caption pipeline, before the first picture can come.
    const CaptionHostChannels channels = scope.read(captionHostChannelsProvider);
    CaptionSetup::Dependencies deps;
    deps.metadata = channels.metadata;
    deps.sounds = channels.sounds;
    deps.tvEdition = _env.isTv;
    deps.live = info.isLive;
    // The caption side may ask after the screen is destroyed. The guard covers that, and _mounted
    // covers the time while the destructor runs.
    QPointer<VideoPlayerScreen> guard(this);
    deps.mounted = [guard] { return guard && guard->_mounted; };
    _captions = std::make_unique<CaptionSetup>(deps);
    (void)_captions->init();
    _captionLink = std::make_unique<CaptionPlayerLink>(channels.metadata, _captions->bridge());

    _session = std::make_unique<PlaybackSession>(
        scope, [this](const QString& url) { return _makeController(url); });
    // With true, a controller without a source is made in advance, once, and repeated calls keep
    // it; _makeController later gives it the address. With false it is thrown away unused.
    // std::exchange empties the member before dispose() runs.
    _session->setPlayerAhead([this](bool make) {
        if (!make) {
            if (auto ahead = std::exchange(_playerAhead, nullptr)) (void)ahead->dispose();
            return;
        }
        if (!_playerAhead) _playerAhead = _newController(QString());
    });
    _zapper = std::make_unique<SwipeZapper>(scope, *_session);
    _connectZapping();

    PlayerControlsState::Hooks hooks;
    hooks.desktop = _env.isDesktop && !_env.isTv;
    hooks.isPinP = [this] { return _isPinP; };
    // The controls state is created before the bar, so the hook has to cope with a bar that does
    // not exist yet.
    hooks.sliderDragging = [this] { return _controlsBar && _controlsBar->isDragging(); };
    _controls = std::make_unique<PlayerControlsState>(_timers, hooks);
    connect(_controls.get(), &PlayerControlsState::changed, this, [this] { _syncControls(); });
    // The seek bar's seeks restart the caption clock like the screen's own jumps; the bar's
    // drag already holds the controls up, so only the end of a gesture is noted here.
    PlayerSeek::Hooks seekHooks;
    seekHooks.contentChanged = [this] { notifySeekStarted(); };
    seekHooks.noteControlsActivity = [this] {
        if (_controls) _controls->noteActivity();
    };
    _session->seek().setHooks(std::move(seekHooks));
    // The focus waits for a turn of the event loop, which lets _syncControls show the overlay and
    // enable the bar first. A disabled widget does not take the focus.
    connect(_controls.get(), &PlayerControlsState::shown, this, [this] {
        QPointer<VideoPlayerScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_bar) self->_bar->setFocus(Qt::OtherFocusReason);
        });
    });

    // Full screen acts on the caller's window object if there is one, otherwise on the top-level
    // window around this widget, or on the widget itself when it has no parent.
    PlayerWindow* window = _params.window;
    if (!window) {
        _ownWindow = std::make_unique<QtPlayerWindow>(parent ? parent->window() : this);
        window = _ownWindow.get();
    }
    PlayerFullScreen::Hooks fs;
    fs.canEnter = [this] { return streamReady(); };
    fs.onSettled = [this] {
        if (_params.updateNeighbour) _params.updateNeighbour();
        if (_help) _help->setWindowFullScreen(_fullScreen->windowFullScreen());
    };
    fs.onWindowChanged = [this] {
        if (_params.scheduleNeighbourRefresh) _params.scheduleNeighbourRefresh();
    };
    _fullScreen = std::make_unique<PlayerFullScreen>(_timers, window, fs);
    connect(_fullScreen.get(), &PlayerFullScreen::changed, this, [this] {
        if (_help) _help->setWindowFullScreen(_fullScreen->windowFullScreen());
    });

    // 1. The desktop's volume and mute.
    _volume = std::make_unique<PlayerVolume>(_env.isDesktop);
    _volume->setApply([this](double v, bool muted) { _session->setVolume(v, muted); });
    // The hook covers later changes; the present volume and mute are handed over once here so that
    // the session starts with them.
    _session->setVolume(_volume->volume(), _volume->muted());

    if (!_env.isTv) _bufferingDelay = std::make_unique<BufferingDelay>(scope, _timers);

    // The layers come before the bar, because the bar and the fit-screen switch are placed in
    // _overlay. The likes sit between the two calls because the like button takes a reference to
    // them.
    _buildLayers();
    PlayerLikeState::Hooks likeHooks;
    likeHooks.currentItem = [this] { return _session->currentItem(); };
    likeHooks.isLive = [this] { return _scope.read(videoInfoProvider).value().isLive; };
    likeHooks.currentUri = [this] {
        return _scope.read(videoInfoProvider).value().isLive ? _session->liveUrl()
                                                             : _session->contentUrl();
    };
    likeHooks.recordingRunning = [this] {
        // The caller's answer replaces the provider's. A provider that has no value yet counts as
        // not recording.
        if (_params.recordingRunning) return _params.recordingRunning();
        return _scope.read(oneTouchRecordingProvider).value().running.value_or(false);
    };
    _likes = new PlayerLikeState(scope, this, std::move(likeHooks));
    // Each finished start of the player (opening, recovery, a zap, a quality change) reads
    // the likes of what now plays.
    connect(_session.get(), &PlaybackSession::videoPlayerInitialized, _likes,
            [this] { (void)_likes->fetchProgramLikes(); });
    _buildControlsBar();
    _connectLiveInfo();

    // 5, 6. The watch timer's ten-minute mark, the connection state.
    auto& timer = scope.read(playbackWatchTimerProvider);
    // These connections are kept so that the destructor can cut them before the members their
    // lambdas use are gone; the providers belong to the scope and can go on sending.
    _subscriptions.append(
        connect(&timer, &PlaybackWatchTimer::thresholdReachedChanged, this, [this](bool reached) {
            // The change back to false is not a new mark. Consuming the mark comes before the
            // mission is started.
            if (!reached) return;
            _scope.read(playbackWatchTimerProvider).consumeThresholdReached();
            _onTenMinutesReached();
        }));
    _subscriptions.append(scope.read(krConnectionStateProvider)
                              .listen(this, [this](KrConnectionState prev, KrConnectionState next) {
                                  _session->handleTunerConnectionStateChanged(prev, next);
                              }));
    // 8, 12. What the screen starts with; a terrestrial channel list in its own order.
    QList<QVariantMap> list = info.programList;
    // Sorts a local copy; the list held by the provider keeps its order.
    if (info.isLive && info.waveSource == WaveSource::TR) store::sortChannelsForTR(list);
    _session->setProgramList(list);
    // Later changes of what plays.
    _subscriptions.append(scope.read(videoInfoProvider).listen(this, [this](const VideoInfoState&) {
        // Runs after the provider's notification has ended, so the session reads the value in
        // force by then and does not react in the middle of a change.
        QPointer<VideoPlayerScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->_session->checkAndUpdateVideoInfo();
            self->_refresh();
        });
    }));
    // The overlay host's request to hand the controller to the mini player.
    _subscriptions.append(
        scope.read(swipeToPipRequestProvider).listen(this, [this](int, int) { togglePinP(); }));
    // The overlay host's hide signal hides the controls at once.
    _subscriptions.append(
        scope.read(hideVideoControlsSignalProvider).listen(this, [this](int prev, int next) {
            // The number is a counter whose value has no meaning here; a difference is the signal.
            if (prev != next) _controls->hideControls(false);
        }));
    _subscriptions.append(scope.read(fitScreenProvider).listen(this, [this](bool) { _layout(); }));
    // An error as the last video event empties the video layer.
    _subscriptions.append(
        scope.read(videoEventProvider).listen(this, [this](const std::optional<VideoEvent>&) {
            _layout();
        }));
    // 10. The app's lifecycle.
    _subscriptions.append(connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                  [this](Qt::ApplicationState s) { _onApplicationState(s); }));
    connect(_session.get(), &PlaybackSession::changed, this, [this] { _refresh(); });
    connect(_session.get(), &PlaybackSession::tuningChanged, this, [this](bool) { _refresh(); });
    connect(_session.get(), &PlaybackSession::controllerChanged, this,
            [this] { _onControllerChanged(); });
    connect(_session.get(), &PlaybackSession::firstFrame, this, [this] { _refresh(); });
    // The desktop's own keys (F11, Escape in full screen), wherever the focus is.
    qApp->installEventFilter(this);

    QPointer<VideoPlayerScreen> self(this);
    // Two ways to start: take over a controller that already plays, or ask the session to start a
    // new playback. Both wait for the event loop, so the constructor has finished, and both begin
    // the update polling.
    if (_params.controller) {
        // 9. The attach start, after the first frame.
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->_session->attachController(self->_params.controller, self->_params.sessionId,
                                             self->_params.changeContents);
            // Without a content change the same item simply goes on, so the screen takes its state
            // back from the running session.
            if (!self->_params.changeContents) self->_restoreFromSession();
            self->_startUpdatePolling();
            // Drops the reference held in the parameters after the session has taken the
            // controller over; otherwise it would be kept for as long as the screen exists.
            self->_params.controller.reset();
        });
    } else {
        // 16. The new-playback start, as the next event: ahead of the screen's first paint,
        // so that the tune request leaves before the frames are drawn.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self) return;
                (void)self->_session->startNewPlayback();
                self->_startUpdatePolling();
            },
            Qt::QueuedConnection);
    }
    // 17. After the first frame the tune may run.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_scope.read(abortTuneProvider).set(false);
    });
    _refresh();
}

VideoPlayerScreen::~VideoPlayerScreen() {
    // Set first, because the calls below can still trigger _layout, _refresh, _syncControls or the
    // event filter, which return early or do nothing once it is false.
    _mounted = false;
    // The bar reads the session: it goes first.
    delete _controlsBar.data();
    qApp->removeEventFilter(this);
    for (const auto& c : _subscriptions) disconnect(c);
    _controls->dispose();
    if (_bufferingDelay) _bufferingDelay->dispose();
    _fullScreen->dispose();
    // _watchedController is a plain pointer, so the listener must come off before the session
    // disposes the player.
    if (_watchedController) _watchedController->removeListener(_controllerValueListener);
    // The feed was built on the raw controller pointer and therefore goes before the session lets
    // the controller go.
    _captionFeed.reset();
    _disposeLiveInfo();
    // The session disposes its own player, whose picture the view takes down; a player that
    // is another's (handed in by the mini player) only leaves the view.
    _session->dispose(_handedOverToMini);
    if (_view) {
        _view->setController(nullptr);
        // Taking a playing picture down outlasts this screen by a few frames: the view stays
        // in the window until then, instead of holding the loop here.
        if (_view->stayUntilRetired()) _view = nullptr;
    }
    _captions->dispose();
}

// ---- layers -------------------------------------------------------------------------------

void VideoPlayerScreen::_buildLayers() {
    // The stage carries the layers that belong to the picture. Notice, help, mini frame and the
    // two waiting indicators are children of the screen itself, so they can be stacked above or
    // below the stage as a whole.
    _stage = new QWidget(this);
    _stage->setObjectName(QStringLiteral("playerStage"));
    _stage->setMouseTracking(true);
    if (_output.picture) {
        // A controller handed back by the mini player brings the view that shows it: taken in,
        // the picture goes on without a gap.
        auto* handed = qobject_cast<host::MpvPlayerController*>(_params.controller.get());
        // The cast gives null for no controller and for one of another kind; both cases get a new
        // view, as does a controller without one.
        _view = handed && handed->view() ? handed->view() : new host::MpvVideoView;
        _view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        _view->setObjectName(QStringLiteral("video-view"));
        // Every video view carries the caption layer.
        _videoLayer = _captions->wrapWithSubtitleOverlay(_view, _stage);
        _videoLayer->setParent(_stage);
    } else {
        // _view stays null on this path, which is why _newController asks for it as well before it
        // turns video on.
        _videoLayer = new BlackBox(_stage);
        _videoLayer->setObjectName(QStringLiteral("noPicture"));
    }
    // Keys stay with the screen and its controls and are not taken by the picture.
    _videoLayer->setFocusPolicy(Qt::NoFocus);
    _tuning = new TuningIndicator(_stage);
    auto* label = new QLabel(_stage);
    label->setObjectName(QStringLiteral("autoMessageLabel"));
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    _autoLabel = label;

    GestureLayer::Hooks g;
    g.onTap = [this] { _onTap(); };
    g.onDoubleTap = [this](QPointF at) { _onDoubleTap(at); };
    g.onDragUpdate = [this](double dx) {
        if (_params.onSwipeDragUpdate) _params.onSwipeDragUpdate(dx);
    };
    g.onDragEnd = [this](double v) {
        if (_params.onSwipeDragEnd) _params.onSwipeDragEnd(v);
    };
    g.holdHappened = [this] { return _holdSpeedActive; };
    // Made without a parent because it is passed to the hold detector. _layout sizes the detector
    // and not the gesture layer.
    auto* gesture = new GestureLayer(_timers, g, nullptr);
    _gesture = gesture;
    _hold = new ui::LongPressHoldDetector([this] { _onHoldStart(); }, [this] { _onHoldEnd(); },
                                          gesture, _stage);

    // While it accepts the pointer, this overlay covers the gesture layer, so a tap on it toggles
    // at once, without the double-tap wait.
    _overlay = new ControlsOverlay([this] { _controls->toggleControls(); }, _stage);
    _overlay->hide();
    _tapIcon = new TapActionIcon(_scope, _timers, false, _stage);
    _tapIcon->hide();

    TunerNoticeBox::Hooks n;
    n.confirmPin = [](const QString& pin, std::function<void(bool)> done) {
        ParentalLockHelper::instance().confirmPIN(pin).then(
            [done = std::move(done)](bool ok) { done(ok); });
    };
    n.onPinConfirmed = [this] {
        // Ends the notice in the tuner state. The box is not hidden here; it follows that state
        // the next time _refreshNotice runs.
        _scope.read(tunerStateProvider).notify(TunerNoticeBox::kParentalCode, false);
    };
    n.onClose = [this](const TunerStateValue& v) { _closeNotice(v); };
    n.onChangePlan = [this] { _gotoCloudStorageSettingPage(); };
    _notice = new TunerNoticeBox(n, _env.isTv, this);

    if (!_env.isTv) {
        _recovering = new StreamRecoveringIndicator(_scope, this);
        _buffering = new BufferingIndicator(_scope, this);
    }
    _help = new PlayerHelpOverlay([this] { _controls->closeHelp(); }, _env.isDesktop, this);
    _help->hide();

    MiniChrome::Hooks m;
    m.onTap = [this] { _controls->toggleControls(); };
    m.onDrag = [this](QPointF d) { moveMiniBy(d); };
    m.onPip = [this] {
        auto& n = _scope.read(buttonToPipRequestProvider);
        // Counting up gives each press a new value, from 4 to 5 and then to 6, so a second press
        // is a change too.
        n.set(n.value() + 1);
    };
    m.onClose = [this] { close(); };
    _mini = new MiniChrome(m, this);
    _mini->hide();
}

void VideoPlayerScreen::_buildControlsBar() {
    // The bar works through these two adapters and holds plain pointers to them, so they must
    // outlive it; the destructor deletes the bar by hand for that reason.
    _controlsPlayback = std::make_unique<SessionControlsPlayback>(_scope, *_session);
    _seekPositions = std::make_unique<EngineSeekPositions>(_scope, *_session);
    ControlsHooks h;
    h.close = [this] { close(); };
    h.toggleFullscreen = [this] { toggleFullscreen(); };
    h.openHelp = [this] { _controls->openHelp(); };
    h.noteActivity = [this] { _controls->noteActivity(); };
    h.scheduleAutoHide = [this] { _controls->scheduleAutoHide(); };
    h.toggleControls = [this] { _controls->toggleControls(); };
    h.captions = [this] { return _captions.get(); };
    h.canPressMiniPip = [this] { return canPressMiniPipButton().enabled; };
    auto* bar = new PlayerControlsBar(_scope, _controlsPlayback.get(), _seekPositions.get(), h);
    bar->setObjectName(QStringLiteral("playerControlsBar"));
    _controlsBar = bar;
    // The menu state is kept twice, in the bar and in _controls. This connection carries changes
    // from the bar; the one on PlayerControlsState::changed carries them back.
    connect(bar, &PlayerControlsBar::menuStateChanged, this,
            [this](MenuState state) { _controls->setMenuState(state); });
    connect(bar, &PlayerControlsBar::bottomPanelHeightChanged, this,
            [this](int height) { (void)noteBottomPanelHeight(height); });
    // The end of a seek-bar drag counts as activity.
    connect(_seekPositions.get(), &SeekPositions::changed, this,
            [this] { _controls->setSliderDragging(_controlsBar && _controlsBar->isDragging()); });
    connect(bar, &PlayerControlsBar::draggingChanged, this,
            [this](bool dragging) { _controls->setSliderDragging(dragging); });
    // Hiding the controls closes the open menu.
    connect(_controls.get(), &PlayerControlsState::changed, bar, [this, bar] {
        // The comparison ends the exchange: once both sides agree, no further change is sent
        // round.
        if (bar->menuState() != _controls->menuState()) bar->setMenuState(_controls->menuState());
    });
    // A TV edition may also carry the desktop flag, so both are checked.
    if (_env.isDesktop && !_env.isTv) {
        auto* volume = new VolumeControlWidget([this] { _volume->toggleMute(); },
                                               [this](double v) { _volume->setVolume(v); });
        bindVolumeControl(volume, _volume.get());
        bar->setVolumeWidget(volume);
    }
    connect(_fullScreen.get(), &PlayerFullScreen::changed, bar,
            [this, bar] { bar->setWindowFullScreen(_fullScreen->windowFullScreen()); });
    // The connection reports changes from now on; the state at this moment has to be passed by
    // hand.
    bar->setWindowFullScreen(_fullScreen->windowFullScreen());
    auto* like = new PlayerLikeButton(*_likes, [this] { return _session->isTuning(); });
    _likeButton = like;
    connect(_session.get(), &PlaybackSession::tuningChanged, like, [like] { like->rebuild(); });
    // The keys mark the like as the bar's menu state, like the bar's other buttons.
    QPointer<PlayerControlsBar> barGuard(bar);
    // The guard covers calls that arrive while or after the bar is taken down; the state then
    // reads as no menu.
    like->iconButton()->setMenuState = [barGuard](MenuState state) {
        if (barGuard) barGuard->setMenuState(state);
    };
    like->iconButton()->currentState = [barGuard] {
        return barGuard ? barGuard->menuState() : MenuState::none;
    };
    like->iconButton()->noteActivity = [this] { _controls->noteActivity(); };
    bar->setLikeWidget(like);
    setControlsBar(bar);
    // The fit-screen switch stands just above the bottom panel, at its right.
    if (!_env.isTv) {
        // A child of the overlay, so it fades, shows and hides together with the controls.
        _fitSwitch = new FitScreenSwitch(_scope, _overlay);
        _subscriptions.append(
            _scope.read(showFitScreenSwitchProvider).listen(this, [this](bool) { _layout(); }));
    }
}

// Width divided by height, so 1920 by 1080 gives about 1.78. 0 stands for not known: no
// controller, or a picture size that has not arrived yet.
double VideoPlayerScreen::_aspect() const {
    const auto c = _session->controller();
    if (!c) return 0;
    const QSize s = c->value().size;
    if (s.width() <= 0 || s.height() <= 0) return 0;
    return double(s.width()) / s.height();
}

bool VideoPlayerScreen::isPortrait() const { return player_layout::isPortrait(size()); }

// True when a controller exists, has been initialised and no tune is running. It decides between
// picture and tuning indicator and gates full screen.
bool VideoPlayerScreen::streamReady() const {
    const auto c = _session->controller();
    return c && c->value().isInitialized && !_session->isTuning();
}

QRect VideoPlayerScreen::videoRect() const {
    return _videoLayer ? _videoLayer->geometry() : QRect();
}

QWidget* VideoPlayerScreen::autoMessageLabel() const { return _autoLabel; }

void VideoPlayerScreen::_layout() {
    // Does nothing before the stage exists or during teardown. Otherwise the pass reads everything
    // from the current state, so callers just change a field and call it again.
    if (!_mounted || !_stage) return;
    ++_layoutPasses;
    const QSizeF screen = size();
    const double W = screen.width(), H = screen.height();
    _screenWidth = W;
    // Applied with no movement in each pass, so that the mini view's place is fitted to the
    // present screen size after a resize.
    _miniOffset = player_layout::updateOffset(_miniOffset, {}, player_layout::miniSize(W),
                                              QMarginsF(10, 10, 10, 10), screen);
    _stage->setGeometry(rect());
    const bool ready = streamReady();
    const auto lastEvent = _scope.read(videoEventProvider).value();
    const bool error = lastEvent && lastEvent->isError();

    // The mini view is a complete pass of its own and returns early. What it hides must be brought
    // back by the normal path below or by _syncControls.
    if (_isPinP) {
        // The mini view: the picture at its aspect in the box, or a black box without one.
        const QSizeF mini = player_layout::miniSize(W);
        const QRectF box(_miniOffset, mini);
        _mini->setGeometry(box.toRect());
        // The rectangle is worked out inside a box that starts at 0,0 and then moved to the mini
        // view's place.
        const QRectF pic = player_layout::videoRect(mini, _aspect(), true).translated(_miniOffset);
        _videoLayer->setGeometry(pic.toRect());
        _videoLayer->setVisible(true);
        _tuning->hide();
        _hold->hide();
        _overlay->hide();
        _autoLabel->hide();
        _tapIcon->hide();
        _mini->show();
        // Raising the frame lifts it over the stage, while lower() puts the recovery indicator
        // beneath the stage. The notice comes after both, so it can still appear on top.
        _mini->raise();
        if (_recovering) _recovering->lower();
        _help->hide();
        _refreshNotice();
        return;
    }
    _mini->hide();
    _hold->show();

    // Neighbour cards, one screen to each side of the swipe.
    if (_previousCard) _previousCard->setGeometry(QRectF(_swipeOffset - W, 0, W, H).toRect());
    if (_nextCard) _nextCard->setGeometry(QRectF(_swipeOffset + W, 0, W, H).toRect());

    // The picture, or the tuning indicator (nothing while an error is the last event).
    const QRectF area(_swipeOffset, 0, W, H);
    if (!ready) {
        // The view stays shown (one pixel under the indicator): its render context must
        // exist before a stream can load into it.
        _videoLayer->setGeometry(0, 0, 1, 1);
        _videoLayer->setVisible(true);
        _tuning->setGeometry(area.toRect());
        // Also held back while the zapper is still settling on a new channel, even though the
        // stream is not ready then.
        _tuning->setVisible(!error && !(_zapper && _zapper->isSwitchingWhileSettling()));
    } else {
        QRectF pic;
        // The TV edition in landscape takes its rectangle from the screen size alone; the
        // picture's aspect and the fit-screen setting have no say there.
        if (_env.isTv && !isPortrait()) {
            pic = player_layout::tvVideoRect(screen);
        } else {
            pic = player_layout::videoRect(screen, _aspect(), showFitScreen());
        }
        _videoLayer->setGeometry(pic.translated(_swipeOffset, 0).toRect());
        _videoLayer->setVisible(true);
        _tuning->hide();
    }

    // The auto message keeps to the 16:9 box whatever the fit-screen setting.
    auto* label = static_cast<QLabel*>(_autoLabel.data());
    if (_autoMessage.enabled && !_autoMessage.text.isEmpty()) {
        const auto m = player_layout::autoMessageMetrics(screen);
        const QSizeF bc = player_layout::largest16x9(screen);
        // Centres the box on the screen: a box 562.5 high on a screen 700 high starts at 68.75.
        // The swipe offset is added so that the message moves along with the picture.
        const QRectF box((W - bc.width()) / 2 + _swipeOffset, (H - bc.height()) / 2, bc.width(),
                         bc.height());
        QFont f = label->font();
        f.setPixelSize(m.fontSize);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        label->setFont(f);
        const int pad = static_cast<int>(std::lround(m.padding));
        label->setContentsMargins(pad, pad, pad, pad);
        label->setStyleSheet(
            QStringLiteral("QLabel { background: rgba(0,0,0,192); color: white; }"));
        label->setText(_autoMessage.text);
        // A message of several lines is as wide as its widest line.
        double widest = 0;
        for (const QString& line : _autoMessage.text.split(QLatin1Char('\n')))
            widest = std::max(widest, QFontMetricsF(f).horizontalAdvance(line));
        const double textW = widest + 2 * m.padding;
        // With a padding of 10 and limits of 200 and 600, a widest line of 300 gives 320, and one
        // of 800 gives 600 and wraps. The inner max keeps the upper limit from falling below the
        // lower one, which std::clamp does not allow.
        const double w = std::clamp(textW, m.minWidth, std::max(m.minWidth, m.maxWidth));
        // Must come after font, margins and text are set, since the height depends on all three.
        const int h = label->heightForWidth(static_cast<int>(w));
        const QRectF inner = box.adjusted(m.margin, m.margin, -m.margin, -m.margin);
        // Bottom left is the default, and the flags move the label from there. Right and top flags
        // together, for example, put it in the top right corner of the inner box.
        double x = inner.left(), y = inner.bottom() - h;
        if (_autoMessage.alignment & Qt::AlignRight) x = inner.right() - w;
        if (_autoMessage.alignment & Qt::AlignHCenter) x = inner.center().x() - w / 2;
        if (_autoMessage.alignment & Qt::AlignTop) y = inner.top();
        if (_autoMessage.alignment & Qt::AlignVCenter) y = inner.center().y() - h / 2.0;
        label->setGeometry(QRectF(x, y, w, h).toRect());
        label->show();
    } else {
        label->hide();
    }

    // The gesture layer, the controls overlay and the tap-action icon.
    _hold->setGeometry(area.toRect());
    _overlay->setGeometry(rect());
    if (_env.isTv && !isPortrait()) {
        // The TV edition's landscape player has no tap-action icon.
        _tapIcon->move(-_tapIcon->width() - 10, 0);
    } else {
        // Measures from the bottom of a 16:9 box as wide as the screen. At 1280 by 800 the box is
        // 720 high and starts at 40; with a lift of 40, an icon 60 high gets y 660.
        const double boxH = W * 9 / 16;
        const double boxTop = (H - boxH) / 2;
        const double lift = isPortrait() ? 20 : 40;
        const QSize s = _tapIcon->size();
        _tapIcon->move(static_cast<int>((W - s.width()) / 2),
                       static_cast<int>(boxTop + boxH - lift - s.height()));
    }
    if (_fitSwitch) {
        const QSize fs = _fitSwitch->size();
        // Its parent, the overlay, fills the screen, so screen coordinates can be used directly.
        // The lower edge meets the top of the bottom panel, whose height comes in through
        // noteBottomPanelHeight.
        _fitSwitch->move(width() - fs.width() - 16,
                         height() - static_cast<int>(_bottomPanelHeight) - fs.height());
        _fitSwitch->setVisible(_scope.read(showFitScreenSwitchProvider).value());
        _fitSwitch->raise();
    }
    // Stacking: neighbours, picture, tuning, label, gestures, controls, icon.
    if (_previousCard) _previousCard->lower();
    if (_nextCard) _nextCard->lower();
    // Each raise() goes above the ones before, so the order of these calls is the stacking order.
    // The gesture layer has to end above the picture and below the controls, or it would take the
    // bar's clicks.
    _tuning->raise();
    label->raise();
    _hold->raise();
    _overlay->raise();
    _tapIcon->raise();

    if (_recovering) {
        _recovering->setGeometry(rect());
        _recovering->raise();
    }
    if (_buffering) {
        _buffering->move(width() - 20 - 8 - 40, height() - 20 - 8 - 40);
        _buffering->raise();
    }
    _help->setGeometry(rect());
    _refreshNotice();
    // Last, so that an open help page covers the notice as well.
    if (_help->isVisible()) _help->raise();
}

// Reads the session's current notice anew in each layout pass, so a cleared or replaced notice is
// picked up without a signal of its own.
void VideoPlayerScreen::_refreshNotice() {
    const TunerStateValue current = _session->tunerStateManager().getCurrent();
    _notice->setNotice(current);
    if (!TunerNoticeBox::shows(current)) return;
    // The box is measured after its content has changed and then centred: 380 wide on a screen of
    // 1000 gives x 310.
    _notice->adjustSize();
    const QSize s = _notice->size();
    _notice->move((width() - s.width()) / 2, (height() - s.height()) / 2);
    _notice->raise();
    if (_env.isTv) {
        // The target is null when the box has no buttons. The second check leaves a focus inside
        // the PIN wheel where it is.
        if (QWidget* f = _notice->focusTarget(); f && !_notice->focusTargetHasFocus())
            f->setFocus();
    }
}

// Brings indicator, texts and fit-screen state up to date before the closing _layout, which
// depends on the fit-screen providers. It is safe to call repeatedly for the same item, because
// the costlier steps compare keys first.
void VideoPlayerScreen::_refresh() {
    if (!_mounted) return;
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    const QVariantMap item = currentItemOf(info, _session->programList());
    // The tuning indicator's picture and texts.
    const QImage thumb =
        info.isLive && _params.liveThumbnail ? _params.liveThumbnail(item) : QImage();
    // Recordings get empty images; the two lookups are made for live channels.
    const QImage logo = info.isLive && _params.channelLogo ? _params.channelLogo(item) : QImage();
    _tuning->setInfo(tuningInfoFor(item, info.isLive, thumb, logo));
    // The programme texts follow each new item.
    const QString key = currentKey(info);
    if (key != _explainedKey) updateExplanation();
    _initializeFitScreen();
    _layout();
}

// Rebuilds the texts without asking whether the item changed; that check is made in _refresh. A
// direct call therefore renews the texts of an item that is still playing.
void VideoPlayerScreen::updateExplanation() {
    if (!_mounted) return;
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    _explainedKey = currentKey(info);
    const QVariantMap item = currentItemOf(info, _session->programList());
    _explanation = explanationFor(item, info.isLive);
    if (_controlsBar) {
        ProgrammeTexts t;
        t.title = _explanation.title;
        t.range = _explanation.range;
        t.shortRange = _explanation.shortRange;
        t.channelName = _explanation.channelName;
        t.channelNumber = _explanation.channelNumber;
        t.genre = _explanation.genre;
        t.description = _explanation.description;
        t.longDescription = _explanation.longDescription;
        const QVariant start = item.value(QStringLiteral("start_time"));
        // Another type, or a missing entry, leaves the start time at its default and is not
        // converted.
        if (start.metaType() == QMetaType::fromType<QDateTime>())
            t.startMs = start.toDateTime().toMSecsSinceEpoch();
        _controlsBar->setProgrammeTexts(t);
    }
}

// ---- controls -----------------------------------------------------------------------------

void VideoPlayerScreen::_syncControls() {
    // Carries the controls state over to the widgets. It changes no state of its own apart from
    // the bar's menu, so running it twice has no further effect.
    if (!_mounted) return;
    auto* overlay = static_cast<ControlsOverlay*>(_overlay.data());
    // The layer stays present during a fade-out, when controlsVisible() is already false. It is
    // then still painted, but clicks pass through and the bar is disabled.
    const bool present = _controls->layerPresent() && !_isPinP;
    overlay->setVisible(present);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, !_controls->controlsVisible());
    overlay->fadeTo(_controls->opacity(), _controls->fadeDurationMs());
    if (_bar) _bar->setEnabled(_controls->controlsVisible());
    if (_controlsBar && _controlsBar->menuState() != _controls->menuState())
        _controlsBar->setMenuState(_controls->menuState());
    // Help belongs to the controls: once they are hidden its page goes too, even if the state
    // still has it open.
    const bool helpOpen = _controls->helpOpen() && _controls->controlsVisible();
    _help->setVisible(helpOpen);
    if (helpOpen) _help->raise();
    _syncCursor();
}

void VideoPlayerScreen::_syncCursor() {
    // The mini view keeps the pointer visible, since it lies over other content that is still in
    // use.
    if (_controls->cursorVisible() || _isPinP) {
        unsetCursor();
    } else {
        setCursor(Qt::BlankCursor);
    }
}

void VideoPlayerScreen::setControlsBar(QWidget* bar) {
    _bar = bar;
    static_cast<ControlsOverlay*>(_overlay.data())->setBar(bar);
    // Gives the new bar the present enabled and menu state at once, without waiting for the next
    // change.
    _syncControls();
}

bool VideoPlayerScreen::noteBottomPanelHeight(double height) {
    // Differences up to half a pixel are ignored: from 120 to 120.4 nothing happens, to 121 the
    // layout runs. This keeps rounding in the bar and the layout from setting each other off. The
    // result tells whether the value was taken.
    if (!_mounted || std::abs(height - _bottomPanelHeight) <= 0.5) return false;
    _bottomPanelHeight = height;
    emit bottomPanelHeightChanged(height);
    _layout();
    return true;
}

void VideoPlayerScreen::toggleFullscreen() { _fullScreen->toggle(); }

void VideoPlayerScreen::_onTap() {
    if (_mounted) _controls->toggleControls();
}

void VideoPlayerScreen::notifySeekStarted() {
    // The same stream goes on at another position, hence false; _makeController passes true for a
    // new stream.
    if (_captionLink) _captionLink->onContentChanged(false);
}

void VideoPlayerScreen::_onDoubleTap(QPointF at) {
    _lastDoubleTap = at;
    const auto c = _session->controller();
    // Without a player there is nothing to jump in, and no icon appears either.
    if (!c) return;
    // The right half jumps forward and the left half back; a tap exactly in the middle counts as
    // left.
    const int side = at.x() > width() / 2.0 ? 1 : -1;
    // The jump from the position shown; the seek bar's own values replace it once they land.
    const qint64 target = std::max<qint64>(0, c->value().positionMs + side * kJumpMs);
    // The caption clock is reset before the seek is asked for, so the captions do not run on from
    // the old position.
    notifySeekStarted();
    (void)c->seekTo(target);
    setTapAction(_scope, side > 0 ? TapAction::fowardTo15sec : TapAction::backTo15sec);
}

void VideoPlayerScreen::_onHoldStart() {
    const auto c = _session->controller();
    // Set even without a player, so that the release after the hold is not taken for a tap in that
    // case either.
    _holdSpeedActive = true;
    _speedBeforeHold = c ? c->value().playbackSpeed : 1.0;
    if (c) (void)c->setPlaybackSpeed(2.0);
    setTapAction(_scope, TapAction::startPlaySpeedx2);
}

void VideoPlayerScreen::_onHoldEnd() {
    const auto c = _session->controller();
    // Puts back the speed from before the hold and not a fixed 1.0, so a speed chosen earlier
    // survives. It goes to the player current at this moment.
    if (c) (void)c->setPlaybackSpeed(_speedBeforeHold);
    setTapAction(_scope, TapAction::endPlaySpeedx2);
    // The release of a hold is not a tap.
    QPointer<VideoPlayerScreen> self(this);
    // Cleared one turn later, because the gesture layer may handle the same release after this
    // call and still has to find the flag set.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_holdSpeedActive = false;
    });
}

// ---- keys ---------------------------------------------------------------------------------

bool VideoPlayerScreen::_handleDesktopKeyEvent(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    if (event->key() == Qt::Key_F11) {
        // Repeats of a held F11 are swallowed without toggling; otherwise the window would switch
        // back and forth.
        if (!event->isAutoRepeat()) toggleFullscreen();
        return true;
    }
    // A notice on screen takes Escape first: it closes the notice, as its button does.
    if (event->key() == Qt::Key_Escape && _fullScreen->windowFullScreen() &&
        !(_notice && _notice->isVisible())) {
        toggleFullscreen();
        return true;
    }
    // Escape outside full screen, like other keys, is left to the focused widget.
    return false;
}

// Sees the events of the whole application. Only keys used up by _handleDesktopKeyEvent stop here;
// the rest is watched and passed on.
bool VideoPlayerScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            if (!_mounted || !isVisible()) break;
            auto* w = qobject_cast<QWidget*>(watched);
            // Keys of other windows, such as a dialog, are left alone. Qt delivers a key to the
            // QWindow before the widget, so leaving out objects that are not widgets also keeps
            // F11 from being handled twice.
            if (!w || w->window() != window()) break;
            // The TV edition: every key keeps the controls up and goes on.
            if (_env.isTv) {
                if (w == this || isAncestorOf(w)) _controls->noteActivity();
                break;
            }
            if (_handleDesktopKeyEvent(static_cast<QKeyEvent*>(event))) return true;
            break;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::HoverMove: {
            // The pointer listener around the player: everything goes on to the views.
            if (!_mounted || _isPinP) break;
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && (w == this || isAncestorOf(w)) &&
                (event->type() != QEvent::HoverMove || _env.isDesktop))
                _controls->notePointerActivity();
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPlayerScreen::keyPressEvent(QKeyEvent* event) {
    // Reached when the focused child did not take the key. This handling is for the remote of the
    // TV edition.
    if (_env.isTv) {
        switch (event->key()) {
            case Qt::Key_Select:
            case Qt::Key_Enter:
            case Qt::Key_Return:
                _onSelectPressed();
                event->accept();
                return;
            case Qt::Key_Escape:
            case Qt::Key_Backspace:
            case Qt::Key_Back:
                (void)_onBackPressed();
                event->accept();
                return;
            default:
                break;
        }
    }
    // The desktop's back never closes the player.
    QWidget::keyPressEvent(event);
}

// With the controls up, Select just prolongs their stay; with them hidden, it brings them up.
void VideoPlayerScreen::_onSelectPressed() {
    if (_controls->controlsVisible()) {
        _controls->noteActivity();
    } else {
        _controls->showControls();
    }
}

// Goes back one step at a time: the first press closes an open menu together with the controls,
// the next one leaves the player. False tells the caller that nothing was done.
bool VideoPlayerScreen::_onBackPressed() {
    if (_controls->controlsVisible()) {
        _controls->setMenuState(MenuState::none);
        _controls->hideControls(false);
        return true;
    }
    if (!_env.isTv && !_env.isDesktop) return false;
    close();
    return true;
}

// ---- window, fit screen -------------------------------------------------------------------

bool VideoPlayerScreen::canChangeFitScreen() const {
    // On a phone there is no choice. Elsewhere it depends on one quality level: the selected one
    // for a live stream watched from outside, the recorded one for a recording.
    if (_scope.read(isPhoneProvider).value()) return false;
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    if (info.isLive) {
        if (!_scope.read(outsideConnectProvider).value()) return false;
        return QualityConverter::qualityForIndex(_session->qualityIndex()) ==
               dovur::v1::DMS_X_SRS_QUALITY_TC_LOW_4_RES;
    }
    for (const QVariantMap& m : _scope.read(contentListProvider).value()) {
        if (m.value(QStringLiteral("key")).toString() != QString::number(info.contentId)) continue;
        try {
            // The wrapper can throw on an entry it cannot read. Such a recording is treated as
            // having no choice, and so is one that is missing from the list.
            return store::ContentWrapper(m).recordedQuality() ==
                   dovur::v1::DMS_X_SRS_QUALITY_TC_LOW_4_RES;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

// Where there is no choice the answer is true, whatever an earlier item left in the provider.
bool VideoPlayerScreen::showFitScreen() const {
    return canChangeFitScreen() ? _scope.read(fitScreenProvider).value() : true;
}

void VideoPlayerScreen::_initializeFitScreen() {
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    // Address, item and quality form one key, such as "url|42|3". While it stays the same,
    // repeated refreshes return early and the viewer's own setting is kept; a change of one part
    // starts anew.
    const QString opened = info.videoUrl + QLatin1Char('|') + currentKey(info) + QLatin1Char('|') +
                           QString::number(_session->qualityIndex());
    if (opened == _openedKey) return;
    _openedKey = opened;
    if (_controlsBar) _controlsBar->resetForNewSession();
    const bool can = canChangeFitScreen();
    // Where the viewer has a choice, the picture starts unfitted and the switch is offered;
    // otherwise it starts fitted and the switch stays away.
    _scope.read(fitScreenProvider).set(!can);
    _scope.read(showFitScreenSwitchProvider).set(can);
}

// ---- the overlay host's side --------------------------------------------------------------

void VideoPlayerScreen::setPinP(bool pinP) {
    if (_isPinP == pinP) return;
    // Set before the calls below, because the controls state reads it through its isPinP hook and
    // _syncControls and _layout branch on it.
    _isPinP = pinP;
    if (pinP) _controls->hideControls(false);
    _controls->showCursor();
    if (_controlsBar) _controlsBar->setMiniPlayer(pinP);
    if (_params.onPinPChanged) _params.onPinPChanged(pinP);
    _syncControls();
    _layout();
}

void VideoPlayerScreen::moveMiniBy(QPointF delta) {
    // The new place is fitted to the screen by updateOffset, so the stored offset does not keep
    // growing while the pointer is dragged past the edge.
    _miniOffset = player_layout::updateOffset(_miniOffset, delta, player_layout::miniSize(width()),
                                              QMarginsF(10, 10, 10, 10), size());
    _layout();
}

void VideoPlayerScreen::setSwipeOffset(double offset) {
    _swipeOffset = offset;
    _layout();
}

void VideoPlayerScreen::setNeighbourCards(QWidget* previous, QWidget* next) {
    for (QWidget* old : {_previousCard.data(), _nextCard.data()}) {
        // A card can change sides after a zap, so a card that is used again stays visible. Old
        // cards are hidden and not deleted.
        if (old && old != previous && old != next) old->hide();
    }
    _previousCard = previous;
    _nextCard = next;
    for (QWidget* card : {previous, next}) {
        if (!card) continue;
        // Both cards become children of the stage, and null stands for no neighbour on that side.
        // setParent hides a widget, so show() has to follow.
        card->setParent(_stage);
        card->show();
    }
    _layout();
}

void VideoPlayerScreen::setAutoMessage(const AutoMessage& message) {
    _autoMessage = message;
    _layout();
}

void VideoPlayerScreen::setInSystemPip(bool pip) {
    // The box changes its width and its buttons first; the layout pass then centres it at the new
    // size.
    _notice->setInSystemPip(pip);
    _layout();
}

// ---- notices ------------------------------------------------------------------------------

void VideoPlayerScreen::_closeNotice(const TunerStateValue& notice) {
    // After the clearing, the layout pass shows what is now the current notice or hides the box. A
    // fatal error ends the player as well, because playback cannot go on behind it.
    _session->tunerStateManager().clearState(notice);
    _layout();
    if (notice.error->level() == ErrorLevel::fatal) close();
}

void VideoPlayerScreen::_gotoCloudStorageSettingPage() {
    QPointer<VideoPlayerScreen> self(this);
    // Runs in three steps: user id, plan information, then closing the player and opening the
    // page. A failed or empty answer ends the chain quietly and leaves the player open.
    vendor::getDovUid(_scope, std::make_shared<ProviderStateReader>(_scope))
        .then(this,
              [self](const vendor::GetDovUidResult& r) -> Future<void> {
                  if (!self || r.resultCode != 0 || r.userId.isEmpty()) return makeReadyFuture();
                  const QString uid = r.userId;
                  return vendor::CloudRecordApiClient::shared()
                      .requestCloudStorageFreePlanInfo(uid)
                      .then(self.data(), [self, uid](const QJsonObject& plan) {
                          if (!self || plan.isEmpty()) return;
                          // Copied before close(), which may bring the end of the screen and its
                          // parameters.
                          auto open = self->_params.openCloudStorageSetting;
                          self->close();
                          if (open) open(plan, uid);
                      });
              })
        .onError([](std::exception_ptr e) {
            // The exception has to be thrown again to read its text; it is logged, and the viewer
            // stays in the player.
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Logger::e(QStringLiteral("cloud storage plan: %1").arg(x.what()), kTag);
            }
        });
}

// ---- the engine's side --------------------------------------------------------------------

void VideoPlayerScreen::_onControllerChanged() {
    // The listener is taken off the old controller while its pointer is still stored; afterwards
    // there would be no way to reach it.
    if (_watchedController) _watchedController->removeListener(_controllerValueListener);
    const auto c = _session->controller();
    _watchedController = c.get();
    if (c) {
        QPointer<VideoPlayerScreen> self(this);
        // Only what moves the layout: the picture's size and the stream becoming ready.
        _controllerValueListener = c->addListener([self] {
            if (!self || !self->_watchedController) return;
            const auto& v = self->_watchedController->value();
            // The listener is also called for changes such as the position. Comparing size and
            // readiness with the last laid-out pair spares a layout pass for each of those.
            const auto shape = std::make_pair(v.size, v.isInitialized);
            if (shape == self->_laidOutShape) return;
            self->_laidOutShape = shape;
            self->_layout();
        });
        // For a player from _makeController the feed already exists and is kept. One that was
        // attached gets its feed here, without a call to onContentChanged.
        if (c.get() != _fedController) {
            // A controller handed back by the mini player goes on on its time line.
            _captionFeed = std::make_unique<ControllerCaptionFeed>(c.get(), _captionLink.get());
            _fedController = c.get();
        }
    }
    _refresh();
}

std::shared_ptr<host::MpvPlayerController> VideoPlayerScreen::_newController(const QString& url) {
    host::MpvPlayerOptions options;
    // Video needs both an output with a picture and a view to show it. Otherwise the player is
    // made without video, and the view is not touched.
    options.video = _output.picture && _view;
    options.audio = _output.sound;
    auto c = std::make_shared<host::MpvPlayerController>(url, options, _output.registry);
    if (options.video) {
        // The view shows the newest controller; the one it replaces gives its picture up.
        _view->setController(c.get());
    }
    return c;
}

host::VideoPlayerControllerPtr VideoPlayerScreen::_makeController(const QString& url) {
    // The one made while the tuner readied the stream has its core (and picture) up already.
    std::shared_ptr<host::MpvPlayerController> c = std::exchange(_playerAhead, nullptr);
    // The prepared player is taken if it is still alive and its video option fits the present
    // output. If not, it is disposed and a new one made, so no unused player is left behind.
    if (c && !c->isDisposed() && c->options().video == (_output.picture && _view)) {
        c->setSource(url);
    } else {
        if (c) (void)c->dispose();
        c = _newController(url);
    }
    // A new stream: a new caption time line, in the display mode of what it is.
    _captionFeed = std::make_unique<ControllerCaptionFeed>(c.get(), _captionLink.get());
    // Tells _onControllerChanged that this player already has its feed, so it does not build a
    // second one.
    _fedController = c.get();
    _captionLink->onContentChanged(true);
    _captions->setLive(_scope.read(videoInfoProvider).value().isLive);
    return c;
}

void VideoPlayerScreen::close() {
    // Every way out of the player ends playback as a whole (a recording's position saved
    // first), whether the controller is this screen's or came back from the mini player.
    if (_closing) return;
    // Set before the call, so that a close() arriving while closeMiniPlayer runs returns at once.
    _closing = true;
    (void)closeMiniPlayer();
}

void VideoPlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layout();
    if (_params.scheduleNeighbourRefresh) _params.scheduleNeighbourRefresh();
}

void VideoPlayerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The mini view leaves the ground unpainted, so what lies behind the player shows around it.
    if (_isPinP) return;
    p.fillRect(rect(), _params.backgroundColor.value_or(QColor(Qt::black)));
}

void VideoPlayerScreen::_onTenMinutesReached() {
    // Paid only for a programme whose like state is known.
    const auto& pair = _likes->likePair();
    if (!pair) return;
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    (void)vendor::runDazovareTenMinuteMission(_scope, pair->liked, info.isLive, info.videoUrl,
                                              this);
}

void VideoPlayerScreen::_onApplicationState(Qt::ApplicationState state) {
    // The state in between, inactive, is ignored: losing the focus to another window does not
    // pause playback.
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        _session->onAppPaused();
    } else if (state == Qt::ApplicationActive) {
        _session->onAppResumed();
    }
}

}  // namespace korvane
