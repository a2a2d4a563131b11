/*
 * Gives the opener's fallback behaviour: opening a page only logs an error, and the two
 * conversions copy fields they already have into a map, without asking the tuner or the database.
 */
#include "reservations/item_detail_opener.h"

#include "core/logger.h"

namespace korvane::reservations {

namespace {
const QString kCategory = QStringLiteral("ProgramDetail");
}

// The future is already complete, so a caller that waits for the page to close goes on at once.
Future<void> ItemDetailOpener::openItemDetail(QWidget*, const ItemDetailRequest&) {
    Logger::e(QStringLiteral("detail page not available"), kCategory);
    return makeReadyFuture();
}

Future<QVariantMap> ItemDetailOpener::convertToLiveProgramInfo(const store::VideoEPGInfoEntity& p) {
    // Without the detail page's converter: the entry's own fields only.
    QVariantMap m;
    // The title is present even when it is unknown, as ""; the time keys and the three stream ids
    // are left out instead, so a reader has to test for them.
    m.insert(QStringLiteral("title"), p.title.value_or(QString()));
    if (p.scheduledStartTimeCache)
        m.insert(QStringLiteral("start_time"), *p.scheduledStartTimeCache);
    if (p.scheduledEndTimeCache) m.insert(QStringLiteral("end_time"), *p.scheduledEndTimeCache);
    m.insert(QStringLiteral("event_id"), p.eventId);
    m.insert(QStringLiteral("source"), p.waveType);
    if (p.stream) {
        m.insert(QStringLiteral("network_id"), p.stream->krNetworkId);
        m.insert(QStringLiteral("ts_id"), p.stream->krTsId);
        m.insert(QStringLiteral("service_id"), p.stream->krServiceId);
    }
    return makeReadyFuture(m);
}

QVariantMap ItemDetailOpener::itemDetailInfoFromReservationInfo(
    const dovur::v1::X_ScheduledRecordingItem& r) {
    QVariantMap m;
    m.insert(QStringLiteral("title"), QString::fromStdString(r.title()));
    // The casts give the map one number type, qint64, whatever type the message uses. No times are
    // put in here.
    m.insert(QStringLiteral("network_id"), static_cast<qint64>(r.networkid()));
    m.insert(QStringLiteral("service_id"), static_cast<qint64>(r.serviceid()));
    m.insert(QStringLiteral("ts_id"), static_cast<qint64>(r.tsid()));
    m.insert(QStringLiteral("event_id"), static_cast<qint64>(r.eventid()));
    return m;
}

}  // namespace korvane::reservations
