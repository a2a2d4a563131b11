#pragma once

#include "core/future.h"
#include "store/recordings/content_action_env.h"
#include "store/recordings/library_state.h"

#include "dovur/v1/dovur.pb.h"

#include <QString>
#include <QVariantMap>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::store {

enum class StartRecordAvailability {
    canStartRecord,
    needInitializeHDD,
    noStorageToRecording,
    canNotStartCloudExpired,
    canNotStartRecord,
};
// "StartRecordAvailability.canStartRecord".
[[nodiscard]] QString toString(StartRecordAvailability a);
// 0, or the error-table code the availability shows.
[[nodiscard]] std::int64_t startRecordErrorCode(StartRecordAvailability a);

// Whether a recording may start now: the cloud plan when recording to the cloud, else the
// tuner's disks.
Future<StartRecordAvailability> canStartRecord(const ContentActionEnv& env, const QString& address);

// The answer of one immediate recording: the reply's result code (0 started) and raw result.
struct RecordDirectAnswer {
    qint64 rawResult = 0;
    qint64 result = 0;
};
// Creates the scheduled-recording item of an immediate recording of the service's present
// programme; on success refreshes the reservation list and holds the new item as the running
// recording.
Future<RecordDirectAnswer> recordDirect(const ContentActionEnv& env, const QString& address,
                                        const dovur::v1::VideoBroadcastProp& origin,
                                        dovur::v1::DMS_X_SRS_CLASS srsClass);
// The running immediate recording of the service's present programme in a reservation list.
[[nodiscard]] std::optional<dovur::v1::X_ScheduledRecordingItem> findDirectRecording(
    const QList<dovur::v1::X_ScheduledRecordingItem>& reservations,
    const dovur::v1::VideoBroadcastProp& origin);

// Record now: checks, asks, then starts the recording of the channel map's present
// programme, trying up to three times; true when started. A retry after an answer that did
// not arrive first reads the reservations, so a recording the tuner did start is not made
// twice.
Future<bool> startRecording(const ContentActionEnv& env, QVariantMap channel,
                            const QString& address, bool likedProgrammeReward,
                            std::optional<QString> buttonLabel = std::nullopt,
                            dovur::v1::DMS_X_SRS_CLASS srsClass = dovur::v1::DMS_X_SRS_CLASS_EPG);

// Deletes the scheduled-recording item of a running recording on the tuner; true when the
// tuner answered 0. A failure toasts "録画停止に失敗しました" while the screen is shown.
Future<bool> _stopRecordingProgramForItem(const ContentActionEnv& env, const QString& address,
                                          const dovur::v1::X_ScheduledRecordingItem& item);
// Asks, then protects an unprotected recording or unprotects a protected one.
Future<void> protectContents(const ContentActionEnv& env, QVariantMap map, bool currentlyProtected,
                             std::function<void(const QVariantMap&)> onDone = {});
// The tuner's delete of one recording; on result code 0 the listed map and the stored
// record of that key go. Returns the result code (-1 without an address or origin).
Future<qint64> _deleteContents(const ContentActionEnv& env, const QVariantMap& map);
// Asks once, then protects (or unprotects) each recording in turn, going on past a failure;
// one toast at the end tells the number done or that something failed. True when every one
// was changed; false when cancelled. A screen gone meanwhile stops the run and is told
// nothing.
Future<bool> protectMultipleContents(const ContentActionEnv& env, QList<QVariantMap> maps,
                                     bool protect);
// Deletes the stored record of the map's key; true when one went.
bool _removeContentsFromDB(SQLite::Database& db, const QVariantMap& map);
// Asks about each thing that blocks a delete (recording, protection, playback), then for
// the delete itself; true when deleted.
Future<bool> deleteContents(const ContentActionEnv& env, QVariantMap map);
// The same for several; true when every one was deleted.
Future<bool> deleteMultipleContents(const ContentActionEnv& env, QList<QVariantMap> maps);

}  // namespace korvane::store
