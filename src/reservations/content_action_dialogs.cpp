#include "reservations/content_action_dialogs.h"

#include "player/dialog_action_ui.h"
#include "store/db/database_service.h"
#include "store/recordings/content_resume.h"
#include "store/recordings/recording_actions.h"
#include "tuner/provider_state_reader.h"

namespace korvane::reservations {

namespace {

store::ContentActionEnv envOver(store::ContentActionUi* ui, ProviderScope& scope) {
    store::ContentActionEnv env;
    env.ui = ui;
    env.scope = &scope;
    env.reader = std::make_shared<ProviderStateReader>(scope);
    env.db = &store::DatabaseService::instance().database();
    return env;
}

}  // namespace

Future<bool> recordNowWithDialogs(QWidget* context, ProviderScope& scope,
                                  const QVariantMap& channel, const QString& tunerUrl,
                                  bool likedProgrammeReward) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    // The dialogs' object lives until the recording actions have finished with it.
    return store::startRecording(envOver(ui.get(), scope), channel, tunerUrl, likedProgrammeReward)
        .then([ui](bool started) { return started; });
}

Future<bool> stopRecordingWithDialogs(QWidget* context, ProviderScope& scope,
                                      const dovur::v1::X_ScheduledRecordingItem& item,
                                      const QString& tunerUrl) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::stopRecording(envOver(ui.get(), scope), item, tunerUrl).then([ui](bool stopped) {
        return stopped;
    });
}

Future<void> protectContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                        const QVariantMap& map, bool currentlyProtected,
                                        std::function<void(const QVariantMap&)> onDone) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::protectContents(envOver(ui.get(), scope), map, currentlyProtected,
                                  std::move(onDone))
        .then([ui] {});
}

Future<bool> deleteContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                       const QVariantMap& map) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::deleteContents(envOver(ui.get(), scope), map).then([ui](bool deleted) {
        return deleted;
    });
}

}  // namespace korvane::reservations
