/*
 * Formats a programme's time span for result rows and opens detail pages through the opener
 * provided by the scope. The two show functions differ just in the item type they pass on, and
 * both discard the future that callItemDetailView returns.
 */
#include "search/search_row_helpers.h"

namespace korvane::search {

QString formatStartAndEndDateTime(const QDateTime& start, const QDateTime& end) {
    // Qt counts Monday as 1 and Sunday as 7, hence the index minus 1. The start must be valid, as
    // an invalid date has day 0.
    static const QString weekdays[] = {
        QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"), QStringLiteral("木"),
        QStringLiteral("金"), QStringLiteral("土"), QStringLiteral("日")};
    // Japan's wall clock: the instant moved by nine hours and read as UTC.
    const QDateTime s = start.toUTC().addSecs(9 * 3600);
    // Only the time of the end is printed, so a programme past midnight reads like 23:30〜0:30,
    // with the start's date.
    const QDateTime e = end.toUTC().addSecs(9 * 3600);
    return QStringLiteral("%1/%2(%3) %4:%5〜%6:%7")
        .arg(s.date().month())
        .arg(s.date().day())
        .arg(weekdays[s.date().dayOfWeek() - 1])
        .arg(s.time().hour())
        .arg(s.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(e.time().hour())
        .arg(e.time().minute(), 2, 10, QLatin1Char('0'));
}

Future<void> callItemDetailView(ProviderScope& scope, QWidget* from, reservations::ItemType type,
                                const QVariantMap& item) {
    reservations::ItemDetailRequest request;
    request.itemType = type;
    request.item = item;
    request.surroundingListContext = store::kAllRecordingsContext;
    return scope.read(reservations::itemDetailOpenerProvider).openItemDetail(from, request);
}

void showLiveProgramDetails(ProviderScope& scope, QWidget* from, const QVariantMap& item) {
    (void)callItemDetailView(scope, from, reservations::ItemType::channelProgram, item);
}

void showRecProgramDetails(ProviderScope& scope, QWidget* from, const QVariantMap& item) {
    (void)callItemDetailView(scope, from, reservations::ItemType::recProgram, item);
}

}  // namespace korvane::search
