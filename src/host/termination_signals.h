#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace korvane::host {

// Turns SIGTERM, SIGINT and SIGHUP (a desktop session ending, a terminal closing, Ctrl-C)
// into a signal on the event loop, so the app can shut down in order: stop its streams and
// pollers, flush its log and close its database, instead of dying where it stands. The
// handler itself only writes the signal number into a pipe, which is all a signal handler
// may safely do. One instance per process.
//
// The handlers are in place from construction (made before start-up, a signal during it is
// not the system's default death); `requested` comes only once `startDelivering` was called,
// so a signal that arrives while start-up still runs waits for the app to take it.
class TerminationSignals final : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    [[nodiscard]] bool isInstalled() const { return _notifier != nullptr; }
    // From now on (and at once for those that came before) each signal gives `requested`.
    void startDelivering();

  signals:
    void requested(int signalNumber);

  private:
    void _readPipe();
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace korvane::host
