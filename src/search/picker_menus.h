#pragma once

// What the day-time and year-month pickers of the search results offer, and their texts.
// Every date here is a Japan calendar day, whatever the machine's zone: a day's slots are its
// Japan hours, and a chosen slot is handed over as the instant of that Japan hour.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace korvane::search {

struct DayTimeMenuDay {
    QDate date;              // a Japan calendar day
    std::vector<int> hours;  // its hour slots, ascending
    friend bool operator==(const DayTimeMenuDay&, const DayTimeMenuDay&) = default;
};

// Today and the seven days after it; today from the current hour on, the others 0..23.
[[nodiscard]] std::vector<DayTimeMenuDay> dayTimeMenu(const QDateTime& now);
// The instant of hour `hour` of the Japan day `date`.
[[nodiscard]] QDateTime combineDayTime(const QDate& date, int hour);

struct YearMonths {
    int year = 0;
    std::vector<int> months;
    friend bool operator==(const YearMonths&, const YearMonths&) = default;
};
// The months from the month of the earlier bound to the month of the later one (a missing
// bound is now), by year, ascending; the bounds may come in either order.
[[nodiscard]] std::vector<YearMonths> yearMonthMenu(const std::optional<QDateTime>& lower,
                                                    const std::optional<QDateTime>& upper,
                                                    const QDateTime& now);
// The first instant of the Japan month.
[[nodiscard]] QDateTime firstOfJapanMonth(int year, int month);

// "3/5  (水)" (two blanks before the parenthesis).
[[nodiscard]] QString dateLabel(const QDate& date);
// "09:00".
[[nodiscard]] QString timeLabel(int hour);
// "日時", or "3/5 (水) 21:00" for a chosen instant.
[[nodiscard]] QString dayTimeAnchorText(const std::optional<QDateTime>& selected);
// "年月", or "2025/3".
[[nodiscard]] QString yearMonthAnchorText(const std::optional<QDate>& firstOfMonth);
[[nodiscard]] QString yearLabel(int year);    // "2025年"
[[nodiscard]] QString monthLabel(int month);  // "3月"
// "日" for Sunday .. "土" for Saturday.
[[nodiscard]] QString weekdayCharacter(const QDate& date);

}  // namespace korvane::search
