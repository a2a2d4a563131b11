#pragma once

// The settings pages that screens below the settings open: the recording settings of a
// tuner (the home view's new-disk dialog) and the cloud-storage registration (the plan
// dialogs of the home view and the player, the reservation list's badge). The composition
// root fills the provider; left empty, nothing opens.

#include "core/discovered_device.h"
#include "core/state/provider_scope.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvane {

struct SettingsPageOpeners {
    // The recording settings of `tuner`; `inPinP` while a video plays in the mini player.
    std::function<QWidget*(ProviderScope& scope, const DiscoveredDevice& tuner, bool inPinP)>
        storagePage;
    // The cloud-storage registration of `tuner` for its user id and plan.
    std::function<QWidget*(ProviderScope& scope, const DiscoveredDevice& tuner,
                           const QString& userId, const std::optional<QJsonObject>& planInfo)>
        cloudStoragePage;
};

inline const StateProvider<SettingsPageOpeners> settingsPageOpenersProvider{
    "settingsPageOpenersProvider", SettingsPageOpeners{}};

// Opens the cloud-storage registration of the first connected tuner on the root navigator,
// above its first page (what was opened over it goes). False when there is no tuner, no
// opener or no root navigator.
bool openCloudStorageSettingOnRoot(ProviderScope& scope, const QString& userId,
                                   const std::optional<QJsonObject>& planInfo);
// Pushes the recording settings of `tuner` on the root navigator; false as above.
bool openStorageSettingOnRoot(ProviderScope& scope, const DiscoveredDevice& tuner, bool inPinP);

}  // namespace korvane
