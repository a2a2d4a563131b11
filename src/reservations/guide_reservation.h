#pragma once

// The new reservation of one guide programme, as every screen that reserves from the guide
// (the programme guide's cards, the search's guide rows) hands it to the reservation dialog.

#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_info.h"

#include <QDateTime>

#include <optional>

namespace korvane::reservations {

struct GuideReservation {
    dovur::v1::X_ScheduledRecordingItem item;
    QDateTime start;  // the programme's start, an instant
    qint64 durationSec = 0;
};

// The reservation of a programme with a stored start and end; none without them (a
// programme whose time is not known cannot be reserved).
[[nodiscard]] std::optional<GuideReservation> newGuideReservation(
    const store::VideoEPGInfoEntity& program, dovur::v1::DMS_X_SRS_QUALITY quality,
    int useCloudStorage);

}  // namespace korvane::reservations
