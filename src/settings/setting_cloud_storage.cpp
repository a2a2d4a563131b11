#include "settings/setting_cloud_storage.h"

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
#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_settings.h"

#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("CloudSetting");
const QString kTag = kCloudSettingTag;

}  // namespace

SettingCloudStorage::SettingCloudStorage(SettingsEnvPtr env, DiscoveredDevice tuner,
                                         QString cloudStorageUserId,
                                         std::optional<QJsonObject> planInfo, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("クラウドストレージの登録"), parent),
      _tuner(std::move(tuner)),
      _userId(std::move(cloudStorageUserId)),
      _planInfo(std::move(planInfo)) {
    setObjectName(QStringLiteral("SettingCloudStorage"));
    _rebuild();
    followStorageTextScale(this);
}

SettingCloudStorage::~SettingCloudStorage() {
    // The poll ends with the page.
    ++_pollGeneration;
}

vendor::CloudStoragePlanStatus SettingCloudStorage::planStatus() const {
    try {
        return vendor::parsePlanStatus(_userId, _planInfo);
    } catch (const std::exception&) {
        return vendor::CloudStoragePlanStatus::unsubscribed;
    }
}

QStringList SettingCloudStorage::headerTexts() const {
    QStringList out;
    if (_content == nullptr) return out;
    QWidget* header = _content->findChild<QWidget*>(QStringLiteral("cloudHeader"));
    if (header == nullptr) return out;
    for (const ui::TextView* t : header->findChildren<ui::TextView*>()) out << t->text();
    return out;
}

void SettingCloudStorage::_rebuild() {
    _rows.clear();
    _content = new QWidget;
    auto* v = new QVBoxLayout(_content);
    v->setContentsMargins(0, 0, 0, 24);
    v->setSpacing(0);
    _header(v);
    _buttons(v);
    v->addStretch();
    setBody(storageScrollArea(_content));
    applyStorageTextScale(_content, ratio());
}

void SettingCloudStorage::_header(QVBoxLayout* outer) {
    const bool tv = ui::isTv();
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("cloudHeader"));
    auto* v = new QVBoxLayout(header);
    const int side = tv ? 32 : 16;
    v->setContentsMargins(side, 8, side, tv ? 32 : 20);
    v->setSpacing(tv ? 12 : 8);
    const double big = tv ? 40 : 18;
    const double mid = tv ? 30 : 15;
    const double small = tv ? 22 : 12;
    const QString end = _planInfo ? vendor::freePlanExpireDate(*_planInfo)
                                        .toLocalTime()
                                        .toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                                  : QString();
    switch (planStatus()) {
        case vendor::CloudStoragePlanStatus::paidPlan:
            v->addWidget(
                new ui::TextView(QStringLiteral("登録プラン"),
                                 storageTextLook(small, QFont::Normal, kStorageNoteColor)));
            v->addWidget(new ui::TextView(QStringLiteral("有料プラン契約中"),
                                          storageTextLook(big, QFont::Bold, kStorageTextColor)));
            v->addWidget(new ui::TextView(
                QStringLiteral("※ご契約内容の詳細は、アカウントページで確認できます。"),
                storageTextLook(small, QFont::Normal, kStorageNoteColor)));
            break;
        case vendor::CloudStoragePlanStatus::freePlanExpired:
            v->addWidget(new ui::TextView(
                QStringLiteral("無料プランは終了しました"),
                storageTextLook(mid, QFont::Bold, ui::themeOf(this).colorScheme.error)));
            v->addWidget(new ui::TextView(QStringLiteral("1ヶ月無料プラン 25GB"),
                                          storageTextLook(big, QFont::Bold, kStorageTextColor)));
            v->addWidget(new ui::TextView(end + QStringLiteral("に終了しました"),
                                          storageTextLook(mid, QFont::Normal, kStorageTextColor)));
            v->addWidget(new ui::TextView(
                QStringLiteral("※無料プランで保存していた録画番組は削除されました。"),
                storageTextLook(small, QFont::Normal, kStorageNoteColor)));
            break;
        case vendor::CloudStoragePlanStatus::freePlan:
            v->addWidget(
                new ui::TextView(QStringLiteral("登録プラン"),
                                 storageTextLook(small, QFont::Normal, kStorageNoteColor)));
            v->addWidget(new ui::TextView(QStringLiteral("1ヶ月無料プラン 25GB"),
                                          storageTextLook(big, QFont::Bold, kStorageTextColor)));
            v->addWidget(new ui::TextView(end + QStringLiteral("まで"),
                                          storageTextLook(mid, QFont::Normal, kStorageTextColor)));
            v->addWidget(new ui::TextView(
                QStringLiteral("※有効期限を過ぎると、クラウドに保存した録画番組は削除されます。"),
                storageTextLook(small, QFont::Normal, kStorageNoteColor)));
            break;
        case vendor::CloudStoragePlanStatus::unsubscribed: {
            v->addWidget(new ui::TextView(QStringLiteral("クラウド録画をはじめよう"),
                                          storageTextLook(big, QFont::Bold, kStorageTextColor)));
            v->addWidget(new ui::TextView(
                QStringLiteral(
                    "クラウドなら、録画のたびにHDDをつなぐ必要はありません。\nケーブルも不"
                    "要で、容量も必要なときだけ契約できます。"),
                storageTextLook(mid, QFont::Normal, kStorageNoteColor)));
            QPointer<SettingCloudStorage> self(this);
            ui::SizedCommonButtonOptions o;
            o.state = ui::CommonButtonState::control;
            o.fixWidth = 240;
            ui::CommonButton* about = ui::sizedCommonButton(
                header, QStringLiteral("クラウド録画について"),
                [self] {
                    if (self) self->openInBrowser();
                },
                o);
            about->setObjectName(QStringLiteral("cloudAboutButton"));
            v->addWidget(about, 0, Qt::AlignLeft);
            break;
        }
    }
    outer->addWidget(header);
}

void SettingCloudStorage::_buttons(QVBoxLayout* v) {
    QPointer<SettingCloudStorage> self(this);
    const bool tv = ui::isTv();
    auto action = [self](void (SettingCloudStorage::*fn)()) {
        ui::SettingNextView next;
        next.onTap = [self, fn] {
            if (self) (self.data()->*fn)();
        };
        return next;
    };
    ui::SettingRowOptions first;
    first.autoFocus = tv;
    switch (planStatus()) {
        case vendor::CloudStoragePlanStatus::paidPlan:
            _rows << new ui::SettingNextViewButton(
                QStringLiteral("契約プランを確認・変更する"),
                action(&SettingCloudStorage::loginDovrelCloudPage), first);
            break;
        case vendor::CloudStoragePlanStatus::freePlan:
        case vendor::CloudStoragePlanStatus::freePlanExpired:
            _rows << new ui::SettingMultiLineTitleNextViewButton(
                QStringLiteral("有料プランをはじめる"),
                QStringLiteral("保存容量を変更し、より多くの録画を保存できます"),
                action(&SettingCloudStorage::loginDovrelCloudPage), first);
            break;
        case vendor::CloudStoragePlanStatus::unsubscribed: {
            ui::SettingNextView start;
            const SettingsEnvPtr e = env();
            const DiscoveredDevice device = _tuner;
            start.pageBuilder = [e, device] { return new SettingCloudStartFreePlan(e, device); };
            start.routeSettings =
                RouteSettings{QStringLiteral("/setting_cloud_start_free_plan"), {}};
            start.onReturn = [self] {
                if (self) (void)self->reloadPage();
            };
            _rows << new ui::SettingMultiLineTitleNextViewButton(
                QStringLiteral("クラウド録画をはじめる"),
                QStringLiteral("はじめての方には１ヶ月無料体験プラン25GB をプレゼント"), start,
                first);
            ui::SettingRowOptions o;
            o.enabled = !_signingIn;
            _rows << new ui::SettingMultiLineTitleNextViewButton(
                QStringLiteral("すでにアカウントをお持ちの方"),
                QStringLiteral("クラウドストレージのログインページを表示します"),
                action(&SettingCloudStorage::loginExistingAccount), o);
            break;
        }
    }
    for (int i = 0; i < _rows.size(); ++i) {
        _rows[i]->setObjectName(QStringLiteral("cloudRow%1").arg(i));
        v->addWidget(_rows[i]);
    }
}

void SettingCloudStorage::loginDovrelCloudPage() {
    if (_userId.isEmpty()) {
        Logger::e(kTag + QStringLiteral(" cloudStorageUserId is empty"), kCategory);
        return;
    }
    const QByteArray json = QJsonDocument(QJsonObject{{"type", "open"}, {"uid", _userId}})
                                .toJson(QJsonDocument::Compact);
    QPointer<SettingCloudStorage> self(this);
    vendor::CloudRecordApiClient::shared()
        .requestCloudStorageManagementDeviceCode(QString::fromLatin1(json.toBase64()))
        .then(this,
              [self](const QJsonObject& reply) {
                  if (!self->isShown()) return;
                  const QString code = reply.value("json").toObject().value("UserCode").toString();
                  const QString url = reply.value("CloudStorageLoginURL").toString() +
                                      QStringLiteral("?usercode=") + code;
                  (void)ui::showWebDialog(self, url);
              })
        .onError([self](std::exception_ptr e) {
            Logger::e(kTag + QStringLiteral(" requestCloudStorageManagementDeviceCode fail: ") +
                          errorText(e),
                      kCategory);
        });
}

void SettingCloudStorage::loginExistingAccount() {
    if (!isShown() || _signingIn) return;
    _signingIn = true;
    _refreshRows();
    QPointer<SettingCloudStorage> self(this);
    vendor::CloudRecordApiClient::shared()
        .requestCloudStorageLoginDeviceCode()
        .then(this,
              [self](const QJsonObject& reply) -> Future<bool> {
                  if (!self->isShown()) return makeReadyFuture(false);
                  const QString web =
                      AppConfig::instance().string(vendor::settingkeys::cloudWebUrl, {});
                  self->_deviceCode = reply.value("DeviceCode").toString();
                  const int expires = reply.value("ExpiresIn").toInt(0);
                  const auto span = expires > 0 ? std::chrono::seconds(expires)
                                                : self->env()->timings.cloudSignInExpiry;
                  self->_pollEnd = self->env()->currentTime().addSecs(span.count());
                  if (web.isEmpty() || self->_deviceCode.isEmpty()) return makeReadyFuture(false);
                  return ui::showWebDialog(self, web + QStringLiteral("/tv?usercode=") +
                                                     reply.value("UserCode").toString());
              })
        .then(this,
              [self](bool opened) {
                  if (!self->isShown()) return;
                  if (!opened) {
                      self->_stopSigningIn();
                      return;
                  }
                  // A new sign-in replaces a running poll.
                  self->_activePoll = ++self->_pollGeneration;
                  self->_inFlight = false;
                  self->_scheduleTick(self->_activePoll);
              })
        .onError([self](std::exception_ptr e) {
            Logger::e(
                kTag + QStringLiteral(" requestCloudStorageLoginDeviceCode fail: ") + errorText(e),
                kCategory);
            if (self) self->_stopSigningIn();
        });
}

void SettingCloudStorage::_scheduleTick(int generation) {
    QPointer<SettingCloudStorage> self(this);
    env()->after(env()->timings.cloudSignInPoll, this, [self, generation] {
        if (self) self->_tick(generation);
    });
}

void SettingCloudStorage::_tick(int generation) {
    if (generation != _pollGeneration || !isShown()) return;
    if (env()->currentTime() >= _pollEnd) {
        Logger::trace(kTag + QStringLiteral(" sign-in code expired"), kCategory);
        ++_pollGeneration;
        _stopSigningIn();
        return;
    }
    _scheduleTick(generation);
    // One request at a time: a tick while one is out waits for the next.
    if (_inFlight) return;
    _inFlight = true;
    ++_polls;
    QPointer<SettingCloudStorage> self(this);
    vendor::CloudRecordApiClient::shared()
        .requestCloudStorageLoginUserId(_deviceCode)
        .then(this,
              [self, generation](const QJsonObject& reply) {
                  if (generation != self->_pollGeneration) return;
                  self->_inFlight = false;
                  if (!self->isShown()) return;
                  const QJsonValue verify = reply.value("VerifyData");
                  if (reply.isEmpty() || verify.isUndefined() || verify.isNull()) return;
                  ++self->_pollGeneration;
                  self->_verified(verify);
              })
        .onError([self, generation](std::exception_ptr e) {
            if (!self || generation != self->_pollGeneration) return;
            self->_inFlight = false;
            Logger::e(kTag + QStringLiteral(" sign-in poll failed: ") + errorText(e), kCategory);
        });
}

void SettingCloudStorage::_verified(const QJsonValue& verifyData) {
    const auto decoded = QByteArray::fromBase64Encoding(verifyData.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    QJsonParseError error{};
    const QJsonDocument doc = decoded ? QJsonDocument::fromJson(*decoded, &error) : QJsonDocument();
    if (!decoded || verifyData.toString().isEmpty() || !doc.isObject()) {
        Logger::e(kTag + QStringLiteral(" ❌ デコード／JSON パースに失敗: ") +
                      (decoded ? error.errorString() : QStringLiteral("not Base64")),
                  kCategory);
        _stopSigningIn();
        return;
    }
    const QJsonValue uidValue = doc.object().value("uid");
    if (!uidValue.isString() || uidValue.toString().isEmpty()) {
        Logger::e(kTag + QStringLiteral(" ⚠️ uid フィールドがありません"),
                  kCategory);
        _stopSigningIn();
        return;
    }
    const QString uid = uidValue.toString();
    QPointer<SettingCloudStorage> self(this);
    callXKrcX_SetCloudStorageAccountUserID(krWebUrlWithPort(_tuner), reader(), uid)
        .then(this,
              [self, uid](const dovur::v1::XKrcX_SetCloudStorageAccountUserID& r) -> Future<void> {
                  if (!self->isShown()) return makeReadyFuture();
                  if (r.resultcode() != 0) {
                      Logger::e(kTag + QStringLiteral(" callXKrcX_SetCloudStorageAccountUserID %1")
                                           .arg(r.resultcode()),
                                kCategory);
                      ui::DialogMessage1TextOptions o;
                      o.msgCentering = true;
                      o.closeButtonLabel = QStringLiteral("OK");
                      (void)ui::dialogMessage1Text(
                          self, QStringLiteral("時間を少し置いてから、もう一度操作してください"),
                          QStringLiteral("サーバーとの接続に失敗しました"), o);
                      return makeReadyFuture();
                  }
                  self->scope().read(dovCloudUserIdProvider).set(uid);
                  return self->reloadPage();
              })
        .whenDone(this, [self](const Future<void>&) {
            if (self) self->_stopSigningIn();
        });
}

void SettingCloudStorage::_stopSigningIn() {
    _signingIn = false;
    _refreshRows();
}

void SettingCloudStorage::_refreshRows() {
    // The sign-in row of a page without an account; it is disabled while signing in.
    if (planStatus() == vendor::CloudStoragePlanStatus::unsubscribed && _rows.size() > 1)
        _rows[1]->setRowEnabled(!_signingIn);
}

void SettingCloudStorage::_rebuildLater() {
    // Not at once: the press that led here may still be running in a row of the old body.
    if (_rebuildPosted) return;
    _rebuildPosted = true;
    QPointer<SettingCloudStorage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_rebuildPosted = false;
        self->_rebuild();
    });
}

Future<void> SettingCloudStorage::reloadPage() {
    QPointer<SettingCloudStorage> self(this);
    return vendor::getDovUid(scope(), reader())
        .then(this,
              [self](const vendor::GetDovUidResult& r) -> Future<void> {
                  if (r.resultCode != 0) return makeReadyFuture();
                  const QString id = r.userId;
                  if (id.isEmpty()) {
                      self->_userId = id;
                      self->_planInfo.reset();
                      if (self->isShown()) self->_rebuildLater();
                      return makeReadyFuture();
                  }
                  return vendor::CloudRecordApiClient::shared()
                      .requestCloudStorageFreePlanInfo(id)
                      .then(self.data(), [self, id](const QJsonObject& plan) {
                          self->_userId = id;
                          self->_planInfo = plan;
                          if (self->isShown()) self->_rebuildLater();
                      });
              })
        .onError([](std::exception_ptr e) {
            // The id and the plan stay as they were, so header and rows agree.
            Logger::e(kTag + QStringLiteral(" reload failed: ") + errorText(e), kCategory);
        });
}

void SettingCloudStorage::openInBrowser() {
    const QString url = env()->addresses.productsCloudUrl;
    if (!url.startsWith(QLatin1String("https://")) && !url.startsWith(QLatin1String("http://"))) {
        Logger::e(kTag + QStringLiteral(" Can not launch products/cloud page"), kCategory);
        return;
    }
    if (isShown()) (void)ui::showWebDialog(this, url);
}

}  // namespace korvane::settings
