#pragma once

// "機能を制限する": whether the tuner's remote function is stopped, which blocks every
// access to the tuner from outside the home. Its one row opens the selector that stops or
// restarts it, and the page reads the state again when the selector closes.

#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/tuner_setting_base.h"

namespace korvane::ui {
class SettingNextViewButton;
}

namespace korvane::settings {

// Whether the tuner's remote function is on: a tuner that does not answer 0 (a failed call
// included) counts as on, not stopped.
[[nodiscard]] Future<bool> readRemoteFunctionOn(const DiscoveredDevice& tuner,
                                                const StateReaderPtr& reader);

class TunerRemoteRestriction final : public TunerSettingBase {
    Q_OBJECT
  public:
    TunerRemoteRestriction(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    [[nodiscard]] bool remoteFunctionOn() const { return _remoteOn; }
    [[nodiscard]] ui::SettingNextViewButton* row() const { return _row; }
    // Reads finished since the page opened.
    [[nodiscard]] int loads() const { return _loads; }

    void update();

  signals:
    void updated();

  private:
    void _refresh();

    DiscoveredDevice _tuner;
    bool _remoteOn = true;
    int _loads = 0;
    ui::SettingNextViewButton* _row = nullptr;
};

}  // namespace korvane::settings
