/*
 * Holds off the desktop's screen saver with blocking calls on the session bus. The cookie from a
 * successful Inhibit is the only state: nonzero means held, and UnInhibit gives it back.
 */
#include "host/wake_lock.h"

#include "core/logger.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace korvane::host {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
}  // namespace

ScreenSaverWakeLock::ScreenSaverWakeLock(QString reason, QObject* parent)
    : WakeLock(parent), _reason(std::move(reason)) {}

ScreenSaverWakeLock::~ScreenSaverWakeLock() { release(); }

void ScreenSaverWakeLock::acquire() {
    // Asking again while held would overwrite the cookie, and the first inhibition could no longer
    // be ended.
    if (_cookie != 0) return;
    QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
    if (!saver.isValid()) {
        Logger::trace(QStringLiteral("[wake_lock] no screen saver service: nothing held"));
        return;
    }
    const QDBusReply<quint32> reply =
        saver.call(QStringLiteral("Inhibit"), QStringLiteral("korvane"), _reason);
    // A refused call leaves the cookie at 0, so a later acquire() tries again.
    if (reply.isValid()) {
        _cookie = reply.value();
    } else {
        Logger::trace(QStringLiteral("[wake_lock] inhibit refused: ") + reply.error().message());
    }
}

void ScreenSaverWakeLock::release() {
    if (_cookie == 0) return;
    QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
    if (saver.isValid()) saver.call(QStringLiteral("UnInhibit"), _cookie);
    // Forgotten even when the service is gone, so that acquire() can start anew.
    _cookie = 0;
}

}  // namespace korvane::host
