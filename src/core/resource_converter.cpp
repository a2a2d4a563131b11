#include "core/resource_converter.h"

#include <QTimeZone>

namespace korvane {

namespace {

// Floor division: a negative remainder must not round towards zero.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

QDateTime KorvaneConverter::toJstDateTime(const google::protobuf::Timestamp& ts) {
    return toJstDateTime(ts.seconds(), ts.nanos());
}

QDateTime KorvaneConverter::toJstDateTime(qint64 seconds, qint32 nanos) {
    const qint64 ms = seconds * 1000 + nanos / 1000000;
    // Qt::UTC, not a UTC QTimeZone: the same instant without a zone object to look up and
    // carry, which a guide save of a hundred thousand times notices.
    return QDateTime::fromMSecsSinceEpoch(ms - kJstOffsetSeconds * 1000, Qt::UTC);
}

google::protobuf::Timestamp KorvaneConverter::fromJstDateTime(const QDateTime& dt) {
    const qint64 ms = dt.toMSecsSinceEpoch() + kJstOffsetSeconds * 1000;
    google::protobuf::Timestamp ts;
    const qint64 seconds = floorDiv(ms, 1000);
    ts.set_seconds(seconds);
    ts.set_nanos(static_cast<qint32>((ms - seconds * 1000) * 1000000));
    return ts;
}

QDateTime KorvaneConverter::toJapanWallClock(const QDateTime& instant) {
    return instant.toTimeZone(QTimeZone(static_cast<int>(kJstOffsetSeconds)));
}

}  // namespace korvane
