#include "player/player_window.h"

#include "core/app_preferences.h"
#include "core/logger.h"

#include <QEvent>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace korvane {

QtPlayerWindow::QtPlayerWindow(QWidget* window, QObject* parent)
    : PlayerWindow(parent), _window(window) {
    if (_window) {
        _last = _window->windowState();
        _window->installEventFilter(this);
    }
}

bool QtPlayerWindow::isFullScreen() const { return _window && _window->isFullScreen(); }

bool QtPlayerWindow::setFullScreen(bool on) {
    if (!_window) return false;
    if (on) {
        _window->setWindowState(_window->windowState() | Qt::WindowFullScreen);
    } else {
        _window->setWindowState(_window->windowState() & ~Qt::WindowFullScreen);
    }
    return true;
}

bool QtPlayerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        if (event->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates now = _window->windowState();
            const bool wasFull = _last.testFlag(Qt::WindowFullScreen);
            const bool isFull = now.testFlag(Qt::WindowFullScreen);
            const bool wasMax = _last.testFlag(Qt::WindowMaximized);
            const bool isMax = now.testFlag(Qt::WindowMaximized);
            _last = now;
            if (!wasFull && isFull) emit enteredFullScreen();
            if (wasFull && !isFull) emit leftFullScreen();
            if (!wasMax && isMax) emit maximized();
            if (wasMax && !isMax) emit unmaximized();
        } else if (event->type() == QEvent::Resize) {
            emit resized();
        }
    }
    return PlayerWindow::eventFilter(watched, event);
}

PlayerFullScreen::PlayerFullScreen(PlayerTimers& timers, PlayerWindow* window, Hooks hooks,
                                   QObject* parent)
    : QObject(parent), _timers(timers), _window(window), _hooks(std::move(hooks)) {
    _settle = _timers.make();
    if (!_window) return;
    _full = _window->isFullScreen();
    connect(_window, &PlayerWindow::enteredFullScreen, this, [this] { _follow(true); });
    connect(_window, &PlayerWindow::leftFullScreen, this, [this] { _follow(false); });
    for (auto sig :
         {&PlayerWindow::resized, &PlayerWindow::maximized, &PlayerWindow::unmaximized}) {
        connect(_window, sig, this, [this] {
            if (_mounted && _hooks.onWindowChanged) _hooks.onWindowChanged();
        });
    }
}

PlayerFullScreen::~PlayerFullScreen() { dispose(); }

void PlayerFullScreen::_follow(bool full) {
    // A change the player asked for is settled by the toggle alone.
    if (_busy || !_mounted || _full == full) return;
    _full = full;
    if (_hooks.onSettled) _hooks.onSettled();
    emit changed();
}

void PlayerFullScreen::toggle() {
    if (_busy || !_mounted) return;
    const bool target = !_full;
    if (target && !_hooks.canEnter()) return;
    if (!_window) return;
    _busy = true;
    if (!_window->setFullScreen(target)) {
        Logger::e(QStringLiteral("the window manager refused full screen %1")
                      .arg(target ? QStringLiteral("on") : QStringLiteral("off")),
                  QStringLiteral("_VideoPlayerScreenState"));
        _busy = false;
        return;
    }
    _settle->start(kSettleMs, [this, target] {
        if (_mounted) {
            _full = target;
            if (_hooks.onSettled) _hooks.onSettled();
        }
        _busy = false;
        emit changed();
    });
}

void PlayerFullScreen::dispose() {
    if (!_mounted) return;
    _mounted = false;
    _settle->cancel();
    if (_window && (_full || _window->isFullScreen())) (void)_window->setFullScreen(false);
}

int AppVolumeController::addListener(std::function<void(double)> listener) {
    _listeners.emplace(_next, std::move(listener));
    return _next++;
}

void AppVolumeController::removeListener(int id) { _listeners.erase(id); }

void AppVolumeController::setVolume(double volume) {
    // Listeners added or removed by a listener take effect from the next call.
    const auto listeners = _listeners;
    for (const auto& [id, fn] : listeners) fn(volume);
}

PlayerVolume::PlayerVolume(bool desktop, QObject* parent) : QObject(parent) {
    if (desktop) {
        const auto& prefs = AppPreferences::instance();
        _volume = std::clamp(prefs.playerVolume(), 0.0, 1.0);
        _muted = prefs.playerMuted();
    }
}

void PlayerVolume::_applyNow() {
    if (_apply) _apply(_volume, _muted);
    _controller.setVolume(effective());
}

void PlayerVolume::setVolume(double value) {
    const double v = std::clamp(value, 0.0, 1.0);
    _volume = v;
    if (v > 0) _muted = false;
    _applyNow();
    auto& prefs = AppPreferences::instance();
    prefs.setPlayerVolume(v);
    if (v > 0) prefs.setPlayerMuted(false);
    emit changed();
}

void PlayerVolume::toggleMute() {
    _muted = !_muted;
    _applyNow();
    AppPreferences::instance().setPlayerMuted(_muted);
    emit changed();
}

}  // namespace korvane
