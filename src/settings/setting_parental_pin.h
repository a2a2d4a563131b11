#pragma once

// The PIN change page ("暗証番号の変更"): the current PIN first, then the new one twice.
// A new PIN the credential store refuses leaves the old one and says so.

#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

#include <optional>

namespace korvane::ui {
class CommonButton;
}

class QVBoxLayout;

namespace korvane::settings {

class PINConfirm;
class PINRegist;

enum class PINSettingMode { pinConfirmation, pinRegist };

class SettingParentalPIN final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SettingParentalPIN(SettingsEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] PINSettingMode mode() const { return _mode; }
    [[nodiscard]] PINConfirm* pinConfirm() const { return _confirm; }
    [[nodiscard]] PINRegist* pinRegist() const { return _regist; }
    // "登録する", or null while it is not there.
    [[nodiscard]] ui::CommonButton* registButton() const { return _button; }
    [[nodiscard]] int registrations() const { return _registrations; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;

  private:
    void _setMode(PINSettingMode mode);
    void _refresh();
    void _registPIN();

    SettingsEnvPtr _env;
    PINSettingMode _mode = PINSettingMode::pinConfirmation;
    bool _buttonShown = true;
    bool _busy = false;
    std::optional<QString> _newPin;
    int _registrations = 0;
    double _ratio = 1.0;
    QWidget* _column = nullptr;
    QVBoxLayout* _layout = nullptr;
    PINConfirm* _confirm = nullptr;
    PINRegist* _regist = nullptr;
    ui::CommonButton* _button = nullptr;
};

}  // namespace korvane::settings
