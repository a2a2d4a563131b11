/*
 * Keeps the visibility of the controls and the cursor as plain values and emits changed() for the
 * view to read them again. Three timers drive it: one hides idle controls, one removes the layer
 * after its fade, one hides the cursor. Each show or hide cancels the pending timers of the
 * opposite step first, and after dispose() the callbacks do nothing.
 */
#include "player/player_controls_state.h"

namespace korvane {

void setTapAction(ProviderScope& scope, TapAction action) {
    // The growing seq makes the same action twice in a row two different values.
    auto& n = scope.read(tapActionStateProvider);
    n.set({action, n.value().seq + 1});
}

PlayerControlsState::PlayerControlsState(PlayerTimers& timers, Hooks hooks, QObject* parent)
    : QObject(parent),
      _timers(timers),
      _hooks(std::move(hooks)),
      _autoHide(timers.make()),
      _hideFinish(timers.make()),
      _cursorHide(timers.make()) {}

void PlayerControlsState::dispose() {
    _mounted = false;
    _autoHide->cancel();
    _hideFinish->cancel();
    _cursorHide->cancel();
}

void PlayerControlsState::toggleControls() {
    if (_visible) {
        hideControls(false);
    } else {
        showControls();
    }
}

void PlayerControlsState::showControls() {
    if (!_mounted) return;
    _autoHide->cancel();
    // A fade may still be running; its end would otherwise take the layer away from under the
    // controls just shown.
    _hideFinish->cancel();
    _present = true;
    _fadeMs = 0;
    _opacity = 1;
    _visible = true;
    emit changed();
    emit shown();
    scheduleAutoHide();
    if (_hooks.desktop && !_hooks.isPinP()) showCursor();
}

void PlayerControlsState::scheduleAutoHide() {
    // Cancelling before the check means that a call made while a menu or the help is open also
    // stops the countdown already running.
    _autoHide->cancel();
    if (!_mounted || !canAutoHide()) return;
    _autoHide->start(kAutoHideMs, [this] {
        // Checked again on expiry, because a drag reported through the hook does not cancel this
        // timer.
        if (_mounted && canAutoHide()) hideControls(true);
    });
}

bool PlayerControlsState::canAutoHide() const {
    return _visible && !blocksAutoHide() && !sliderDragging();
}

bool PlayerControlsState::blocksAutoHide() const {
    switch (_menu) {
        case MenuState::setting:
        case MenuState::chapter:
        case MenuState::program:
        case MenuState::episode:
            return true;
        case MenuState::none:
        case MenuState::like:
        case MenuState::rec:
            break;
    }
    return _helpOpen;
}

void PlayerControlsState::hideControls(bool animated) {
    if (!_mounted) return;
    _autoHide->cancel();
    _hideFinish->cancel();
    _visible = false;
    _menu = MenuState::none;
    _helpOpen = false;
    _fadeMs = animated ? kFadeMs : 0;
    _opacity = 0;
    // An animated hide keeps the layer present at opacity 0 so that the view can fade it;
    // _hideFinish removes it after kFadeMs.
    if (!animated) _present = false;
    emit changed();
    if (_hooks.desktop && !_hooks.isPinP()) hideCursor();
    if (animated) {
        _hideFinish->start(kFadeMs, [this] {
            if (!_mounted || _visible) return;
            _present = false;
            emit changed();
        });
    }
}

void PlayerControlsState::noteActivity() {
    if (_mounted && _visible) scheduleAutoHide();
}

void PlayerControlsState::notePointerActivity() {
    const qint64 now = _timers.nowMs();
    // With an event acted on at 1000 ms, one at 1200 is dropped and one at 1250 passes. The start
    // value of _lastPointer lets the first event through without overflowing the subtraction.
    if (now - _lastPointer < kPointerThrottleMs) return;
    _lastPointer = now;
    ++_pointerActed;
    if (_hooks.desktop && !_hooks.isPinP()) {
        if (!_cursorVisible) showCursor();
        // While the controls are up the cursor needs no timer of its own, as hideControls takes it
        // away with them.
        if (!_visible) scheduleCursorAutoHide();
    }
    noteActivity();
}

void PlayerControlsState::showCursor() {
    _cursorHide->cancel();
    if (_cursorVisible) return;
    _cursorVisible = true;
    emit changed();
}

void PlayerControlsState::hideCursor() {
    _cursorHide->cancel();
    if (!_cursorVisible) return;
    _cursorVisible = false;
    emit changed();
}

void PlayerControlsState::scheduleCursorAutoHide() {
    _cursorHide->cancel();
    _cursorHide->start(kCursorHideMs, [this] {
        if (_mounted && !_hooks.isPinP()) hideCursor();
    });
}

void PlayerControlsState::openHelp() {
    _helpOpen = true;
    emit changed();
    scheduleAutoHide();
}

void PlayerControlsState::closeHelp() {
    _helpOpen = false;
    emit changed();
    scheduleAutoHide();
}

void PlayerControlsState::setMenuState(MenuState state) {
    if (_menu != state) {
        _menu = state;
        emit changed();
    }
    // Runs even when the state is unchanged, so choosing the same menu again still restarts the
    // countdown.
    scheduleAutoHide();
}

void PlayerControlsState::setSliderDragging(bool dragging) {
    if (_dragging == dragging) return;
    _dragging = dragging;
    if (dragging) {
        _autoHide->cancel();
    } else {
        noteActivity();
    }
}

}  // namespace korvane
