#pragma once

// The home feed's clock: the current time and the waits of its pollers, its guide pacing and
// its freshness windows. The app runs on the system clock; tests and benchmarks hand in a
// manual clock they move, so nothing waits for real time.

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>

namespace korvane::home {

class HomeClock {
  public:
    virtual ~HomeClock() = default;
    // UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Runs `fn` on the event loop after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, const QObject* context,
                       std::function<void()> fn) = 0;
};

// The system clock and single-shot timers.
[[nodiscard]] HomeClock& systemHomeClock();

// A clock that moves only when told: `advance` runs every wait that falls due, in order of
// its due time (then of its scheduling), each at its own due time.
class ManualHomeClock final : public HomeClock {
  public:
    explicit ManualHomeClock(QDateTime start = QDateTime::currentDateTimeUtc());
    [[nodiscard]] QDateTime now() const override { return _now; }
    void after(std::chrono::milliseconds delay, const QObject* context,
               std::function<void()> fn) override;
    void advance(std::chrono::milliseconds by);
    void set(const QDateTime& now) { _now = now.toUTC(); }
    [[nodiscard]] int pendingWaits() const { return static_cast<int>(_waits.size()); }
    // The time to the next wait, or -1 ms when none is pending.
    [[nodiscard]] std::chrono::milliseconds nextDue() const;

  private:
    struct Wait {
        QPointer<const QObject> context;
        bool guarded = false;
        std::function<void()> fn;
    };
    QDateTime _now;
    std::multimap<std::pair<qint64, quint64>, Wait> _waits;
    quint64 _sequence = 0;
};

}  // namespace korvane::home
