#pragma once

#include "core/discovered_device.h"
#include "setup/setup_page.h"

#include <QSpacerItem>

#include <optional>

namespace korvane::ui {
class CommonButton;
class CommonButtonMini1;
class SettingToggleButton;
}  // namespace korvane::ui

namespace korvane::setup {

// Whether the app may send usage data: one switch, stored at once on every change (true
// when nothing was stored yet), the usage-data terms, and "次へ" to the points programme.
class SetupPermissionSendingActivity final : public SetupPage {
    Q_OBJECT
  public:
    SetupPermissionSendingActivity(SetupEnvPtr env, std::optional<DiscoveredDevice> device,
                                   QWidget* parent = nullptr);

    [[nodiscard]] bool agreed() const { return _agreed; }
    void setAgreed(bool agreed);
    [[nodiscard]] ui::SettingToggleButton* toggle() const { return _toggle; }
    [[nodiscard]] ui::CommonButtonMini1* termsButton() const { return _terms; }
    [[nodiscard]] ui::CommonButton* nextButton() const { return _next; }

    // w: min(W - 20, 480) from 402 pixels on, else W - W / 480 x 20.
    [[nodiscard]] static double contentWidth(double availableWidth);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    std::optional<DiscoveredDevice> _device;
    bool _agreed = true;
    ui::SettingToggleButton* _toggle = nullptr;
    ui::CommonButtonMini1* _terms = nullptr;
    ui::CommonButton* _next = nullptr;
    QWidget* _explanation = nullptr;
    QSpacerItem* _termsGap = nullptr;
};

}  // namespace korvane::setup
