/*
 * Builds the date and time texts the library shows and reads the times behind them from content
 * maps. localTimeOf moves a stored time to Japan time, and _formatDateRange then prints the fields
 * it is given without converting the start.
 */
#include "library/content_list_format.h"

#include "core/resource_converter.h"
#include "store/recordings/content_format.h"

#include <QTimeZone>

namespace korvane::library {

namespace {
QString two(int v) { return QString::number(v).rightJustified(2, u'0'); }
QString hhmm(const QDateTime& t) { return two(t.time().hour()) + u':' + two(t.time().minute()); }
}  // namespace

QString _formatDateRange(const QDateTime& start, const std::optional<QDateTime>& end,
                         bool isPlayable, bool isShort) {
    const QDate d = start.date();
    QString text = QString::number(d.year()) + u'/' + two(d.month()) + u'/' + two(d.day());
    if (isShort) return text;
    text += u'(' + store::japaneseWeekday(d) + QStringLiteral(") ") + hhmm(start);
    if (!end || !end->isValid() || *end < start) return text;
    // The end is shown in the start's zone, so both clock times compare directly. Its date is not
    // printed: 23:30 to 00:15 reads "23:30 - 00:15".
    text += QStringLiteral(" - ") + hhmm(end->toTimeZone(start.timeZone()));
    if (isPlayable) {
        const qint64 minutes = start.secsTo(*end) / 60;
        text += QStringLiteral(" (") + QString::number(minutes / 60) + u'H' +
                QString::number(minutes % 60) + QStringLiteral("M)");
    }
    return text;
}

std::optional<QDateTime> localTimeOf(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    // The type must match exactly, because toDateTime would also parse a string.
    if (v.metaType() != QMetaType::fromType<QDateTime>()) return std::nullopt;
    const QDateTime t = v.toDateTime();
    if (!t.isValid()) return std::nullopt;
    return KorvaneConverter::toJapanWallClock(t);
}

}  // namespace korvane::library
