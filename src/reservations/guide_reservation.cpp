#include "reservations/guide_reservation.h"

#include "core/resource_converter.h"

#include <algorithm>

namespace korvane::reservations {

dovur::v1::X_ScheduledRecordingItem guideReservationItem(const store::VideoEPGInfoEntity& p,
                                                         const QDateTime& start, qint64 durationSec,
                                                         dovur::v1::DMS_X_SRS_QUALITY quality,
                                                         int useCloudStorage) {
    dovur::v1::X_ScheduledRecordingItem item;
    item.set_id(0);
    item.set_srsclass(dovur::v1::DMS_X_SRS_CLASS_EPG);
    if (p.title) item.set_title(p.title->toStdString());
    switch (p.waveType) {
        case 2:
            item.set_inputsource(dovur::v1::DMS_X_SRS_SOURCE_BS);
            break;
        case 3:
            item.set_inputsource(dovur::v1::DMS_X_SRS_SOURCE_CS);
            break;
        default:
            item.set_inputsource(dovur::v1::DMS_X_SRS_SOURCE_DTV);
    }
    if (p.stream) {
        item.set_networkid(static_cast<uint32_t>(p.stream->krNetworkId));
        item.set_tsid(static_cast<uint32_t>(p.stream->krTsId));
        item.set_serviceid(static_cast<uint32_t>(p.stream->krServiceId));
    }
    item.set_eventid(static_cast<uint32_t>(p.eventId));
    *item.mutable_starttime() = KorvaneConverter::fromJstDateTime(start);
    item.set_duration(static_cast<uint32_t>(std::max<qint64>(0, durationSec)));
    item.set_repeat(0);
    item.set_quality(quality);
    item.set_rectunerno(0);
    item.set_usecloudstorage(useCloudStorage);
    item.set_tracksepg(1);
    return item;
}

std::optional<GuideReservation> newGuideReservation(const store::VideoEPGInfoEntity& p,
                                                    dovur::v1::DMS_X_SRS_QUALITY quality,
                                                    int useCloudStorage) {
    if (!p.epgBase || !p.epgBase->scheduledStartTime || !p.epgBase->scheduledEndTime)
        return std::nullopt;
    const QDateTime start = *p.epgBase->scheduledStartTime;
    const qint64 duration = start.secsTo(*p.epgBase->scheduledEndTime);
    if (duration <= 0) return std::nullopt;
    return GuideReservation{guideReservationItem(p, start, duration, quality, useCloudStorage),
                            start, duration};
}

}  // namespace korvane::reservations
