#pragma once

// The lock's level page ("年齢制限"). Without a kept PIN it registers the level together
// with a new PIN; with one it changes the level once the PIN has been entered. The PIN is
// kept first and the level stored only once the credential store has it; a PIN the store
// refuses changes nothing and says so.

#include "playback/player_helpers.h"
#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

#include <optional>

namespace korvane::ui {
class CommonButton;
class SettingNextViewButton;
}  // namespace korvane::ui

namespace korvane::settings {

class PINConfirm;
class PINRegist;

enum class SettingParenralLockMode { initialSetting, changeLevel };

class SettingParentalLock final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    // `level` and `hasPin` as the lock's top page read them.
    SettingParentalLock(SettingsEnvPtr env, ParentalLevel level, bool hasPin,
                        QWidget* parent = nullptr);

    [[nodiscard]] SettingParenralLockMode mode() const { return _mode; }
    [[nodiscard]] std::optional<ParentalLevel> selectedLevel() const { return _selected; }
    [[nodiscard]] ParentalLevel savedLevel() const { return _saved; }
    // Whether "登録する" would register now.
    [[nodiscard]] bool isValid() const;
    [[nodiscard]] ui::SettingNextViewButton* levelRow() const { return _levelRow; }
    [[nodiscard]] ui::CommonButton* registButton() const { return _button; }
    [[nodiscard]] PINRegist* pinRegist() const { return _regist; }
    [[nodiscard]] PINConfirm* pinConfirm() const { return _confirm; }
    // The registrations answered (tests wait on it).
    [[nodiscard]] int registrations() const { return _registrations; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;

  private:
    void _refresh();
    void _onRegistBtnPressed();
    void _registered(bool ok);

    SettingsEnvPtr _env;
    SettingParenralLockMode _mode;
    std::optional<ParentalLevel> _selected;
    ParentalLevel _saved;
    std::optional<QString> _pin;
    bool _confirmed = false;
    bool _active = true;
    bool _busy = false;
    int _registrations = 0;
    ui::SettingNextViewButton* _levelRow = nullptr;
    PINRegist* _regist = nullptr;
    PINConfirm* _confirm = nullptr;
    ui::CommonButton* _button = nullptr;
};

}  // namespace korvane::settings
