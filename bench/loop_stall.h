#pragma once

// The longest turn of the event loop while something runs on it: a timer asks to be woken
// every millisecond, and the longest time between two wake-ups, less that millisecond, is
// the longest stretch the loop was held by other work.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace korvane::bench {

class LoopStallProbe final : public QObject {
  public:
    LoopStallProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (_last >= 0) _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start() {
        _longest = 0;
        _last = -1;
        _clock.start();
        _timer.start();
    }
    void stop() { _timer.stop(); }
    // The longest turn, ms.
    [[nodiscard]] double longestMs() const {
        return std::max(0.0, static_cast<double>(_longest) / 1e6 - 1.0);
    }

  private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = -1;
    qint64 _longest = 0;
};

}  // namespace korvane::bench
