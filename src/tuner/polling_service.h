#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

// The end of one run of a polling task: nothing on success, else the error's text.
using PollDone = std::function<void(std::optional<QString> error)>;
// One run of a polling task. It calls `done` exactly once, at once or later on the event
// loop; a task that throws counts as a failed run.
using PollTask = std::function<void(PollDone done)>;

// Wraps a synchronous task (a throw is its failure) as a PollTask.
[[nodiscard]] PollTask syncPollTask(std::function<void()> task);

// A poller that a registry can shut down.
class PollingServiceBase : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void shutdown() = 0;
};

// Runs a task at once and then again each time the rest of its interval has passed: a task
// that takes longer than the interval is followed at once by the next run, and runs never
// overlap. stopPolling ends the loop at its next check and wakes a waiting loop at once.
//
// A failing run with an `onAbort` ends the loop and calls onAbort; its owner starts the
// loop again when it wants. A failing run without one is logged (level "E") and the loop
// goes on: otherwise a steady-state loop, such as the connection check, would end for good
// without anybody knowing.
class PollingService final : public PollingServiceBase {
    Q_OBJECT
  public:
    explicit PollingService(QString name = {}, QObject* parent = nullptr);
    ~PollingService() override;

    // Starts the loop; does nothing (and changes nothing) while one runs.
    void startPolling(std::chrono::milliseconds interval, PollTask task,
                      std::function<void()> onAbort = {});
    void stopPolling();
    void shutdown() override { stopPolling(); }

    [[nodiscard]] bool isPolling() const { return _polling; }
    [[nodiscard]] bool taskRunning() const { return _running; }
    [[nodiscard]] const QString& name() const { return _name; }

  signals:
    // The loop has ended (stopped, aborted, or shut down).
    void loopEnded();

  private:
    void _runOnce();
    void _runFinished(quint64 loop, std::optional<QString> error);
    void _endLoop();

    QString _name;
    std::chrono::milliseconds _interval{0};
    PollTask _task;
    std::function<void()> _onAbort;
    bool _polling = false;
    bool _stopRequested = false;
    bool _running = false;
    quint64 _loop = 0;  // which loop a finishing run belongs to
    QElapsedTimer _runStart;
    QTimer _wait;
};

}  // namespace korvane
