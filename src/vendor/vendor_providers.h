#pragma once

// The vendor services' providers: trend information, service lists, rankings, in-app
// notices and the points watch timer. The likes request per programme is in
// vendor/program_likes.h, the points UI hooks in vendor/dazovare_helper.h.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "vendor/dazovare_watch_timer.h"

namespace korvane {

// The vendor's service list entries and ranked programmes, as the web API gives them.
using ServiceInfo = QVariantMap;

// One in-app notice.
struct AppNotification {
    QString id;
    QString title;
    QString body;
    std::optional<QString> url;
    QDateTime createdAt;
    std::optional<QDateTime> expireAt;
    std::optional<QString> category;
    std::optional<QStringList> platforms;  // absent unless a non-empty list
    std::optional<qint64> maxBuildNumber;
    friend bool operator==(const AppNotification&, const AppNotification&) = default;
};

struct NotificationsState {
    QList<AppNotification> items;
    QSet<QString> readIds;
    bool isLoading = false;
    // The last refresh failed and none has succeeded yet, so `items` is no answer of the
    // backend: the list says that it could not be fetched rather than that there is nothing.
    bool failed = false;
    [[nodiscard]] int unreadCount() const;
    friend bool operator==(const NotificationsState&, const NotificationsState&) = default;
};

// The notices state; the notices client of the vendor services fills it (refresh).
class NotificationsNotifier : public StateNotifier<NotificationsState> {
  public:
    virtual void refresh() {}
    // Publishes the read ids with `id` added.
    virtual void markAsRead(const QString& id);
};

inline const StateProvider<QVariantMap> externalInformationProvider{"externalInformationProvider",
                                                                    {}};

// {"items": the weekly trend rows}, beside the 24-hour ones of externalInformationProvider.
inline const StateProvider<QVariantMap> trendKeywordsProvider{"trendKeywordsProvider", {}};

inline const StateProvider<std::optional<QDateTime>> hotWordLastUpdatedProvider{
    "hotWordLastUpdatedProvider", std::nullopt};

inline const StateProvider<QList<QVariantMap>> liveWordsProvider{"liveWordsProvider", {}};

inline const StateProvider<QList<ServiceInfo>> dovServiceInfoProvider{"dovServiceInfoProvider", {}};

inline const StateProvider<QMap<QString, QList<RankingInfo>>> dovPlayedRankingsProvider{
    "dovPlayedRankingsProvider", {}};

inline const StateProvider<QDateTime> latestDateTimePlayedRankingsProvider{
    "latestDateTimePlayedRankingsProvider",
    QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime)};

inline const StateProvider<QList<RankingInfo>> dovReservedRankingProvider{
    "dovReservedRankingProvider", {}};

namespace vendor {
[[nodiscard]] std::unique_ptr<NotificationsNotifier> makeNotificationsNotifier();
}

// The notices, fetched from the notices app (vendor/notification_service.h).
inline const Provider<NotificationsNotifier> notificationsProvider{
    "notificationsProvider", [](ProviderScope&) { return vendor::makeNotificationsNotifier(); }};

// The points watch timer (vendor/dazovare_watch_timer.h); the player drives it.
inline const Provider<vendor::DazovareWatchTimerNotifier> dazovareWatchTimerProvider{
    "dazovareWatchTimerProvider", [](ProviderScope& scope) {
        return std::make_unique<vendor::DazovareWatchTimerNotifier>(&scope);
    }};

namespace vendor {
// Puts the vendor services' implementations behind the foundation's providers in a new
// scope (the points history model, the likes client); the composition root calls it for
// every scope it makes.
void installVendorProviders(ProviderScope& scope);
}  // namespace vendor

}  // namespace korvane
