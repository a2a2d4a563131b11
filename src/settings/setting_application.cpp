/*
 * Shows the app-level rows and keeps their enabled state, their targets and the consent text in
 * line with the connection and the tuner. The constructor adds the rows, subscribes to three
 * providers and sets a first state; _start() runs later from the event loop, picks the tuner,
 * reads the consent and asks whether a recording runs. These events all end in _refresh(), which
 * works out every row again from the providers and the members, so no event has to know which rows
 * it affects.
 */
#include "settings/setting_application.h"

#include "connection/connection_providers.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "reservations/record_helper.h"
#include "settings/custom_license_page.h"
#include "settings/setting_parental_lock_top.h"
#include "settings/setting_reset_app.h"
#include "settings/setting_user_data_sending.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QTimer>

namespace korvane::settings {

namespace {

QString rowTitle(SettingApplication::Row row) {
    switch (row) {
        case SettingApplication::Row::dataSending:
            return QStringLiteral("利用データの送信");
        case SettingApplication::Row::parentalLock:
            return QStringLiteral("視聴年齢制限");
        case SettingApplication::Row::sharing:
            return QStringLiteral("チューナー接続情報の共有");
        case SettingApplication::Row::terms:
            return QStringLiteral("利用規約");
        case SettingApplication::Row::licences:
            return QStringLiteral("ライセンス情報");
        case SettingApplication::Row::reset:
            return QStringLiteral("アプリの初期化");
    }
    // Every enumerator returns above; this covers a value cast from outside the enum.
    return {};
}

}  // namespace

bool SettingApplication::resetEnabled(KrConnectionState state, bool outside, bool recording,
                                      bool inPinP) {
    // The reset touches nothing on the tuner: without one set up it is always possible.
    if (state == KrConnectionState::tunerless) return true;
    if (state == KrConnectionState::standby || state == KrConnectionState::searching ||
        state == KrConnectionState::tryOutSide)
        return false;
    if (outside || recording) return false;
    return !inPinP;
}

// _scope refers into _env, so _env has to be initialised before it, and the parameter env is empty
// of use once it has been moved from.
SettingApplication::SettingApplication(SettingsEnvPtr env, bool inPinP, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("アプリ設定"), parent),
      _env(std::move(env)),
      _scope(*_env->scope),
      _inPinP(inPinP) {
    setObjectName(QStringLiteral("SettingApplication"));
    _list = new ui::SettingList;
    setBody(_list);
    const bool tv = ui::isTv();
    ui::SettingRowOptions options;
    options.bottomBorder = true;
    options.filledBackground = true;
    options.autoFocus = tv;
    auto add = [&](Row which) {
        auto* row = _list->add(new ui::SettingNextViewButton(rowTitle(which), {}, options));
        row->setObjectName(QStringLiteral("appSettingsRow%1").arg(static_cast<int>(which)));
        // The enumerator's number is the index, so a Row value added to the enum also needs a
        // larger _rows.
        _rows[static_cast<int>(which)] = row;
    };
    add(Row::dataSending);
    add(Row::parentalLock);
    if (!tv) add(Row::sharing);
    _list->addSpace(16);
    add(Row::terms);
    add(Row::licences);
    _list->addSpace(16);
    add(Row::reset);
    _list->addStretch();

    // Generic so that one lambda serves all three providers; the value passed is ignored and
    // _refresh() reads the current ones.
    auto refresh = [this](const auto&) { _refresh(); };
    _scope.read(krConnectionStateProvider).listen(this, refresh);
    _scope.read(outsideConnectProvider).listen(this, refresh);
    _scope.read(connectedDevicesProvider).listen(this, refresh);
    // _recording is still true here, so with a connected tuner the sharing and reset rows start
    // disabled and can open once the tuner has answered.
    _refresh();

    QPointer<SettingApplication> self(this);
    // Runs after the constructor has returned and control is back in the event loop; a page
    // destroyed before that is skipped.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_start();
    });
}

ui::SettingNextViewButton* SettingApplication::row(Row which) const {
    return _rows[static_cast<int>(which)];
}

void SettingApplication::_start() {
    const QList<DiscoveredDevice> devices = _scope.read(connectedDevicesProvider).value();
    // With several connected devices the first one is used.
    if (!devices.isEmpty()) _tuner = devices.front();
    _prefsOpen = true;
    _updateSendState();
    // Without a tuner there is nothing to ask, and _recording would otherwise keep its initial
    // true.
    if (!_tuner) {
        _recording = false;
        _loaded = true;
        _refresh();
        return;
    }
    QPointer<SettingApplication> self(this);
    // The reader carries a check that the page still exists, since the query can outlast it.
    const reservations::ScheduleRef ref{
        &_scope, std::make_shared<ProviderStateReader>(_scope, [self] { return !self.isNull(); })};
    // A failed query reads as not recording: the app reset touches nothing on the tuner.
    reservations::inRecordingState(ref, krWebUrlWithPort(*_tuner))
        .then(this,
              [this](bool recording) {
                  _recording = recording;
                  _loaded = true;
                  _refresh();
              })
        .onError([](std::exception_ptr) {});
}

void SettingApplication::_updateSendState() {
    if (!_prefsOpen) return;
    // A consent that was never stored counts as off.
    _consent = AppPreferences::instance().getBool(prefkeys::activityLogAgreed).value_or(false);
    _refresh();
}

void SettingApplication::_refresh() {
    const KrConnectionState state = _scope.read(krConnectionStateProvider).value();
    const bool connected = isConnected(state);
    const bool outside = _scope.read(outsideConnectProvider).value();
    QPointer<SettingApplication> self(this);
    const SettingsEnvPtr env = _env;
    ProviderScope* scope = &_scope;
    auto set = [this](Row which, bool enabled, ui::SettingNextView next) {
        ui::SettingNextViewButton* r = row(which);
        if (r == nullptr) return;
        // A disabled row also loses its target, so a page builder from an earlier refresh does not
        // remain on it.
        if (!enabled) next = {};
        r->setRowEnabled(enabled);
        r->setNextView(std::move(next));
    };
    {
        ui::SettingNextView next;
        next.pageBuilder = [env] { return new SettingUserDataSending(env); };
        // The consent may have changed there.
        next.onReturn = [self] {
            if (self) self->_updateSendState();
        };
        set(Row::dataSending, true, std::move(next));
        // row() is used unchecked because the constructor adds this row on every edition.
        row(Row::dataSending)
            ->setValueText(_consent ? QStringLiteral("オン") : QStringLiteral("オフ"));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [env] { return new SettingParentalLockTop(env); };
        set(Row::parentalLock, connected, std::move(next));
    }
    {
        ui::SettingNextView next;
        // Opens only while a connected tuner is known.
        if (const std::optional<DiscoveredDevice> tuner = _tuner) {
            // The builder holds its own copy of the tuner and runs when the row is opened. Without
            // a sendToTvBegin opener it falls back to the pending page.
            next.pageBuilder = [env, scope, tuner]() -> QWidget* {
                if (env->openers.sendToTvBegin) return env->openers.sendToTvBegin(*scope, *tuner);
                return pendingSettingsPage(rowTitle(Row::sharing));
            };
        }
        set(Row::sharing, connected && !outside && !_recording, std::move(next));
    }
    {
        ui::SettingNextView next;
        next.onTap = [self, env] {
            if (self && self->isMounted())
                (void)ui::showWebDialog(self, env->addresses.termsUrl,
                                        ui::LaunchMode::externalApplication);
        };
        set(Row::terms, true, std::move(next));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [env] {
            return new CustomLicensePage(QStringLiteral("Korvane"), env->version.text());
        };
        set(Row::licences, true, std::move(next));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [env] { return new SettingResetApp(env); };
        set(Row::reset, resetEnabled(state, outside, _recording, _inPinP), std::move(next));
    }
}

}  // namespace korvane::settings
