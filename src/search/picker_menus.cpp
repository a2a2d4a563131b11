/*
 * Builds the choices of the day-time and year-month pickers and formats their texts. Instants are
 * first turned into Japan wall-clock time, and days, hours and months are read from that.
 * combineDayTime goes the other way, from a chosen Japan day and hour back to an instant. The
 * functions share no state, and the menus take the current time as an argument.
 */
#include "search/picker_menus.h"

#include "core/resource_converter.h"

#include <algorithm>

namespace korvane::search {

namespace {

QDateTime japanWall(const QDateTime& instant) {
    return KorvaneConverter::toJapanWallClock(instant);
}

}  // namespace

std::vector<DayTimeMenuDay> dayTimeMenu(const QDateTime& now) {
    const QDateTime wall = japanWall(now);
    const QDate today = wall.date();
    const int hour = std::min(23, wall.time().hour());
    std::vector<DayTimeMenuDay> days;
    for (int i = 0; i < 8; ++i) {
        DayTimeMenuDay d;
        d.date = today.addDays(i);
        // At 21:40 in Japan today offers 21, 22 and 23; the current hour is included although it
        // has partly passed.
        for (int h = i == 0 ? hour : 0; h <= 23; ++h) d.hours.push_back(h);
        days.push_back(std::move(d));
    }
    return days;
}

QDateTime combineDayTime(const QDate& date, int hour) {
    // The Japan time is first written down as if it were UTC, then moved back by the offset: 09:00
    // on 3/5 in Japan becomes 00:00 UTC on 3/5. The machine's time zone plays no part.
    return QDateTime(date, QTime(hour, 0), Qt::UTC).addSecs(-KorvaneConverter::kJstOffsetSeconds);
}

QDateTime firstOfJapanMonth(int year, int month) {
    return combineDayTime(QDate(year, month, 1), 0);
}

std::vector<YearMonths> yearMonthMenu(const std::optional<QDateTime>& lower,
                                      const std::optional<QDateTime>& upper, const QDateTime& now) {
    const auto monthOf = [&](const std::optional<QDateTime>& t) {
        const QDate d = japanWall(t && t->isValid() ? *t : now).date();
        // Cut to the first day of the month, so that the comparison of the two bounds looks at
        // months only.
        return QDate(d.year(), d.month(), 1);
    };
    QDate start = monthOf(lower);
    QDate end = monthOf(upper);
    if (start > end) std::swap(start, end);
    std::vector<YearMonths> out;
    for (int y = start.year(); y <= end.year(); ++y) {
        YearMonths ym;
        ym.year = y;
        // Only the first and last year are cut short: November 2024 to February 2025 gives 11 and
        // 12 for 2024, then 1 and 2 for 2025. When both bounds fall in one year, both cuts apply
        // to it.
        const int from = y == start.year() ? start.month() : 1;
        const int to = y == end.year() ? end.month() : 12;
        for (int m = from; m <= to; ++m) ym.months.push_back(m);
        out.push_back(std::move(ym));
    }
    return out;
}

QString weekdayCharacter(const QDate& date) {
    static const QString days = QStringLiteral("日月火水木金土");
    // Qt numbers the days from Monday = 1 to Sunday = 7. The remainder moves Sunday to index 0,
    // while Wednesday stays at 3 and picks 水.
    return days.mid(date.dayOfWeek() % 7, 1);
}

QString dateLabel(const QDate& date) {
    return QStringLiteral("%1/%2  (%3)")
        .arg(date.month())
        .arg(date.day())
        .arg(weekdayCharacter(date));
}

QString timeLabel(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

QString dayTimeAnchorText(const std::optional<QDateTime>& selected) {
    if (!selected || !selected->isValid()) return QStringLiteral("日時");
    const QDateTime w = japanWall(*selected);
    return QStringLiteral("%1/%2 (%3) %4:%5")
        .arg(w.date().month())
        .arg(w.date().day())
        .arg(weekdayCharacter(w.date()))
        .arg(w.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(w.time().minute(), 2, 10, QLatin1Char('0'));
}

QString yearMonthAnchorText(const std::optional<QDate>& firstOfMonth) {
    if (!firstOfMonth || !firstOfMonth->isValid()) return QStringLiteral("年月");
    return QStringLiteral("%1/%2").arg(firstOfMonth->year()).arg(firstOfMonth->month());
}

QString yearLabel(int year) { return QString::number(year) + QStringLiteral("年"); }

QString monthLabel(int month) { return QString::number(month) + QStringLiteral("月"); }

}  // namespace korvane::search
