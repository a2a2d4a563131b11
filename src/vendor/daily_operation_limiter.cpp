/*
 * Counts the uses of each key per Japan day in two stored values, a date and a JSON object of
 * counts. The counts mean something only while the stored date is today's. `reserve` therefore
 * calls _ensureToday first, which drops the counts of another day, and then loads, checks and
 * saves. `rollback` and `currentCount` compare the date themselves and leave the stored values of
 * another day untouched.
 */
#include "vendor/daily_operation_limiter.h"

#include "core/app_preferences.h"
#include "core/string_util.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace korvane::vendor {

namespace {

std::function<QDateTime()>& clockFn() {
    // A static inside the function is constructed on first use, so the clock does not depend on
    // the initialisation order of other files.
    static std::function<QDateTime()> fn;
    return fn;
}

QDateTime nowUtc() { return clockFn() ? clockFn()().toUTC() : QDateTime::currentDateTimeUtc(); }

// Japan wall-clock fields carried in a UTC date-time (UTC+9 whatever the machine's zone).
QDateTime japanWallClock() { return nowUtc().addSecs(9 * 3600); }

std::optional<QString> readDecoded(const QString& key) {
    const auto stored = AppPreferences::instance().getString(key);
    if (!stored) return std::nullopt;
    return StringX::valueDecode(*stored, codec_keys::kDailyLimiter);
}

void writeEncoded(const QString& key, const QString& text) {
    AppPreferences::instance().setString(key,
                                         StringX::valueEncode(text, codec_keys::kDailyLimiter));
}

}  // namespace

int DailyOperationLimiter::limitOf(const QString& key) {
    if (key == QLatin1String("LikeProgram") || key == QLatin1String("likeProgramEngaged")) return 3;
    // With a limit of 0 the test in `reserve` is 0 + 1 > 0, so an unknown key is refused at its
    // first use.
    return 0;
}

void DailyOperationLimiter::setClockForTests(std::function<QDateTime()> now) {
    clockFn() = std::move(now);
}

QString DailyOperationLimiter::_todayString() {
    // The day changes at 15:00 UTC, when the shifted clock reads 00:00.
    return japanWallClock().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void DailyOperationLimiter::_ensureToday() {
    const QString today = _todayString();
    // An absent date is an empty optional, which equals no string, so the first use takes the
    // reset path. So does a stored date later than today, after the clock was set back.
    if (readDecoded(prefkeys::dailyLimiterDate) == today) return;
    writeEncoded(prefkeys::dailyLimiterDate, today);
    AppPreferences::instance().remove(prefkeys::dailyLimiterCounts);
}

QMap<QString, int> DailyOperationLimiter::_loadCounts() {
    QMap<QString, int> counts;
    const auto text = readDecoded(prefkeys::dailyLimiterCounts);
    // Absent counts are normal: _ensureToday removes them at each change of day.
    if (!text) return counts;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (!doc.isObject()) throw DailyLimiterFormatError("the daily counts are not a JSON object");
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const double v = it.value().toDouble(-0.5);
        // Compares the value with its truncated self: 3.0 passes, while 2.5 becomes 2 and throws.
        // One bad entry rejects the whole object, so no caller goes on to save part of it.
        if (!it.value().isDouble() || v != static_cast<double>(static_cast<qint64>(v)))
            throw DailyLimiterFormatError("a daily count is not an integer");
        counts.insert(it.key(), static_cast<int>(v));
    }
    return counts;
}

void DailyOperationLimiter::_saveCounts(const QMap<QString, int>& counts) {
    QJsonObject o;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) o.insert(it.key(), it.value());
    writeEncoded(prefkeys::dailyLimiterCounts,
                 QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

bool DailyOperationLimiter::reserve(const QString& key) {
    // One synchronous read-modify-write: nothing else runs on the loop in between.
    _ensureToday();
    QMap<QString, int> counts = _loadCounts();
    const int count = counts.value(key, 0);
    // With a limit of 3 and a count of 2, 3 > 3 is false and the use is granted; the next call
    // finds 4 > 3 and returns before saving, so refusals do not raise the count.
    if (count + 1 > limitOf(key)) return false;
    counts.insert(key, count + 1);
    _saveCounts(counts);
    return true;
}

void DailyOperationLimiter::rollback(const QString& key) {
    // A use reserved before midnight and given back after it must not reduce the new day's count.
    if (readDecoded(prefkeys::dailyLimiterDate) != _todayString()) return;
    QMap<QString, int> counts = _loadCounts();
    const int count = counts.value(key, 0);
    // Keeps a surplus rollback from storing a negative count, which would grant extra uses.
    if (count <= 0) return;
    if (count == 1) {
        counts.remove(key);
    } else {
        counts.insert(key, count - 1);
    }
    _saveCounts(counts);
}

int DailyOperationLimiter::currentCount(const QString& key) {
    if (readDecoded(prefkeys::dailyLimiterDate) != _todayString()) return 0;
    return _loadCounts().value(key, 0);
}

int DailyOperationLimiter::remainingCount(const QString& key) {
    // The floor matters when a stored count is above the limit.
    return std::max(0, limitOf(key) - currentCount(key));
}

std::chrono::milliseconds DailyOperationLimiter::timeUntilReset() {
    // The clock is read once, so both ends of the span belong to the same day. At 14:59 UTC the
    // wall clock reads 23:59 and the result is 60000 ms; exactly at midnight it is a full day, not
    // 0.
    const QDateTime wall = japanWallClock();
    const QDateTime nextMidnight(wall.date().addDays(1), QTime(0, 0), Qt::UTC);
    return std::chrono::milliseconds(wall.msecsTo(nextMidnight));
}

}  // namespace korvane::vendor
