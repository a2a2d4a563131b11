#pragma once

// The free plan's start ("クラウド録画をはじめる"): the tuner's own account, made from its
// model and serial, is stored on the tuner and its plan read. A tuner that cannot say who it
// is gets no account.

#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/tuner_setting_base.h"

#include <QString>

namespace korvane::settings {

class SettingCloudStartFreePlan final : public TunerSettingBase {
    Q_OBJECT
  public:
    SettingCloudStartFreePlan(SettingsEnvPtr env, DiscoveredDevice tuner,
                              QWidget* parent = nullptr);

    struct Result {
        QString title;
        QString msg;
    };
    [[nodiscard]] QWidget* startButton() const { return _button; }
    void startFreePlan();
    // The start itself; fails (before any write) when the tuner does not say who it is.
    Future<Result> startFreePlanCore();

  private:
    DiscoveredDevice _tuner;
    bool _closeAfterwards = false;
    QWidget* _button = nullptr;
};

}  // namespace korvane::settings
