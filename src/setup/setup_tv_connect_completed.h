#pragma once

#include "core/discovered_device.h"
#include "setup/setup_env.h"
#include "ui/setting_page_base.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::setup {

// The handed-over tuner is the one the app connects to from now on (saved as the page
// opens). The setup end page's rule decides the rest: in a first setup (setup not marked
// done) it marks setup done and "次へ" leads to the usage-data consent, and back takes the
// mark back; in a re-setup "完了する" returns to the settings page it started from
// ("/setup_root"), or, with none, the shell replaces the stack.
class SetupTvConnectCompleted final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    SetupTvConnectCompleted(SetupEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    [[nodiscard]] bool isFirstSetup() const { return _firstSetup; }
    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] ui::CommonButton* mainButton() const { return _main; }

  protected:
    Future<bool> onBackPressed() override;

  private:
    void _load();
    void _pressed();

    SetupEnvPtr _env;
    DiscoveredDevice _tuner;
    bool _firstSetup = true;
    bool _loaded = false;
    ui::CommonButton* _main = nullptr;
};

}  // namespace korvane::setup
