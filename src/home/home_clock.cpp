/*
 * Provides the real clock, built on Qt timers, and the manual one, which keeps its waits sorted by
 * due time and sequence number and runs them from advance.
 */
#include "home/home_clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <QTimeZone>

namespace korvane::home {

namespace {

class SystemHomeClock final : public HomeClock {
  public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void after(std::chrono::milliseconds delay, const QObject* context,
               std::function<void()> fn) override {
        // A single-shot timer with a context object is dropped when that object dies; the
        // application stands in when none is given.
        QTimer::singleShot(delay, context ? context : QCoreApplication::instance(), std::move(fn));
    }
};

}  // namespace

HomeClock& systemHomeClock() {
    static SystemHomeClock clock;
    return clock;
}

ManualHomeClock::ManualHomeClock(QDateTime start) : _now(start.toUTC()) {}

void ManualHomeClock::after(std::chrono::milliseconds delay, const QObject* context,
                            std::function<void()> fn) {
    const qint64 due = _now.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count());
    _waits.emplace(std::make_pair(due, _sequence++),
                   Wait{context, context != nullptr, std::move(fn)});
}

void ManualHomeClock::advance(std::chrono::milliseconds by) {
    const qint64 end = _now.toMSecsSinceEpoch() + by.count();
    while (!_waits.empty() && _waits.begin()->first.first <= end) {
        // Taken out before it runs, so the callback can safely schedule more; a new wait due by
        // `end` still runs in this same advance.
        auto node = _waits.extract(_waits.begin());
        // A clock set forward runs what fell due at the time it was set to.
        if (node.key().first > _now.toMSecsSinceEpoch())
            _now = QDateTime::fromMSecsSinceEpoch(node.key().first, Qt::UTC);
        // `guarded` tells a context that has died, whose wait is dropped, from one that was never
        // given, whose wait still runs.
        if (node.mapped().guarded && node.mapped().context.isNull()) continue;
        node.mapped().fn();
    }
    _now = QDateTime::fromMSecsSinceEpoch(end, Qt::UTC);
}

std::chrono::milliseconds ManualHomeClock::nextDue() const {
    if (_waits.empty()) return std::chrono::milliseconds(-1);
    return std::chrono::milliseconds(_waits.begin()->first.first - _now.toMSecsSinceEpoch());
}

}  // namespace korvane::home
