/*
 * Shows the player above the rest of the app as a full page, a draggable mini window or a tab
 * docked at an edge. Gestures, animations and overlay state changes write a few shared fields,
 * such as _offset, _swipeDistance and the animation flags, and _relayout then places the widgets
 * from them. A swipe or button request only shrinks the picture here and raises
 * swipeToPipRequestProvider; the mini window appears once playerOverlayProvider reports pip with a
 * controller. The flags that hold the shrunken picture therefore stay set until that change
 * arrives or the move is cancelled.
 */
#include "player/player_overlay_controller.h"

#include "app/navigation/navigator.h"
#include "connection/settings_page_openers.h"
#include "core/logger.h"
#include "playback/playback_providers.h"
#include "playback/video_info_state.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace korvane {

using overlay::HiddenEdge;

PlayerOverlayController::PlayerOverlayController(ProviderScope& scope, VideoOutput output,
                                                 QWidget* parent)
    : QWidget(parent), _scope(scope), _output(output), _supervision(scope) {
    setObjectName(QStringLiteral("player-overlay"));
    setFocusPolicy(Qt::NoFocus);
    _fullscreenHost = new QWidget(this);
    _fullscreenHost->setObjectName(QStringLiteral("player-fullscreen-host"));
    _fullscreenHost->hide();
    _mini = new MiniPlayerWindow(output.picture, this);
    _mini->hide();
    _mini->installEventFilter(this);
    _tab = new DockedTab(this);
    _tab->hide();
    _tab->installEventFilter(this);
    _miniMove = new QPropertyAnimation(_mini, "pos", this);
    _tabMove = new QPropertyAnimation(_tab, "geometry", this);

    _mini->pan.handlers.onStart = [this] { handleOverlayPanStart(); };
    _mini->pan.handlers.onUpdate = [this](QPointF d) { handleOverlayPanUpdate(d); };
    _mini->pan.handlers.onEnd = [this](QPointF v) { handleOverlayPanEnd(v); };
    _mini->pan.handlers.onTap = [this] {
        _scope.read(playerOverlayProvider).openFullscreen(false);
    };
    connect(_mini->fullscreenButton(), &QAbstractButton::clicked, this,
            [this] { _scope.read(playerOverlayProvider).openFullscreen(false); });
    connect(_mini->closeButton(), &QAbstractButton::clicked, this,
            [this] { (void)stopPinpPlay(_scope); });
    _tab->onTap = [this] { undock(); };

    _momentumTimer.setSingleShot(true);
    // Equal to the glide's 320 ms in _placeMini, so _isMomentum holds for as long as the window is
    // gliding.
    _momentumTimer.setInterval(320);
    connect(&_momentumTimer, &QTimer::timeout, this, [this] {
        _isMomentum = false;
        _relayout();
    });
    // Bounds the wait begun by handleSwipeEnd: if the controller does not become ready in time,
    // the shrunken picture springs back to full size.
    _readyWaitTimer.setSingleShot(true);
    connect(&_readyWaitTimer, &QTimer::timeout, this, [this] {
        if (!_awaitingReady) return;
        _awaitingReady = false;
        _startSwipeCancel(_swipeDistance);
    });

    _swipeCancelAnimation.setDuration(250);
    _swipeCancelAnimation.setStartValue(0.0);
    _swipeCancelAnimation.setEndValue(1.0);
    connect(&_swipeCancelAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) {
                _swipeDistance = _swipeCancelFrom * (1 - v.toDouble());
                _relayout();
            });
    connect(&_swipeCancelAnimation, &QVariantAnimation::finished, this, [this] {
        _isSwiping = false;
        _swipeDistance = 0;
        _relayout();
    });
    _buttonPipAnimation.setDuration(300);
    _buttonPipAnimation.setStartValue(0.0);
    _buttonPipAnimation.setEndValue(1.0);
    connect(&_buttonPipAnimation, &QVariantAnimation::valueChanged, this, [this] { _relayout(); });
    connect(&_buttonPipAnimation, &QVariantAnimation::finished, this, [this] {
        // On success _buttonPipAnimating stays true, so the picture keeps its small frame until
        // the pip state clears the flag. If readiness was lost meanwhile, clearing it here returns
        // the page to full size.
        if (_ready()) {
            _raise(swipeToPipRequestProvider);
        } else {
            _buttonPipAnimating = false;
            _relayout();
        }
    });
    _fullscreenEnterAnimation.setDuration(300);
    _fullscreenEnterAnimation.setStartValue(0.0);
    _fullscreenEnterAnimation.setEndValue(1.0);
    _fullscreenEnterAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_fullscreenEnterAnimation, &QVariantAnimation::valueChanged, this,
            [this] { _relayout(); });
    connect(&_fullscreenEnterAnimation, &QVariantAnimation::finished, this, [this] {
        _fullscreenEntering = false;
        _relayout();
    });

    _subscriptions.append(
        scope.read(playerOverlayProvider)
            .listen(this, [this](const PlayerOverlayState& prev, const PlayerOverlayState& next) {
                _onOverlayState(prev, next);
            }));
    _subscriptions.append(scope.read(buttonToPipRequestProvider).listen(this, [this](int, int) {
        _onButtonPipRequest();
    }));
    _subscriptions.append(
        scope.read(videoControllerReadyProvider).listen(this, [this](bool, bool ready) {
            _onControllerReady(ready);
        }));
    _subscriptions.append(
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { onApplicationStateChanged(s); }));
    // A state set before the host was made (a reset while the player was open) is drawn.
    QPointer<PlayerOverlayController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const PlayerOverlayState& s = self->_state();
        if (s.mode == VideoPlayerMode::pip) self->_supervision.start();
        self->_relayout();
    });
    hide();
}

PlayerOverlayController::~PlayerOverlayController() {
    // Disconnecting first keeps state changes made during teardown from reaching a half-destroyed
    // object. The page is deleted here, while this object's members still exist; QWidget's
    // destructor deletes remaining children only after the members are gone.
    for (const auto& c : _subscriptions) disconnect(c);
    _supervision.stop();
    delete _page.data();
}

const PlayerOverlayState& PlayerOverlayController::_state() const {
    return _scope.read(playerOverlayProvider).value();
}

bool PlayerOverlayController::_ready() const {
    return _scope.read(videoControllerReadyProvider).value();
}

// Raises a request by counting up: 4 becomes 5, so a second request differs from the first, where
// a flag left at true would not.
void PlayerOverlayController::_raise(const StateProvider<int>& counter) {
    auto& n = _scope.read(counter);
    n.set(n.value() + 1);
}

void PlayerOverlayController::setInsets(double top, double bottom) {
    _insetTop = top;
    _insetBottom = bottom;
    _relayout();
}

overlay::Area PlayerOverlayController::area() const {
    return {QSizeF(size()), _insetTop, _insetBottom};
}

// ---- state -------------------------------------------------------------------------------

void PlayerOverlayController::_onOverlayState(const PlayerOverlayState& prev,
                                              const PlayerOverlayState& next) {
    const bool wasPip = prev.mode == VideoPlayerMode::pip;
    const bool isPip = next.mode == VideoPlayerMode::pip;
    if (wasPip != isPip) {
        _resetDragState();
        if (isPip) {
            _supervision.start();
        } else {
            _supervision.stop();
        }
    }
    // Reacts only to a new non-zero code: going from 0 to a code runs the stop, while the same
    // code again or a return to 0 does not. The heartbeat code 0x90000006 is above the signed
    // 32-bit maximum, hence the unsigned cast.
    if (next.errCode != prev.errCode && next.errCode != 0) {
        Logger::e(QStringLiteral("overlay state errCode: %1").arg(next.errCode),
                  QStringLiteral("overlay_controller"));
        stopPinpForErr(_scope, static_cast<quint32>(next.errCode));
    }
    if (prev.mode != next.mode) {
        if (isPip) {
            // Pip has arrived, so the flags that held the shrunken page at its end position are
            // released; left set, the next full page would open small.
            _isSwiping = false;
            _swipeDistance = 0;
            _buttonPipAnimating = false;
            _buttonPipAnimation.stop();
            _swipeCancelAnimation.stop();
        } else if (wasPip && next.mode == VideoPlayerMode::fullscreen) {
            _fullscreenEnterFrom = _offset;
            _fullscreenEntering = true;
            _fullscreenEnterAnimation.stop();
            _fullscreenEnterAnimation.start();
        } else if (next.mode == VideoPlayerMode::hidden && _awaitingReady) {
            // The player was closed while an accepted swipe waited for readiness. Timer and flag
            // are both dropped, so neither the timeout nor a late ready signal acts on a closed
            // player.
            _readyWaitTimer.stop();
            _awaitingReady = false;
            _isSwiping = false;
            _swipeDistance = 0;
        }
        if (next.mode != VideoPlayerMode::fullscreen) _removePage();
    }
    _relayout();
}

// Forgets the gesture and the docked edge but keeps _offset, which the enter and button animations
// use as the mini window's place.
void PlayerOverlayController::_resetDragState() {
    _momentumTimer.stop();
    _hiddenEdge.reset();
    _dragOffset.reset();
    _isDragging = false;
    _isMomentum = false;
    _dragFrom = {};
}

void PlayerOverlayController::_onButtonPipRequest() {
    // _isSwiping also covers the wait after an accepted swipe, so a button request made then
    // cannot raise a second one.
    if (_isSwiping || !_ready()) return;
    if (_state().mode != VideoPlayerMode::fullscreen) return;
    _raise(hideVideoControlsSignalProvider);
    _buttonPipAnimating = true;
    _buttonPipAnimation.stop();
    _buttonPipAnimation.start();
}

void PlayerOverlayController::_onControllerReady(bool ready) {
    // Completes a swipe that was accepted before the controller was ready. Other readiness
    // changes, including one to false during the wait, are ignored.
    if (!_awaitingReady || !ready) return;
    _readyWaitTimer.stop();
    _awaitingReady = false;
    _raise(swipeToPipRequestProvider);
}

// ---- the full player's page ---------------------------------------------------------------

void PlayerOverlayController::_ensurePage() {
    if (_page) return;
    const PlayerOverlayState& s = _state();
    VideoPlayerScreenParams params;
    QPointer<PlayerOverlayController> self(this);
    params.onClose = [self] {
        if (self) self->_closeFromScreen();
    };
    params.onPinPChanged = [self](bool inPip) {
        if (!self) return;
        auto& info = self->_scope.read(videoInfoProvider);
        if (info.value().isFullscreen != !inPip) {
            VideoInfoState next = info.value();
            next.isFullscreen = !inPip;
            info.set(next);
        }
    };
    params.controller = s.controller;
    params.session = s.session;
    params.changeContents = s.changeContents;
    params.sessionId = s.sessionId.value_or(QString());
    params.backgroundColor = Qt::transparent;
    ProviderScope* scope = &_scope;
    params.openCloudStorageSetting = [scope](const QJsonObject& plan, const QString& uid) {
        (void)openCloudStorageSettingOnRoot(*scope, uid, plan);
    };
    // Remembered for _closeNow: a page started without a controller is closed by hiding the
    // overlay only, while one that was given a controller goes through closeAndDispose and its
    // hooks.
    _pageHadController = s.controller != nullptr;
    _page = new Navigator(_fullscreenHost);
    _page->setObjectName(QStringLiteral("player-navigator"));
    _page->setGeometry(_fullscreenHost->rect());
    // Made inside the window it shows in: a picture view handed back by the mini player is
    // taken in there and keeps its GL context (a move through a widget outside the window
    // would make it a new one, and the picture would wait for the next keyframe).
    _screen = new VideoPlayerScreen(_scope, std::move(params), _output, _page);
    _page->push(_screen, RouteSettings{QStringLiteral("/player"), {}}, RouteTransition::none);
    _page->show();
}

void PlayerOverlayController::_removePage() {
    if (!_page) return;
    Navigator* page = _page;
    // Read before _screen is cleared. Both members are emptied before the page is hidden or
    // deleted, so a call back into this object during that time finds no page to use.
    const bool handedOver = _screen && _screen->handedOverToMini();
    _page = nullptr;
    _screen = nullptr;
    page->hide();
    if (!handedOver) {
        delete page;
        return;
    }
    // The hand-over runs on the screen's own stack: it goes on the next turn of the loop (a
    // timer, so that nested loops run it as well).
    QPointer<Navigator> gone(page);
    QTimer::singleShot(0, this, [gone] { delete gone.data(); });
}

void PlayerOverlayController::_closeFromScreen() {
    // The screen asks from its own stack: the page goes on the next turn.
    QPointer<PlayerOverlayController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_closeNow();
    });
}

void PlayerOverlayController::_closeNow() {
    auto& info = _scope.read(videoInfoProvider);
    info.set(closedVideoInfo(info.value()));
    auto& overlay = _scope.read(playerOverlayProvider);
    if (!_pageHadController) {
        overlay.setHidden();
        return;
    }
    (void)overlay.closeAndDispose();
}

// ---- drawing ------------------------------------------------------------------------------

double PlayerOverlayController::_progress() const {
    // 0 is the full page and 1 the mini position. Half of kSwipeFullDistance gives 0.5, and
    // dragging beyond the full distance stays at 1. The order of the tests lets a swipe win over
    // the two animations.
    if (_isSwiping) return std::clamp(_swipeDistance / overlay::kSwipeFullDistance, 0.0, 1.0);
    if (_buttonPipAnimating) return _buttonPipAnimation.currentTime() / 300.0;
    // Runs from 1 down to 0, with the easing applied to the elapsed time: at 150 ms OutCubic gives
    // 1 - 0.5^3 = 0.875, so the progress is 0.125. The 300 must match the duration set in the
    // constructor.
    if (_fullscreenEntering)
        return 1 - _fullscreenEnterAnimation.easingCurve().valueForProgress(
                       _fullscreenEnterAnimation.currentTime() / 300.0);
    return 0;
}

QPointF PlayerOverlayController::_anchor() const {
    // A swipe heads for the bottom right corner, while the button sends the picture to the mini
    // window's last place. handleSwipeEnd moves _offset to the same corner, so the mini window
    // opens where the picture stopped.
    if (_isSwiping) return overlay::bottomRightMini(area());
    if (_buttonPipAnimating) return _offset;
    if (_fullscreenEntering) return _fullscreenEnterFrom;
    return _offset;
}

QRectF PlayerOverlayController::playerFrame() const {
    return overlay::fullscreenFrame(_progress(), _anchor(), area()).rect;
}

void PlayerOverlayController::_relayout() {
    const PlayerOverlayState& s = _state();
    if (s.mode == VideoPlayerMode::fullscreen) {
        _ensurePage();
        _mini->hide();
        _tab->hide();
        _mini->setController(nullptr);
        // The mask left from pip would cut the full page down to the mini window's rectangle.
        clearMask();
        _fullscreenHost->setGeometry(playerFrame().toRect());
        if (_page) _page->setGeometry(_fullscreenHost->rect());
        _fullscreenHost->show();
        show();
        raise();
        update();
        return;
    }
    _fullscreenHost->hide();
    if (s.mode != VideoPlayerMode::pip || !s.controller) {
        _mini->setController(nullptr);
        _mini->hide();
        _tab->hide();
        hide();
        return;
    }
    // Read before the widgets are touched: _placeMini slides a window that was already on view but
    // puts a newly shown one straight at its place.
    const bool wasShown = _mini->isVisible() || _tab->isVisible();
    show();
    raise();
    _offset = overlay::clampOffset(_offset, area());
    _mini->resize(overlay::miniSize(area()).toSize());
    _mini->setController(s.controller);
    _placeMini(wasShown);
    _updateMask();
    update();
}

void PlayerOverlayController::_placeMini(bool wasShown) {
    const QPoint target = _offset.toPoint();
    if (_hiddenEdge) {
        const QRect tabRect = overlay::dockedTabRect(*_hiddenEdge, _offset, area()).toRect();
        _tab->setPointsRight(*_hiddenEdge == HiddenEdge::left);
        if (!_tab->isVisible()) {
            // The window slides into the tab.
            _tabMove->stop();
            _tab->setGeometry(_mini->geometry());
            _tab->show();
            _tab->raise();
            _tabMove->setDuration(250);
            _tabMove->setEasingCurve(QEasingCurve::InOutCubic);
            _tabMove->setStartValue(_mini->geometry());
            _tabMove->setEndValue(tabRect);
            _tabMove->start();
        } else if (_isDragging) {
            _tabMove->stop();
            _tab->setGeometry(tabRect);
        } else if (_tab->geometry() != tabRect &&
                   _tabMove->state() != QAbstractAnimation::Running) {
            _tabMove->setDuration(250);
            _tabMove->setStartValue(_tab->geometry());
            _tabMove->setEndValue(tabRect);
            _tabMove->start();
        }
        _mini->hide();
        return;
    }
    // Taken before the tab is hidden. After undocking, the window starts at the tab's corner and
    // slides to the target; a window that was not on view at all appears at the target, and the
    // method ends there.
    const bool fromTab = _tab->isVisible();
    const QRect tabGeometry = _tab->geometry();
    _tab->hide();
    _tabMove->stop();
    if (!_mini->isVisible()) {
        _miniMove->stop();
        _mini->move(fromTab && !_snapNoAnimation ? tabGeometry.topLeft() : target);
        _mini->show();
        _mini->raise();
        if (!(fromTab && !_snapNoAnimation)) return;
    }
    if (_mini->pos() == target && _miniMove->state() != QAbstractAnimation::Running) return;
    if (_isDragging || _snapNoAnimation || !wasShown) {
        _miniMove->stop();
        _mini->move(target);
        return;
    }
    // Repeated layouts with an unchanged target let the running slide finish; restarting it each
    // time would keep delaying the window's arrival.
    if (_miniMove->state() == QAbstractAnimation::Running &&
        _miniMove->endValue().toPoint() == target)
        return;
    _miniMove->stop();
    _miniMove->setDuration(_isMomentum ? 320 : 250);
    _miniMove->setEasingCurve(_isMomentum ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
    _miniMove->setStartValue(_mini->pos());
    _miniMove->setEndValue(target);
    _miniMove->start();
}

// Limits the overlay to the mini window and the tab, so that clicks elsewhere reach the app
// underneath, which this widget otherwise covers. eventFilter calls it again whenever either one
// moves, so the region keeps up with a slide.
void PlayerOverlayController::_updateMask() {
    if (_state().mode != VideoPlayerMode::pip) {
        clearMask();
        return;
    }
    QRegion region;
    if (_mini->isVisible()) region += _mini->geometry();
    if (_tab->isVisible()) region += _tab->geometry();
    // An empty mask would mean "no mask": keep one pixel outside the widget instead.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

bool PlayerOverlayController::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == _mini || watched == _tab) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show || event->type() == QEvent::Hide))
        _updateMask();
    return QWidget::eventFilter(watched, event);
}

void PlayerOverlayController::paintEvent(QPaintEvent*) {
    if (_state().mode != VideoPlayerMode::fullscreen) return;
    QPainter p(this);
    const double opacity = overlay::fullscreenFrame(_progress(), _anchor(), area()).backdropOpacity;
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * opacity))));
}

void PlayerOverlayController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While the flag is set, a resize puts the mini window in the new bottom right corner. The
    // delayed step reads the area on the next turn of the loop. Several resizes may queue it
    // several times, so it checks the flag again: the first run clears it and the others do
    // nothing.
    if (_snapNoAnimation) {
        QPointer<PlayerOverlayController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->_snapNoAnimation) return;
            const overlay::Area a = self->area();
            self->_offset = QPointF(overlay::maxX(a), overlay::maxY(a));
            self->_snapNoAnimation = false;
            self->_relayout();
        });
    }
    _relayout();
}

// ---- the swipe from the full player -------------------------------------------------------

void PlayerOverlayController::handleSwipeStart(double y) {
    if (_buttonPipAnimating || _fullscreenEntering) return;
    if (!overlay::swipeMayStart(y, area())) return;
    // Takes over a picture that is springing back: without the stop, the animation's steps would
    // overwrite the distance set by the drag. Stopping early does not emit finished, so _isSwiping
    // is still true and the swipe continues from 0 without a new start threshold.
    _swipeCancelAnimation.stop();
    if (_isSwiping) {
        _swipeDistance = 0;
    } else {
        _swipePending = true;
        _pendingSwipeDistance = 0;
        _swipeDistance = 0;
    }
}

void PlayerOverlayController::handleSwipeUpdate(double dy) {
    if (_isSwiping) {
        // At a distance of 10, an upward step of 15 gives 0 and not -5, so the page cannot be
        // pushed above its full position.
        const double next = std::max(0.0, _swipeDistance + dy);
        if (next != _swipeDistance) {
            _swipeDistance = next;
            _relayout();
        }
        return;
    }
    if (!_swipePending) return;
    // Movement is collected before the picture reacts. A first step of -2 makes the sum -2 and
    // drops the swipe, and later downward steps are ignored until a new start.
    _pendingSwipeDistance += dy;
    if (_pendingSwipeDistance <= 0) {
        _swipePending = false;
        _pendingSwipeDistance = 0;
        return;
    }
    if (_pendingSwipeDistance < overlay::kSwipeStartDistance) return;
    // The swipe begins with the distance already collected, so the picture does not trail the
    // pointer by the start threshold. If the controller is not ready, the rest of this drag is
    // ignored.
    const double sum = _pendingSwipeDistance;
    _swipePending = false;
    _pendingSwipeDistance = 0;
    if (!_ready()) return;
    _raise(hideVideoControlsSignalProvider);
    _isSwiping = true;
    _swipeDistance = sum;
    _relayout();
}

void PlayerOverlayController::handleSwipeEnd(double velocityY) {
    if (_swipePending) {
        _swipePending = false;
        _pendingSwipeDistance = 0;
        return;
    }
    if (!_isSwiping || _awaitingReady) return;
    const double d = _swipeDistance;
    if (!overlay::swipeAccepted(d, velocityY)) {
        _startSwipeCancel(d);
        return;
    }
    // Holds the picture at the mini position: the full distance gives a progress of 1, and
    // _isSwiping stays true until pip arrives or the ready wait runs out.
    _offset = overlay::bottomRightMini(area());
    _swipeDistance = overlay::kSwipeFullDistance;
    _snapNoAnimation = true;
    _relayout();
    if (_ready()) {
        _raise(swipeToPipRequestProvider);
    } else {
        _awaitingReady = true;
        _readyWaitTimer.start(_timings.readyWaitMs);
    }
}

void PlayerOverlayController::handleSwipeCancel() {
    if (_swipePending) {
        _swipePending = false;
        _pendingSwipeDistance = 0;
        return;
    }
    if (_isSwiping && !_awaitingReady) _startSwipeCancel(_swipeDistance);
}

void PlayerOverlayController::_startSwipeCancel(double from) {
    _swipeCancelFrom = from;
    _swipeCancelAnimation.stop();
    _swipeCancelAnimation.start();
}

void PlayerOverlayController::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        if (handleSystemBack()) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    if (_state().mode != VideoPlayerMode::fullscreen || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pointer = {};
    _pointer.pressed = true;
    _pointer.pressAt = _pointer.last = event->position();
    _pointer.clock.start();
    event->accept();
}

void PlayerOverlayController::mouseMoveEvent(QMouseEvent* event) {
    if (!_pointer.pressed) return event->ignore();
    const QPointF pos = event->position();
    if (!_pointer.decided) {
        const QPointF d = pos - _pointer.pressAt;
        // The direction is decided once, after 3 pixels: a move of (2, 2) is about 2.8 long and
        // still waits, while (3, 3) counts as vertical because ties do. The last position is not
        // advanced while waiting, so the first step passed on covers the whole way from the press.
        if (std::hypot(d.x(), d.y()) < 3) return;
        _pointer.decided = true;
        // Sideways drags belong to the player's zapping.
        _pointer.vertical = std::abs(d.y()) >= std::abs(d.x());
        if (_pointer.vertical) handleSwipeStart(_pointer.pressAt.y());
    }
    if (!_pointer.vertical) return;
    const qint64 now = _pointer.clock.elapsed();
    const double dy = pos.y() - _pointer.last.y();
    // 8 pixels in 16 ms give 500 pixels per second. Two events in the same millisecond keep the
    // earlier speed, which also avoids dividing by zero.
    if (now > _pointer.lastMs) _pointer.velocityY = dy * 1000.0 / double(now - _pointer.lastMs);
    _pointer.lastMs = now;
    _pointer.last = pos;
    handleSwipeUpdate(dy);
    event->accept();
}

void PlayerOverlayController::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pointer.pressed) return event->ignore();
    // The release position counts as a last move, so its distance is added before the swipe is
    // judged.
    mouseMoveEvent(event);
    _pointer.pressed = false;
    if (_pointer.vertical) {
        const double v = _pointer.clock.elapsed() - _pointer.lastMs > 100 ? 0 : _pointer.velocityY;
        handleSwipeEnd(v);
    }
    event->accept();
}

// ---- the mini window's drags ---------------------------------------------------------------

void PlayerOverlayController::handleOverlayPanStart() {
    _momentumTimer.stop();
    _dragOffset = _offset;
    _isDragging = true;
    _isMomentum = false;
    _dragFrom = overlay::dragStartFor(_offset, area());
}

void PlayerOverlayController::handleOverlayPanUpdate(QPointF delta) {
    // The raw position may run past the limits while the drawn one is clamped. With a largest x of
    // 300, a drag from 280 by 50 gives a raw 330 drawn at 300, and moving back by 20 leaves it at
    // 300, so the window moves again only when the pointer has returned.
    const QPointF raw = _dragOffset.value_or(_offset) + delta;
    _dragOffset = raw;
    _offset = overlay::clampOffset(raw, area());
    _relayout();
}

void PlayerOverlayController::handleOverlayPanEnd(QPointF velocity) {
    const QPointF raw = _dragOffset.value_or(_offset);
    _dragOffset.reset();
    _isDragging = false;
    const overlay::Area a = area();
    // Closing is tested first, then docking, then a glide. The first two need the raw position, as
    // the clamped one hides how far the window was pulled past the edge, and _dragFrom must last
    // until both have run.
    if (overlay::shouldCloseForBottomDrag(raw, velocity, _offset, _dragFrom, a)) {
        _dragFrom = {};
        _isMomentum = false;
        (void)stopPinpPlay(_scope);
        return;
    }
    const std::optional<HiddenEdge> edge = overlay::hiddenEdgeForDrag(raw, velocity, _dragFrom, a);
    _dragFrom = {};
    if (edge) {
        _isMomentum = false;
        _hiddenEdge = edge;
        _relayout();
        return;
    }
    const std::optional<QPointF> target = overlay::glideTarget(_offset, velocity, a);
    if (!target) {
        _relayout();
        return;
    }
    _momentumTimer.stop();
    _isMomentum = true;
    // _offset takes the end position at once and _miniMove covers the way there. _isMomentum has
    // to be set before the layout, which picks the glide's duration and curve from it.
    _offset = *target;
    _relayout();
    _momentumTimer.start();
}

// The window stays at its last clamped place: a cancelled drag neither closes, docks nor glides.
void PlayerOverlayController::handleOverlayPanCancel() {
    _dragOffset.reset();
    _isDragging = _isMomentum = false;
    _dragFrom = {};
    _relayout();
}

// _offset is kept while docked, so the window slides from the tab back to its earlier place.
void PlayerOverlayController::undock() {
    if (!_hiddenEdge) return;
    _hiddenEdge.reset();
    _relayout();
}

// ---- the app around it ----------------------------------------------------------------------

bool PlayerOverlayController::handleSystemBack() {
    // Only reports that Back is taken by the full page; nothing is closed here.
    return _state().mode == VideoPlayerMode::fullscreen;
}

void PlayerOverlayController::keyPressEvent(QKeyEvent* event) {
    // A Back that the player did not take stays here: no route below pops under it.
    if ((event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape ||
         event->key() == Qt::Key_Backspace) &&
        handleSystemBack()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayerOverlayController::onApplicationStateChanged(Qt::ApplicationState state) {
    const PlayerOverlayState& s = _state();
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        // Only playback that was running is paused, and the flag records it, so a video the user
        // had paused is not started on return. Merely losing focus gives ApplicationInactive,
        // which changes nothing here.
        if (s.mode == VideoPlayerMode::pip && s.controller && s.controller->value().isPlaying) {
            _pausedByLifecycle = true;
            (void)s.controller->pause();
            _scope.read(isVideoPlayingProvider).set(false);
        }
    } else if (state == Qt::ApplicationActive && _pausedByLifecycle) {
        _pausedByLifecycle = false;
        // The native "play": continues the stream without reopening it.
        if (s.controller) s.controller->resumeWithoutReload();
    }
}

}  // namespace korvane
