#pragma once

// The points programme's daily mission counters: at most a few uses of each mission per
// Japan calendar day, kept in the preferences ("daily_limiter_date", "daily_limiter_counts",
// both in the preference codec's protected form). Every call reads the preferences again and
// writes them back before it returns, so one call is one read-modify-write step on the
// event loop and two rewards started together cannot both take the last use.

#include <QDateTime>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace korvane::vendor {

// A stored counts value that is not a JSON object of integers: the reward that asked is not
// paid, and the counts stay as they are for someone to look at.
class DailyLimiterFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class DailyOperationLimiter final {
  public:
    // "LikeProgram" 3, "likeProgramEngaged" 3; every other key 0 (never reservable).
    [[nodiscard]] static int limitOf(const QString& key);

    // The same as reserve().
    [[nodiscard]] static bool tryPerform(const QString& key) { return reserve(key); }
    // Reserves one of today's uses; false when today's limit is reached. Throws
    // DailyLimiterFormatError for stored counts that are not a JSON object of integers.
    [[nodiscard]] static bool reserve(const QString& key);
    // Gives back one use reserved today (after a failed claim); nothing on another day.
    // Throws DailyLimiterFormatError like reserve().
    static void rollback(const QString& key);
    // Uses reserved today; 0 when the stored date is not today.
    [[nodiscard]] static int currentCount(const QString& key);
    // limitOf(key) - currentCount(key), never below 0.
    [[nodiscard]] static int remainingCount(const QString& key);
    // From now to the next Japan midnight.
    [[nodiscard]] static std::chrono::milliseconds timeUntilReset();

    // "yyyy-MM-dd" of today in Japan.
    [[nodiscard]] static QString _todayString();

    // The limiter's clock (a UTC instant); tests move it. An empty function: the real one.
    static void setClockForTests(std::function<QDateTime()> now);

  private:
    static void _ensureToday();
    [[nodiscard]] static QMap<QString, int> _loadCounts();
    static void _saveCounts(const QMap<QString, int>& counts);
};

}  // namespace korvane::vendor
