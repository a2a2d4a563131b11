#pragma once

// The viewing quality ("画質"): the quality at home, which is also that of recordings made
// by hand, and the quality outside the home, each opening its choice. The page reads the
// stored qualities after its first frame and again whenever a choice closes.

#include "settings/tuner_setting_base.h"

namespace korvane::ui {
class SettingNextViewButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::settings {

class TunerPlayQualitySetting final : public TunerSettingBase {
    Q_OBJECT
  public:
    explicit TunerPlayQualitySetting(SettingsEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ui::SettingNextViewButton* homeRow() const { return _homeRow; }
    [[nodiscard]] ui::SettingNextViewButton* outsideRow() const { return _outsideRow; }
    [[nodiscard]] int homeIndex() const { return _homeIndex; }
    [[nodiscard]] int outsideIndex() const { return _outsideIndex; }

    void loadQ();

  private:
    void _refresh();

    int _homeIndex = 1;
    int _outsideIndex = 1;
    ui::SettingNextViewButton* _homeRow = nullptr;
    ui::SettingNextViewButton* _outsideRow = nullptr;
};

}  // namespace korvane::settings
