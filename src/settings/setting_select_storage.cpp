/*
 * Offers the disk and the cloud as two check rows that exclude each other. Ticks and tap callbacks
 * both derive from one flag, read from the preference at construction and changed afterwards only
 * by a tap. The tap stores the choice, redraws the rows and closes the page. With neither store
 * available no rows are built.
 */
#include "settings/setting_select_storage.h"

#include "core/app_preferences.h"
#include "settings/storage_page_parts.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>

namespace korvane::settings {

SettingSelectStorage::SettingSelectStorage(SettingsEnvPtr env, bool hddAvailable,
                                           bool cloudAvailable, QString planText, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("録画の保存先"), parent),
      _hddAvailable(hddAvailable),
      _cloudAvailable(cloudAvailable) {
    setObjectName(QStringLiteral("SettingSelectStorage"));
    _cloudSelected = AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0) == 1;
    if (!hddAvailable && !cloudAvailable) {
        setBody(noStorageInvitation());
        followStorageTextScale(this);
        return;
    }
    auto* list = new ui::SettingList;
    setBody(list);
    const bool tv = ui::isTv();
    {
        ui::SettingCheck check;
        check.available = hddAvailable;
        if (!hddAvailable) check.description = QStringLiteral("未接続");
        ui::SettingRowOptions o;
        o.enabled = hddAvailable;
        o.autoFocus = tv;
        _hdd = list->add(
            new ui::SettingCheckButton(QStringLiteral("ハードディスク(HDD/SSD)"), check, o));
        _hdd->setObjectName(QStringLiteral("selectStorageHdd"));
    }
    {
        ui::SettingCheck check;
        check.available = cloudAvailable;
        ui::SettingRowOptions o;
        o.enabled = cloudAvailable;
        o.valueText = planText;
        o.autoFocus = tv;
        _cloud = list->add(new ui::SettingCheckButton(QStringLiteral("クラウド"), check, o));
        _cloud->setObjectName(QStringLiteral("selectStorageCloud"));
    }
    list->addStretch();
    _refresh();
}

void SettingSelectStorage::_refresh() {
    // The rows are created together, so a null disk row means that the cloud row is null too.
    if (_hdd == nullptr) return;
    QPointer<SettingSelectStorage> self(this);
    // Availability counts as well as the choice: with the cloud stored but unavailable, neither
    // row is ticked, and an available disk can still be tapped.
    _hdd->setChecked(_hddAvailable && !_cloudSelected);
    _cloud->setChecked(_cloudAvailable && _cloudSelected);
    // A row that must not react gets no callback at all.
    if (_hddAvailable && _cloudSelected) {
        _hdd->setOnTap([self] {
            if (self) self->_select(true);
        });
    } else {
        _hdd->setOnTap({});
    }
    if (_cloudAvailable && !_cloudSelected) {
        _cloud->setOnTap([self] {
            if (self) self->_select(false);
        });
    } else {
        _cloud->setOnTap({});
    }
}

void SettingSelectStorage::_select(bool hdd) {
    // A late tap on a page that is no longer shown must not change the preference.
    if (!isShown()) return;
    AppPreferences::instance().setInt(prefkeys::useCloudStorage, hdd ? 0 : 1);
    // Set before the redraw, because _refresh takes ticks and callbacks from this flag.
    _cloudSelected = !hdd;
    _refresh();
    popIfCurrent(this);
}

}  // namespace korvane::settings
