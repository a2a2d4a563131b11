/*
 * Shows a row for the level and a row for the PIN, and keeps both in step with the tuner
 * connection and the stored lock. _initInternal reads the stored values and passes them on to
 * _refresh, which sets up both rows anew. A connection change runs _refresh alone, while a return
 * from a sub-page runs _initInternal again.
 */
#include "settings/setting_parental_lock_top.h"

#include "core/state/provider_scope.h"
#include "settings/setting_parental_lock.h"
#include "settings/setting_parental_pin.h"
#include "tuner/tuner_providers.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QTimer>

namespace korvane::settings {

SettingParentalLockTop::SettingParentalLockTop(SettingsEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("視聴年齢制限"), parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("SettingParentalLockTop"));
    auto* list = new ui::SettingList;
    setBody(list);
    ui::SettingRowOptions o;
    o.bottomBorder = true;
    o.filledBackground = true;
    o.autoFocus = ui::isTv();
    _levelRow = list->add(new ui::SettingNextViewButton(QStringLiteral("年齢制限"), {}, o));
    _levelRow->setObjectName(QStringLiteral("parentalTopLevelRow"));
    o.autoFocus = false;
    _pinRow = list->add(new ui::SettingNextViewButton(QStringLiteral("暗証番号の変更"), {}, o));
    _pinRow->setObjectName(QStringLiteral("parentalTopPinRow"));
    list->addStretch();
    _env->scope->read(krConnectionStateProvider).listen(this, [this](const auto&) { _refresh(); });
    // _loaded is still false here, so this pass shows the default level with both rows disabled.
    _refresh();
    QPointer<SettingParentalLockTop> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_initInternal();
    });
}

void SettingParentalLockTop::_initInternal() {
    QPointer<SettingParentalLockTop> self(this);
    // The level is read only once hasPin has answered, so both values change together before
    // _loaded lets the rows open.
    ParentalLockHelper::instance().hasPin().then(this, [self](bool has) {
        if (!self) return;
        self->_hasPin = has;
        self->_level = ParentalLockHelper::instance().getParentalLockLevel();
        self->_loaded = true;
        ++self->_reads;
        self->_refresh();
    });
}

void SettingParentalLockTop::_refresh() {
    const bool connected = isConnected(_env->scope->read(krConnectionStateProvider).value());
    QPointer<SettingParentalLockTop> self(this);
    auto again = [self] {
        if (self) self->_initInternal();
    };
    {
        _levelRow->setValueText(parentalLevelLabel(_level));
        const bool enabled = connected && _loaded;
        _levelRow->setRowEnabled(enabled);
        ui::SettingNextView next;
        if (enabled) {
            const SettingsEnvPtr env = _env;
            // Copied at this refresh, and hasPin picks the sub-page's mode: false opens it to
            // register a first PIN, true to change the level.
            const ParentalLevel level = _level;
            const bool hasPin = _hasPin;
            next.pageBuilder = [env, level, hasPin] {
                return new SettingParentalLock(env, level, hasPin);
            };
            next.onReturn = again;
        }
        _levelRow->setNextView(std::move(next));
    }
    {
        // This row needs a kept PIN as well, since its page starts by confirming the current one.
        const bool enabled = connected && _loaded && _hasPin;
        _pinRow->setRowEnabled(enabled);
        ui::SettingNextView next;
        if (enabled) {
            const SettingsEnvPtr env = _env;
            next.pageBuilder = [env] { return new SettingParentalPIN(env); };
            next.onReturn = again;
        }
        // A disabled row gets an empty view, so no builder from an earlier pass stays behind.
        _pinRow->setNextView(std::move(next));
    }
}

}  // namespace korvane::settings
