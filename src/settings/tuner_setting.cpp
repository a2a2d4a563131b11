/*
 * Builds the page's rows once; afterwards their state follows the tuner. update() asks for the
 * tuner's information and then whether it records, stores each answer and calls _refresh() after
 * it. _refresh() works out which rows react from those answers, the outside connection and the
 * mini player flag. A flip of the attenuator is sent to the tuner and then comes back through
 * update(). The rows must all exist before the first _refresh(), which uses them without null
 * checks.
 */
#include "settings/tuner_setting.h"

#include "connection/connection_providers.h"
#include "connection/lan_settings.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "reservations/record_helper.h"
#include "settings/next_view_button.h"
#include "settings/setting_reset_tuner.h"
#include "settings/setting_tuner_licenses.h"
#include "settings/tuner_info_setting.h"
#include "settings/tuner_message_setting.h"
#include "settings/tuner_remote_restriction.h"
#include "setup/setup_korvane_area.h"
#include "setup/setup_page.h"
#include "tuner/grpc_request.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>

namespace korvane::settings {

namespace {

constexpr int kDefaultAreaCode = 23;

}  // namespace

TunerSetting::TunerSetting(SettingsEnvPtr env, DiscoveredDevice tuner, bool inPinP, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("チューナー設定"), parent),
      _tuner(std::move(tuner)),
      _inPinP(inPinP) {
    setObjectName(QStringLiteral("TunerSetting"));
    _list = new ui::SettingList;
    setBody(_list);
    // The row callbacks hold the page weakly and keep their own copies of the environment and the
    // tuner, so a page builder does not depend on this page still existing.
    QPointer<TunerSetting> self(this);
    const SettingsEnvPtr e = this->env();
    ProviderScope* sc = &scope();
    const DiscoveredDevice device = _tuner;

    {
        ui::SettingNextView next;
        next.pageBuilder = [self, e, device]() -> QWidget* {
            // Read when the builder runs, not when the row is made, so a tuner reply that came in
            // between sets the area.
            const int area = self ? self->areaCode() : kDefaultAreaCode;
            return setup::SetupPage::routed(
                new setup::SetupKorvaneArea(e->setupEnv(), device, area, true, true, false));
        };
        next.routeSettings = RouteSettings{QStringLiteral("/setup_scan_root"), {}};
        _scan = _list->add(new NextViewButton(QStringLiteral("チャンネルスキャン"), next));
    }
    {
        ui::SettingNextView next;
        next.onTap = [self, e, sc, device] {
            // `sc` is a raw pointer, so it is used after the page is known to exist. Without an
            // opener for the signal level a tap does nothing.
            if (!self || !self->isShown() || !e->openers.showSignalLevel) return;
            e->openers.showSignalLevel(self, *sc, device);
        };
        _level = _list->add(new NextViewButton(QStringLiteral("受信レベル"), next));
    }
    {
        ui::SettingToggleButton::Options o;
        o.description = QStringLiteral("強い電波を弱めて受信を安定させます");
        _attenuator = _list->add(new ui::SettingToggleButton(
            QStringLiteral("地上波用アッテネーター"), false,
            [self](bool on) {
                if (self) self->_setAttenuator(on);
            },
            o));
    }
    _list->addSpace(16);
    // Starts without a target: _refresh() supplies the page builder, because it depends on the
    // current recording state.
    _notices = _list->add(new NextViewButton(QStringLiteral("お知らせ"), {}));
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] { return new TunerInfoSetting(e, device); };
        _infoRow = _list->add(new NextViewButton(QStringLiteral("チューナー情報"), next));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] {
            return new SettingTunerLicenses(e, device, LanSettings::fromConfig().tunerWebPort);
        };
        _licence = _list->add(new NextViewButton(QStringLiteral("ライセンス"), next));
    }
    _list->addSpace(16);
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] { return new TunerRemoteRestriction(e, device); };
        _restriction = _list->add(new NextViewButton(QStringLiteral("機能を制限する"), next));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] { return new SettingResetTuner(e, device); };
        _reset = _list->add(new NextViewButton(QStringLiteral("チューナー初期化"), next));
    }
    _list->addStretch();
    // Names run from tunerSettingRow0 (scan) to tunerSettingRow7 (reset), in enum order. kRowCount
    // has to match Row: row() gives null for a value outside it, and the result is dereferenced
    // here.
    for (int i = 0; i < kRowCount; ++i)
        row(static_cast<Row>(i))->setObjectName(QStringLiteral("tunerSettingRow%1").arg(i));

    scope().read(outsideConnectProvider).listen(this, [this](bool) { _refresh(); });
    // No answer is held yet, so the tuner counts as busy: scan, level, attenuator, restriction and
    // reset start disabled.
    _refresh();
    // update() returns at once unless the page is on its navigator, so the first load waits until
    // construction is over.
    afterFirstFrame([this] { update(); });
}

ui::SettingColumnButton* TunerSetting::row(Row which) const {
    switch (which) {
        case Row::scan:
            return _scan;
        case Row::level:
            return _level;
        case Row::attenuator:
            return _attenuator;
        case Row::notices:
            return _notices;
        case Row::info:
            return _infoRow;
        case Row::licence:
            return _licence;
        case Row::restriction:
            return _restriction;
        case Row::reset:
            return _reset;
    }
    return nullptr;
}

int TunerSetting::areaCode() const {
    // A failed call gives a reply without the tuner's data: it counts as no answer.
    if (!_info || _info->resultcode() != 0 || !_info->has_property()) return kDefaultAreaCode;
    return _info->property().krareacode();
}

// The previous answers stay in place while a load runs, so the rows do not flicker back to the
// unknown state on a reload.
void TunerSetting::update() {
    if (!isShown()) return;
    const QString url = krWebUrlWithPort(_tuner);
    QPointer<TunerSetting> self(this);
    const StateReaderPtr ref = reader();
    ProviderScope* sc = &scope();
    callCdsGetTunerInfoProperty(url, ref, uiContext())
        .then(this,
              [self, url, ref, sc](const dovur::v1::CdsGetTunerInfoProperty& info) {
                  // Both branches must return the same future type. The empty answer made here is
                  // not stored, since the next step checks isShown() again.
                  if (!self->isShown()) return makeReadyFuture(std::optional<bool>());
                  self->_info = info;
                  // Shows the attenuator's value already, before the recording state is known.
                  self->_refresh();
                  return reservations::readRecordingState(reservations::ScheduleRef{sc, ref}, url);
              })
        .then(this,
              [self](const std::optional<bool>& recording) {
                  if (!self->isShown()) return;
                  // An empty answer replaces an earlier one too, and recordingBusy() then counts
                  // the tuner as recording.
                  self->_recording = recording;
                  ++self->_loads;
                  self->_refresh();
              })
        .onError([](std::exception_ptr) {});
}

void TunerSetting::_setAttenuator(bool on) {
    if (!isShown()) return;
    QPointer<TunerSetting> self(this);
    callXKrcX_SetTunerSetting(krWebUrlWithPort(_tuner), reader(), uiContext(), on)
        .then(this,
              [self](const dovur::v1::XKrcX_SetTunerSetting&) {
                  // The switch shows what the tuner reports, whatever the answer was.
                  self->update();
              })
        .onError([](std::exception_ptr) {});
}

// Notices and information are never disabled here. With an idle tuner at home and a video in the
// mini player, scan, level, attenuator and reset are off while licence and restriction stay on;
// from outside without the mini player, level stays on and licence and restriction go off.
void TunerSetting::_refresh() {
    const bool outside = scope().read(outsideConnectProvider).value();
    const bool busy = recordingBusy();
    _scan->setRowEnabled(!outside && !busy && !_inPinP);
    _level->setRowEnabled(!busy && !_inPinP);
    _attenuator->setRowEnabled(!outside && !busy && !_inPinP);
    // Needs no has_property() check, unlike areaCode(): protobuf returns a default message for an
    // absent one, which reads as off.
    const bool attenuatorOn = _info && _info->resultcode() == 0 && _info->property().krattenuator();
    _attenuator->setValue(attenuatorOn);
    {
        // The hub keeps what would disturb a recording or the mini player closed.
        const bool restricted = busy || _inPinP;
        const SettingsEnvPtr e = env();
        const DiscoveredDevice device = _tuner;
        ui::SettingNextView next;
        // `restricted` is captured by value, so the row needs a new builder at each refresh to
        // follow the recording state.
        next.pageBuilder = [e, device, restricted] {
            return new TunerMessageSetting(e, device, restricted);
        };
        _notices->setNextView(std::move(next));
    }
    _licence->setRowEnabled(!outside);
    _restriction->setRowEnabled(!outside && !busy);
    _reset->setRowEnabled(!outside && !busy && !_inPinP);
}

}  // namespace korvane::settings
