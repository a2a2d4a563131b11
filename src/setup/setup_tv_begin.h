#pragma once

#include "setup/setup_env.h"
#include "ui/setting_page_base.h"

namespace korvane::ui {
class CommonButton;
class QrCodeView;
}  // namespace korvane::ui

namespace korvane::setup {

// The TV edition's easy setup: instead of searching for the tuner, the TV receives its
// connection data from the phone, tablet or desktop app that already uses it. The page tells
// the user to get that app (its two store pages as QR codes) and "次へ" starts waiting.
class SetupTvBegin final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SetupTvBegin(SetupEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ui::CommonButton* nextButton() const { return _next; }
    [[nodiscard]] ui::QrCodeView* appStoreCode() const { return _appStore; }
    [[nodiscard]] ui::QrCodeView* googlePlayCode() const { return _googlePlay; }

  private:
    void _next_();

    SetupEnvPtr _env;
    ui::CommonButton* _next = nullptr;
    ui::QrCodeView* _appStore = nullptr;
    ui::QrCodeView* _googlePlay = nullptr;
};

}  // namespace korvane::setup
