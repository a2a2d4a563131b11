/*
 * Connects the store's recording actions to dialogs on a widget. Each public function makes a
 * dialogs object for `context`, has envOver() put it into an environment with the scope, a tuner
 * reader and the database, and returns the future of the matching store call. The two deletes take
 * their dialogs from deleteUi(), which adds a way to stop the player. The result is the store's
 * own; nothing is decided here.
 */
#include "reservations/content_action_dialogs.h"

#include "player/dialog_action_ui.h"
#include "player/mini_supervision.h"
#include "store/db/database_service.h"
#include "store/recordings/content_resume.h"
#include "store/recordings/recording_actions.h"
#include "tuner/provider_state_reader.h"

namespace korvane::reservations {

namespace {

// The scope and the database go in as plain pointers, so both have to outlive the action; the
// dialogs and the reader are shared objects. Each action gets an environment and a reader of its
// own.
store::ContentActionEnv envOver(const std::shared_ptr<DialogContentActionUi>& ui,
                                ProviderScope& scope) {
    store::ContentActionEnv env;
    env.keepUi(ui);
    env.scope = &scope;
    env.reader = std::make_shared<ProviderStateReader>(scope);
    env.db = &store::DatabaseService::instance().database();
    return env;
}

// The dialogs of a delete, which stops the app's player first when it shows the recording.
std::shared_ptr<DialogContentActionUi> deleteUi(QWidget* context, ProviderScope& scope) {
    // The callback runs after this function has returned and uses the scope through this pointer,
    // so the scope must still exist then.
    ProviderScope* sc = &scope;
    return std::make_shared<DialogContentActionUi>(context, [sc] { return stopPinpPlay(*sc); });
}

}  // namespace

Future<bool> recordNowWithDialogs(QWidget* context, ProviderScope& scope,
                                  const QVariantMap& channel, const QString& tunerUrl,
                                  bool likedProgrammeReward) {
    // The environment keeps the dialogs' object until the recording actions are done with it.
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::startRecording(envOver(ui, scope), channel, tunerUrl, likedProgrammeReward);
}

Future<bool> stopRecordingWithDialogs(QWidget* context, ProviderScope& scope,
                                      const dovur::v1::X_ScheduledRecordingItem& item,
                                      const QString& tunerUrl) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::stopRecording(envOver(ui, scope), item, tunerUrl);
}

Future<void> protectContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                        const QVariantMap& map, bool currentlyProtected,
                                        std::function<void(const QVariantMap&)> onDone) {
    // The flag tells the present state of the recording, while
    // protectMultipleContentsWithDialogs() takes the wanted one; the two must not be mixed up.
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::protectContents(envOver(ui, scope), map, currentlyProtected, std::move(onDone));
}

Future<bool> deleteContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                       const QVariantMap& map) {
    auto ui = deleteUi(context, scope);
    return store::deleteContents(envOver(ui, scope), map);
}

Future<bool> protectMultipleContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                                const QList<QVariantMap>& maps, bool protect) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::protectMultipleContents(envOver(ui, scope), maps, protect);
}

Future<bool> deleteMultipleContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                               const QList<QVariantMap>& maps) {
    // One dialogs object serves the whole batch, so the store can ask once for all of `maps`.
    auto ui = deleteUi(context, scope);
    return store::deleteMultipleContents(envOver(ui, scope), maps);
}

}  // namespace korvane::reservations
