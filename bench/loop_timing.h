#pragma once

// How long the benchmarks' event loop is held: run it until a condition holds, ticking every
// millisecond, and report the longest gap between two ticks.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace korvane::bench {

// Runs the loop until `done` (at most `limitMs`); returns the longest the loop was held.
inline double longestBlock(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
        if (done() || clock.elapsed() > limitMs) loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

// The same measure while the caller runs the loop itself: the probe ticks every millisecond
// between start() and stop(). On a loaded machine the wall time includes the stretches the
// thread waited for a processor; the thread's own CPU time between two ticks is the work it
// did in the turn, whatever the load.
class LoopStallProbe final : public QObject {
  public:
    LoopStallProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    }
    void start() {
        _longest = 0;
        _longestCpu = 0;
        _last = -1;
        _clock.start();
        _timer.start();
    }
    // The turn under way counts too: it is the one that did what the caller waited for (a
    // paint, say), and no tick would close it.
    void stop() {
        _timer.stop();
        if (_last >= 0) _tick();
    }
    // Whether it has ticked since start(): the turns from then on are measured.
    [[nodiscard]] bool ticking() const { return _last >= 0; }
    // The longest turn, ms.
    [[nodiscard]] double longestMs() const {
        return std::max(0.0, static_cast<double>(_longest) / 1e6 - 1.0);
    }
    // The most CPU time the thread spent between two wake-ups, ms.
    [[nodiscard]] double longestCpuMs() const { return static_cast<double>(_longestCpu) / 1e6; }

  private:
    void _tick() {
        const qint64 now = _clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (_last >= 0) {
            _longest = std::max(_longest, now - _last);
            _longestCpu = std::max(_longestCpu, cpu - _lastCpu);
        }
        _last = now;
        _lastCpu = cpu;
    }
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
