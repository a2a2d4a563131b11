#pragma once

#include "app/providers.h"
#include "app/state/provider_scope.h"
#include "tuner/future.h"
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
};

// Where the actions read and write app state: the provider scope, the tuner reader and the
// database.
struct ContentActionEnv {
    ContentActionUi* ui = nullptr;
    ProviderScope* scope = nullptr;
    StateReaderPtr reader;
    SQLite::Database* db = nullptr;
};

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
