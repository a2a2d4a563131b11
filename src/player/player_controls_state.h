#pragma once

// When the player's controls overlay shows and hides: shown by a tap, hidden by another or
// 3 s after the last activity (held back while a menu or the help is open or the seek bar
// is dragged), faded over 500 ms when it hides by itself; and the mouse cursor over the
// player, hidden 3 s after the pointer stops while the controls are down.

#include "player/player_screen_state.h"
#include "player/player_timers.h"

#include <QObject>

#include <functional>
#include <limits>
#include <memory>

namespace korvane {

class PlayerControlsState final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAutoHideMs = 3000;
    static constexpr int kFadeMs = 500;
    static constexpr int kCursorHideMs = 3000;
    static constexpr qint64 kPointerThrottleMs = 250;

    struct Hooks {
        bool desktop = true;
        std::function<bool()> isPinP = [] { return false; };
        std::function<bool()> sliderDragging = [] { return false; };
    };

    PlayerControlsState(PlayerTimers& timers, Hooks hooks, QObject* parent = nullptr);

    void toggleControls();
    void showControls();
    void hideControls(bool animated = false);
    void scheduleAutoHide();
    [[nodiscard]] bool canAutoHide() const;
    [[nodiscard]] bool blocksAutoHide() const;
    // A user action that keeps the controls up: the 3 s start over.
    void noteActivity();
    // A pointer event over the player (thinned to one per 250 ms).
    void notePointerActivity();
    void showCursor();
    void hideCursor();
    void scheduleCursorAutoHide();
    void openHelp();
    void closeHelp();
    // The menus' state setter: a change reschedules the auto-hide.
    void setMenuState(MenuState state);
    // The seek bar's drag began or ended (the end counts as activity).
    void setSliderDragging(bool dragging);
    // The screen went: every timer stops and nothing fires any more.
    void dispose();

    [[nodiscard]] bool controlsVisible() const { return _visible; }
    [[nodiscard]] bool layerPresent() const { return _present; }
    [[nodiscard]] double opacity() const { return _opacity; }
    [[nodiscard]] int fadeDurationMs() const { return _fadeMs; }
    [[nodiscard]] bool cursorVisible() const { return _cursorVisible; }
    [[nodiscard]] bool helpOpen() const { return _helpOpen; }
    [[nodiscard]] MenuState menuState() const { return _menu; }
    [[nodiscard]] bool sliderDragging() const { return _dragging || _hooks.sliderDragging(); }
    [[nodiscard]] int pointerEventsActedOn() const { return _pointerActed; }

  signals:
    // Any of the values above changed.
    void changed();
    // The controls came up (the seek bar may take the focus).
    void shown();

  private:
    PlayerTimers& _timers;
    Hooks _hooks;
    std::unique_ptr<PlayerTimer> _autoHide;
    std::unique_ptr<PlayerTimer> _hideFinish;
    std::unique_ptr<PlayerTimer> _cursorHide;
    bool _mounted = true;
    bool _visible = false;
    bool _present = false;
    double _opacity = 0;
    int _fadeMs = 0;
    bool _cursorVisible = true;
    bool _helpOpen = false;
    bool _dragging = false;
    MenuState _menu = MenuState::none;
    qint64 _lastPointer = std::numeric_limits<qint64>::min() / 2;
    int _pointerActed = 0;
};

}  // namespace korvane
