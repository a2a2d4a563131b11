/*
 * Shows the qualities of one list as check rows and writes the pressed one to the preferences. The
 * static functions translate between stored qualities and list indexes, and the page that opens
 * this one uses the same readers, so both agree on what an index means. A press runs through
 * _choose, which stores first and closes after. The home flag picks the title, the list of choices
 * and the preference written.
 */
#include "settings/tuner_play_quality_selector.h"

#include "core/tuner_setting.h"
#include "reservations/record_helper.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/setting_page_base.h"
#include "ui/ui_env.h"

#include <QPointer>

namespace korvane::settings {

namespace {

// The home list has no エコ: it shows as ライト.
constexpr int kHomeLast = 2;

}  // namespace

int TunerPlayQualitySelector::readPlayQuality() {
    // Indexes 0 to 2 pass unchanged, while 3 is cut to 2, so the result has a row in the home
    // list.
    return std::min(kHomeLast,
                    QualityConverter::indexForQuality(reservations::getRecordQualityToSP()));
}

int TunerPlayQualitySelector::readOutsideQuality() {
    return QualityConverter::indexForQuality(reservations::getOutsideLiveQualityToSP());
}

// One index conversion serves both lists; only the setter differs, so an index must mean the same
// quality in each.
void TunerPlayQualitySelector::storeQuality(bool home, int index) {
    const auto quality = QualityConverter::qualityForIndex(index);
    if (home) {
        reservations::setRecordQualityToSP(quality);
    } else {
        reservations::setOutsideLiveQualityToSP(quality);
    }
}

TunerPlayQualitySelector::TunerPlayQualitySelector(SettingsEnvPtr env, bool home, int index,
                                                   QWidget* parent)
    : TunerSettingBase(std::move(env),
                       home ? QStringLiteral("画質") : QStringLiteral("宅外視聴画質"), parent),
      _home(home),
      _index(index),
      _choices(home ? QualityConverter::qualityIndexMap()
                    : QualityConverter::qualityIndexMapWithVeryLow()) {
    setObjectName(QStringLiteral("TunerPlayQualitySelector"));
    auto* list = new ui::SettingList;
    setBody(list);
    QPointer<TunerPlayQualitySelector> self(this);
    for (auto it = _choices.cbegin(); it != _choices.cend(); ++it) {
        // The map key, not the row's position, identifies a choice. QMap iterates in ascending key
        // order, so the rows follow the indexes.
        const int i = it.key();
        ui::SettingCheck check;
        check.checked = i == _index;
        check.available = true;
        check.onTap = [self, i] {
            if (self) self->_choose(i);
        };
        ui::SettingRowOptions o;
        o.bottomBorder = true;
        o.filledBackground = true;
        o.autoFocus = ui::isTv() && i == _index;
        auto* row = list->add(new ui::SettingCheckButton(it.value(), check, o));
        row->setObjectName(QStringLiteral("qualityRow%1").arg(i));
        _rows.append(row);
    }
    list->addStretch();
    // The remote starts on the current choice, not on the first row the page shows.
    if (ui::isTv()) {
        // Waits for the first frame because isVisible() is false until the page is on screen, and
        // the test below would then skip the row.
        afterFirstFrame([this] {
            for (ui::SettingCheckButton* row : std::as_const(_rows)) {
                if (row->isChecked() && row->isVisible()) row->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void TunerPlayQualitySelector::_choose(int index) {
    // A press that arrives when the page is not shown stores nothing.
    if (!isShown()) return;
    // Stored before the page goes, so that the quality page reads it on its return.
    storeQuality(_home, index);
    ui::popIfCurrent(this);
}

}  // namespace korvane::settings
