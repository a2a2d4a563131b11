/*
 * Puts settings pages built by the provider's openers onto the root navigator. Both functions
 * check what they need before building a page and navigate only once the opener has returned one,
 * so a false answer leaves the route stack as it was.
 */
#include "connection/settings_page_openers.h"

#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "connection/connection_providers.h"

namespace korvane {

bool openCloudStorageSettingOnRoot(ProviderScope& scope, const QString& userId,
                                   const std::optional<QJsonObject>& planInfo) {
    if (scope.isDisposed()) return false;
    const SettingsPageOpeners openers = scope.read(settingsPageOpenersProvider).value();
    const QList<DiscoveredDevice> tuners = scope.read(connectedDevicesProvider).value();
    Navigator* nav = rootNavigatorKey().currentState();
    // The empty checks guard front() and first() below, which need at least one element.
    if (!openers.cloudStoragePage || tuners.isEmpty() || nav == nullptr || nav->routes().isEmpty())
        return false;
    QWidget* page = openers.cloudStoragePage(scope, tuners.front(), userId, planInfo);
    if (page == nullptr) return false;
    Route* first = nav->routes().first();
    // The predicate stops the removal at the bottom route: routes A, B, C become A and the new
    // page.
    nav->pushAndRemoveUntil(page, [first](Route* r) { return r == first; },
                            {QStringLiteral("/setting_cloud_storage"), {}});
    return true;
}

bool openStorageSettingOnRoot(ProviderScope& scope, const DiscoveredDevice& tuner, bool inPinP) {
    if (scope.isDisposed()) return false;
    const SettingsPageOpeners openers = scope.read(settingsPageOpenersProvider).value();
    Navigator* nav = rootNavigatorKey().currentState();
    if (!openers.storagePage || nav == nullptr) return false;
    QWidget* page = openers.storagePage(scope, tuner, inPinP);
    if (page == nullptr) return false;
    // Nothing is removed here; the routes already open stay beneath the page.
    nav->push(page, {QStringLiteral("/setting_storage"), {}});
    return true;
}

}  // namespace korvane
