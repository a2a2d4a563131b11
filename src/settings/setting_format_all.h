#pragma once

// The initialisation of a tuner's disks ("ハードディスクの初期化"): after an alert-styled
// confirmation every ready disk is formatted, the internal one first, one after the other.
// Success is said only when the tuner's drive list could be read and every disk it formatted
// answered 0; anything else names what failed.

#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/storage_setting_rules.h"
#include "settings/tuner_setting_base.h"

namespace korvane::ui {
class CommonButton;
}

namespace korvane::settings {

class SettingFormatAll final : public TunerSettingBase {
    Q_OBJECT
  public:
    SettingFormatAll(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    [[nodiscard]] ui::CommonButton* startButton() const { return _button; }
    // The confirmation, then the formats.
    void start();
    // The formats themselves, under the waiting dialog; the outcome also goes to its dialog.
    Future<FormatAllOutcome> formatAllDrive();

  private:
    Future<FormatAllOutcome> _task();

    DiscoveredDevice _tuner;
    ui::CommonButton* _button = nullptr;
};

}  // namespace korvane::settings
