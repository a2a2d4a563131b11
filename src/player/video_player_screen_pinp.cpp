// The player screen's side of the mini player: handing its controller to the overlay,
// taking one back, ending playback on close, and when the PiP button may be pressed.

#include "core/logger.h"
#include "playback/auto_message.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback/video_info_state.h"
#include "player/neighbour_card.h"
#include "player/player_overlay.h"
#include "player/swipe_zapping.h"
#include "player/video_player_screen.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"
#include "vendor/dazovare_helper.h"

#include <QPointer>

namespace korvane {

namespace {

// The ten-minute mission while no player screen shows: its toast waits as the watch
// timer's pending toast.
void runMiniTenMinuteMission(ProviderScope& scope, bool liked) {
    scope.read(playbackWatchTimerProvider).consumeThresholdReached();
    const VideoInfoState info = scope.read(videoInfoProvider).value();
    (void)vendor::runDazovareTenMinuteMission(scope, liked, info.isLive, info.videoUrl, nullptr);
}

// What the mini player needs done when it is closed, for the screen that handed it over;
// `liked` is that screen's like state of the programme (false while it was not loaded);
// `autoMessages` the automatic message it started, which goes on in the mini window.
std::function<void()> miniClosedCleanUp(ProviderScope& scope, bool liked,
                                        QPointer<AutoMessageService> autoMessages) {
    QPointer<ProviderScope> s(&scope);
    // The ten-minute mark while in mini: the connection lives as long as the overlay keeps
    // this clean-up.
    auto keeper = std::make_shared<QObject>();
    QObject::connect(&scope.read(playbackWatchTimerProvider),
                     &PlaybackWatchTimer::thresholdReachedChanged, keeper.get(),
                     [s, liked](bool reached) {
                         if (!reached || !s) return;
                         runMiniTenMinuteMission(*s, liked);
                     });
    return [s, keeper, liked, autoMessages] {
        if (autoMessages) autoMessages->stop();
        if (!s) return;
        auto& timer = s->read(playbackWatchTimerProvider);
        QObject::disconnect(&timer, nullptr, keeper.get(), nullptr);
        timer.stop();
        if (timer.thresholdReached()) runMiniTenMinuteMission(*s, liked);
        s->read(playingContentsIdProvider).set(std::nullopt);
        s->read(dovCloudDownloadFlowProvider).stop();
        auto& info = s->read(videoInfoProvider);
        info.set(closedVideoInfo(info.value()));
    };
}

}  // namespace

void VideoPlayerScreen::togglePinP() {
    if (!_session->isMounted() || _isTogglingPinP) return;
    _isTogglingPinP = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{_isTogglingPinP};
    const host::VideoPlayerControllerPtr controller = _session->controller();
    if (!_isPinP && !controller) return;
    setPinP(!_isPinP);
    if (!_isPinP) {
        update();
        return;
    }
    _handedOverToMini = true;
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    PlayerSession snapshot;
    snapshot.isLive = info.isLive;
    snapshot.videoUrl = _session->contentUrl();
    if (_session->contentId() >= 0) snapshot.contentId = _session->contentId();
    snapshot.liveUrl = _session->liveUrl();
    if (!_session->liveId().isEmpty()) snapshot.liveId = _session->liveId();
    snapshot.speed = controller->value().playbackSpeed;
    snapshot.position = std::chrono::milliseconds(controller->value().positionMs);
    snapshot.isChaseVod = !info.isLive && _session->isChaseVod();
    // Only the screen's own watchers stop; the heartbeat goes on for the same session.
    for (const auto& c : _subscriptions) disconnect(c);
    _subscriptions.clear();
    _scope.read(tunerStateProvider).stop();
    // The host's segment reports are the screen's watch; in mini only the controller's own
    // errors count.
    _scope.read(videoStreamStateNotifyProvider).stop();
    // The picture's view goes along with the controller (the mini window takes it in); this
    // screen no longer shows it.
    _view = nullptr;
    const bool liked = _likes->likePair() && _likes->likePair()->liked;
    _scope.read(playerOverlayProvider)
        .openMini(controller, _session->sessionId(),
                  miniClosedCleanUp(_scope, liked, _autoMessageService), snapshot);
    // This screen's session stops hearing the controller now, not when the page goes: its
    // state handler would start the segment reports again, and a failed heartbeat reply
    // would then read as a stream error of the mini player.
    _session->dispose(true);
    if (_livePoll) _livePoll->stopUpdatePolling();
}

void VideoPlayerScreen::_connectZapping() {
    SwipeZapper* z = _zapper.get();
    z->screenSize = [this] { return QSizeF(size()); };
    z->holdActive = [this] { return _holdSpeedActive; };
    // The gesture layer and the window's changes drive it unless the caller took them.
    if (!_params.onSwipeDragUpdate)
        _params.onSwipeDragUpdate = [z](double dx) { z->onSwipeDragUpdate(dx); };
    if (!_params.onSwipeDragEnd) _params.onSwipeDragEnd = [z](double v) { z->onSwipeDragEnd(v); };
    if (!_params.updateNeighbour) _params.updateNeighbour = [z] { z->updateNeighbour(); };
    if (!_params.scheduleNeighbourRefresh)
        _params.scheduleNeighbourRefresh = [z] { z->scheduleNeighbourRefresh(); };
    connect(z, &SwipeZapper::offsetChanged, this,
            [this](double offset) { setSwipeOffset(offset); });
    // The neighbour cards follow each new controller (a new item, a restore).
    connect(_session.get(), &PlaybackSession::controllerChanged, z, [z] { z->updateNeighbour(); });
    connect(z, &SwipeZapper::neighboursChanged, this, [this, z] {
        const double width = zapping::cardWidth(QSizeF(size()));
        auto view = [width](const std::optional<NeighbourCard>& card,
                            QPointer<QWidget> old) -> QWidget* {
            if (!card) return nullptr;
            auto* v = qobject_cast<NeighbourCardView*>(old.data());
            if (!v) v = new NeighbourCardView;
            v->setCard(*card, width);
            return v;
        };
        QWidget* previous = view(z->previousCard(), _previousCard);
        QWidget* next = view(z->nextCard(), _nextCard);
        // Cards that are no longer shown go with the old pair.
        for (QWidget* old : {_previousCard.data(), _nextCard.data()}) {
            if (old && old != previous && old != next) old->deleteLater();
        }
        setNeighbourCards(previous, next);
    });
}

void VideoPlayerScreen::_restoreFromSession() {
    const host::VideoPlayerControllerPtr controller = _session->controller();
    if (!controller) return;
    const PlayerSession session = _params.session.value_or(PlayerSession{});
    if (_view) _view->setController(controller.get());
    _zapper->updateNeighbour();
    // The position the mini player left, until the controller reports its own.
    if (!session.isLive) _session->seek().setPositionMs(session.position.count());
    if (!session.isLive) {
        (void)controller->setPlaybackSpeed(session.speed);
        // This session's navigation starts empty: the recording's highlights (and with them
        // its chapters) again, then the programme texts; a failure leaves them out.
        QPointer<VideoPlayerScreen> self(this);
        PlayerNavigation& nav = _session->navigation();
        (void)nav.loadHighlights()
            .then(this, [&nav] { return nav.loadChaptersAndThumbnails(); })
            .then(this,
                  [self] {
                      if (self && self->_mounted) self->updateExplanation();
                  })
            .onError([](std::exception_ptr) {});
    }
    _scope.read(playbackWatchTimerProvider).startUnlessCompleted();
    (void)_likes->fetchProgramLikes();
    update();
}

Future<void> VideoPlayerScreen::closeMiniPlayer() {
    enableAutoMessage(false);
    _scope.read(abortTuneProvider).set(true);
    if (const auto c = _session->controller()) (void)c->pause();
    _scope.read(isVideoPlayingProvider).set(false);
    QPointer<VideoPlayerScreen> self(this);
    ProviderScope* scope = &_scope;
    QPointer<ProviderScope> guard(scope);
    const std::function<void()> onClose = _params.onClose;
    auto after = [self, guard, scope, onClose] {
        if (onClose) onClose();
        if (!guard) return;
        scope->read(heartbeatManagerProvider).stopSession();
        scope->read(dovCloudDownloadFlowProvider).stop();
        scope->read(videoStreamStateNotifyProvider).stop();
        scope->read(tunerStateProvider).stop();
        scope->read(playingContentsIdProvider).set(std::nullopt);
        Logger::trace(QStringLiteral("clear videoEventProvider"), QStringLiteral("recovery"));
        scope->read(videoEventProvider).clear();
        // The screen goes with the page on the next turn; until then it hears nothing more.
        if (self) {
            for (const auto& c : self->_subscriptions) QObject::disconnect(c);
            self->_subscriptions.clear();
        }
    };
    // A live item has no position to save: the player closes at once.
    Future<void> saved = _session->updateResumeOffset();
    if (saved.isFinished()) {
        after();
        return makeReadyFuture();
    }
    return saved.then(std::move(after));
}

VideoPlayerScreen::PipButtonState VideoPlayerScreen::canPressMiniPipButton() {
    PipButtonState state;
    const host::VideoPlayerControllerPtr c = _session->controller();
    if (!c) {
        state = {false, QStringLiteral("controller==null")};
    } else if (!c->value().isInitialized) {
        state = {false, QStringLiteral("not_initialized")};
    } else if (_session->isTuning()) {
        state = {false, QStringLiteral("inTuning")};
    } else if (c->value().isPlaying) {
        state = {true, QStringLiteral("ok")};
    } else {
        state = {false, QStringLiteral("not_playing(buffering=%1)")
                            .arg(c->value().isBuffering ? QStringLiteral("true")
                                                        : QStringLiteral("false"))};
    }
    if (_lastPipButton != state) {
        _lastPipButton = state;
        Logger::trace(
            QStringLiteral("pip_btn: enabled=%1 reason=%2 videoReady=%3")
                .arg(state.enabled ? QStringLiteral("true") : QStringLiteral("false"), state.reason,
                     _scope.read(videoControllerReadyProvider).value() ? QStringLiteral("true")
                                                                       : QStringLiteral("false")),
            QStringLiteral("pip_debug"));
    }
    return state;
}

}  // namespace korvane
