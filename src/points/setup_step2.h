#pragma once

// Registration, step 2: how to install the companion points app, with QR codes of its two
// store pages ("web/app_store_url", "web/google_play_url") drawn at run time, then on to the
// code entry.

#include "points/points_page.h"

namespace korvane::ui {
class CommonButton;
class QrCodeView;
}  // namespace korvane::ui

namespace korvane::points {

// The companion app's store pages (settings, shared with the TV's receiving page).
struct StorePages {
    QString appStore;
    QString googlePlay;
    [[nodiscard]] static StorePages fromConfig();
};

class SetupStep2 final : public PointsPage {
    Q_OBJECT
  public:
    SetupStep2(PointsEnvPtr env, bool fromSetup, QWidget* parent = nullptr);
    [[nodiscard]] ui::CommonButton* doneButton() const { return _done; }
    [[nodiscard]] ui::QrCodeView* appStoreCode() const { return _ios; }
    [[nodiscard]] ui::QrCodeView* googlePlayCode() const { return _android; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    [[nodiscard]] QWidget* _stepItem(int number, const QString& text);
    bool _fromSetup;
    ui::CommonButton* _done = nullptr;
    ui::QrCodeView* _ios = nullptr;
    ui::QrCodeView* _android = nullptr;
    bool _focused = false;
};

}  // namespace korvane::points
