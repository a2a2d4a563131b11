#pragma once

// "チューナーのリモート機能を停止": two choices, "無効" (the remote function runs) and "有効"
// (it is stopped). Choosing the other one stops the function after a confirmation, or
// restarts it at once, and reads the state again; the checked one does nothing. After a
// stop the selector closes; after a restart the user may go on to the registration page.

#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/tuner_setting_base.h"

namespace korvane::ui {
class SettingCheckButton;
}

namespace korvane::settings {

class TunerRemoteRestrictionSelector final : public TunerSettingBase {
    Q_OBJECT
  public:
    // `remoteOn`: the state as the opener knew it.
    TunerRemoteRestrictionSelector(SettingsEnvPtr env, DiscoveredDevice tuner, bool remoteOn,
                                   QWidget* parent = nullptr);

    [[nodiscard]] bool remoteFunctionOn() const { return _remoteOn; }
    [[nodiscard]] ui::SettingCheckButton* keepRow() const { return _keep; }
    [[nodiscard]] ui::SettingCheckButton* stopRow() const { return _stop; }
    // A stop or a restart is under way.
    [[nodiscard]] bool busy() const { return _busy; }
    // Reads finished since the page opened.
    [[nodiscard]] int loads() const { return _loads; }

    void update();

  signals:
    void updated();

  private:
    void _choose(bool stop);
    Future<void> _denyRemote();
    Future<void> _grantRemote();
    void _refresh();

    DiscoveredDevice _tuner;
    bool _remoteOn = false;
    bool _busy = false;
    int _loads = 0;
    ui::SettingCheckButton* _keep = nullptr;
    ui::SettingCheckButton* _stop = nullptr;
};

}  // namespace korvane::settings
