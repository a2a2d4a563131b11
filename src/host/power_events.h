#pragma once

#include <QDBusConnection>
#include <QObject>

namespace korvane::host {

// The host's power, lock and screen-saver events, one signal per call of the channel
// ("pc_power_willSleep", "pc_power_didWake", "pc_power_displaySleepBegan",
// "pc_power_displaySleepEnded", "pc_power_willLock", "pc_power_didUnlock"). Any number of
// listeners may connect; a listener that connects with itself as the context is dropped
// when it is destroyed, so a scope-bound part never outlives its connection.
// "pc_power_displaySleepEnded" has no listener in the app; "pc_power_willTerminate" has
// no source here (quitting goes through the application's own shutdown).
class PowerEvents : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~PowerEvents() override = default;

  signals:
    void willSleep();
    void didWake();
    void displaySleepBegan();
    void displaySleepEnded();
    void willLock();
    void didUnlock();
};

// Linux: logind's PrepareForSleep (system bus) for sleep and wake, the session's Lock and
// Unlock, and the screen saver's ActiveChanged (session bus) for display sleep. Tests hand
// it a private bus for both, on which they emit the same signals.
class LogindPowerEvents final : public PowerEvents {
    Q_OBJECT
  public:
    // Listens on the session's buses from `listen()` on: reaching them takes the GUI thread a
    // millisecond or more, which the first frame need not wait for.
    explicit LogindPowerEvents(QObject* parent = nullptr);
    // Listens on the given buses at once.
    LogindPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                      QObject* parent = nullptr);
    // Connects to the system and session buses; the calls after the first do nothing.
    void listen();
    [[nodiscard]] bool connectedToLogind() const { return _logind; }

  private slots:
    void _prepareForSleep(bool start);
    void _lock();
    void _unlock();
    void _screenSaverActive(bool active);

  private:
    void _connect(QDBusConnection system, QDBusConnection session);
    bool _listening = false;
    bool _logind = false;
};

// For tests of the parts that react to the events: each call emits its signal.
class FakePowerEvents final : public PowerEvents {
    Q_OBJECT
  public:
    using PowerEvents::PowerEvents;
    void sendWillSleep() { emit willSleep(); }
    void sendDidWake() { emit didWake(); }
    void sendDisplaySleepBegan() { emit displaySleepBegan(); }
    void sendDisplaySleepEnded() { emit displaySleepEnded(); }
    void sendWillLock() { emit willLock(); }
    void sendDidUnlock() { emit didUnlock(); }
};

}  // namespace korvane::host
