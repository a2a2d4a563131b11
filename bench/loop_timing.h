#pragma once

// How long the benchmarks' event loop is held: run it until a condition holds, ticking every
// millisecond, and report the longest gap between two ticks.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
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

}  // namespace korvane::bench
