#pragma once

// The median and the 95th percentile of a benchmark's samples (frame times, openings).

#include <QElapsedTimer>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvane::bench {

struct Stats {
    double p50 = 0, p95 = 0;
};

inline Stats stats(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(v.size() * 0.95))]};
}

// The time since `t` started, in milliseconds.
inline double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

}  // namespace korvane::bench
