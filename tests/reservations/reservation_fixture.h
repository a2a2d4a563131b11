#pragma once

// Helpers of the reservation tests: Japan times, reservations and a small stored guide.

#include "../store/store_fixtures.h"
#include "core/resource_converter.h"
#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_guide_store.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QTimeZone>

#include <string>
#include <vector>

namespace korvane::test {

// The instant of a Japan wall-clock time.
inline QDateTime jst(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc())
        .addSecs(-KorvaneConverter::kJstOffsetSeconds);
}

// A reservation of service (4, ts, svc) starting at the instant `start`.
inline dovur::v1::X_ScheduledRecordingItem reservation(std::uint32_t id, const QDateTime& start,
                                                       int durationSec, std::uint32_t repeat = 0,
                                                       const std::string& title = "ニュース７",
                                                       std::uint32_t ts = 16625,
                                                       std::uint32_t svc = 101) {
    dovur::v1::X_ScheduledRecordingItem r;
    r.set_id(id);
    r.set_state(dovur::v1::DMS_X_SRS_STATE_IDLE);
    r.set_srsclass(dovur::v1::DMS_X_SRS_CLASS_EPG);
    r.set_title(title);
    r.set_inputsource(dovur::v1::DMS_X_SRS_SOURCE_BS);
    r.set_networkid(4);
    r.set_tsid(ts);
    r.set_serviceid(svc);
    r.set_eventid(id * 10);
    *r.mutable_starttime() = KorvaneConverter::fromJstDateTime(start);
    r.set_duration(durationSec);
    r.set_repeat(repeat);
    r.set_quality(dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES);
    return r;
}

// Stores one service's guide events (start instant, minutes, title, event id).
struct GuideRow {
    QDateTime start;
    int minutes;
    std::string title;
    qint64 eventId;
};
inline void storeGuide(SQLite::Database& db, std::uint32_t ts, std::uint32_t svc,
                       const std::vector<GuideRow>& rows, const QDateTime& now) {
    store::EpgGuideStore guide(db, [now] { return now.addDays(-60); });
    std::vector<store::VideoEPGInfoEntity> batch;
    for (const auto& r : rows)
        batch.push_back(store::convertToVideoEPGInfoEntity(
            guideEvent(ts, svc, r.eventId, r.start, r.minutes, r.title)));
    guide.saveEpgsIfChanged(store::channelIndex(ts, svc), std::move(batch), now.addDays(-60));
}

}  // namespace korvane::test
