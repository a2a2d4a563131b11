#pragma once

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

namespace korvane {

// The tuner's timestamps carry Japan wall-clock time counted as if it were UTC. Every tuner
// time passes through here; Japan is always UTC+9, whatever the machine's time zone.
struct KorvaneConverter {
    static constexpr qint64 kJstOffsetSeconds = 9 * 3600;

    // The instant (a UTC date-time) a tuner timestamp stands for. Sub-millisecond parts are
    // dropped.
    [[nodiscard]] static QDateTime toJstDateTime(const google::protobuf::Timestamp& ts);
    [[nodiscard]] static QDateTime toJstDateTime(qint64 seconds, qint32 nanos);
    // The tuner timestamp of a date-time in any time zone.
    [[nodiscard]] static google::protobuf::Timestamp fromJstDateTime(const QDateTime& dt);

    // Japan wall-clock fields of an instant, for display ("12/21(月) 19:00").
    [[nodiscard]] static QDateTime toJapanWallClock(const QDateTime& instant);
};

}  // namespace korvane
