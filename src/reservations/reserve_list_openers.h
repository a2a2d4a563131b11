#pragma once

// What the reservation list reaches above it: the programme detail page (with its two
// converters) and the settings' cloud-storage page. The composition root fills them; left
// empty, the detail page is not opened (logged), the converters keep the entry's or the
// reservation's own fields, and the cloud-storage page is a plain page with its title.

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
    // The channel-programme map of a stored guide entry.
    std::function<Future<QVariantMap>(ProviderScope& scope, const store::VideoEPGInfoEntity& entry)>
        convertToLiveProgramInfo;
    // The channel-programme map of a reservation without a guide entry.
    std::function<QVariantMap(ProviderScope& scope,
                              const dovur::v1::X_ScheduledRecordingItem& reservation)>
        itemDetailInfoFromReservationInfo;
    // Pushes the detail page of a channel programme with its reservation above `from`;
    // completes once that page has closed.
    std::function<Future<void>(QWidget* from, const QVariantMap& item,
                               const dovur::v1::X_ScheduledRecordingItem& reservation)>
        openItemDetail;
    // The cloud-storage registration page for the tuner, its plan information and user id.
    std::function<QWidget*(ProviderScope& scope, const DiscoveredDevice& device,
                           const QVariantMap& planInfo, const std::optional<QString>& userId)>
        settingCloudStorage;
};

inline const StateProvider<ReserveListOpeners> reserveListOpenersProvider{
    "reserveListOpenersProvider", ReserveListOpeners{}};

// The stand-in cloud-storage page: "クラウドストレージの登録" with a back button.
[[nodiscard]] QWidget* plainCloudStoragePage();

// The default converters.
[[nodiscard]] QVariantMap plainProgramInfo(const store::VideoEPGInfoEntity& entry);
[[nodiscard]] QVariantMap plainReservationInfo(const dovur::v1::X_ScheduledRecordingItem& r);

}  // namespace korvane::reservations
