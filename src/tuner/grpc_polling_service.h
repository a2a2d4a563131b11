#pragma once

#include "tuner/polling_service.h"

#include <QTimer>

#include <chrono>

namespace korvane {

// A timer-chained poller: waits a full interval before each run, so two runs are the
// interval plus the task's time apart. A failing run is skipped and the poller goes on.
class GrpcPollingService final : public PollingServiceBase {
    Q_OBJECT
  public:
    GrpcPollingService(std::chrono::milliseconds interval, PollTask task,
                       QObject* parent = nullptr);
    ~GrpcPollingService() override;

    // Schedules the first run one interval from now; does nothing while running.
    void start();
    // Cancels a waiting timer at once; a run in progress finishes and schedules nothing.
    void stop();
    void shutdown() override { stop(); }

    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] bool timerActive() const { return _timer.isActive(); }

  private:
    void _cycle();
    void _runFinished(quint64 generation);

    std::chrono::milliseconds _interval;
    PollTask _task;
    QTimer _timer;
    bool _running = false;
    bool _inFlight = false;      // runs never overlap, even across stop() and start()
    bool _cycleWaiting = false;  // a timer fired while a run was still in flight
    quint64 _generation = 0;  // a run started before stop() must not schedule after a new start()
};

}  // namespace korvane
