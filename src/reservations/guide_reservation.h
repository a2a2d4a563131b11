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

// The item of a programme starting at `start` for `durationSec` seconds: EPG class, the
// programme's title, wave (2 BS, 3 CS, else terrestrial), stream ids and event, the start as
// the tuner's Japan wall-clock time, no repeat, `quality`, tuner 0, `useCloudStorage`, tracking
// the guide.
[[nodiscard]] dovur::v1::X_ScheduledRecordingItem guideReservationItem(
    const store::VideoEPGInfoEntity& program, const QDateTime& start, qint64 durationSec,
    dovur::v1::DMS_X_SRS_QUALITY quality, int useCloudStorage);

// The reservation of a programme with a stored start and end; none without them (a
// programme whose time is not known cannot be reserved).
[[nodiscard]] std::optional<GuideReservation> newGuideReservation(
    const store::VideoEPGInfoEntity& program, dovur::v1::DMS_X_SRS_QUALITY quality,
    int useCloudStorage);

}  // namespace korvane::reservations
