/*
 * Turns a stored guide entry into a reservation item together with its start and length, or into
 * nothing when its times cannot be used.
 */
#include "reservations/guide_reservation.h"

#include "reservations/record_helper.h"

namespace korvane::reservations {

std::optional<GuideReservation> newGuideReservation(const store::VideoEPGInfoEntity& p,
                                                    dovur::v1::DMS_X_SRS_QUALITY quality,
                                                    int useCloudStorage) {
    if (!p.epgBase || !p.epgBase->scheduledStartTime || !p.epgBase->scheduledEndTime)
        return std::nullopt;
    const QDateTime start = *p.epgBase->scheduledStartTime;
    // The difference is signed: 21:00 to 21:54 gives 3240, while an end at 20:00 gives -3600 and
    // is refused, as is a length of 0.
    const qint64 duration = start.secsTo(*p.epgBase->scheduledEndTime);
    if (duration <= 0) return std::nullopt;
    return GuideReservation{
        newEpgReservationItem(epgReservationTargetOf(p, start, duration), quality, useCloudStorage),
        start, duration};
}

}  // namespace korvane::reservations
