#pragma once

#include <QDateTime>
#include <QString>

namespace korvane::points {

// A notice's date as the list and the detail show it: "yyyy/MM/dd" of Japan time, whatever
// the machine's time zone; empty for an invalid time.
[[nodiscard]] QString formatNoticeDate(const QDateTime& time);

}  // namespace korvane::points
