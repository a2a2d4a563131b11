#pragma once

// Registration, step 4: the points programme is ready. The registration-bonus dialog shows
// once when the backend granted one; the page cannot be left backwards; "完了" goes to the
// app's home (from setup) or to the missions in the shell's right pane (from the menu).

#include "points/points_page.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::points {

class SetupStep4 final : public PointsPage {
    Q_OBJECT
  public:
    SetupStep4(PointsEnvPtr env, bool fromSetup, bool showBonus, QWidget* parent = nullptr);
    [[nodiscard]] ui::CommonButton* doneButton() const { return _done; }
    [[nodiscard]] bool showBonus() const { return _showBonus; }
    [[nodiscard]] int bonusShown() const { return _bonusShown; }

    void done();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool _fromSetup;
    bool _showBonus;
    int _bonusShown = 0;
    bool _started = false;
    ui::CommonButton* _done = nullptr;
};

}  // namespace korvane::points
