/*
 * Provides the tests' folders, event-loop waits and a reserved loopback port. The folders hang off
 * KORVANE_TEST_SANDBOX, which main sets before any test runs. The waits process the calling
 * thread's Qt events, so queued callbacks can run while a test blocks.
 */
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::test {

QString sandboxDir() { return qEnvironmentVariable("KORVANE_TEST_SANDBOX"); }

QString freshDir(const QString& name) {
    // Eight hex digits of a random UUID keep two calls with the same name apart, as in
    // store-1a2b3c4d.
    const QString dir = sandboxDir() + QLatin1Char('/') + name + QLatin1Char('-') +
                        QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(dir);
    return dir;
}

QString outputDir() {
    QString dir = qEnvironmentVariable("KORVANE_TEST_OUTPUT");
    if (dir.isEmpty()) dir = sandboxDir() + QStringLiteral("/output");
    QDir().mkpath(dir);
    return dir;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        // Asks once more, because the condition may have come true since the loop tested it.
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; without this sleep the loop would
        // keep a core busy.
        QThread::msleep(1);
    }
    return true;
}

void spin(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
// back. If a step fails, port() stays 0.
HeldPort::HeldPort() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        _port = ntohs(address.sin_port);
}

HeldPort::~HeldPort() {
    if (_fd >= 0) ::close(_fd);
}

}  // namespace korvane::test
