#pragma once

// The app reset ("アプリの初期化"): after a confirmation, the pollers stop, both cloud apps
// sign out, every preference, database row, cached file and kept secret goes (the client id
// stays), the parental lock forgets its level, and the app starts again at the first-run
// setup. Nothing on the tuner is touched.

#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::settings {

class SettingResetApp final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SettingResetApp(SettingsEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ui::CommonButton* resetButton() const { return _button; }
    // Whether the reset ran (false: not confirmed, or the page went).
    [[nodiscard]] Future<bool> reset();

  private:
    [[nodiscard]] Future<void> _wipe();

    SettingsEnvPtr _env;
    ui::CommonButton* _button = nullptr;
    bool _running = false;
};

}  // namespace korvane::settings
