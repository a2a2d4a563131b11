#pragma once

// The choice of one viewing quality: "画質" at home (also the quality of recordings made
// by hand; プレミアム, スタンダード, ライト) or "宅外視聴画質" outside the home (the same and
// エコ). A press stores the choice, also the one already checked, and closes the page.

#include "settings/tuner_setting_base.h"

#include <QList>
#include <QMap>

namespace korvane::ui {
class SettingCheckButton;
}

namespace korvane::settings {

class TunerPlayQualitySelector final : public TunerSettingBase {
    Q_OBJECT
  public:
    // `home`: the home quality, else the outside one; `index`: the current choice.
    TunerPlayQualitySelector(SettingsEnvPtr env, bool home, int index, QWidget* parent = nullptr);

    [[nodiscard]] bool home() const { return _home; }
    [[nodiscard]] const QMap<int, QString>& choices() const { return _choices; }
    [[nodiscard]] const QList<ui::SettingCheckButton*>& rows() const { return _rows; }

    // The stored home quality as a choice of the home list: an outside-only quality reads
    // as the nearest home one.
    [[nodiscard]] static int readPlayQuality();
    // The stored outside quality as a choice of the outside list.
    [[nodiscard]] static int readOutsideQuality();
    // Stores the choice `index` as the home or the outside quality.
    static void storeQuality(bool home, int index);

  private:
    void _choose(int index);

    bool _home;
    int _index;
    QMap<int, QString> _choices;
    QList<ui::SettingCheckButton*> _rows;
};

}  // namespace korvane::settings
