/*
 * Counts unread notices, publishes read marks as new states and installs the vendor
 * implementations in a scope.
 */
#include "vendor/vendor_providers.h"

namespace korvane {

int NotificationsState::unreadCount() const {
    int n = 0;
    for (const AppNotification& item : items) {
        if (!readIds.contains(item.id)) ++n;
    }
    return n;
}

void NotificationsNotifier::markAsRead(const QString& id) {
    // Edits a copy, so set receives a complete new state; a repeated id changes nothing in it.
    NotificationsState next = _value;
    next.readIds.insert(id);
    set(std::move(next));
}

}  // namespace korvane

#include "vendor/program_likes.h"
#include "vendor/zeradeve_zudud.h"

namespace korvane::vendor {

void installVendorProviders(ProviderScope& scope) {
    installRecordingLikesReader(scope);
    scope.overrideWith<PointHistoryModel>(pointHistoryModelProvider, [](ProviderScope&) {
        auto model = std::make_unique<BackendPointHistoryModel>();
        // Starts when the provider builds the model, before anyone can use it.
        model->prefetchHistory();
        return model;
    });
}

}  // namespace korvane::vendor
