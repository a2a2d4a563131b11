#include "settings/setting_select_storage.h"

#include "app/themes.h"
#include "core/app_preferences.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

QWidget* noStorageInvitation() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("noStorageInvitation"));
    auto* v = new QVBoxLayout(box);
    const bool tv = ui::isTv();
    v->setContentsMargins(tv ? 32 : 16, 24, tv ? 32 : 16, 24);
    v->setSpacing(16);
    const ThemeData& theme = ui::themeOf(nullptr);
    ui::TextLook head;
    head.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 30 : 18, QFont::Bold);
    head.color = QColor(0xEC, 0xED, 0xEE);
    v->addWidget(new ui::TextView(QStringLiteral("ストレージを接続して、録画をはじめよう"), head));
    ui::TextLook body;
    body.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 22 : 14, QFont::Normal);
    body.color = QColor(0xA2, 0xA4, 0xAA);
    v->addWidget(new ui::TextView(
        QStringLiteral("外付けのハードディスクやSSDをつなげば、すぐに番組を録画できます。テレビチ"
                       "ューナーにUSBで接続してください。\n\nさらに、クラウドストレージをご契約い"
                       "ただくと、ケーブルでつなぐ必要もなく、容量も必要なときだけ契約できます。"),
        body));
    v->addStretch();
    return box;
}

SettingSelectStorage::SettingSelectStorage(SettingsEnvPtr env, bool hddAvailable,
                                           bool cloudAvailable, QString planText, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("録画の保存先"), parent),
      _hddAvailable(hddAvailable),
      _cloudAvailable(cloudAvailable) {
    setObjectName(QStringLiteral("SettingSelectStorage"));
    _cloudSelected =
        AppPreferences::instance().getInt(prefkeys::useCloudStorage).value_or(0) == 1;
    if (!hddAvailable && !cloudAvailable) {
        setBody(noStorageInvitation());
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
    if (_hdd == nullptr) return;
    QPointer<SettingSelectStorage> self(this);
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
    if (!isShown()) return;
    AppPreferences::instance().setInt(prefkeys::useCloudStorage, hdd ? 0 : 1);
    _cloudSelected = !hdd;
    _refresh();
    popIfCurrent(this);
}

}  // namespace korvane::settings
