#pragma once

// The library's texts of dates and times, shared by its recording and series cards and the
// rows of its group page.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane::library {

// "2024/05/03(金) 21:00 - 22:54 (1H54M)": the start's date and weekday, both times and,
// when playable, the whole hours and the minutes left over, neither padded ("(0H45M)",
// "(2H0M)"); with `isShort` the date alone ("2024/05/03"). The times are taken as they
// are: callers pass local (Japan) times. Without an end (or with an end before the start)
// only the date and the start are given.
[[nodiscard]] QString _formatDateRange(const QDateTime& start,
                                       const std::optional<QDateTime>& end = std::nullopt,
                                       bool isPlayable = true, bool isShort = false);

// A content map's "start_time" or "end_time" in Japan time; none when absent or not a
// date-time.
[[nodiscard]] std::optional<QDateTime> localTimeOf(const QVariantMap& map, const QString& key);

}  // namespace korvane::library
