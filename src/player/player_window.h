#pragma once

// The player screen's ties to the desktop: the top-level window's full screen (asked for by
// the player, followed when the window's own controls change it), the fit-screen rule for
// the lowest quality, and the player's volume and mute kept in the preferences.

#include "core/state/provider_scope.h"
#include "player/player_timers.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QSlider;

#include <functional>
#include <map>
#include <memory>

namespace korvane {

// The window the player lives in, as the screen needs it.
class PlayerWindow : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    [[nodiscard]] virtual bool isFullScreen() const = 0;
    // Asks the window manager; false when it refused.
    virtual bool setFullScreen(bool on) = 0;

  signals:
    void enteredFullScreen();
    void leftFullScreen();
    void resized();
    void maximized();
    void unmaximized();
};

// A Qt top-level window.
class QtPlayerWindow final : public PlayerWindow {
    Q_OBJECT
  public:
    explicit QtPlayerWindow(QWidget* window, QObject* parent = nullptr);
    [[nodiscard]] bool isFullScreen() const override;
    bool setFullScreen(bool on) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> _window;
    Qt::WindowStates _last;
};

class PlayerFullScreen final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSettleMs = 300;
    struct Hooks {
        // A stream is ready to be shown (an initialised controller, no tune running).
        std::function<bool()> canEnter = [] { return true; };
        // The window changed: the neighbour cards are rebuilt.
        std::function<void()> onSettled;
        // Resized, maximised, unmaximised: the neighbours are refreshed.
        std::function<void()> onWindowChanged;
    };
    PlayerFullScreen(PlayerTimers& timers, PlayerWindow* window, Hooks hooks,
                     QObject* parent = nullptr);
    ~PlayerFullScreen() override;

    void toggle();
    [[nodiscard]] bool windowFullScreen() const { return _full; }
    [[nodiscard]] bool busy() const { return _busy; }
    // The screen goes: a full-screen window returns to its normal size.
    void dispose();

  signals:
    void changed();

  private:
    void _follow(bool full);

    PlayerTimers& _timers;
    QPointer<PlayerWindow> _window;
    Hooks _hooks;
    std::unique_ptr<PlayerTimer> _settle;
    bool _full = false;
    bool _busy = false;
    bool _mounted = true;
};

// Tells its listeners every effective volume, in the order they were added.
class AppVolumeController {
  public:
    int addListener(std::function<void(double)> listener);
    void removeListener(int id);
    void setVolume(double volume);

  private:
    std::map<int, std::function<void(double)>> _listeners;
    int _next = 1;
};

class PlayerVolume final : public QObject {
    Q_OBJECT
  public:
    // On the desktop the volume and mute are read from "player_volume" and "player_muted".
    explicit PlayerVolume(bool desktop, QObject* parent = nullptr);
    void setVolume(double value);
    void toggleMute();
    [[nodiscard]] double volume() const { return _volume; }
    [[nodiscard]] bool muted() const { return _muted; }
    [[nodiscard]] double effective() const { return _muted ? 0.0 : _volume; }
    [[nodiscard]] AppVolumeController& controller() { return _controller; }
    // Where the effective volume goes besides the listeners (the player controller).
    void setApply(std::function<void(double volume, bool muted)> apply) {
        _apply = std::move(apply);
    }

  signals:
    void changed();

  private:
    void _applyNow();
    double _volume = 1.0;
    bool _muted = false;
    AppVolumeController _controller;
    std::function<void(double, bool)> _apply;
};

}  // namespace korvane

namespace korvane {

// The fit-screen button: "fit_screen_off.svg" while the picture fills, "fit_screen_on.svg"
// while it stands at 70 %; a press turns the choice it was drawn with around.
class FitScreenSwitch final : public QWidget {
    Q_OBJECT
  public:
    explicit FitScreenSwitch(ProviderScope& scope, QWidget* parent = nullptr);
    [[nodiscard]] QString iconAsset() const;
    [[nodiscard]] QSize sizeHint() const override { return {178, 48}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    ProviderScope& _scope;
    bool _builtWith = false;
};

// The volume button and its slider panel, which opens while the mouse is over the control.
class VolumeControlWidget final : public QWidget {
    Q_OBJECT
  public:
    VolumeControlWidget(std::function<void()> onPress, std::function<void(double)> onChange,
                        QWidget* parent = nullptr);
    // The icon follows the effective volume; the slider the chosen one.
    void setValues(double iconValue, double sliderValue);
    [[nodiscard]] QString iconAsset() const;
    [[nodiscard]] double sliderValue() const;
    [[nodiscard]] QSlider* slider() const { return _slider; }
    [[nodiscard]] QWidget* iconButton() const { return _icon; }
    [[nodiscard]] int panelWidth() const;

  protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    void _open(bool open);
    std::function<void()> _onPress;
    std::function<void(double)> _onChange;
    double _iconValue = 1.0;
    QWidget* _icon = nullptr;
    QWidget* _panel = nullptr;
    QSlider* _slider = nullptr;
    QPropertyAnimation* _animation = nullptr;
};

// Binds a volume control to the screen's volume.
void bindVolumeControl(VolumeControlWidget* control, PlayerVolume* volume);

}  // namespace korvane
