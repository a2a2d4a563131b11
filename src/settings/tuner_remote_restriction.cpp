/*
 * Shows whether the tuner's remote function is stopped and opens the selector that changes it. The
 * state is assumed on until the first read, which starts after the first frame; update reads it
 * again each time the selector returns. Each finished read stores the state, counts itself in
 * _loads and redraws the row if the page is shown.
 */
#include "settings/tuner_remote_restriction.h"

#include "core/providers.h"
#include "settings/tuner_remote_restriction_selector.h"
#include "tuner/grpc_request.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>

namespace korvane::settings {

Future<bool> readRemoteFunctionOn(const DiscoveredDevice& tuner, const StateReaderPtr& reader) {
    return callGetRemoteFunctionOff(krWebUrl(tuner.address.toString()), reader)
        .then([](const dovur::v1::GetRemoteFunctionOffResponse& r) {
            // Only result 0 together with off set gives false. Result 0 without off gives true,
            // and so does another result, whatever off says.
            return r.resultcode() != 0 || !r.off();
        })
        .onError([](std::exception_ptr) { return true; });
}

TunerRemoteRestriction::TunerRemoteRestriction(SettingsEnvPtr env, DiscoveredDevice tuner,
                                               QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("機能を制限する"), parent),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("TunerRemoteRestriction"));
    auto* list = new ui::SettingList;
    setBody(list);
    QPointer<TunerRemoteRestriction> self(this);
    const SettingsEnvPtr e = this->env();
    const DiscoveredDevice device = _tuner;
    ui::SettingNextView next;
    next.pageBuilder = [self, e, device] {
        // Evaluated when the selector is built, so it gets the latest state read; without this
        // page it is told that the function is on.
        return new TunerRemoteRestrictionSelector(e, device, !self || self->_remoteOn);
    };
    next.onReturn = [self] {
        if (self) self->update();
    };
    ui::SettingRowOptions o;
    o.autoFocus = ui::isTv();
    _row = list->add(new ui::SettingNextViewButton(QStringLiteral("チューナーのリモート機能を停止"),
                                                   std::move(next), o));
    _row->setObjectName(QStringLiteral("restrictionRow"));
    list->addStretch();
    _refresh();
    afterFirstFrame([this] { update(); });
}

void TunerRemoteRestriction::update() {
    if (!isShown()) return;
    QPointer<TunerRemoteRestriction> self(this);
    readRemoteFunctionOn(_tuner, reader()).then(this, [self](bool on) {
        // The state and the count are kept even if the page is no longer shown; only the redraw
        // depends on that.
        self->_remoteOn = on;
        ++self->_loads;
        if (self->isShown()) self->_refresh();
    });
}

void TunerRemoteRestriction::_refresh() {
    // The row's label is about stopping the function, so the value is inverted: a running function
    // shows "無効".
    _row->setValueText(_remoteOn ? QStringLiteral("無効") : QStringLiteral("有効"));
    emit updated();
}

}  // namespace korvane::settings
