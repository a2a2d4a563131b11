#pragma once

// The usage-data consent ("利用データの送信"): one switch that gates the usage telemetry
// and the likes everywhere, its explanation and the usage-data terms.

#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

namespace korvane::ui {
class CommonButtonMini1;
class SettingToggleButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::settings {

class SettingUserDataSending final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SettingUserDataSending(SettingsEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ui::SettingToggleButton* toggle() const { return _toggle; }
    [[nodiscard]] ui::CommonButtonMini1* termsButton() const { return _terms; }
    [[nodiscard]] bool consent() const { return _consent; }

    static inline const QString kExplanation = QStringLiteral(
        "番組に「Good!!」したり、ポイ活機能を利用するときに、利用データを送信します。オフにし"
        "ても、通常どおりアプリをご利用いただけます。\n\n※オンにすると、利用規約に同意したもの"
        "とみなします。");

  private:
    void _setConsent(bool consent);

    SettingsEnvPtr _env;
    ProviderScope& _scope;
    bool _consent = false;
    bool _prefsOpen = false;
    ui::SettingToggleButton* _toggle = nullptr;
    ui::TextView* _explanation = nullptr;
    ui::CommonButtonMini1* _terms = nullptr;
};

}  // namespace korvane::settings
