#pragma once

#include "core/discovered_device.h"
#include "setup/setup_page.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::setup {

// The tuner part of the wizard is done: opening the page makes the tuner the one the app
// connects to. In a first setup (setup not marked done yet) it marks setup done and "次へ"
// leads to the usage-data consent; its back button takes the mark back. In a re-setup
// "完了する" ends the wizard: after a tuner reset with the shell alone, otherwise back on the
// settings page the re-setup started from ("/setup_root"), or the shell when there is none.
class SetupKorvaneEnd final : public SetupPage {
    Q_OBJECT
  public:
    SetupKorvaneEnd(SetupEnvPtr env, DiscoveredDevice device, QWidget* parent = nullptr);

    [[nodiscard]] bool isFirstSetup() const { return _isFirstSetup; }
    [[nodiscard]] ui::CommonButton* mainButton() const { return _main; }

  private:
    void _load();
    void _next();
    void _nextView();
    void _back();

    DiscoveredDevice _device;
    bool _isFirstSetup = true;
    bool _loaded = false;
    ui::CommonButton* _main = nullptr;
};

}  // namespace korvane::setup
