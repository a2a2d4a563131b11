#pragma once

// Registration, step 1: is the companion points app set up? "続ける" explains how to get it
// (step 2), "連携をはじめる" goes straight to the code entry (step 3) and takes the focus on
// the TV.

#include "points/points_page.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::points {

class SetupStep1 final : public PointsPage {
    Q_OBJECT
  public:
    SetupStep1(PointsEnvPtr env, bool fromSetup, QWidget* parent = nullptr);
    [[nodiscard]] ui::CommonButton* continueButton() const { return _continue; }
    [[nodiscard]] ui::CommonButton* linkButton() const { return _link; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool _fromSetup;
    ui::CommonButton* _continue = nullptr;
    ui::CommonButton* _link = nullptr;
    bool _focused = false;
};

// Pushes a registration page: on the root navigator on the TV, else on the nearest one.
void pushRegistrationPage(QWidget* from, QWidget* page, const QString& name);

}  // namespace korvane::points
