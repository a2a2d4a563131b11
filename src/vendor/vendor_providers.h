#pragma once

// The vendor services' providers: trend information, service lists, rankings, in-app
// notices and the points history.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include "core/providers.h"
#include "core/state/provider_scope.h"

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
    friend bool operator==(const AppNotification&, const AppNotification&) = default;
};

struct NotificationsState {
    QList<AppNotification> items;
    QSet<QString> readIds;
    bool isLoading = false;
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

inline const Provider<NotificationsNotifier> notificationsProvider{
    "notificationsProvider",
    [](ProviderScope&) { return std::make_unique<NotificationsNotifier>(); }};

}  // namespace korvane
