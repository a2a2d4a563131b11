#pragma once

// The schedule operations: every change the app makes to the tuner's recording schedule and
// the reload of the app's copy. They are the only writers of `scheduledRecordItemsProvider`
// and `oneRecordItemProvider`. Operations pass the tuner's result codes on and show nothing;
// callers word the failures.

#include "core/future.h"
#include "dovur/v1/dovur.pb.h"
#include "reservations/reservations_providers.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace korvane::reservations {

using dovur::v1::DMS_X_SRS_CLASS;
using dovur::v1::DMS_X_SRS_QUALITY;

// The reservation a caller prepared and keeps: the operations write the stored id into it.
using ReservationItemPtr = std::shared_ptr<X_ScheduledRecordingItem>;

// The answer of a creation or update: the tuner's stored item, raw result and result (0
// success).
struct CreateScheduleResult {
    X_ScheduledRecordingItem item;
    qint64 rawResult = 0;
    qint64 result = 0;
};
struct RecordDirectResult {
    qint64 rawResult = 0;
    qint64 result = 0;
};

// "defaultRecordQuality" / "defaultOutsideLiveQuality": unset 2, a number no quality has
// reads as TC_MID_RES.
[[nodiscard]] DMS_X_SRS_QUALITY getRecordQualityToSP();
void setRecordQualityToSP(DMS_X_SRS_QUALITY quality);
[[nodiscard]] DMS_X_SRS_QUALITY getOutsideLiveQualityToSP();
void setOutsideLiveQualityToSP(DMS_X_SRS_QUALITY quality);

// What a new reservation of one guide programme records.
struct EpgReservationTarget {
    QString title;
    qint64 waveType = 1;  // 2 BS, 3 CS, else terrestrial
    qint64 networkId = 0;
    qint64 tsId = 0;
    qint64 serviceId = 0;
    qint64 eventId = 0;
    QDateTime start;  // unset: the tuner takes the programme's own
    qint64 durationSeconds = 0;
};
// A new (id 0) single recording of the programme that follows the guide's changes, on any
// tuner; a negative duration is recorded as 0.
[[nodiscard]] X_ScheduledRecordingItem newEpgReservationItem(const EpgReservationTarget& target,
                                                             DMS_X_SRS_QUALITY quality,
                                                             int useCloudStorage);
// The target of a guide programme from `start` for `durationSeconds`.
[[nodiscard]] EpgReservationTarget epgReservationTargetOf(const store::VideoEPGInfoEntity& p,
                                                          const QDateTime& start,
                                                          qint64 durationSeconds);

// Creates (id 0) or replaces (the stored id) the reservation; on success holds the reply's
// item as the one-touch item, writes its id into `item` and sends "reservation_added" or
// "reservation_updated". A new reservation whose answer was lost (4660, 57005) first reads
// the list again: one the tuner made (same service, event and start) counts as made;
// otherwise the raw result is 0x80020008, the entry "予約の登録に失敗しました".
Future<CreateScheduleResult> createScheduleRecordingFromItem(
    const QString& tunerUrl, const ReservationItemPtr& item,
    const dovur::v1::VideoKRStreamProp& stream, const ScheduleRef& ref);
Future<CreateScheduleResult> createScheduleRecordingItemCore(
    const QString& tunerUrl, const ReservationItemPtr& item,
    const dovur::v1::VideoKRStreamProp& stream, const ScheduleRef& ref);
// The reservation of the programme on air of `broadcast` (no start or duration: the tuner
// records what is on air). A broadcast source outside 1..3 is refused without a call
// (result 0x1234).
Future<CreateScheduleResult> createScheduleRecordingItem(
    const QString& tunerUrl, const dovur::v1::VideoBroadcastProp& broadcast,
    DMS_X_SRS_CLASS srsClass, const ScheduleRef& ref, DMS_X_SRS_QUALITY quality,
    std::uint32_t useCloudStorage);
// One-touch recording with the stored storage choice and the home or outside quality; on
// success starts a reload.
Future<RecordDirectResult> recordDirect(const QString& tunerUrl,
                                        const dovur::v1::VideoBroadcastProp& broadcast,
                                        const ScheduleRef& ref, DMS_X_SRS_CLASS srsClass);
// Deletes on the tuner; on 0 (and on 501, which still counts as a failure for callers) drops
// the reservation locally and clears the one-touch item; only 0 sends "reservation_deleted".
Future<qint64> deleteRecordSchedule(const QString& tunerUrl, std::uint32_t id,
                                    const ScheduleRef& ref);
// As deleteRecordSchedule, then on 0 reloads and clears what still names the id.
Future<qint64> deleteRecord(const QString& tunerUrl, std::uint32_t id, const ScheduleRef& ref);
// Reloads the list (reservations, then those in error; an id in both is listed once) and
// the one-touch item. Only when both answers are 0 and the connected tuner is still the one
// asked does it publish; true then.
Future<bool> reloadRecordScheduleList(const QString& tunerUrl, const ScheduleRef& ref);
Future<void> updateRecordScheduleList(const QString& tunerUrl, const ScheduleRef& ref);
// Fills an empty one-touch item: the first reservation recording now, else the tuner's
// one-touch recording.
Future<void> updateOneRecordItem(const QString& tunerUrl, const ScheduleRef& ref);
// Whether the tuner reports that it records; false on any failure.
Future<bool> inRecordingState(const ScheduleRef& ref, const QString& tunerUrl);
// The same, but a failed query (no answer, or a non-zero result code) gives none: the state
// is unknown, which callers that must not disturb a recording treat as recording.
Future<std::optional<bool>> readRecordingState(const ScheduleRef& ref, const QString& tunerUrl);

// The reload in the form the store's record-now path takes it: the published list, or none.
Future<std::optional<ReservationList>> reloadForStore(ProviderScope& scope,
                                                      const StateReaderPtr& reader,
                                                      const QString& tunerUrl);
// `deleteRecord` in the form the store's stop of a running recording takes it.
Future<qint64> deleteForStore(ProviderScope& scope, const StateReaderPtr& reader,
                              const QString& tunerUrl, std::uint32_t id);

}  // namespace korvane::reservations
