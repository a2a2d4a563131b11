/*
 * Ties the player to its window's full screen, keeps its volume, and draws the fit-screen and
 * volume controls. Window events become signals; PlayerFullScreen follows the changes the window
 * made itself and lets a timer settle those the player asked for. PlayerVolume hands each new
 * level to the apply callback and the listeners, stores it and emits changed(), on which a bound
 * VolumeControlWidget updates its icon and slider.
 */
#include "player/player_window.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "player/player_layout.h"
#include "player/player_screen_state.h"
#include "ui/icons.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

namespace korvane {

QtPlayerWindow::QtPlayerWindow(QWidget* window, QObject* parent)
    : PlayerWindow(parent), _window(window) {
    if (_window) {
        // Taken now so that the first state change is compared with the real starting state.
        _last = _window->windowState();
        _window->installEventFilter(this);
    }
}

bool QtPlayerWindow::isFullScreen() const { return _window && _window->isFullScreen(); }

bool QtPlayerWindow::setFullScreen(bool on) {
    if (!_window) return false;
    if (on) {
        // Only the full-screen bit is touched, so a window that was maximised keeps that bit and
        // returns to it when full screen ends.
        _window->setWindowState(_window->windowState() | Qt::WindowFullScreen);
    } else {
        _window->setWindowState(_window->windowState() & ~Qt::WindowFullScreen);
    }
    // True means only that the window was there to be asked; the change itself is reported through
    // eventFilter.
    return true;
}

bool QtPlayerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        if (event->type() == QEvent::WindowStateChange) {
            // Qt sends this event after the change, so windowState() is the new state and _last
            // the one before it.
            const Qt::WindowStates now = _window->windowState();
            const bool wasFull = _last.testFlag(Qt::WindowFullScreen);
            const bool isFull = now.testFlag(Qt::WindowFullScreen);
            const bool wasMax = _last.testFlag(Qt::WindowMaximized);
            const bool isMax = now.testFlag(Qt::WindowMaximized);
            // Stored before the signals go out, so a slot that changes the window again is
            // compared with this state and not with the older one.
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
    // Made before the early return, because dispose() cancels it even when there is no window.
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

// A report of the state already held is dropped, so onSettled and changed() run only for a real
// change.
void PlayerFullScreen::_follow(bool full) {
    // A change the player asked for is settled by the toggle alone.
    if (_busy || !_mounted || _full == full) return;
    _full = full;
    if (_hooks.onSettled) _hooks.onSettled();
    emit changed();
}

// Works in two halves: the request goes out at once, and the new state counts when the timer fires
// 300 ms later. Until then _busy turns away further toggles and the window's own signals, so one
// change is not settled twice.
void PlayerFullScreen::toggle() {
    if (_busy || !_mounted) return;
    const bool target = !_full;
    // Asked only on the way in, so full screen can still be left when no stream is ready.
    if (target && !_hooks.canEnter()) return;
    if (!_window) return;
    // Set before the request, since the window can report the change from inside setFullScreen().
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

// Does its work once, however often it is called; the destructor calls it too. Cancelling the
// timer keeps a pending toggle from settling afterwards.
void PlayerFullScreen::dispose() {
    if (!_mounted) return;
    _mounted = false;
    _settle->cancel();
    // Either reading is enough: in the 300 ms after a toggle _full is still false while the window
    // may already be full screen.
    if (_window && (_full || _window->isFullScreen())) (void)_window->setFullScreen(false);
}

// Ids rise from 1 and are not used again, and the map is walked by id, which is what keeps the
// order of adding.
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

// Without the desktop flag the level stays at 1.0, unmuted. A stored level out of range is
// clamped, so 1.4 is read as 1.0. No signal is sent from here, so users must read the starting
// values themselves.
PlayerVolume::PlayerVolume(bool desktop, QObject* parent) : QObject(parent) {
    if (desktop) {
        const auto& prefs = AppPreferences::instance();
        _volume = std::clamp(prefs.playerVolume(), 0.0, 1.0);
        _muted = prefs.playerMuted();
    }
}

// The callback gets the level and the mute apart, the listeners a single number: muted at 0.6,
// they receive (0.6, true) and 0.0.
void PlayerVolume::_applyNow() {
    if (_apply) _apply(_volume, _muted);
    _controller.setVolume(effective());
}

// A level above zero also lifts the mute, while zero leaves the mute as it was. On a muted player
// 1.3 becomes 1.0 and sound returns; 0 changes only the level.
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

// The level survives a mute, so unmuting at 0.4 brings 0.4 back.
void PlayerVolume::toggleMute() {
    _muted = !_muted;
    _applyNow();
    AppPreferences::instance().setPlayerMuted(_muted);
    emit changed();
}

}  // namespace korvane

namespace korvane {

FitScreenSwitch::FitScreenSwitch(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), _scope(scope) {
    setObjectName(QStringLiteral("fitScreenSwitch"));
    setFixedSize(178, 48);
    setCursor(Qt::PointingHandCursor);
    scope.read(fitScreenProvider).watch(this, [this](bool fit) {
        _builtWith = fit;
        update();
    });
}

QString FitScreenSwitch::iconAsset() const {
    return _builtWith ? QStringLiteral("assets/icons/fit_screen_off.svg")
                      : QStringLiteral("assets/icons/fit_screen_on.svg");
}

void FitScreenSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), ui::svgPixmap(ui::assetFile(iconAsset()), size(), devicePixelRatioF()));
}

void FitScreenSwitch::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // A release outside the button drops the press. The new choice returns through the watch
    // above, which updates _builtWith and repaints.
    if (rect().contains(e->position().toPoint())) _scope.read(fitScreenProvider).set(!_builtWith);
}

namespace {

// The asset is asked for at each paint, so the owner changes the picture with a plain update().
class VolumeIcon final : public QWidget {
  public:
    VolumeIcon(std::function<QString()> asset, std::function<void()> onPress, QWidget* parent)
        : QWidget(parent), _asset(std::move(asset)), _onPress(std::move(onPress)) {
        setObjectName(QStringLiteral("volumeIcon"));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(rect(), ui::svgPixmap(ui::assetFile(_asset()), size(), devicePixelRatioF()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (rect().contains(e->position().toPoint()) && _onPress) _onPress();
    }

  private:
    std::function<QString()> _asset;
    std::function<void()> _onPress;
};

class VolumePanel final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawRoundedRect(QRectF(rect()), 15, 15);
    }
};

}  // namespace

VolumeControlWidget::VolumeControlWidget(std::function<void()> onPress,
                                         std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), _onPress(std::move(onPress)), _onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("volumeControl"));
    _icon = new VolumeIcon([this] { return iconAsset(); },
                           [this] {
                               if (_onPress) _onPress();
                           },
                           this);
    _icon->move(0, 0);
    _panel = new VolumePanel(this);
    // Starts with no width, which clips the slider away. At the open width of 111 it has 12 px on
    // either side: 12 + 87 + 12.
    _panel->setGeometry(30, 0, 0, 30);
    _slider = new QSlider(Qt::Horizontal, _panel);
    _slider->setObjectName(QStringLiteral("volumeSlider"));
    _slider->setRange(0, 1000);
    _slider->setGeometry(12, 0, 87, 30);
    _slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 2px; background: rgba(255,255,255,90); }"
        "QSlider::sub-page:horizontal { background: white; }"
        "QSlider::handle:horizontal { background: white; width: 12px; height: 12px;"
        " margin: -5px 0; border-radius: 6px; }"));
    connect(_slider, &QSlider::valueChanged, this, [this](int v) {
        // Handles drags only. A drag triggers slider actions as well, so the two opposite
        // isSliderDown() tests keep a move from being reported twice.
        if (_onChange && _slider->isSliderDown()) _onChange(v / 1000.0);
    });
    connect(_slider, &QSlider::actionTriggered, this, [this](int) {
        // Keys, wheel and groove clicks come here. Qt emits this signal before value() has taken
        // the new position, so sliderPosition() is read: 250 gives 0.25.
        if (_onChange && !_slider->isSliderDown()) _onChange(_slider->sliderPosition() / 1000.0);
    });
    _animation = new QPropertyAnimation(_panel, "minimumWidth", this);
    _animation->setDuration(150);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    // The animation drives only the minimum width, so the panel is resized by hand, which also
    // lets it shrink. The control grows along, 85 px at a panel of 55, so the mouse over the open
    // panel still counts as over the control.
    connect(_animation, &QPropertyAnimation::valueChanged, this, [this](const QVariant& w) {
        _panel->resize(w.toInt(), 30);
        setFixedSize(30 + w.toInt(), 30);
    });
    setFixedSize(30, 30);
}

void VolumeControlWidget::setValues(double iconValue, double sliderValue) {
    _iconValue = iconValue;
    // Keeps a value set from outside from coming back through _onChange as if the user had chosen
    // it.
    const QSignalBlocker block(_slider);
    _slider->setValue(static_cast<int>(std::lround(std::clamp(sliderValue, 0.0, 1.0) * 1000)));
    _icon->update();
}

QString VolumeControlWidget::iconAsset() const {
    return QStringLiteral("assets/icons/") + player_layout::volumeIcon(_iconValue);
}

double VolumeControlWidget::sliderValue() const { return _slider->value() / 1000.0; }

int VolumeControlWidget::panelWidth() const { return _panel->width(); }

void VolumeControlWidget::_open(bool open) {
    _animation->stop();
    // Starts from the present width, so leaving halfway through the opening closes from there
    // without a jump.
    _animation->setStartValue(_panel->width());
    _animation->setEndValue(open ? 111 : 0);
    _animation->start();
}

void VolumeControlWidget::enterEvent(QEnterEvent*) { _open(true); }
void VolumeControlWidget::leaveEvent(QEvent*) { _open(false); }

void bindVolumeControl(VolumeControlWidget* control, PlayerVolume* volume) {
    QPointer<VolumeControlWidget> c(control);
    const auto sync = [c, volume] {
        if (c) c->setValues(volume->effective(), volume->volume());
    };
    QObject::connect(volume, &PlayerVolume::changed, control, sync);
    // changed() tells only of later changes, so the present values are copied once here.
    sync();
}

}  // namespace korvane
