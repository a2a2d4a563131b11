#pragma once

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane::store {

// Texts of programme and recording times, in the app's Japanese format: "HH:mm" is two-digit
// hour and minute, the weekday the one-character Japanese name, digits ASCII.

// "2024/05/06(月) 21:00 - 22:54 (1H54M)", in the zone the date-times carry.
[[nodiscard]] QString formatProgramRange(const QDateTime& start, const QDateTime& end,
                                         bool withoutDuration = false, bool withoutYear = false);
// "2024/05/05(日) 09:00 〜".
[[nodiscard]] QString shortFormatProgramRange(const QDateTime& start);
// "10:30 - 11:00", "〜11:00", "10:30〜", or none, of two instants; in Japan time.
[[nodiscard]] std::optional<QString> formatTimeRange(const std::optional<QDateTime>& start,
                                                     const std::optional<QDateTime>& end);
// "2024/01/07(日) 05:03" from the date-time's own fields.
[[nodiscard]] QString formatDate(const QDateTime& dt);
// formatDate(start) + " - " + "HH:mm" of start plus the length.
[[nodiscard]] QString formaStartDateWithDuration(const QDateTime& start, qint64 lengthSeconds);
// The one-character Japanese weekday name, Sunday 日 to Saturday 土.
[[nodiscard]] QString japaneseWeekday(const QDate& date);

// Recording bit rate in megabits per second.
[[nodiscard]] double qualityMbps(dovur::v1::DMS_X_SRS_QUALITY quality);
[[nodiscard]] double estimateSizeMiBExact(dovur::v1::DMS_X_SRS_QUALITY quality,
                                          double lengthSeconds);
// "2.93GB" above 1024 MiB, else the rounded whole "36MB".
[[nodiscard]] QString formatBinarySizeFromMiB(double mib);
[[nodiscard]] QString estimateAndFormatSize(dovur::v1::DMS_X_SRS_QUALITY quality,
                                            double lengthSeconds);
[[nodiscard]] QString estimateAndFormatSizeFromVideoItemProp(const QVariantMap* map,
                                                             double lengthSeconds);

[[nodiscard]] QString recordedQualityString(const QVariantMap* map);
[[nodiscard]] QString recordedQualityIcon(const QVariantMap& map);
[[nodiscard]] QString recordedStorageIcon(const QVariantMap* map);

// The series key of a title: episode numbers, sub-titles and decorations cut off, at most
// `maxLetter` UTF-16 code units.
[[nodiscard]] QString extractGroupName(const QString& title, int maxLetter = 10);

}  // namespace korvane::store
