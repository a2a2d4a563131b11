#pragma once

// The parental lock's top page ("視聴年齢制限"): the level, and the PIN change once a PIN
// is kept. Both rows need a connected tuner; the values are read again when a sub-page
// closes.

#include "playback/player_helpers.h"
#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

namespace korvane::ui {
class SettingNextViewButton;
}

namespace korvane::settings {

class SettingParentalLockTop final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SettingParentalLockTop(SettingsEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] ParentalLevel level() const { return _level; }
    [[nodiscard]] bool hasPin() const { return _hasPin; }
    [[nodiscard]] ui::SettingNextViewButton* levelRow() const { return _levelRow; }
    [[nodiscard]] ui::SettingNextViewButton* pinRow() const { return _pinRow; }
    // The reads answered (tests wait on it).
    [[nodiscard]] int reads() const { return _reads; }

  private:
    void _initInternal();
    void _refresh();

    SettingsEnvPtr _env;
    bool _loaded = false;
    ParentalLevel _level = ParentalLevel::unlimit;
    bool _hasPin = false;
    int _reads = 0;
    ui::SettingNextViewButton* _levelRow = nullptr;
    ui::SettingNextViewButton* _pinRow = nullptr;
};

}  // namespace korvane::settings
