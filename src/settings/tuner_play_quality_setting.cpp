/*
 * Shows the two stored qualities as rows and opens the selector for either. Both indexes start at
 * 1 and are replaced by loadQ after the first frame; _refresh turns them into the row texts. When
 * a selector closes, its return callback runs loadQ again, which is how a new choice reaches this
 * page: through the preferences, not through a result handed back.
 */
#include "settings/tuner_play_quality_setting.h"

#include "app/themes.h"
#include "core/tuner_setting.h"
#include "settings/tuner_play_quality_selector.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPointer>

namespace korvane::settings {

TunerPlayQualitySetting::TunerPlayQualitySetting(SettingsEnvPtr env, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("画質"), parent) {
    setObjectName(QStringLiteral("TunerPlayQualitySetting"));
    auto* list = new ui::SettingList;
    setBody(list);
    const bool tv = ui::isTv();
    ui::SettingRowOptions o;
    o.bottomBorder = true;
    o.filledBackground = true;
    o.autoFocus = tv;
    // Created with an empty next view, because the builder needs the open helper defined further
    // down; setNextView fills it in.
    _homeRow = list->add(new ui::SettingNextViewButton(QStringLiteral("視聴画質"), {}, o));
    _homeRow->setObjectName(QStringLiteral("homeQualityRow"));
    // The same options object serves both rows, so the focus request is cleared to leave it with
    // the first row alone.
    o.autoFocus = false;
    _outsideRow = list->add(new ui::SettingNextViewButton(QStringLiteral("宅外視聴画質"), {}, o));
    _outsideRow->setObjectName(QStringLiteral("outsideQualityRow"));
    list->addSpace(24);
    auto* noteBox = list->add(new QWidget);
    auto* line = new QHBoxLayout(noteBox);
    auto* note = new ui::TextView(QStringLiteral("※手動録画時にも同じ画質で保存されます。"), {});
    line->addWidget(note);
    followRatio([line, note, tv](double r) {
        // On a TV a ratio of 1.5 gives side margins of 48 (32 * 1.5). Elsewhere the margins scale
        // from 16, while the font stays at 12.
        line->setContentsMargins(qRound((tv ? 32 : 16) * r), 0, qRound((tv ? 32 : 16) * r), 0);
        ui::TextLook look;
        look.color = ui::argb(0xFFA2A4AA);
        look.font = ui::styleFont(ui::themeOf(note).textTheme.bodyMedium, tv ? 20 * r : 12, 400);
        note->setLook(look);
    });
    list->addStretch();

    QPointer<TunerPlayQualitySetting> self(this);
    const SettingsEnvPtr e = this->env();
    auto open = [self, e](bool home) {
        ui::SettingNextView next;
        next.pageBuilder = [self, e, home]() -> QWidget* {
            // Read when the builder runs, not when the row is made, so the selector starts on the
            // latest loaded index. If this page is gone, it falls back to 1, the initial value of
            // both fields.
            const int index = !self ? 1 : home ? self->_homeIndex : self->_outsideIndex;
            return new TunerPlayQualitySelector(e, home, index);
        };
        next.onReturn = [self] {
            if (self) self->loadQ();
        };
        return next;
    };
    _homeRow->setNextView(open(true));
    _outsideRow->setNextView(open(false));
    _refresh();
    afterFirstFrame([this] { loadQ(); });
}

// The indexes are stored even when the page is not shown; only the redraw is skipped.
void TunerPlayQualitySetting::loadQ() {
    _homeIndex = TunerPlayQualitySelector::readPlayQuality();
    _outsideIndex = TunerPlayQualitySelector::readOutsideQuality();
    if (isShown()) _refresh();
}

void TunerPlayQualitySetting::_refresh() {
    // QMap::value returns an empty string for an index the map lacks, so an unknown index leaves
    // the value text blank.
    _homeRow->setValueText(QualityConverter::qualityIndexMap().value(_homeIndex));
    _outsideRow->setValueText(QualityConverter::qualityIndexMapWithVeryLow().value(_outsideIndex));
}

}  // namespace korvane::settings
