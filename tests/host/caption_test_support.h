#pragma once

// A scheduler whose time moves only when the test runs it.

#include "host/captions/subtitle_engine.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace korvane::test {

class ManualScheduler final : public host::CaptionScheduler {
  public:
    qint64 now = 1'000'000;
    std::vector<int> waits;  // every pacing wait asked for (ms > 0)

    qint64 wallMs() override { return now; }
    void after(int ms, QObject* context, std::function<void()> fn) override {
        if (ms > 0) waits.push_back(ms);
        _tasks.push_back({now + ms, _seq++, context, std::move(fn)});
    }
    void afterFrame(QObject* context, std::function<void()> fn) override {
        _tasks.push_back({now + 16, _seq++, context, std::move(fn)});
    }
    // Runs what is due within `ms`, moving the time to each task's moment.
    void runFor(qint64 ms, bool moveToEnd = true) {
        const qint64 end = now + ms;
        for (int guard = 0; guard < 100000; ++guard) {
            auto it =
                std::min_element(_tasks.begin(), _tasks.end(), [](const Task& a, const Task& b) {
                    return a.at != b.at ? a.at < b.at : a.seq < b.seq;
                });
            if (it == _tasks.end() || it->at > end) break;
            Task t = std::move(*it);
            _tasks.erase(it);
            now = std::max(now, t.at);
            if (t.context) t.fn();
        }
        if (moveToEnd) now = std::max(now, end);
    }
    // Runs every task, the time ending at the last one's moment.
    void runAll() { runFor(600'000, false); }
    [[nodiscard]] bool idle() const { return _tasks.empty(); }

  private:
    struct Task {
        qint64 at;
        quint64 seq;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Task> _tasks;
    quint64 _seq = 0;
};

}  // namespace korvane::test
