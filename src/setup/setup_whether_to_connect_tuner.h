#pragma once

#include "setup/setup_page.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::setup {

// Whether a tuner is set up now: "次へ" goes on to find one (setup not done yet);
// "テレビチューナーを持っていない" marks setup done and goes to the usage-data consent.
class SetupWhetherToConnectTuner final : public SetupPage {
    Q_OBJECT
  public:
    explicit SetupWhetherToConnectTuner(SetupEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ui::CommonButton* nextButton() const { return _next; }
    [[nodiscard]] ui::CommonButton* noTunerButton() const { return _noTuner; }

  private:
    ui::CommonButton* _next = nullptr;
    ui::CommonButton* _noTuner = nullptr;
};

}  // namespace korvane::setup
