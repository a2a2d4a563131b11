/*
 * Registers this device with the tuner and lists the devices registered there. After the first
 * frame _load reads the recording state, the own id and the remote function's state in turn, then
 * fetches the device list. updatePairs is the one place that replaces the list and the registered
 * flag; the switch, a finished registration and a closed device page all go through it. _refresh
 * then draws the widgets from these fields, and rebuilds the device rows only when it must.
 */
#include "settings/tuner_remote_setting.h"

#include "app/themes.h"
#include "connection/remote_setting.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "reservations/record_helper.h"
#include "settings/remote_warning_box.h"
#include "settings/tuner_remote_expiring.h"
#include "settings/tuner_remote_restriction.h"
#include "tuner/grpc_request.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/local_network_prompt.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("TunerRemoteSetting");

const QString kExplanation = QStringLiteral(
    "以下の機能を使うために、あらかじめお使いの端末をチューナーへ登録しておく必要があります。"
    "\n\n・宅外からテレビ番組を見る（リモート視聴）\n・クラウドストレージに保存した録画番組を見る");

ui::TextView* dialogText(const QString& text) {
    auto* view = new ui::TextView(text, ui::textStyleInDialogMessage(defaultTheme()));
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return view;
}

}  // namespace

TunerRemoteSetting::TunerRemoteSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("お使いの端末を登録"), parent),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("TunerRemoteSetting"));
    // Read once: a change of connection while the page is open does not change it.
    _onLan = scope().read(krConnectionStateProvider).value() == KrConnectionState::connectLan;

    const bool tv = ui::isTv();
    auto* list = new ui::SettingList;
    setBody(list);
    QPointer<TunerRemoteSetting> self(this);

    auto* functionWarning = new RemoteWarningBox(
        QStringLiteral("リモート機能が制限されています"),
        QStringLiteral(
            "現在、宅外からテレビを見ることができません。設定の「機能を制限する」で「チュ"
            "ーナーのリモート機能を停止」を無効にすると制限が解除されます。"));
    functionWarning->setObjectName(QStringLiteral("functionWarning"));
    // Kept as a field so that _refresh can show or hide it. It hides the surrounding box, the
    // warning's parent, so that the margins disappear with it.
    _functionWarning = functionWarning;
    auto* functionBox = list->add(new QWidget);
    auto* functionLine = new QHBoxLayout(functionBox);
    functionLine->addWidget(functionWarning);

    ui::SettingToggleButton::Options o;
    o.autoFocus = tv;
    // Starts off and is corrected by _refresh once the list is known. The handler receives the
    // position asked for, not a finished registration.
    _switch = list->add(new ui::SettingToggleButton(
        QStringLiteral("この端末を登録する"), false,
        [self](bool on) {
            if (self) self->_onSwitch(on);
        },
        o));
    _switch->setObjectName(QStringLiteral("registrationSwitch"));

    auto* explanationBox = list->add(new QWidget);
    auto* explanationLine = new QHBoxLayout(explanationBox);
    _explanation = new ui::TextView(kExplanation, {}, explanationBox);
    explanationLine->addWidget(_explanation);

    auto* limitWarning =
        new RemoteWarningBox(QStringLiteral("登録上限に達しました"),
                             QStringLiteral("新しく端末を登録するには、登録済みの端末を1台解除し"
                                            "てください。"));
    limitWarning->setObjectName(QStringLiteral("limitWarning"));
    _limitWarning = limitWarning;
    auto* limitBox = list->add(new QWidget);
    auto* limitLine = new QHBoxLayout(limitBox);
    limitLine->addWidget(limitWarning);

    auto* countBox = list->add(new QWidget);
    auto* countLine = new QHBoxLayout(countBox);
    _count = new ui::TextView(QString(), {}, countBox);
    _count->setObjectName(QStringLiteral("countLine"));
    countLine->addWidget(_count);
    list->addSpace(8);

    // The device rows get a box of their own, so they can be replaced without disturbing their
    // place between the count and the button below.
    _rowBox = list->add(new QWidget);
    _rowLayout = new QVBoxLayout(_rowBox);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);

    auto* aboutBox = list->add(new QWidget);
    auto* aboutLine = new QHBoxLayout(aboutBox);
    _about = ui::commonButtonMini1(aboutBox, QStringLiteral("90日の有効期限があります"), [self] {
        if (self) self->showAbout();
    });
    _about->setObjectName(QStringLiteral("aboutButton"));
    _about->setMinimumWidth(134);
    aboutLine->addWidget(_about, 0, Qt::AlignHCenter);
    list->addStretch();

    followRatio([=, this](double r) {
        const ThemeData& theme = ui::themeOf(this);
        // Off a TV the layout does not scale, so s is 1. On a TV with ratio 1.5 the side padding
        // is 48 (32 * 1.5) and the upper and lower 18 (12 * 1.5); elsewhere they are 16 and 12.
        const double s = tv ? r : 1.0;
        const int pad = qRound((tv ? 32 : 16) * s);
        for (QHBoxLayout* line : {functionLine, limitLine, explanationLine, countLine})
            line->setContentsMargins(pad, qRound(12 * s), pad, qRound(12 * s));
        functionWarning->setRatio(r);
        limitWarning->setRatio(r);
        ui::TextLook grey;
        grey.color = ui::argb(0xFFA2A4AA);
        grey.lineHeight = 1.5;
        grey.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 20 * r : 12, 400);
        _explanation->setLook(grey);
        ui::TextLook count;
        count.color = ui::argb(0xFFECEDEE);
        count.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 22 * r : 14, 600);
        _count->setLook(count);
        const int around = qRound(10 * s);
        aboutLine->setContentsMargins(around, around, around, around);
        _about->updateGeometry();
    });

    // Draws the page from the initial values first; the requests wait until the first frame is
    // out.
    _refresh();
    afterFirstFrame([this] { _load(); });
}

// Reads the states one after another and then starts the list. If a read fails, the handler at the
// end swallows the error and the fields keep the values they had.
void TunerRemoteSetting::_load() {
    if (!isShown()) return;
    QPointer<TunerRemoteSetting> self(this);
    const StateReaderPtr ref = reader();
    const DiscoveredDevice tuner = _tuner;
    reservations::readRecordingState(reservations::ScheduleRef{&scope(), ref},
                                     krWebUrlWithPort(tuner))
        .then(this,
              [self, ref, tuner](const std::optional<bool>& recording) {
                  // A tuner that could not say counts as recording: nothing is changed then.
                  self->_recording = recording.value_or(true);
                  // The id must be known before the list arrives, since it decides which entry is
                  // this device.
                  self->_ownId = AppPreferences::instance().getOrCreateId();
                  return readRemoteFunctionOn(tuner, ref);
              })
        .then(this,
              [self](bool on) {
                  self->_remoteOn = on;
                  ++self->_loads;
                  (void)self->updatePairs();
                  // Does not wait for the list: the recording and remote states are drawn now, and
                  // updatePairs redraws when the devices are there.
                  if (self->isShown()) self->_refresh();
              })
        .onError([](std::exception_ptr) {});
}

// Fetches the registered devices with repeated tries, publishes them in the shared provider and
// takes them over here. Errors are swallowed, so callers can go on after it in either case, but
// they must then judge by _registered and _devices.
Future<void> TunerRemoteSetting::updatePairs() {
    // A press on the switch can come before _load has reached the id, so it is made sure of here
    // too.
    if (_ownId.isEmpty()) _ownId = AppPreferences::instance().getOrCreateId();
    RemoteSetting::Tries tries;
    tries.maxTries = env()->timings.pairingTries;
    tries.delay = env()->timings.pairingRetryDelay;
    // Ties the tries to this page.
    tries.stopWith = this;
    // An injected wait replaces the default delay between tries. It reports through a callback,
    // which the promise below turns into the future that the tries expect.
    if (env()->wait) {
        const SettingsWait wait = env()->wait;
        tries.wait = [wait](std::chrono::milliseconds delay, const QObject* context) {
            Promise<bool> passed;
            wait(delay, context, [passed]() mutable { passed.resolve(true); });
            return passed.future();
        };
    }
    QPointer<TunerRemoteSetting> self(this);
    // The scope is watched separately from the page, because the list is shared: it is published
    // even if this page has gone meanwhile.
    QPointer<ProviderScope> sc(&scope());
    const QString id = _ownId;
    // No context object is passed, so this step can run after the page is gone; self is therefore
    // tested before a field is touched.
    return RemoteSetting::updateListWithTries(_tuner, reader(), id, tries)
        .then([self, sc, id](const std::optional<QList<PairngDevice>>& list) {
            if (list && sc && !sc->isDisposed()) sc->read(pairingListProvider).set(*list);
            if (!self) return;
            // Without a list the previous devices stay, so failed tries do not empty the page.
            if (list) self->_devices = *list;
            // The flag comes from the list alone: this device counts as registered when one
            // entry's uuid equals its id.
            self->_registered = std::any_of(self->_devices.cbegin(), self->_devices.cend(),
                                            [&id](const PairngDevice& d) { return d.uuid == id; });
            ++self->_refreshes;
            if (self->isShown()) self->_refresh();
        })
        .onError([](std::exception_ptr) {});
}

// Brings the list up to date, then unregisters, notes an existing registration, refuses at the
// limit or registers. The fresh list matters because another device may have been added or removed
// since the page was drawn.
void TunerRemoteSetting::_onSwitch(bool on) {
    // A press is dropped when the page is not shown, a change is running or changes are not
    // allowed.
    if (!isShown() || _busy || !canChange()) return;
    _busy = true;
    QPointer<TunerRemoteSetting> self(this);
    // The registered flag is made current first.
    updatePairs()
        .then(this,
              [self, on]() -> Future<void> {
                  if (!self->isShown()) return makeReadyFuture();
                  AppPreferences& prefs = AppPreferences::instance();
                  if (!on) {
                      // The last argument says that it is this device that is removed.
                      return RemoteSetting::unregist(
                                 self, [self] { return self && self->isShown(); }, self->reader(),
                                 self->_tuner, self->_ownId, true)
                          .then(self.data(), [self](bool removed) -> Future<void> {
                              if (!removed) return makeReadyFuture();
                              // Stored before the page is tested, so the user's decision is kept
                              // even if the page closed during the removal.
                              AppPreferences::instance().setBool(prefkeys::unregistByUser, true);
                              if (!self->isShown()) return makeReadyFuture();
                              return self->updatePairs();
                          });
                  }
                  // The tuner already knows this device, so no request is needed; only the note
                  // that the user had unregistered it is cleared.
                  if (self->_registered) {
                      prefs.setBool(prefkeys::unregistByUser, false);
                      return makeReadyFuture();
                  }
                  // Checked after the registered case, so a full list does not trouble a device
                  // that is already in it.
                  if (self->_devices.size() >= kMaxDevices) {
                      ui::DialogMessage1TextOptions ok;
                      ok.closeButtonLabel = QStringLiteral("OK");
                      return ui::dialogMessage1Text(
                          self,
                          QStringLiteral(
                              "端末を登録するには、登録済みの端末を１台解除してください。"),
                          QStringLiteral("上限に達しているため登録できません"), ok);
                  }
                  self->_register();
                  return makeReadyFuture();
              })
        .whenDone(this, [self](const Future<void>&) {
            // Runs on success and failure alike, so an error does not leave the switch locked.
            self->_busy = false;
            // Sets the switch from _registered again, which turns it back if the change was
            // cancelled or refused.
            if (self->isShown()) self->_refresh();
        });
}

// Asks the tuner to add this device under its name and id. The reply does not set _registered: the
// switch turns on once the updatePairs call at the end finds the id in the tuner's list.
void TunerRemoteSetting::_register() {
    QPointer<TunerRemoteSetting> self(this);
    const QString name = ui::myDeviceName();
    callRegisterRemotePlayClient(krWebUrl(_tuner.address.toString()), reader(), name, _ownId)
        .then(this,
              [self](const dovur::v1::RegisterRemotePlayClientResponse& r) {
                  // A code other than 0 is a refusal: it is logged even when the page is not
                  // shown, while the notice needs a shown page. The preferences stay untouched.
                  if (r.resultcode() != 0) {
                      Logger::e(
                          QStringLiteral("registration refused: result %1").arg(r.resultcode()),
                          kCategory);
                      if (!self->isShown()) return;
                      ui::DialogMessage1TextOptions failed;
                      failed.buttonState = ui::CommonButtonState::alert;
                      (void)ui::dialogMessage1Text(
                          self, QStringLiteral("しばらく待ってからもう一度お試しください"),
                          QStringLiteral("ペアリング登録ができませんでした"), failed);
                      return;
                  }
                  AppPreferences& prefs = AppPreferences::instance();
                  // A new registration makes the expiry dialog possible again and cancels the note
                  // that the user had unregistered. Both are stored before the page is tested, as
                  // they hold whether or not it is still shown.
                  prefs.setBool(prefkeys::suppressExpireDialog, false);
                  prefs.setBool(prefkeys::unregistByUser, false);
                  if (!self->isShown()) return;
                  ui::DialogMessage1Options ok;
                  ok.closeButtonLabel = QStringLiteral("OK");
                  (void)ui::dialogMessage1(
                      self,
                      dialogText(QStringLiteral(
                          "お使いの端末をチューナーに登録しました\n\n・端末ごとに90日の有効期限が"
                          "設定されています。\n・自宅のネットワークでチューナーへ接続すると、有"
                          "効期限が更新されます。")),
                      QStringLiteral("この端末を登録しました"), ok);
                  (void)self->updatePairs();
              })
        .onError([](std::exception_ptr) {});
}

void TunerRemoteSetting::showAbout() {
    if (!isShown()) return;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->addWidget(dialogText(QStringLiteral(
        "・登録する端末ごとに90日の有効期限が設定されています。\n・自宅のネットワークでチューナーへ"
        "接続すると、有効期限が更新されます。\n・有効期限を過ぎるとチューナーの登録が無効になり、機"
        "能が使えなくなります。")));
    (void)ui::dialogMessage1(this, body, QStringLiteral("90日の有効期限について"));
}

// Draws everything from the fields and sends no request, so it can be called after any change to
// them. Listeners are told at the end, when all widgets agree.
void TunerRemoteSetting::_refresh() {
    const bool change = canChange();
    _functionWarning->parentWidget()->setVisible(!_remoteOn);
    // True from kMaxDevices entries on: one fewer hides the warning, exactly the limit shows it.
    _limitWarning->parentWidget()->setVisible(_devices.size() > kMaxDevices - 1);
    _switch->setValue(_registered);
    _switch->setRowEnabled(change);
    _count->setText(QStringLiteral("登録済み端末 (%1/%2台)").arg(_devices.size()).arg(kMaxDevices));
    // Rows are replaced when the devices, their enabled state or their number differ from what was
    // built, since a row's name, builder and enabled state are set at creation. Otherwise the rows
    // stay and only their texts change.
    if (_rowsFor != _devices || _rowsEnabled != change || _rows.size() != _devices.size()) {
        _rebuildRows();
    } else {
        // The expiry texts count from now.
        const QDateTime now = env()->currentTime();
        // Row i belongs to device i: the rows were built in list order, and the test above has
        // shown that list and size are unchanged.
        for (int i = 0; i < _rows.size(); ++i) {
            const PairngDevice& d = _devices.at(i);
            const auto remaining = RemoteSetting::remainingTime(d.expiredTime, now);
            _rows.at(i)->setValueText(
                RemoteSetting::expireDay(remaining, d.expiredTime),
                RemoteSetting::expireColor(remaining, d.expiredTime, ui::themeOf(this)));
        }
    }
    emit updated();
}

// Replaces all device rows and records in _rowsFor and _rowsEnabled what they were built from,
// which _refresh compares the next time.
void TunerRemoteSetting::_rebuildRows() {
    for (ui::SettingNextViewButton* row : std::as_const(_rows)) {
        // deleteLater leaves the widget alive until the event loop runs, so it is hidden at once;
        // otherwise old and new rows would be seen together. The delay also lets a row finish its
        // own callback.
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    _rowsFor = _devices;
    _rowsEnabled = canChange();
    const QDateTime now = env()->currentTime();
    QPointer<TunerRemoteSetting> self(this);
    const SettingsEnvPtr e = env();
    const DiscoveredDevice tuner = _tuner;
    for (const PairngDevice& d : std::as_const(_devices)) {
        const bool own = d.uuid == _ownId;
        const auto remaining = RemoteSetting::remainingTime(d.expiredTime, now);
        ui::SettingRowOptions o;
        o.caption = own ? QStringLiteral("この端末") : QString();
        o.valueText = RemoteSetting::expireDay(remaining, d.expiredTime);
        o.valueTextColor = RemoteSetting::expireColor(remaining, d.expiredTime, ui::themeOf(this));
        o.enabled = _rowsEnabled;
        ui::SettingNextView next;
        // Without permission to change, the row is disabled and gets neither a builder nor a
        // return callback.
        if (_rowsEnabled) {
            // Captures values only, so the device page does not depend on this page or on a list
            // that may be replaced.
            next.pageBuilder = [e, tuner, d, own, remaining] {
                return new TunerRemoteExpiring(e, tuner, d, own, remaining);
            };
            next.onReturn = [self, own] {
                if (!self) return;
                // The device page hands back no result, so the list is fetched again. If the row
                // was this device's own and its id is now missing, the removal is stored as the
                // user's decision.
                self->updatePairs().then(self.data(), [self, own] {
                    if (own && !self->_registered)
                        AppPreferences::instance().setBool(prefkeys::unregistByUser, true);
                });
            };
        }
        auto* row = new ui::SettingNextViewButton(d.deviceName, std::move(next), o);
        // The row is not appended yet, so the size is its index: the first is deviceRow0.
        row->setObjectName(QStringLiteral("deviceRow%1").arg(_rows.size()));
        _rowLayout->addWidget(row);
        _rows.append(row);
    }
}

}  // namespace korvane::settings
