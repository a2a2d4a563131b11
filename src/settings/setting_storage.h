#pragma once

// The recording settings of one tuner ("録画設定"): where new recordings go (the tuner's
// disk or the cloud store), how much room is left, registering a new external disk,
// registering the cloud store and initialising the disks.
//
// The page reads the tuner's drives, its cloud user id with the plan, and whether it
// records after its first frame. Until then, and while the tuner records or could not say
// whether it does, the rows that change the storage are disabled. It reads again after its
// sub-pages close and after a registration.

#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/storage_setting_rules.h"
#include "settings/tuner_setting_base.h"

#include <QJsonObject>

#include <optional>

namespace korvane::ui {
class SettingColumnButton;
class SettingList;
class SettingNextViewButton;
}  // namespace korvane::ui

namespace korvane::settings {

class SettingStorage final : public TunerSettingBase {
    Q_OBJECT
  public:
    SettingStorage(SettingsEnvPtr env, DiscoveredDevice tuner, bool inPinP,
                   QWidget* parent = nullptr);

    static inline const QString kRouteName = QStringLiteral("/setting_storage");

    enum class Row { destination, remains, registerDisk, cloud, formatAll };
    [[nodiscard]] ui::SettingNextViewButton* row(Row which) const;

    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] bool cloudEnabled() const { return _cloudEnabled; }
    [[nodiscard]] const std::optional<QString>& cloudUserId() const { return _cloudUserId; }
    [[nodiscard]] const std::optional<QJsonObject>& planInfo() const { return _planInfo; }
    [[nodiscard]] const std::optional<vendor::CloudStoragePlanStatus>& planStatus() const {
        return _planStatus;
    }
    [[nodiscard]] const DriveValues& drives() const { return _drives; }
    [[nodiscard]] const std::optional<RemainingCapacity>& cloudCapacity() const {
        return _cloudCapacity;
    }
    [[nodiscard]] bool hddDestination() const { return _hddDestination; }
    [[nodiscard]] bool recordingBusy() const { return _recording.value_or(true); }
    // Reads finished since the page opened.
    [[nodiscard]] int updates() const { return _updates; }
    [[nodiscard]] QString planText() const;

    // Reads the drives, the cloud account and the destination again.
    Future<void> updateDrives(const QString& tunerUrl);
    // The external disk's registration: the confirmation, the format and its outcome.
    void registerExternalDisk();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _start();
    Future<void> _fetchPlan();
    void _reloadCloudStorageInfo();
    void _updateStorage();
    void _refresh();
    [[nodiscard]] int _loadUseCloudStorage() const;

    DiscoveredDevice _tuner;
    bool _inPinP;
    bool _loaded = false;
    bool _cloudEnabled = false;
    std::optional<QString> _cloudUserId;
    std::optional<QJsonObject> _planInfo;
    std::optional<vendor::CloudStoragePlanStatus> _planStatus;
    DriveValues _drives;
    std::optional<RemainingCapacity> _cloudCapacity;
    bool _hddDestination = true;
    std::optional<bool> _recording;
    int _updates = 0;
    ui::SettingList* _list = nullptr;
    ui::SettingNextViewButton* _destination = nullptr;
    ui::SettingNextViewButton* _remains = nullptr;
    ui::SettingNextViewButton* _register = nullptr;
    ui::SettingNextViewButton* _cloud = nullptr;
    ui::SettingNextViewButton* _format = nullptr;
};

}  // namespace korvane::settings
