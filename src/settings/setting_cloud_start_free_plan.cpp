/*
 * Explains the cloud trial and, on the button, registers the tuner's cloud account and asks for
 * the free plan. startFreePlan() handles the user's side: the loading dialog, the result message
 * and closing the page. startFreePlanCore() is the work under that dialog, a chain in fixed order:
 * read the tuner's model and serial, derive the account, store it on the tuner, publish it to the
 * app's state, request the plan. A step that fails skips the rest, and startFreePlan() turns its
 * error into a Result, so success and failure are shown by the same message dialog.
 */
#include "settings/setting_cloud_start_free_plan.h"

#include "app/themes.h"
#include "core/app_config.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "settings/storage_page_parts.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_settings.h"

#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("CloudSetting");
const QString kTag = kCloudSettingTag;

}  // namespace

SettingCloudStartFreePlan::SettingCloudStartFreePlan(SettingsEnvPtr env, DiscoveredDevice tuner,
                                                     QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("クラウド録画をはじめる"), parent),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("SettingCloudStartFreePlan"));
    const bool tv = ui::isTv();
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    const int side = tv ? 32 : 16;
    v->setContentsMargins(side, 8, side, 24);
    v->setSpacing(tv ? 20 : 14);
    v->addWidget(new ui::TextView(QStringLiteral("はじめての方には１ヶ月無料体験 25GB"),
                                  storageTextLook(tv ? 40 : 18, QFont::Bold, kStorageTextColor)));
    v->addWidget(new ui::TextView(
        QStringLiteral(
            "クラウドストレージの無料プランを1ヶ月間利用できます。\n期間中は録画の保存先"
            "としてクラウドを選択できます。\n\n1ヶ月後にプランは自動で解除され、\nクラウ"
            "ドに保存した録画番組は削除されます。\n継続利用を希望する場合は、有料プランを"
            "ご契約ください。"),
        storageTextLook(tv ? 28 : 14, QFont::Normal, kStorageNoteColor)));
    v->addWidget(new ui::TextView(QStringLiteral("初期化で登録情報が消えた方"),
                                  storageTextLook(tv ? 30 : 15, QFont::Bold, kStorageTextColor)));
    v->addWidget(new ui::TextView(QStringLiteral("登録プラン情報と再連携します。"),
                                  storageTextLook(tv ? 28 : 14, QFont::Normal, kStorageNoteColor)));
    QPointer<SettingCloudStartFreePlan> self(this);
    ui::SizedCommonButtonOptions o;
    o.autoFocus = tv;
    auto* button = ui::sizedCommonButton(
        box, QStringLiteral("クラウド録画をはじめる"),
        [self] {
            if (self) self->startFreePlan();
        },
        o);
    button->setObjectName(QStringLiteral("freePlanStartButton"));
    _button = button;
    v->addWidget(button, 0, Qt::AlignHCenter);
    // Takes the spare height, so the content stays at the top of a taller page.
    v->addStretch();
    setBody(storageScrollArea(box));
    followStorageTextScale(this);
}

void SettingCloudStartFreePlan::startFreePlan() {
    if (!isShown()) return;
    // Set again on each press, since a failed attempt clears it; otherwise a later success would
    // leave the page open.
    _closeAfterwards = true;
    QPointer<SettingCloudStartFreePlan> self(this);
    ui::showLoadingDialog<Result>(
        this,
        [self]() -> Future<Result> {
            // If the page is gone by now, the failed future takes the same path as a failed
            // connection.
            if (!self)
                return makeFailedFuture<Result>(
                    std::make_exception_ptr(std::runtime_error("closed")));
            return self->startFreePlanCore();
        },
        QStringLiteral("サーバへ接続しています..."))
        .onError([self](std::exception_ptr e) {
            // Has to come before the dialog step: it turns the error into an ordinary Result,
            // which the next step can show. Clearing the flag keeps the page open after the
            // message, so the user can press the button again.
            Logger::e(kTag + QStringLiteral(" free plan start failed: ") + errorText(e), kCategory);
            if (self) self->_closeAfterwards = false;
            return Result{QStringLiteral("サーバーとの接続に失敗しました"),
                          QStringLiteral("時間を少し置いてから、もう一度操作してください")};
        })
        .then(this,
              [self](const Result& r) -> Future<void> {
                  // With nothing to show the future still completes, so the closing step below is
                  // reached.
                  if (r.title.isEmpty() || !self->isShown()) return makeReadyFuture();
                  ui::DialogMessage1TextOptions o;
                  o.msgCentering = true;
                  o.closeButtonLabel = QStringLiteral("OK");
                  // Returned rather than dropped, so the closing step waits for the message
                  // dialog's future.
                  return ui::dialogMessage1Text(self, r.msg, r.title, o);
              })
        .then(this,
              [self] {
                  // The flag tells the outcomes apart: still true after a success, when the page
                  // may close, and false after a failure, when it stays.
                  if (self->isShown() && self->_closeAfterwards) popIfCurrent(self);
              })
        .onError([](std::exception_ptr) {});
}

Future<SettingCloudStartFreePlan::Result> SettingCloudStartFreePlan::startFreePlanCore() {
    const QString url = krWebUrlWithPort(_tuner);
    const StateReaderPtr ref = reader();
    ProviderScope* sc = &scope();
    return callXKrcGetDeviceInfo(url, ref, UiContext())
        .then([url, ref](const dovur::v1::XKrcGetDeviceInfo& info) {
            const QString model = QString::fromStdString(info.model());
            const QString serial = QString::fromStdString(info.serial());
            // A failed call answers placeholders; an account made of them would be shared
            // by every tuner whose call failed.
            if (info.resultcode() != 0 || model.isEmpty() || serial.isEmpty() ||
                model == QLatin1String("dummy") || serial == QLatin1String("dummy-serial")) {
                Logger::e(kTag + QStringLiteral(" callXKrcGetDeviceInfo %1").arg(info.resultcode()),
                          kCategory);
                // Throwing is how a step gives up: the later steps are skipped and startFreePlan()
                // logs the error, while the user sees its general message. A result code of 0 with
                // an empty serial also ends here, reported as 0.
                throw std::runtime_error(
                    QStringLiteral(
                        "internal error [callXKrcGetDeviceInfo %1] @ _freePlanStartBtnTitle")
                        .arg(info.resultcode())
                        .toStdString());
            }
            // Model and serial are the whole input, so nothing the user entered goes into the
            // account, and both must have passed the check above.
            const QString account = vendor::defaultUserAccount(model, serial);
            // Returning the inner future makes the chain wait for the tuner's answer before the
            // next step gets the account.
            return callXKrcX_SetCloudStorageAccountUserID(url, ref, account)
                .then([account](const dovur::v1::XKrcX_SetCloudStorageAccountUserID& r) {
                    if (r.resultcode() != 0) {
                        Logger::e(
                            kTag + QStringLiteral(" callXKrcX_SetCloudStorageAccountUserID %1")
                                       .arg(r.resultcode()),
                            kCategory);
                        throw std::runtime_error(
                            QStringLiteral("internal error [callXKrcX_SetCloudStorageAccountUserID "
                                           "%1] @ _freePlanStartBtnTitle")
                                .arg(r.resultcode())
                                .toStdString());
                    }
                    return account;
                });
        })
        .then(this, [sc](const QString& account) {
            // Reached only after the tuner has answered with result code 0, so an account it
            // refused is not published to the app.
            sc->read(dovCloudUserIdProvider).set(account);
            return vendor::CloudRecordApiClient::shared()
                .requestCloudStorageFreePlanInfo(account)
                .then([account](const QJsonObject& plan) {
                    const vendor::CloudStoragePlanStatus s = vendor::parsePlanStatus(account, plan);
                    // These two statuses get the message about re-linking; any other status is
                    // announced as a newly started free plan.
                    if (s == vendor::CloudStoragePlanStatus::freePlanExpired ||
                        s == vendor::CloudStoragePlanStatus::paidPlan)
                        return Result{
                            QStringLiteral("クラウドの登録情報と再連携しました"),
                            QStringLiteral("ご利用中の無料プラン／有料プランが反映されました")};
                    return Result{QStringLiteral("無料プランを開始しました"),
                                  QStringLiteral("クラウドストレージが利用できるようになりました。"
                                                 "さっそくクラウドに録画を保存してみましょう。")};
                });
        });
}

}  // namespace korvane::settings
