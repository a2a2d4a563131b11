#pragma once

// The in-app notices: the callable "notificationEntireFetch" of the cloud app
// "notifications" (signed in anonymously), filtered for this app (expiry, build number,
// platform), and the notices state behind notificationsProvider. Read marks live only in
// the preference "readNotificationIds". A failed fetch is told apart from an empty one: it
// keeps the items shown and the read marks.

#include "core/future.h"
#include "vendor/vendor_providers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace korvane::vendor {

// A notice member of the wrong kind.
class NoticeFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws NoticeFormatError; `now` stands in for missing or unreadable times.
[[nodiscard]] AppNotification appNotificationFromMap(const QVariantMap& map,
                                                     const QDateTime& nowUtc);
// "createdAt"/"expireAt": an ISO text (local = Japan time without a zone), a
// {"_seconds", "_nanoseconds"} map, else `nowUtc`.
[[nodiscard]] QDateTime parseNoticeTimestamp(const QVariant& value, const QDateTime& nowUtc);

class NotificationService final {
  public:
    // Makes sure the named app exists and is signed in; never fails.
    [[nodiscard]] static Future<void> initialize();
    // The notices for this app; none when the fetch failed (an empty list is a fetch that
    // found nothing).
    [[nodiscard]] static Future<std::optional<QList<AppNotification>>> fetchAll();
    static void markAsRead(const QString& id);

    // The platform ids a notice may name ("notices/platform_id", default "macos").
    [[nodiscard]] static QSet<QString> _currentPlatformIds();
    // The app's build number: the text given at start-up read as a decimal integer (0 when
    // it does not parse or was not given).
    [[nodiscard]] static qint64 _getBuildNumber();
    static void setBuildNumberText(const QString& text);
    static void resetForTests();
};

// The notices state with the refresh and read marks that reach the backend and preferences.
class BackendNotificationsNotifier final : public NotificationsNotifier {
  public:
    void refresh() override;
    void markAsRead(const QString& id) override;
    [[nodiscard]] bool isRefreshing() const { return _refreshing; }

  private:
    bool _refreshing = false;
    bool _fetchedOnce = false;
};

}  // namespace korvane::vendor
