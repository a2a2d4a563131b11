#pragma once

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "core/future.h"
#include "tuner/state_reader.h"

#include "dovur/v1/dovur.pb.h"

#include <QString>
#include <QVariantMap>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::store {

// What the recording actions need of the calling screen: its dialogs, toasts and whether it
// is still shown. Screens implement it over the shared UI kit; every step after a wait asks
// `isShown` first.
class ContentActionUi {
public:
    virtual ~ContentActionUi() = default;
    [[nodiscard]] virtual bool isShown() const = 0;
    // The shared two-button dialog ("キャンセル" and `confirmLabel`); true when confirmed.
    virtual Future<bool> confirm(const QString& title, const QString& confirmLabel, bool alertStyle) = 0;
    virtual void toast(const QString& text) = 0;
    // The waiting dialog, shown for `ms`.
    virtual Future<void> wait(const QString& title, qint64 ms) = 0;
    // Stops whatever the player shows, saving its resume position.
    virtual Future<void> stopPlaying() = 0;
    // The screen's context for the request wrappers' failure toasts.
    [[nodiscard]] virtual UiContext context() const = 0;
    // The two-button dialog with a body; `onConfirm` runs while the dialog stays open, and
    // the future completes once the dialog has closed: true when confirmed.
    virtual Future<bool> confirmAction(const QString& title, const QString& body, const QString& confirmLabel,
                                       std::function<Future<void>()> onConfirm) = 0;
    // The error-table entry of a code (getErr), until closed.
    virtual Future<void> showError(std::int64_t code) = 0;
    // A one-button dialog, until closed.
    virtual Future<void> inform(const QString& title, const QString& button) = 0;
};

// Where the actions read and write app state: the provider scope, the tuner reader and the
// database.
struct ContentActionEnv {
    ContentActionUi* ui = nullptr;
    ProviderScope* scope = nullptr;
    StateReaderPtr reader;
    SQLite::Database* db = nullptr;
    // The cloud account's plan check (the vendor's web service): true while the user's plan
    // (free or paid) allows cloud recording. Without one, cloud recording counts as ended.
    std::function<Future<bool>(const QString& userId)> cloudPlanActive;
    // Runs after a recording of a liked programme started (the points award).
    std::function<void()> onLikedProgrammeRecorded;
};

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
    const QList<dovur::v1::X_ScheduledRecordingItem>& reservations, const dovur::v1::VideoBroadcastProp& origin);

// Record now: checks, asks, then starts the recording of the channel map's present
// programme, trying up to three times; true when started. A retry after an answer that did
// not arrive first reads the reservations, so a recording the tuner did start is not made
// twice.
Future<bool> startRecording(const ContentActionEnv& env, QVariantMap channel, const QString& address,
                            bool likedProgrammeReward, std::optional<QString> buttonLabel = std::nullopt,
                            dovur::v1::DMS_X_SRS_CLASS srsClass = dovur::v1::DMS_X_SRS_CLASS_EPG);

// The tuner's one-touch recording as the library last read it; none at start.
inline const StateProvider<std::optional<dovur::v1::X_ScheduledRecordingItem>> recordingItemProvider{
    "recordingItemProvider", std::nullopt};

// A tenth of the length, rounded half away from zero, at most 60 s.
[[nodiscard]] qint64 resumeMarginSeconds(double lengthSeconds);

// Deletes the scheduled-recording item of a running recording on the tuner; true when the
// tuner answered 0. A failure toasts "録画停止に失敗しました" while the screen is shown.
Future<bool> _stopRecordingProgramForItem(const ContentActionEnv& env, const QString& address,
                                          const dovur::v1::X_ScheduledRecordingItem& item);
// Clears the recording flag of the first listed recording of the item's service.
void _clearRecordingStateInContentList(ProviderScope& scope, const dovur::v1::X_ScheduledRecordingItem& item);

// The running recording's item for a content map: the one-touch recording, the library's
// recording, or the first running reservation, and only when its service is the map's.
[[nodiscard]] std::optional<dovur::v1::X_ScheduledRecordingItem> _findScheduledRecordingItem(
    ProviderScope& scope, const QVariantMap& map,
    const QList<dovur::v1::X_ScheduledRecordingItem>& reservations = {});

// Asks, then protects an unprotected recording or unprotects a protected one.
Future<void> protectContents(const ContentActionEnv& env, QVariantMap map, bool currentlyProtected,
                             std::function<void(const QVariantMap&)> onDone = {});
// The tuner's delete of one recording; on result code 0 the listed map and the stored
// record of that key go. Returns the result code (-1 without an address or origin).
Future<qint64> _deleteContents(const ContentActionEnv& env, const QVariantMap& map);
// Deletes the stored record of the map's key; true when one went.
bool _removeContentsFromDB(SQLite::Database& db, const QVariantMap& map);
// Asks about each thing that blocks a delete (recording, protection, playback), then for
// the delete itself; true when deleted.
Future<bool> deleteContents(const ContentActionEnv& env, QVariantMap map);
// The same for several; true when every one was deleted.
Future<bool> deleteMultipleContents(const ContentActionEnv& env, QList<QVariantMap> maps);

}  // namespace korvane::store
