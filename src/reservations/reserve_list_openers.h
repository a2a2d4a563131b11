#pragma once

// What the reservation list reaches above it besides the detail page (item_detail_opener.h):
// the settings' cloud-storage page. The composition root fills it; left empty, the page is a
// plain page with its title.

#include "core/discovered_device.h"
#include "core/future.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_info.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::reservations {

struct ReserveListOpeners {
    // The cloud-storage registration page for the tuner, its plan information and user id.
    std::function<QWidget*(ProviderScope& scope, const DiscoveredDevice& device,
                           const QVariantMap& planInfo, const std::optional<QString>& userId)>
        settingCloudStorage;
};

inline const StateProvider<ReserveListOpeners> reserveListOpenersProvider{
    "reserveListOpenersProvider", ReserveListOpeners{}};

// The stand-in cloud-storage page: "クラウドストレージの登録" with a back button.
[[nodiscard]] QWidget* plainCloudStoragePage();

}  // namespace korvane::reservations
