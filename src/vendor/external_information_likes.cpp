// The likes API client of ExternalInformation: one request at a time for the whole app,
// shared GETs per programme and an hour-long cache of every reply.

#include "core/app_preferences.h"
#include "core/logger.h"
#include "tuner/simple_semaphore.h"
#include "vendor/external_information.h"
#include "vendor/vendor_http.h"
#include "vendor/vendor_settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvane::vendor {

namespace {

const QString kLikesBase = QStringLiteral("vendor/likes_api_base");
const QString kLikesKey = QStringLiteral("vendor/likes_api_key");
constexpr qint64 kFreshMs = 3600 * 1000;

struct CacheItem {
    QVariantMap data;
    qint64 timeMs = 0;
};

struct LikesState {
    QHash<QString, CacheItem> cache;
    QHash<QString, Future<QVariantMap>> ongoing;
    SimpleSemaphore semaphore{1};
    std::optional<QString> userId;
};

LikesState& state() {
    static LikesState* s = new LikesState;  // lives for the process, like its requests
    return *s;
}

qint64 nowMs() { return vendorNow().toMSecsSinceEpoch(); }

QString cacheKey(const QString& type, qint64 serviceId, qint64 eventId, const QString& start,
                 const QString& name) {
    return type + QLatin1Char('_') + QString::number(serviceId) + QLatin1Char('_') +
           QString::number(eventId) + QLatin1Char('_') + start + QLatin1Char('_') + name;
}

QByteArray jsonText(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The members in the order the API documents (a JSON object of Qt would sort them).
QByteArray requestBody(const QString& type, qint64 serviceId, qint64 eventId, const QString& start,
                       const QString& name, const QString& userId) {
    return "{\"Program\":{\"BroadcastType\":" + jsonText(type) +
           ",\"ServiceId\":" + QByteArray::number(serviceId) +
           ",\"EventId\":" + QByteArray::number(eventId) + ",\"StartTime\":" + jsonText(start) +
           ",\"Name\":" + jsonText(name) + "},\"UserId\":" + jsonText(userId) + "}";
}

std::optional<QVariantMap> replyObject(const HttpReply& reply, std::initializer_list<int> ok) {
    if (!reply.transportOk || std::find(ok.begin(), ok.end(), reply.status) == ok.end())
        return std::nullopt;
    const auto text = decodeByContentType(reply.body, reply.contentType);
    if (!text) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) return std::nullopt;
    return doc.object().toVariantMap();
}

// One request under the permit; the permit goes back whatever happens.
Future<HttpReply> sendUnderPermit(const QByteArray& verb, const QByteArray& body) {
    const auto base = requiredAddress(kLikesBase);
    const auto key = requiredSetting(kLikesKey);
    if (!base || !key) return makeReadyFuture(HttpReply{});
    QString address = base->toString();
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    const QUrl url(address + QStringLiteral("/api/v1/ProgramsLikes/"));
    const HttpHeaders headers{{"content-type", "application/json"}, {"X-API-KEY", key->toUtf8()}};
    LikesState& s = state();
    return s.semaphore.acquire().then([verb, url, headers, body] {
        return httpSend(verb, url, headers, body).finally([] { state().semaphore.release(); });
    });
}

Future<QVariantMap> change(const QByteArray& verb, const QString& type, qint64 serviceId,
                           qint64 eventId, const QString& start, const QString& name) {
    const qint64 startedAt = nowMs();
    const QString key = cacheKey(type, serviceId, eventId, start, name);
    const QByteArray body =
        requestBody(type, serviceId, eventId, start, name, ExternalInformation::_userId());
    return sendUnderPermit(verb, body).then([key, startedAt](const HttpReply& reply) {
        const auto object = replyObject(reply, {200, 201});
        if (!object) return QVariantMap();
        state().cache.insert(key, CacheItem{*object, startedAt});
        return *object;
    });
}

}  // namespace

QString ExternalInformation::_userId() {
    LikesState& s = state();
    if (!s.userId) s.userId = AppPreferences::instance().getOrCreateId();
    return *s.userId;
}

void ExternalInformation::resetLikesForTests() {
    LikesState& s = state();
    s.cache.clear();
    s.ongoing.clear();
    s.userId.reset();
}

Future<QVariantMap> ExternalInformation::getProgramLikes(const QString& type, qint64 serviceId,
                                                         qint64 eventId, const QString& start,
                                                         const QString& name) {
    const qint64 startedAt = nowMs();
    const QString key = cacheKey(type, serviceId, eventId, start, name);
    LikesState& s = state();
    const auto cached = s.cache.constFind(key);
    if (cached != s.cache.constEnd() && startedAt - cached->timeMs < kFreshMs)
        return makeReadyFuture(cached->data);
    const auto running = s.ongoing.constFind(key);
    if (running != s.ongoing.constEnd()) return *running;
    const QByteArray body = requestBody(type, serviceId, eventId, start, name, _userId());
    Future<QVariantMap> result = sendUnderPermit("GET", body)
                                     .then([key, startedAt](const HttpReply& reply) {
                                         state().ongoing.remove(key);
                                         const auto object = replyObject(reply, {200});
                                         if (!object) return QVariantMap();
                                         state().cache.insert(key, CacheItem{*object, startedAt});
                                         return *object;
                                     })
                                     .onError([key](std::exception_ptr) {
                                         state().ongoing.remove(key);
                                         return QVariantMap();
                                     });
    s.ongoing.insert(key, result);
    return result;
}

Future<QVariantMap> ExternalInformation::postProgramLikes(const QString& type, qint64 serviceId,
                                                          qint64 eventId, const QString& start,
                                                          const QString& name) {
    return change("POST", type, serviceId, eventId, start, name);
}

Future<QVariantMap> ExternalInformation::deleteProgramLikes(const QString& type, qint64 serviceId,
                                                            qint64 eventId, const QString& start,
                                                            const QString& name) {
    return change("DELETE", type, serviceId, eventId, start, name);
}

}  // namespace korvane::vendor
