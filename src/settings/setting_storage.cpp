/*
 * Gathers what the recording rows need to know about one tuner and turns it into row texts,
 * enabled states and sub-pages. Reads run as a chain of futures that store their results in
 * members, and _refresh then redraws every row from those members alone. The chain starts after
 * the first frame and runs again when the cloud or format page closes and after a registration
 * attempt. Its steps check that the page is still shown before they touch it, since an answer can
 * arrive after the user has left.
 */
#include "settings/setting_storage.h"

#include "app/themes.h"
#include "connection/connection_providers.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "reservations/record_helper.h"
#include "settings/setting_cloud_storage.h"
#include "settings/setting_format_all.h"
#include "settings/setting_select_storage.h"
#include "settings/setting_storage_remains.h"
#include "settings/storage_page_parts.h"
#include "tuner/grpc_request.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "vendor/cloud_record_api_client.h"

#include <QPointer>
#include <QResizeEvent>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("SettingStorage");

}  // namespace

SettingStorage::SettingStorage(SettingsEnvPtr env, DiscoveredDevice tuner, bool inPinP,
                               QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("録画設定"), parent),
      _tuner(std::move(tuner)),
      _inPinP(inPinP) {
    setObjectName(QStringLiteral("SettingStorage"));
    _list = new ui::SettingList;
    setBody(_list);
    const bool tv = ui::isTv();
    ui::SettingRowOptions first;
    first.autoFocus = tv;
    _destination =
        _list->add(new ui::SettingNextViewButton(QStringLiteral("録画保存先"), {}, first));
    _remains =
        _list->add(new ui::SettingNextViewButton(QStringLiteral("ストレージの残り容量"), {}));
    _list->add(settingSectionLabel(QStringLiteral("ストレージの登録")));
    _register =
        _list->add(new ui::SettingNextViewButton(QStringLiteral("ハードディスクの登録"), {}));
    _cloud =
        _list->add(new ui::SettingNextViewButton(QStringLiteral("クラウドストレージの登録"), {}));
    _list->add(settingSectionLabel(QStringLiteral("削除する")));
    _format =
        _list->add(new ui::SettingNextViewButton(QStringLiteral("ハードディスクの初期化"), {}));
    _list->addStretch();
    _destination->setObjectName(QStringLiteral("storageDestinationRow"));
    _remains->setObjectName(QStringLiteral("storageRemainsRow"));
    _register->setObjectName(QStringLiteral("storageRegisterRow"));
    _cloud->setObjectName(QStringLiteral("storageCloudRow"));
    _format->setObjectName(QStringLiteral("storageFormatRow"));

    // The handlers ignore the value they are given: _refresh reads the outside flag itself, and a
    // connection change merely triggers another pass.
    scope().read(outsideConnectProvider).listen(this, [this](bool) { _refresh(); });
    scope().read(krConnectionStateProvider).listen(this, [this](KrConnectionState) { _refresh(); });
    // Draws the rows in their unloaded state, so the page has content before the first answer
    // arrives.
    _refresh();
    followStorageTextScale(this);
    afterFirstFrame([this] { _start(); });
}

ui::SettingNextViewButton* SettingStorage::row(Row which) const {
    switch (which) {
        case Row::destination:
            return _destination;
        case Row::remains:
            return _remains;
        case Row::registerDisk:
            return _register;
        case Row::cloud:
            return _cloud;
        case Row::formatAll:
            return _format;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new row is not handled.
    return nullptr;
}

QString SettingStorage::planText() const { return planStatusText(_cloudUserId, _planInfo); }

// A preference that was never written reads as 0, which callers treat as the disk because they
// compare with 1.
int SettingStorage::_loadUseCloudStorage() const {
    return AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0);
}

// Runs the first load: drives, cloud and plan through updateDrives, then the recording state.
// updateDrives swallows its own errors, so the recording state is still asked for when the tuner's
// drives could not be read. _loaded turns true only after both, and with it the destination,
// remaining-capacity and cloud rows get their sub-pages.
void SettingStorage::_start() {
    QPointer<SettingStorage> self(this);
    const QString url = krWebUrlWithPort(_tuner);
    ProviderScope* sc = &scope();
    const StateReaderPtr ref = reader();
    updateDrives(url)
        .then(this,
              [self, sc, ref, url] {
                  // The empty result only satisfies the chain's type; the next step returns on the
                  // same check before using it.
                  if (!self->isShown()) return makeReadyFuture(std::optional<bool>());
                  return reservations::readRecordingState(reservations::ScheduleRef{sc, ref}, url);
              })
        .then(this,
              [self](const std::optional<bool>& recording) {
                  if (!self->isShown()) return;
                  // An empty value is kept as it is: recordingBusy() reads it as busy, so an
                  // unknown state locks the rows just as a running recording does.
                  self->_recording = recording;
                  self->_loaded = true;
                  self->_refresh();
              })
        .onError([](std::exception_ptr) {});
}

// Each step depends on the one before: tuner info, cloud user id, plan, plan status with the
// quota, and last the destination. A failure that reaches the end of the chain is swallowed there,
// so the returned future still completes for callers, but the steps between are skipped: _updates
// does not grow and no redraw follows.
Future<void> SettingStorage::updateDrives(const QString& url) {
    if (!isShown()) return makeReadyFuture();
    QPointer<SettingStorage> self(this);
    const StateReaderPtr ref = reader();
    ProviderScope* sc = &scope();
    return callCdsGetTunerInfoProperty(url, ref, uiContext())
        .then(this,
              [self, sc, ref](const dovur::v1::CdsGetTunerInfoProperty& info) {
                  // Placeholder for a page that has gone; the next step leaves before it looks at
                  // the code.
                  if (!self->isShown()) return makeReadyFuture(vendor::GetDovUidResult{{}, -1});
                  // A failed read keeps what the last good one said.
                  if (const std::optional<DriveValues> drives = readDrives(info))
                      self->_drives = *drives;
                  return vendor::getDovUid(*sc, ref);
              })
        .then(this,
              [self](const vendor::GetDovUidResult& uid) -> Future<void> {
                  if (!self->isShown()) return makeReadyFuture();
                  // Both a zero result code and a user id are needed. A failed lookup switches the
                  // cloud off but keeps the last known id, while a successful one with an empty id
                  // replaces it.
                  self->_cloudEnabled = uid.resultCode == 0 && !uid.userId.isEmpty();
                  if (uid.resultCode == 0) {
                      self->_cloudUserId = uid.userId;
                  }
                  // Without an account there is no plan to ask for, and status and capacity from
                  // an earlier account must not linger.
                  if (!self->_cloudEnabled) {
                      self->_planStatus.reset();
                      self->_cloudCapacity.reset();
                      return makeReadyFuture();
                  }
                  // _fetchPlan handles a failed request itself, so the chain goes on to the status
                  // step with an unknown plan.
                  return self->_fetchPlan();
              })
        .then(this,
              [self, url, ref]() -> Future<void> {
                  if (!self->isShown()) return makeReadyFuture();
                  // Cleared before parsing, so a plan that cannot be parsed leaves the status
                  // empty instead of showing the previous one.
                  self->_planStatus.reset();
                  if (self->_cloudEnabled && self->_cloudUserId && self->_planInfo) {
                      try {
                          self->_planStatus =
                              vendor::parsePlanStatus(*self->_cloudUserId, self->_planInfo);
                      } catch (const std::exception&) {
                      }
                  }
                  // The quota is requested only for a usable plan; otherwise the old capacity is
                  // dropped, so that the remaining-capacity page shows no cloud store.
                  if (!planUsable(self->_planStatus)) {
                      self->_cloudCapacity.reset();
                      return makeReadyFuture();
                  }
                  return callXKrcX_GetCloudStorageStorageQuota(url, ref).then(
                      self.data(), [self](const dovur::v1::XKrcX_GetCloudStorageStorageQuota& q) {
                          if (!self->isShown()) return;
                          // Unlike the drives, a refused quota read does not keep the last figure.
                          if (q.resultcode() == 0)
                              self->_cloudCapacity =
                                  reservations::cloudCapacity(q.used(), q.total());
                          else
                              self->_cloudCapacity.reset();
                      });
              })
        .then(this,
              [self] {
                  if (!self->isShown()) return;
                  // Read last and from the preference, so the redraw below shows the destination
                  // stored at this moment, not the one from when the chain began.
                  self->_hddDestination = self->_loadUseCloudStorage() != 1;
                  ++self->_updates;
                  self->_refresh();
              })
        .onError([](std::exception_ptr) {});
}

// Stores the plan for the id that updateDrives has just saved. The error handler turns a failed
// request into a completed future, which keeps the caller's remaining steps running.
Future<void> SettingStorage::_fetchPlan() {
    QPointer<SettingStorage> self(this);
    const QString uid = _cloudUserId.value_or(QString());
    // updateDrives comes here only with a non-empty id; the check keeps a request without one from
    // being sent.
    if (uid.isEmpty()) return makeReadyFuture();
    return vendor::CloudRecordApiClient::shared()
        .requestCloudStorageFreePlanInfo(uid)
        .then(this, [self](const QJsonObject& plan) { self->_planInfo = plan; })
        .onError([self](std::exception_ptr e) {
            // The page still finishes loading; the plan reads as unknown.
            Logger::e(QStringLiteral("[{CloudSetting}] plan request failed: ") + errorText(e),
                      kCategory);
            // Drops the plan of an earlier read, so that it is not parsed again as if it were
            // current.
            if (self) self->_planInfo.reset();
        });
}

void SettingStorage::_reloadCloudStorageInfo() {
    if (!isShown()) return;
    updateDrives(krWebUrlWithPort(_tuner));
}

// Runs when the destination page closes. That page changes nothing but the preference, so reading
// it again is enough and the tuner is not asked.
void SettingStorage::_updateStorage() {
    if (!isShown()) return;
    _hddDestination = _loadUseCloudStorage() != 1;
    _refresh();
}

// Three dialogs in sequence: the confirmation, the loading dialog around the format call, and the
// result. Leaving the page between them ends the sequence.
void SettingStorage::registerExternalDisk() {
    if (!isShown()) return;
    // Shared between the button and the continuation, both of which run after this function has
    // returned. Only the button sets it, so closing the dialog in another way counts as a refusal.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* dialog) {
        *confirmed = true;
        if (dialog) dialog->close();
    };
    auto* body = new ui::TextView(
        QStringLiteral("登録を行うと、接続中のハードディスクがフォーマットされます。\n"
                       "保存されているデータはすべて削除され、元に戻すことはできません。"),
        ui::textStyleInDialogMessage(ui::themeOf(this)));
    QPointer<SettingStorage> self(this);
    const QString url = krWebUrl(_tuner.address.toString());
    const StateReaderPtr ref = reader();
    ui::dialogMessage4(this, body, QStringLiteral("登録する"),
                       QStringLiteral("ハードディスクを登録します"), o)
        .then(this,
              [self, confirmed, url, ref]() -> Future<void> {
                  // Nothing is erased before this point; the format call needs both the
                  // confirmation and a page that is still shown.
                  if (!*confirmed || !self->isShown()) return makeReadyFuture();
                  const UiContext context = self->uiContext();
                  return ui::showLoadingDialog<dovur::v1::XKrcX_FormatDrive>(
                             self,
                             [url, ref, context] {
                                 return callXKrcX_FormatDrive(url, ref, context,
                                                              QStringLiteral("2"));
                             },
                             QStringLiteral("ハードディスクを\nフォーマットしています"))
                      .then(self.data(),
                            [self](const dovur::v1::XKrcX_FormatDrive& r) -> Future<void> {
                                if (!self->isShown()) return makeReadyFuture();
                                const QString title =
                                    r.resultcode() == 0
                                        ? QStringLiteral("ハードディスクを登録しました")
                                        : QStringLiteral("ハードディスクの\n登録に失敗しました");
                                return ui::dialogMessage1Text(self, QString(), title);
                            })
                      .then(self.data(), [self, url] {
                          if (!self->isShown()) return;
                          // Runs after success and failure alike. The read is not waited for: the
                          // refresh below draws the present values, and updateDrives draws again
                          // when its answers are in.
                          self->updateDrives(url);
                          self->_refresh();
                      });
              })
        .onError([](std::exception_ptr) {});
}

void SettingStorage::resizeEvent(QResizeEvent* e) {
    TunerSettingBase::resizeEvent(e);
    // The destination text depends on the width, so only crossing 360 pixels calls for a redraw:
    // 400 to 350 refreshes, 350 to 340 does not.
    if ((e->oldSize().width() < 360) != (e->size().width() < 360)) _refresh();
}

// Rebuilds every row from the members and can be called at any time, also before loading. Page
// builders capture copies, so a sub-page opens with the values of the latest refresh; the return
// callbacks hold a guarded pointer because they may run after this page is gone.
void SettingStorage::_refresh() {
    const bool outside = scope().read(outsideConnectProvider).value();
    const bool busy = recordingBusy();
    // Registering and formatting need all three conditions. Busy is also true while the recording
    // state is unknown, which keeps both rows locked during loading.
    const bool changesStorage = !outside && !busy && !_inPinP;
    QPointer<SettingStorage> self(this);
    const SettingsEnvPtr e = env();
    const DiscoveredDevice device = _tuner;

    {
        const DestinationText value =
            destinationText(_loaded, _hddDestination, _drives.present, _cloudEnabled, width());
        _destination->setValueText(value.text, value.grey
                                                   ? std::optional<QColor>(QColor(0x7A, 0x78, 0x82))
                                                   : std::nullopt);
        ui::SettingNextView next;
        // Before loading ends the row gets no page builder, since the availability it would pass
        // on is not known yet.
        if (_loaded) {
            const bool hdd = _drives.present;
            // An account alone does not make the cloud selectable; its plan must be usable too.
            const bool cloud = _cloudEnabled && planUsable(_planStatus);
            const QString plan = planText();
            next.pageBuilder = [e, hdd, cloud, plan] {
                return new SettingSelectStorage(e, hdd, cloud, plan);
            };
            next.routeSettings = RouteSettings{QStringLiteral("/setting_select_storage"), {}};
            next.onReturn = [self] {
                if (self) self->_updateStorage();
            };
        }
        _destination->setNextView(std::move(next));
        // Only a busy tuner locks this row; being outside or _inPinP does not, as they do for
        // registering and formatting.
        _destination->setRowEnabled(!busy);
    }
    {
        ui::SettingNextView next;
        if (_loaded) {
            const auto internal = _drives.internal;
            const auto external = _drives.external;
            const auto cloud = _cloudCapacity;
            next.pageBuilder = [e, internal, external, cloud, device] {
                return new SettingStorageRemains(e, internal, external, cloud, device);
            };
            next.routeSettings = RouteSettings{QStringLiteral("/setting_storage_remains"), {}};
        }
        _remains->setNextView(std::move(next));
    }
    {
        ui::SettingNextView next;
        next.onTap = [self] {
            if (self) self->registerExternalDisk();
        };
        _register->setNextView(std::move(next));
        // The external disk must also be in a state that permits registration, so this row can
        // stay locked while formatting is enabled.
        _register->setRowEnabled(changesStorage && externalDiskRegistrable(_drives.externalState));
    }
    {
        _cloud->setValueText(planText());
        ui::SettingNextView next;
        if (_loaded) {
            const QString uid = _cloudUserId.value_or(QString());
            const std::optional<QJsonObject> plan = _planInfo;
            next.pageBuilder = [e, device, uid, plan] {
                return new SettingCloudStorage(e, device, uid, plan);
            };
            next.routeSettings = RouteSettings{SettingCloudStorage::kRouteName, {}};
            // The cloud page can change the account or plan, so its return starts the whole read
            // again, not just a redraw.
            next.onReturn = [self] {
                if (self) self->_reloadCloudStorageInfo();
            };
        }
        _cloud->setNextView(std::move(next));
        _cloud->setRowEnabled(_loaded);
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] { return new SettingFormatAll(e, device); };
        next.routeSettings = RouteSettings{QStringLiteral("/setting_format_all"), {}};
        // Formatting changes what the drives report, so they are read again once that page closes.
        next.onReturn = [self] {
            if (self) self->updateDrives(krWebUrl(self->_tuner.address.toString()));
        };
        _format->setNextView(std::move(next));
        _format->setRowEnabled(changesStorage);
    }
}

}  // namespace korvane::settings
