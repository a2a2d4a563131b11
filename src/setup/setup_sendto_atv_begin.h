#pragma once

#include "setup/setup_env.h"
#include "ui/setting_page_base.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::setup {

// Handing this app's tuner to a TV edition waiting in its first setup on the same network:
// what it does, and "端末を探す", which opens a new search each time.
class SetupSendtoAtvBegin final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SetupSendtoAtvBegin(SetupEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ui::CommonButton* searchButton() const { return _search; }

  private:
    SetupEnvPtr _env;
    ui::CommonButton* _search = nullptr;
};

}  // namespace korvane::setup
