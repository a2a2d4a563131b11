#include "host/power_events.h"

namespace korvane::host {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

}  // namespace

LogindPowerEvents::LogindPowerEvents(QObject* parent) : PowerEvents(parent) {}

LogindPowerEvents::LogindPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                                     QObject* parent)
    : PowerEvents(parent) {
    _connect(systemBus, sessionBus);
}

void LogindPowerEvents::listen() {
    if (_listening) return;
    _connect(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

void LogindPowerEvents::_connect(QDBusConnection system, QDBusConnection session) {
    _listening = true;
    // Only the owners of the well-known names are listened to: any process may broadcast a
    // signal, and a forged "Lock" would stop playback.
    if (system.isConnected()) {
        _logind =
            system.connect(kLogindService, kLogindPath, kManager, QStringLiteral("PrepareForSleep"),
                           this, SLOT(_prepareForSleep(bool)));
        // Lock and Unlock come from a session object of logind; the desktop has the one the
        // user sits at.
        system.connect(kLogindService, QString(), kSession, QStringLiteral("Lock"), this,
                       SLOT(_lock()));
        system.connect(kLogindService, QString(), kSession, QStringLiteral("Unlock"), this,
                       SLOT(_unlock()));
    }
    if (session.isConnected()) {
        session.connect(kScreenSaver, QString(), kScreenSaver, QStringLiteral("ActiveChanged"),
                        this, SLOT(_screenSaverActive(bool)));
    }
}

void LogindPowerEvents::_prepareForSleep(bool start) {
    if (start) {
        emit willSleep();
    } else {
        emit didWake();
    }
}

void LogindPowerEvents::_lock() { emit willLock(); }

void LogindPowerEvents::_unlock() { emit didUnlock(); }

void LogindPowerEvents::_screenSaverActive(bool active) {
    if (active) {
        emit displaySleepBegan();
    } else {
        emit displaySleepEnded();
    }
}

}  // namespace korvane::host
