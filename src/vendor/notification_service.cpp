#include "vendor/notification_service.h"

#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "vendor/cloud_auth_app.h"
#include "vendor/vendor_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

namespace korvane::vendor {

namespace {

const QString kCategory = QStringLiteral("NotificationService");

struct ServiceState {
    bool initialised = false;               // the named app exists and its sign-in was tried
    std::optional<Future<void>> signingIn;  // one anonymous sign-in at a time
    std::optional<qint64> buildNumber;
    QString buildText;
};

ServiceState& state() {
    static ServiceState s;
    return s;
}

CloudAuthApp& noticesApp() { return CloudAuthApp::instance(CloudAuthApp::kNotificationsName); }

Future<void> ensureSignedIn() {
    ServiceState& s = state();
    if (s.signingIn && !s.signingIn->isFinished()) return *s.signingIn;
    // Start-up, the first frame and a resume may all ask at once: one sign-in serves them.
    s.signingIn = noticesApp().restore().then([]() -> Future<void> {
        CloudAuthApp& a = noticesApp();
        if (a.currentUser()) return makeReadyFuture();
        return a.signInAnonymously().then([](const CloudUser&) {});
    });
    return *s.signingIn;
}

std::optional<QString> optionalText(const QVariantMap& map, const char* key) {
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.constEnd() || it->isNull()) return std::nullopt;
    if (it->typeId() != QMetaType::QString)
        throw NoticeFormatError(std::string("notice member of the wrong kind: ") + key);
    return it->toString();
}

}  // namespace

QDateTime parseNoticeTimestamp(const QVariant& value, const QDateTime& nowUtc) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
        if (!t.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid()) t = QDateTime(d, QTime(0, 0), Qt::LocalTime);
        }
        if (!t.isValid()) return nowUtc;
        // A text without a zone is Japan time, whatever the machine's zone.
        if (t.timeSpec() == Qt::LocalTime) t = QDateTime(t.date(), t.time(), QTimeZone(9 * 3600));
        return t.toUTC();
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = value.toMap();
        const qint64 seconds = static_cast<qint64>(m.value(QStringLiteral("_seconds")).toDouble());
        const qint64 nanos =
            static_cast<qint64>(m.value(QStringLiteral("_nanoseconds")).toDouble());
        return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1000000, Qt::UTC);
    }
    return nowUtc;
}

AppNotification appNotificationFromMap(const QVariantMap& map, const QDateTime& nowUtc) {
    AppNotification n;
    n.id = optionalText(map, "id").value_or(QString());
    n.title = optionalText(map, "title").value_or(QString());
    n.body = optionalText(map, "body").value_or(QString());
    n.url = optionalText(map, "url");
    n.category = optionalText(map, "category");
    n.createdAt = parseNoticeTimestamp(map.value(QStringLiteral("createdAt")), nowUtc);
    const QVariant expire = map.value(QStringLiteral("expireAt"));
    if (expire.isValid() && !expire.isNull()) n.expireAt = parseNoticeTimestamp(expire, nowUtc);
    const QVariant platforms = map.value(QStringLiteral("platforms"));
    if (platforms.typeId() == QMetaType::QVariantList && !platforms.toList().isEmpty()) {
        QStringList list;
        for (const QVariant& v : platforms.toList()) list << v.toString();
        n.platforms = list;
    }
    const QVariant build = map.value(QStringLiteral("maxBuildNumber"));
    if (build.isValid() && !build.isNull()) {
        bool ok = false;
        const double d = build.toDouble(&ok);
        if (!ok || build.typeId() == QMetaType::QString || build.typeId() == QMetaType::Bool)
            throw NoticeFormatError("notice member of the wrong kind: maxBuildNumber");
        n.maxBuildNumber = static_cast<qint64>(d);
    }
    return n;
}

QSet<QString> NotificationService::_currentPlatformIds() {
    return {AppConfig::instance().string(QStringLiteral("notices/platform_id"),
                                         QStringLiteral("macos"))};
}

qint64 NotificationService::_getBuildNumber() {
    ServiceState& s = state();
    if (!s.buildNumber) {
        bool ok = false;
        const qint64 n = s.buildText.trimmed().toLongLong(&ok);
        s.buildNumber = ok ? n : 0;
    }
    return *s.buildNumber;
}

void NotificationService::setBuildNumberText(const QString& text) {
    state().buildText = text;
    state().buildNumber.reset();
}

void NotificationService::resetForTests() {
    state().initialised = false;
    state().signingIn.reset();
    state().buildNumber.reset();
}

Future<void> NotificationService::initialize() {
    // Making the named app reads its options; signing in may fail and is tried again by
    // the next fetch.
    (void)noticesApp();
    return ensureSignedIn()
        .then([] { state().initialised = true; })
        .onError([](std::exception_ptr e) {
            state().initialised = false;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Logger::e(
                    QStringLiteral("notices: sign-in failed: %1").arg(QString::fromUtf8(x.what())),
                    kCategory);
            } catch (...) {
            }
        });
}

Future<std::optional<QList<AppNotification>>> NotificationService::fetchAll() {
    using Result = std::optional<QList<AppNotification>>;
    Future<void> ready = state().initialised ? ensureSignedIn() : initialize();
    return ready
        .then([]() -> Future<QJsonValue> {
            if (!noticesApp().currentUser())
                throw CloudAppError("the notices app is not signed in");
            // The whole list at once: it has a bound of its own, above other replies'.
            return noticesApp().callSignedIn(QStringLiteral("notificationEntireFetch"),
                                             QJsonObject(), noticesMaxReplyBytes());
        })
        .then([](const QJsonValue& reply) -> Result {
            if (!reply.isObject()) throw NoticeFormatError("the notices reply is not a map");
            const QJsonObject o = reply.toObject();
            if (o.value("success") != QJsonValue(true) || !o.value("data").isArray())
                throw NoticeFormatError("the notices reply has no success and data list");
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const qint64 build = _getBuildNumber();
            const QSet<QString> platforms = _currentPlatformIds();
            QList<AppNotification> out;
            for (const QJsonValue& v : o.value("data").toArray()) {
                if (!v.isObject()) continue;
                const AppNotification n = appNotificationFromMap(v.toObject().toVariantMap(), now);
                if (n.id.isEmpty()) continue;
                if (n.expireAt && *n.expireAt <= now) continue;
                if (n.maxBuildNumber && *n.maxBuildNumber < build) continue;
                if (n.platforms) {
                    bool match = false;
                    for (const QString& p : *n.platforms) match = match || platforms.contains(p);
                    if (!match) continue;
                }
                out.append(n);
            }
            return out;
        })
        .onError([](std::exception_ptr e) -> Result {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Logger::e(
                    QStringLiteral("notices: fetch failed: %1").arg(QString::fromUtf8(x.what())),
                    kCategory);
            } catch (...) {
            }
            return std::nullopt;
        });
}

void NotificationService::markAsRead(const QString& id) {
    AppPreferences& prefs = AppPreferences::instance();
    QStringList ids = prefs.readNotificationIds();
    if (!ids.contains(id)) ids.append(id);
    prefs.setReadNotificationIds(ids);
}

void BackendNotificationsNotifier::refresh() {
    if (_refreshing) return;
    _refreshing = true;
    NotificationsState loading = _value;
    loading.isLoading = true;
    set(loading);
    QPointer<BackendNotificationsNotifier> self(this);
    NotificationService::fetchAll().whenDone(
        this, [self](const Future<std::optional<QList<AppNotification>>>& done) {
            if (!self) return;
            NotificationsState next = self->_value;
            next.isLoading = false;
            const auto fetched = done.hasValue() ? done.value() : std::nullopt;
            if (fetched) {
                // Marks of notices that are gone are forgotten; a failed fetch forgets none.
                const QStringList stored = AppPreferences::instance().readNotificationIds();
                QSet<QString> ids;
                for (const AppNotification& n : *fetched) ids.insert(n.id);
                QStringList kept;
                for (const QString& id : stored)
                    if (ids.contains(id) && !kept.contains(id)) kept.append(id);
                if (kept.size() < stored.size())
                    AppPreferences::instance().setReadNotificationIds(kept);
                next.items = *fetched;
                next.readIds = QSet<QString>(kept.begin(), kept.end());
            }
            self->set(next);
            self->_refreshing = false;
        });
}

void BackendNotificationsNotifier::markAsRead(const QString& id) {
    NotificationService::markAsRead(id);
    NotificationsNotifier::markAsRead(id);
}

std::unique_ptr<NotificationsNotifier> makeNotificationsNotifier() {
    return std::make_unique<BackendNotificationsNotifier>();
}

}  // namespace korvane::vendor
