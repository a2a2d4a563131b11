#pragma once

// The recording destination ("録画の保存先"): the tuner's disk or the cloud store, stored
// as the preference "useCloudStorage" (1 the cloud, anything else the disk). A choice that
// is not available, or the one already chosen, does not react.

#include "settings/tuner_setting_base.h"

namespace korvane::ui {
class SettingCheckButton;
}

namespace korvane::settings {

class SettingSelectStorage final : public TunerSettingBase {
    Q_OBJECT
  public:
    SettingSelectStorage(SettingsEnvPtr env, bool hddAvailable, bool cloudAvailable,
                         QString planText, QWidget* parent = nullptr);

    [[nodiscard]] bool cloudSelected() const { return _cloudSelected; }
    // Null when neither store is available (the page then invites to connect one).
    [[nodiscard]] ui::SettingCheckButton* hddRow() const { return _hdd; }
    [[nodiscard]] ui::SettingCheckButton* cloudRow() const { return _cloud; }

  private:
    void _select(bool hdd);
    void _refresh();

    bool _hddAvailable;
    bool _cloudAvailable;
    bool _cloudSelected = false;
    ui::SettingCheckButton* _hdd = nullptr;
    ui::SettingCheckButton* _cloud = nullptr;
};

}  // namespace korvane::settings
