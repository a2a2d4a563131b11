#include "settings/setting_parental_level.h"

#include "app/navigation/navigator.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

namespace korvane::settings {

SettingParentalLevel::SettingParentalLevel(std::optional<ParentalLevel> selected, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("制限する年齢"), parent) {
    setObjectName(QStringLiteral("SettingParentalLevel"));
    auto* list = new ui::SettingList;
    setBody(list);
    const bool tv = ui::isTv();
    for (int v = prtllvl(ParentalLevel::unlimit); v <= prtllvl(ParentalLevel::parentalLevel_19);
         ++v) {
        const ParentalLevel level = static_cast<ParentalLevel>(v);
        ui::SettingCheck check;
        check.checked = selected == level;
        check.onTap = [this, level] { _choose(level); };
        ui::SettingRowOptions o;
        o.bottomBorder = true;
        o.filledBackground = true;
        o.autoFocus = tv && selected == level;
        auto* row = list->add(new ui::SettingCheckButton(parentalLevelLabel(level), check, o));
        row->setObjectName(QStringLiteral("parentalLevelRow%1").arg(v));
        _rows.append(row);
    }
    list->addStretch();
}

std::optional<ParentalLevel> SettingParentalLevel::levelOfResult(const QVariant& result) {
    bool ok = false;
    const int v = result.toInt(&ok);
    if (!result.isValid() || !ok || v < 0 || v > prtllvl(ParentalLevel::parentalLevel_19))
        return std::nullopt;
    return static_cast<ParentalLevel>(v);
}

void SettingParentalLevel::_choose(ParentalLevel level) {
    Route* r = ui::pageRoute(this);
    if (r == nullptr || !r->isCurrent()) return;
    r->navigator()->pop(QVariant(prtllvl(level)));
}

}  // namespace korvane::settings
