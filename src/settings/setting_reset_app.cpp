/*
 * Erases the app's own data after a confirmation and starts the app again at its first setup.
 * reset chains the steps as futures: the question, _wipe behind a loading dialog, a closing
 * message and then the hard reset. _running refuses a second start while the chain is under way,
 * and the id read before the wipe is written back as the last step.
 */
#include "settings/setting_reset_app.h"

#include "app/app_reset.h"
#include "app/app_root.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "playback/player_helpers.h"
#include "settings/reset_page_body.h"
#include "tuner/polling_registry.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/setting_list.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "vendor/cloud_auth_app.h"
#include "vendor/zeradeve_zudud.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("SettingResetApp");

const QString kExplanation = QStringLiteral(
    "初期化を行うと、以下の情報が削除されます。\n\n・チューナーとの接続情報\n"
    "・タリモとの連携情報\n・各種設定情報\n\n※この操作では録画番組は削除されません。");

}  // namespace

SettingResetApp::SettingResetApp(SettingsEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("アプリの初期化"), parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("SettingResetApp"));
    QPointer<SettingResetApp> self(this);
    _button =
        buildResetPageBody(this, QStringLiteral("アプリを初期化します"), kExplanation, [self] {
            if (self) (void)self->reset();
        });
    _button->setObjectName(QStringLiteral("resetAppButton"));
}

Future<bool> SettingResetApp::reset() {
    // A second call does not join the running reset; it gets false at once.
    if (_running) return makeReadyFuture(false);
    _running = true;
    // The continuation takes no value from the dialog, so the press is recorded here. The flag is
    // shared because both the button callback and the continuation hold it; a dialog closed in
    // another way leaves it false.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.buttonState = ui::CommonButtonState::alert;
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* dialog) {
        *confirmed = true;
        if (dialog) dialog->close();
    };
    QPointer<SettingResetApp> self(this);
    return ui::dialogMessage4(this,
                              resetDialogMessage(QStringLiteral(
                                  "初期化が完了すると、初回設定画面が表示されます。\n"
                                  "チューナーの接続設定から再設定を行ってください。")),
                              QStringLiteral("初期化する"),
                              QStringLiteral("アプリを初期化します。\nよろしいですか？"), o)
        .then(this,
              [self, confirmed]() -> Future<bool> {
                  // Both ways of stopping clear _running, so the button can start a new reset.
                  if (!*confirmed || !self->isMounted()) {
                      self->_running = false;
                      return makeReadyFuture(false);
                  }
                  // Read before the wipe and carried in the captures to the last step, which
                  // stores it under the same key again.
                  const QString id = AppPreferences::instance().getOrCreateId();
                  return ui::showLoadingDialog<bool>(
                             self, [self] { return self->_wipe().then([] { return true; }); },
                             QStringLiteral("しばらくお待ちください"))
                      .then(self,
                            [self](bool) {
                                ui::DialogMessage1TextOptions done;
                                done.closeButtonLabel = QStringLiteral("OK");
                                return ui::dialogMessage1Text(
                                    self,
                                    QStringLiteral("アプリの初期化が完了しました。続けて、初回設"
                                                   "定を行ってください。"),
                                    QStringLiteral("初期化が完了しました"), done);
                            })
                      .then(self, [self, id]() {
                          // The environment is copied out first because the hard reset may take
                          // this page down. What runs after it uses just the captured id and no
                          // member of the page.
                          const SettingsEnvPtr env = self->_env;
                          QWidget* context = self;
                          // A hardReset set in the environment goes first; without one, the
                          // AppRoot found from this page does the work.
                          if (env->hardReset) {
                              env->hardReset(context);
                          } else if (AppRoot* root = AppRoot::of(context)) {
                              root->hardResetAndShowSetup();
                          }
                          AppPreferences::instance().setString(prefkeys::deviceId, id);
                          return true;
                      });
              })
        .onError([self](std::exception_ptr) {
            // An exception from an earlier step ends up here and becomes false. The page may be
            // gone by then, hence the test.
            if (self) self->_running = false;
            return false;
        });
}

Future<void> SettingResetApp::_wipe() {
    // The pollers stop first, so that none of them writes again into what is wiped.
    ProviderScope* scope = _env->scope;
    // The pollers are reached through the scope, so with a null or disposed scope this step is
    // skipped and the rest of the wipe still runs.
    if (scope != nullptr && !scope->isDisposed())
        scope->read(pollingRegistryProvider).shutdownAll();
    // A failed sign-out is no reason to keep anything: the wipe removes the kept sign-ins.
    Future<void> points =
        vendor::ZeradeveZudud::signOut().then([](bool) {}).onError([](std::exception_ptr) {});
    // The sign-outs run one after the other. Each turns its own error into a normal end, so a
    // failed first one does not stop the second, and the wipe follows in either case.
    return points
        .then([] {
            return vendor::CloudAuthApp::instance(vendor::CloudAuthApp::kNotificationsName)
                .signOut()
                .onError([](std::exception_ptr) {});
        })
        .then([] {
            // A std::exception from the wipe is logged and goes no further, so the parental lock
            // below is still reset.
            try {
                AppReset::logicalWipe();
            } catch (const std::exception& e) {
                Logger::e(QStringLiteral("app reset: ") + QString::fromUtf8(e.what()), kCategory);
            }
            ParentalLockHelper::instance().reset();
        });
}

}  // namespace korvane::settings
