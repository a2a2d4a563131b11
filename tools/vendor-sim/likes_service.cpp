/*
 * Keeps, in memory, which users like which programme and answers with the total after each
 * request. Every request is recorded first, then checked for path, key, content type and body
 * before its method touches the likes. The scenario supplies the key, the delay and starting
 * counts, which are added to the users gathered here.
 */
#include "likes_service.h"

#include "vendor_sim.h"

#include <QJsonDocument>

namespace korvane::vendorsim {

namespace {

SimResponse error(int status, const char* message) {
    return SimResponse::json(status, QByteArray("{\"error\":\"") + message + "\"}");
}

}  // namespace

LikesScenario defaultLikesScenario() {
    LikesScenario s;
    s.apiKey = QStringLiteral("3f2b8c4e-9d1a-4e6b-8a7c-5d0e1f2a3b4c");
    return s;
}

// Never fails: a missing or wrongly typed key or delay keeps the value already in s. A baseLikes
// entry that is present replaces the whole map, and counts that are not whole numbers become 0.
bool likesScenarioFromJson(const QJsonObject& o, LikesScenario* s, QString* error) {
    (void)error;
    s->apiKey = o.value("apiKey").toString(s->apiKey);
    s->delayMs = o.value("delayMs").toInt(s->delayMs);
    if (o.contains("baseLikes")) {
        s->baseLikes.clear();
        const QJsonObject base = o.value("baseLikes").toObject();
        for (auto it = base.begin(); it != base.end(); ++it)
            s->baseLikes.insert(it.key(), it.value().toInt());
    }
    return true;
}

QJsonObject likesScenarioToJson(const LikesScenario& s) {
    QJsonObject base;
    for (auto it = s.baseLikes.cbegin(); it != s.baseLikes.cend(); ++it)
        base.insert(it.key(), it.value());
    return QJsonObject{{"apiKey", s.apiKey}, {"delayMs", s.delayMs}, {"baseLikes", base}};
}

void LikesService::addSettings(const QString& base, QJsonObject* settings) const {
    settings->insert("vendor/likes_api_base", base + kPrefix);
    settings->insert("vendor/likes_api_key", _scenario->apiKey);
}

// Clears only what requests have gathered; the scenario with its starting counts stays.
void LikesService::reset() {
    _likedBy.clear();
    _requests = 0;
    _bodies.clear();
}

SimResponse LikesService::serve(const SimRequest& request, SimCall& call) {
    // Counted and stored before any check, so refused requests show up in both.
    ++_requests;
    _bodies.append(request.body);
    // Wrapped in a lambda so that each early return still passes the delay set below.
    SimResponse r = [&]() -> SimResponse {
        if (request.path != kPrefix + QStringLiteral("/api/v1/ProgramsLikes/"))
            return error(404, "Resource not found");
        // An empty key in the scenario refuses every request instead of admitting those without a
        // key.
        if (_scenario->apiKey.isEmpty() ||
            request.header("x-api-key") != _scenario->apiKey.toUtf8()) {
            call.note = QStringLiteral("key");
            return error(401, "Access denied due to missing or invalid X-API-KEY");
        }
        // Compared as a whole, so "application/json; charset=utf-8" gets 415.
        if (request.header("content-type") != "application/json") {
            call.note = QStringLiteral("content-type");
            return error(415, "Unsupported Media Type");
        }
        // Unparsable JSON yields an empty object and so ends in the 400 below.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonObject p = body.value("Program").toObject();
        const QString user = body.value("UserId").toString();
        if (p.isEmpty() || user.isEmpty() || !p.value("ServiceId").isDouble() ||
            !p.value("EventId").isDouble()) {
            call.note = QStringLiteral("body");
            return error(400, "Program and UserId are required");
        }
        // Must be built like the keys of baseLikes, or the starting count is missed: for example
        // GR_1024_500_0900_News. Missing text fields leave empty parts and are not refused.
        const QString key = QStringList{p.value("BroadcastType").toString(),
                                        QString::number(p.value("ServiceId").toInteger()),
                                        QString::number(p.value("EventId").toInteger()),
                                        p.value("StartTime").toString(), p.value("Name").toString()}
                                .join(QLatin1Char('_'));
        QSet<QString>& users = _likedBy[key];
        int status = 200;
        if (request.method == "POST") {
            // A set, so a repeated like by one user counts once, and removing an absent like
            // changes nothing.
            users.insert(user);
            status = 201;
        } else if (request.method == "DELETE") {
            users.remove(user);
        } else if (request.method != "GET") {
            return error(405, "method not allowed");
        }
        // Taken after the change: 10 starting likes and two users give 12. Deleting cannot take
        // the total below the starting count.
        const QJsonObject reply{{"likes", _scenario->baseLikes.value(key) + users.size()},
                                {"liked", users.contains(user)}};
        return SimResponse::json(status, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }();
    r.delayMs = _scenario->delayMs;
    return r;
}

}  // namespace korvane::vendorsim
