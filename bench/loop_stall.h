#pragma once

// The longest turn of the event loop while something runs on it: a timer asks to be woken
// every millisecond, and the longest time between two wake-ups, less that millisecond, is
// the longest stretch the loop was held by other work. On a loaded machine that wall time
// includes the stretches the thread waited for a processor; the thread's own CPU time
// between two wake-ups is the work it did in the turn, whatever the load.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace korvane::bench {

class LoopStallProbe final : public QObject {
  public:
    LoopStallProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (_last >= 0) {
                _longest = std::max(_longest, now - _last);
                _longestCpu = std::max(_longestCpu, cpu - _lastCpu);
            }
            _last = now;
            _lastCpu = cpu;
        });
    }
    void start() {
        _longest = 0;
        _longestCpu = 0;
        _last = -1;
        _clock.start();
        _timer.start();
    }
    void stop() { _timer.stop(); }
    // The longest turn, ms.
    [[nodiscard]] double longestMs() const {
        return std::max(0.0, static_cast<double>(_longest) / 1e6 - 1.0);
    }
    // The most CPU time the thread spent between two wake-ups, ms.
    [[nodiscard]] double longestCpuMs() const { return static_cast<double>(_longestCpu) / 1e6; }

  private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = -1;
    qint64 _longest = 0;
    qint64 _lastCpu = 0;
    qint64 _longestCpu = 0;
};

}  // namespace korvane::bench
