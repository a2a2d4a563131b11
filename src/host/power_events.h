#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace korvane::host {

// The host's power and lock events, delivered as the native-to-app method names of
// "device_methods": "pc_power_willSleep", "pc_power_didWake", "pc_power_displaySleepBegan",
// "pc_power_displaySleepEnded", "pc_power_willLock", "pc_power_didUnlock".
class PowerEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void powerEvent(const QString& method);
};

// Linux: logind's PrepareForSleep (system bus) for sleep and wake, the session's Lock and
// Unlock, and the screen saver's ActiveChanged (session bus) for display sleep. Tests hand
// it a private bus for both, on which they emit the same signals.
class LogindPowerEvents final : public PowerEventSource {
    Q_OBJECT
public:
    explicit LogindPowerEvents(QObject* parent = nullptr);
    LogindPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);
    [[nodiscard]] bool connectedToLogind() const { return _logind; }

private slots:
    void _prepareForSleep(bool start);
    void _lock();
    void _unlock();
    void _screenSaverActive(bool active);

private:
    void _connect(QDBusConnection system, QDBusConnection session);
    bool _logind = false;
};

// For tests of the parts that react to the events.
class FakePowerEvents final : public PowerEventSource {
    Q_OBJECT
public:
    using PowerEventSource::PowerEventSource;
    void emitEvent(const QString& method) { emit powerEvent(method); }
};

}  // namespace korvane::host
