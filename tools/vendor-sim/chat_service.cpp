/*
 * Plays a chat completion endpoint with canned answers and keeps a log of what was sent to it. A
 * request goes through serve, which records it, checks path, method, query, headers and body in
 * that order, then lets the first matching rule of the scenario supply the answer. The rules live
 * in a ChatScenario that the service only points to, so a block posted through control takes
 * effect from the next request on. The two JSON functions use the same member names, so the block
 * control returns can be edited and posted back.
 */
#include "chat_service.h"

#include "vendor_sim.h"

#include <QDateTime>
#include <QJsonDocument>

namespace korvane::vendorsim {

namespace {

const QString kCompletionsPath =
    QStringLiteral("/chat/openai/deployments/gpt-4o-mini/chat/completions");

// The string `code` in the body is separate from the HTTP status: a wrong key gives 401 with
// "401", a wrong content type gives 415 with "UnsupportedMediaType".
SimResponse error(int status, const char* code, const char* message) {
    const QJsonObject o{{"error", QJsonObject{{"code", code}, {"message", message}}}};
    return SimResponse::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Leaves `status` unset and `content` set, which is what makes serve wrap the text in a completion
// instead of sending raw bytes.
ChatRule answer(const QString& marker, const QString& user, const QString& content) {
    ChatRule r;
    r.systemMarker = marker;
    r.userContains = user;
    r.content = content;
    return r;
}

// The text of message `index`: a string, or the first text part of a list of parts.
QString messageText(const QJsonArray& messages, int index) {
    // Positions or members that do not exist come out of Qt's JSON classes as undefined values and
    // end as an empty string. Such a text matches only rules whose marker is empty too.
    const QJsonValue content = messages.at(index).toObject().value("content");
    if (content.isString()) return content.toString();
    return content.toArray().at(0).toObject().value("text").toString();
}

}  // namespace

ChatScenario defaultChatScenario() {
    ChatScenario s;
    // 84 letters and digits, as the service's keys are: a test value, not the vendor's.
    s.apiKey = QStringLiteral(
        "SimChatKey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ab");
    // Order matters because the first match wins. The classifier rule with the empty user text
    // matches any text, so it has to follow the two specific ones. "1時間以上のニュース" passes over "人気"
    // and gets "MinimumDurationSearch 3600"; a text holding both phrases gets "LiveRankingSearch".
    s.rules = {
        answer(kClassifierMarker, QStringLiteral("人気"), QStringLiteral("LiveRankingSearch")),
        answer(kClassifierMarker, QStringLiteral("1時間以上"),
               QStringLiteral("MinimumDurationSearch 3600")),
        answer(kClassifierMarker, QString(), QStringLiteral("KeywordSearch")),
        answer(kAlternativesMarker, QString(),
               QStringLiteral("[出力キーワード]ニュース,ドラマ,映画")),
        answer(kNarrowingMarker, QString(), QStringLiteral("天気,スポーツ,経済")),
    };
    return s;
}

// Members that are absent or of the wrong type keep the value already in `s`. The key and the
// delay are written before the rules are checked, so a caller that must not see a half-applied
// block passes a copy, as control does.
bool chatScenarioFromJson(const QJsonObject& o, ChatScenario* s, QString* error) {
    s->apiKey = o.value("apiKey").toString(s->apiKey);
    s->delayMs = o.value("delayMs").toInt(s->delayMs);
    // Without "rules" the present list stays. With it the list is replaced as a whole, so an empty
    // array removes all rules.
    if (!o.contains("rules")) return true;
    // Collected aside and assigned at the end, so a bad entry halfway through leaves the old list
    // in place.
    QList<ChatRule> rules;
    const QJsonArray list = o.value("rules").toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject r = list.at(i).toObject();
        ChatRule rule;
        rule.systemMarker = r.value("systemMarker").toString();
        rule.userContains = r.value("userContains").toString();
        // "content" wins when an entry has both. Each accepted rule therefore has exactly one of
        // the two set, and serve relies on that when it dereferences `status`.
        if (r.contains("content")) {
            rule.content = r.value("content").toString();
        } else if (r.contains("status")) {
            // A value that is no whole number, such as "200" in quotes, becomes -1 and fails the
            // range check just like 99 or 600.
            const int status = r.value("status").toInt(-1);
            if (status < 100 || status > 599) {
                *error = QStringLiteral("chat.rules[%1]: \"status\" must be an HTTP status").arg(i);
                return false;
            }
            rule.status = status;
            rule.contentType =
                r.value("contentType").toString(QStringLiteral("application/json")).toUtf8();
            // "base64" takes precedence over "body", and neither is required: a status alone gives
            // an empty body.
            if (r.contains("base64")) {
                rule.body = QByteArray::fromBase64(r.value("base64").toString().toLatin1());
            } else {
                rule.body = r.value("body").toString().toUtf8();
            }
        } else {
            *error = QStringLiteral("chat.rules[%1]: needs \"content\" or \"status\"").arg(i);
            return false;
        }
        rules.push_back(rule);
    }
    s->rules = rules;
    return true;
}

// Writes only the members that apply to the kind of rule, so that reading the result back takes
// the same branch.
QJsonObject chatScenarioToJson(const ChatScenario& s) {
    QJsonArray rules;
    for (const ChatRule& r : s.rules) {
        QJsonObject o{{"systemMarker", r.systemMarker}, {"userContains", r.userContains}};
        if (r.content) {
            o.insert("content", *r.content);
        } else if (r.status) {
            o.insert("status", *r.status);
            o.insert("contentType", QString::fromUtf8(r.contentType));
            const QString text = QString::fromUtf8(r.body);
            // Tests whether the bytes survive the trip through text. A lone byte 0xFF decodes to
            // the replacement character, which encodes as three other bytes, so that body is
            // written as base64.
            if (text.toUtf8() == r.body) {
                o.insert("body", text);
            } else {
                o.insert("base64", QString::fromLatin1(r.body.toBase64()));
            }
        }
        rules.push_back(o);
    }
    return QJsonObject{{"apiKey", s.apiKey}, {"delayMs", s.delayMs}, {"rules", rules}};
}

// Copies the key as it is now. Settings handed out earlier do not follow when a control request
// changes the key.
void ChatService::addSettings(const QString& base, QJsonObject* settings) const {
    settings->insert("vendor/chat_base", base + kPrefix);
    settings->insert("vendor/chat_api_key", _scenario->apiKey);
}

// Restarts the numbering too, so the next completion is "chatcmpl-sim-1" again. The scenario keeps
// its changes.
void ChatService::reset() {
    _requests = {};
    _answered = 0;
}

SimResponse ChatService::serve(const SimRequest& request, SimCall& call) {
    QJsonObject headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        const QString name = QString::fromLatin1(it.key());
        // Keeps the key's length in the log: the default key shows as "*** (84 characters)", so a
        // truncated or missing one can still be told apart.
        headers.insert(name, name == QLatin1String("api-key")
                                 ? QStringLiteral("*** (%1 characters)").arg(it.value().size())
                                 : QString::fromUtf8(it.value()));
    }
    QJsonObject seen{{"method", QString::fromLatin1(request.method)},
                     {"path", request.path},
                     {"query", request.query.toString(QUrl::FullyEncoded)},
                     {"headers", headers}};
    // The body as sent (its keys' order shows) and, when it is one, as a JSON object.
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    seen.insert("bodyText", QString::fromUtf8(request.body));
    if (doc.isObject()) seen.insert("body", doc.object());
    // Logged ahead of the checks, so refused requests appear in /chat/requests as well.
    _requests.push_back(seen);

    // Run at once as a lambda so that each early return inside it still passes the delay
    // assignment below; refusals come as late as answers do.
    SimResponse r = [&]() -> SimResponse {
        if (request.path != kCompletionsPath) return error(404, "404", "Resource not found");
        if (request.method != "POST") return error(405, "405", "Method not allowed");
        // The client sees the same 404 as for a wrong path; only the note in `call` tells the two
        // cases apart.
        if (request.query.queryItemValue("api-version") != QLatin1String("2024-02-15-preview")) {
            call.note = QStringLiteral("api-version");
            return error(404, "404", "Resource not found");
        }
        // An empty key in the scenario refuses all requests. Without this test a request lacking
        // the header could compare equal to it.
        if (_scenario->apiKey.isEmpty() ||
            request.header("api-key") != _scenario->apiKey.toUtf8()) {
            call.note = QStringLiteral("key");
            return error(401, "401",
                         "Access denied due to invalid subscription key or wrong API endpoint.");
        }
        // Compared byte for byte, so "application/json; charset=utf-8" in lower case gets 415.
        if (request.header("content-type") != "application/json; charset=UTF-8") {
            call.note = QStringLiteral("content-type");
            return error(415, "UnsupportedMediaType", "Unsupported Media Type");
        }
        // The system prompt and the user text are taken by position, 0 and 1. Roles are not looked
        // at, and later messages are ignored.
        const QJsonArray messages = doc.object().value("messages").toArray();
        if (!doc.isObject() || messages.size() < 2) {
            call.note = QStringLiteral("body");
            return error(400, "BadRequest", "messages are required");
        }
        const QString system = messageText(messages, 0);
        const QString user = messageText(messages, 1);
        for (const ChatRule& rule : _scenario->rules) {
            if (!system.contains(rule.systemMarker) || !user.contains(rule.userContains)) continue;
            // Raw answers leave `_answered` alone, so completion ids count only the wrapped ones.
            if (!rule.content) return SimResponse::text(*rule.status, rule.contentType, rule.body);
            ++_answered;
            // The usage figures are string lengths in UTF-16 units, not real tokens: a system
            // prompt of 100, a user text of 4 and "KeywordSearch" (13) give 104, 13 and a total of
            // 117.
            const QJsonObject completion{
                {"id", QStringLiteral("chatcmpl-sim-%1").arg(_answered)},
                {"object", "chat.completion"},
                {"created", QDateTime::currentSecsSinceEpoch()},
                {"model", "gpt-4o-mini"},
                {"choices",
                 QJsonArray{QJsonObject{
                     {"index", 0},
                     {"finish_reason", "stop"},
                     {"message", QJsonObject{{"role", "assistant"}, {"content", *rule.content}}}}}},
                {"usage", QJsonObject{{"prompt_tokens", system.size() + user.size()},
                                      {"completion_tokens", rule.content->size()},
                                      {"total_tokens",
                                       system.size() + user.size() + rule.content->size()}}}};
            return SimResponse::json(200, QJsonDocument(completion).toJson(QJsonDocument::Compact));
        }
        call.note = QStringLiteral("no rule");
        return error(400, "NoRule", "no rule of the scenario answers this request");
    }();
    r.delayMs = _scenario->delayMs;
    return r;
}

// Returns nullopt for requests that are not its own, which leaves them to the caller.
std::optional<SimResponse> ChatService::control(const SimRequest& request) {
    if (request.path == kPrefix) {
        if (request.method == "POST") {
            const QJsonDocument doc = QJsonDocument::fromJson(request.body);
            // Starts from the running block, so a POST may name just what it changes, and a
            // rejected one changes nothing.
            ChatScenario next = *_scenario;
            QString err;
            // The parser sets `err` whenever it fails, so an empty `err` below means the body was
            // not a JSON object.
            if (!doc.isObject() || !chatScenarioFromJson(doc.object(), &next, &err))
                return SimResponse::json(
                    400,
                    QJsonDocument(QJsonObject{{"error", err.isEmpty() ? "not an object" : err}})
                        .toJson());
            *_scenario = next;
        } else if (request.method != "GET") {
            return std::nullopt;
        }
        // An accepted POST gets the resulting block back, the same answer as a GET.
        return SimResponse::json(200, QJsonDocument(chatScenarioToJson(*_scenario)).toJson());
    }
    if (request.method == "GET" && request.path == kPrefix + QStringLiteral("/requests"))
        return SimResponse::json(200, QJsonDocument(_requests).toJson());
    return std::nullopt;
}

}  // namespace korvane::vendorsim
