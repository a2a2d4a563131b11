#pragma once

// One registered computer: its name and expiry as the title, and the row that removes its
// registration from the tuner ("端末の登録を解除する"). The page closes once the tuner has
// removed it; the registration page then reads its list again.

#include "connection/connection_providers.h"
#include "core/discovered_device.h"
#include "settings/tuner_setting_base.h"

#include <chrono>

namespace korvane::settings {

class NextViewButton;

class TunerRemoteExpiring final : public TunerSettingBase {
    Q_OBJECT
  public:
    // `self`: whether it is this computer; `remaining`: the time left until its expiry.
    TunerRemoteExpiring(SettingsEnvPtr env, DiscoveredDevice tuner, PairngDevice device, bool self,
                        std::chrono::seconds remaining, QWidget* parent = nullptr);

    // "<name>  <expiry text with its prefix>".
    [[nodiscard]] static QString titleFor(const PairngDevice& device,
                                          std::chrono::seconds remaining);

    [[nodiscard]] const PairngDevice& device() const { return _device; }
    [[nodiscard]] bool isSelf() const { return _self; }
    [[nodiscard]] NextViewButton* unregisterRow() const { return _row; }
    // An unregistration is under way.
    [[nodiscard]] bool busy() const { return _busy; }

  private:
    void _unregister();

    DiscoveredDevice _tuner;
    PairngDevice _device;
    bool _self;
    bool _busy = false;
    NextViewButton* _row = nullptr;
};

}  // namespace korvane::settings
