/*
 * Turns a moment into its calendar day in Japan: 15:00 UTC already gives the next day.
 */
#include "points/notice_date.h"

#include "core/resource_converter.h"

namespace korvane::points {

QString formatNoticeDate(const QDateTime& time) {
    if (!time.isValid()) return {};
    return KorvaneConverter::toJapanWallClock(time).toString(QStringLiteral("yyyy/MM/dd"));
}

}  // namespace korvane::points
