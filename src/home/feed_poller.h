#pragma once

#include "home/home_clock.h"
#include "tuner/polling_service.h"

#include <QString>

#include <chrono>
#include <functional>

namespace korvane::home {

// The feed's poller on its clock: runs the task at once, then again each time the interval
// has passed since the run's start (at once when the run took longer); runs never overlap.
// A failing run logs "ポーリング中にエラーが発生しました: <e>", ends the loop and calls the
// abort handler. Registered in the scope's polling registry, so an app reset stops it.
class FeedPoller final : public PollingServiceBase {
    Q_OBJECT
  public:
    FeedPoller(HomeClock& clock, QString name, QObject* parent = nullptr);

    void startPolling(std::chrono::milliseconds interval, PollTask task,
                      std::function<void()> onAbort = {});
    void stopPolling();
    void shutdown() override { stopPolling(); }
    [[nodiscard]] bool isPolling() const { return _polling; }
    [[nodiscard]] int runs() const { return _runs; }

  private:
    void _run(quint64 loop);

    HomeClock& _clock;
    QString _name;
    std::chrono::milliseconds _interval{0};
    PollTask _task;
    std::function<void()> _onAbort;
    bool _polling = false;
    quint64 _loop = 0;
    int _runs = 0;
};

}  // namespace korvane::home
