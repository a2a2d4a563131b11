#pragma once

// The one player above every route (desktop edition): it follows the overlay state and
// shows, by mode, nothing, the full player (a nested navigator whose only page is the player
// screen, drawn so that it can shrink into the mini player's rectangle and grow out of it),
// or the mini player window or its docked tab. It takes input only where it draws: the
// whole window at full size, the mini window or the tab in mini, nothing while hidden.
//
// A downward swipe over the full player or the player's PiP button moves playback into the
// mini player once the controller is ready (a finished swipe waits up to 15 s for it; the
// button does not wait); the player screen then hands its controller over. Tapping the mini
// player, or its full-size button, brings it back without a new tune.

#include "core/state/provider_scope.h"
#include "player/mini_player_window.h"
#include "player/mini_supervision.h"
#include "player/overlay_geometry.h"
#include "player/player_overlay.h"
#include "player/video_player_screen.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPropertyAnimation;

namespace korvane {

class Navigator;

class PlayerOverlayController final : public QWidget {
    Q_OBJECT
  public:
    struct Timings {
        int readyWaitMs = 15000;  // a finished swipe waits this long for a ready controller
    };

    PlayerOverlayController(ProviderScope& scope, VideoOutput output, QWidget* parent = nullptr);
    ~PlayerOverlayController() override;

    void setTimings(const Timings& timings) { _timings = timings; }
    // The window's top and bottom safe-area insets (none on the desktop).
    void setInsets(double top, double bottom);

    // What is shown.
    [[nodiscard]] VideoPlayerScreen* screen() const { return _screen; }
    [[nodiscard]] MiniPlayerWindow* miniWindow() const { return _mini; }
    [[nodiscard]] DockedTab* dockedTab() const { return _tab; }
    [[nodiscard]] overlay::Area area() const;
    [[nodiscard]] QPointF offset() const { return _offset; }
    [[nodiscard]] std::optional<overlay::HiddenEdge> hiddenEdge() const { return _hiddenEdge; }
    [[nodiscard]] bool isSwiping() const { return _isSwiping; }
    [[nodiscard]] bool isSwipePending() const { return _swipePending; }
    [[nodiscard]] double swipeDistance() const { return _swipeDistance; }
    [[nodiscard]] bool isAwaitingReady() const { return _awaitingReady; }
    [[nodiscard]] bool isButtonPipAnimating() const { return _buttonPipAnimating; }
    [[nodiscard]] bool isFullscreenEntering() const { return _fullscreenEntering; }
    [[nodiscard]] bool isMomentum() const { return _isMomentum; }
    [[nodiscard]] bool isSnapNoAnimation() const { return _snapNoAnimation; }
    // The full player's current rectangle (shrinking or growing).
    [[nodiscard]] QRectF playerFrame() const;
    [[nodiscard]] const MiniPlayerSupervision& supervision() const { return _supervision; }

    // The swipe from the full player (a vertical drag; y in the overlay's coordinates,
    // velocities in px/s downwards).
    void handleSwipeStart(double y);
    void handleSwipeUpdate(double dy);
    void handleSwipeEnd(double velocityY);
    void handleSwipeCancel();
    // Drags of the mini window.
    void handleOverlayPanStart();
    void handleOverlayPanUpdate(QPointF delta);
    void handleOverlayPanEnd(QPointF velocity);
    void handleOverlayPanCancel();
    // Shows the docked mini player again.
    void undock();
    // The system back request: true (handled) at full size.
    bool handleSystemBack();
    void onApplicationStateChanged(Qt::ApplicationState state);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _onOverlayState(const PlayerOverlayState& prev, const PlayerOverlayState& next);
    void _onButtonPipRequest();
    void _onControllerReady(bool ready);
    void _ensurePage();
    void _removePage();
    void _closeFromScreen();
    void _closeNow();
    void _relayout();
    void _placeMini(bool wasShown);
    void _updateMask();
    void _startSwipeCancel(double from);
    void _resetDragState();
    void _raise(const StateProvider<int>& counter);
    [[nodiscard]] double _progress() const;
    [[nodiscard]] QPointF _anchor() const;
    [[nodiscard]] bool _ready() const;
    [[nodiscard]] const PlayerOverlayState& _state() const;

    ProviderScope& _scope;
    VideoOutput _output;
    Timings _timings;
    double _insetTop = 0;
    double _insetBottom = 0;

    QWidget* _fullscreenHost = nullptr;
    QPointer<Navigator> _page;
    QPointer<VideoPlayerScreen> _screen;
    bool _pageHadController = false;
    MiniPlayerWindow* _mini = nullptr;
    DockedTab* _tab = nullptr;
    QPropertyAnimation* _miniMove = nullptr;
    QPropertyAnimation* _tabMove = nullptr;
    MiniPlayerSupervision _supervision;

    QPointF _offset = overlay::kInitialOffset;
    std::optional<QPointF> _dragOffset;
    bool _isDragging = false;
    bool _isMomentum = false;
    overlay::DragStart _dragFrom;
    std::optional<overlay::HiddenEdge> _hiddenEdge;
    QTimer _momentumTimer;
    bool _pausedByLifecycle = false;
    bool _isSwiping = false;
    double _swipeDistance = 0;
    double _swipeCancelFrom = 0;
    bool _swipePending = false;
    double _pendingSwipeDistance = 0;
    bool _awaitingReady = false;
    QTimer _readyWaitTimer;
    bool _snapNoAnimation = false;
    bool _buttonPipAnimating = false;
    bool _fullscreenEntering = false;
    QPointF _fullscreenEnterFrom;
    QVariantAnimation _swipeCancelAnimation;
    QVariantAnimation _buttonPipAnimation;
    QVariantAnimation _fullscreenEnterAnimation;

    // The vertical drag over the full player, from the pointer.
    struct PointerDrag {
        bool pressed = false;
        bool vertical = false;
        bool decided = false;
        QPointF pressAt;
        QPointF last;
        double velocityY = 0;
        QElapsedTimer clock;
        qint64 lastMs = 0;
    } _pointer;

    QList<QMetaObject::Connection> _subscriptions;
};

}  // namespace korvane
