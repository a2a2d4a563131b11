/*
 * Carries signals from an asynchronous handler to the Qt event loop through a socket pair: the
 * handler writes the number as one byte, a notifier wakes on the read end, and the byte becomes
 * `requested`. The pair is process-wide, since a handler gets no object, and a valid descriptor in
 * it marks the handlers as taken. Bytes written before `startDelivering` wait in the socket.
 */
#include "host/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace korvane::host {

namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing to do when the pipe is full: a shutdown is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (gPipe[0] >= 0) return;  // another instance already owns the handlers
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0) return;
    ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    _notifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    _notifier->setEnabled(false);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::_readPipe);
}

void TerminationSignals::startDelivering() {
    if (_notifier) _notifier->setEnabled(true);
}

// Only the instance that installed the handlers has a notifier. The default actions come back
// before the descriptors close, so a later signal does not write to a closed one.
TerminationSignals::~TerminationSignals() {
    if (!_notifier) return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    _notifier.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationSignals::_readPipe() {
    unsigned char byte = 0;
    if (::read(gPipe[0], &byte, 1) == 1) emit requested(byte);
}

}  // namespace korvane::host
