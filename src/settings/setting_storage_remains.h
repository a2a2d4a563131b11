#pragma once

// The remaining capacity of a tuner's stores ("ストレージの残り容量"): for the internal and
// the external disk and the cloud store how full each is, how long they can still record
// at the user's recording quality, and how much cloud playback is left this month (a
// spinner until the tuner says).

#include "core/discovered_device.h"
#include "dovur/v1/dovur.pb.h"
#include "settings/storage_setting_rules.h"
#include "settings/tuner_setting_base.h"

#include <optional>

class QVBoxLayout;

namespace korvane::settings {

class SettingStorageRemains final : public TunerSettingBase {
    Q_OBJECT
  public:
    SettingStorageRemains(SettingsEnvPtr env, std::optional<RemainingCapacity> internal,
                          std::optional<RemainingCapacity> external,
                          std::optional<RemainingCapacity> cloud, DiscoveredDevice tuner,
                          QWidget* parent = nullptr);

    [[nodiscard]] bool downloadLoaded() const { return _downloadLoaded; }
    [[nodiscard]] qint64 downloadRemaining() const { return _downloadRemaining; }
    // The texts the page shows, top to bottom (a spinner reads "…").
    [[nodiscard]] QStringList texts() const;
    // The used share the bar of storage row `index` is filled to (0..1).
    [[nodiscard]] QList<double> barFills() const;

  private:
    void _build();
    void _storageRow(const QString& name, const RemainingCapacity& capacity);
    void _remainTime(std::optional<double> seconds, const QString& title,
                     std::optional<dovur::v1::DMS_X_SRS_QUALITY> quality);

    std::optional<RemainingCapacity> _internal;
    std::optional<RemainingCapacity> _external;
    std::optional<RemainingCapacity> _cloud;
    DiscoveredDevice _tuner;
    qint64 _downloadRemaining = 0;
    bool _downloadLoaded = false;
    std::optional<dovur::v1::DMS_X_SRS_QUALITY> _quality;
    QWidget* _content = nullptr;
    QVBoxLayout* _rows = nullptr;
};

}  // namespace korvane::settings
