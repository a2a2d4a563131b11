/*
 * Simulates a cloud sign-in service and the callable functions of two projects, points and
 * notices, from one scenario block plus in-memory state. A registration code is exchanged for an
 * encrypted custom token, that token for an ID token and a refresh token, and the ID token then
 * authorises the points callables. Notices work the same way with a token issued for the notices
 * project, for example by anonymous sign-up. Refresh tokens, custom tokens, claims, used
 * transaction ids and registrations live until `reset`, while seeds, caps and keys are read from
 * the scenario at each request. Time comes from the injected millisecond clock.
 */
#include "cloud_apps_service.h"

#include "vendor_sim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <openssl/evp.h>

namespace korvane::vendorsim {

namespace {

// These paths serve both as the routes `_auth` matches and as the bases `addSettings` publishes,
// so a change here moves both together.
const QString kIdentity = QStringLiteral("/cloudauth/identity");
const QString kToken = QStringLiteral("/cloudauth/token");
const QString kRegion = QStringLiteral("asia-northeast1");
// Both caps are refused with status 400 and OUT_OF_RANGE, so the message is what tells a client
// which of the two it hit.
const QString kHeldCapMessage = QStringLiteral("権利数が上限を超えました。");
const QString kDailyCapMessage = QStringLiteral("権利数が1日の上限を超えました。");

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The authentication service's error form.
SimResponse authError(int status, const QString& message) {
    // The status text is INVALID_ARGUMENT for every code, including 404 and 405, so a caller has
    // to tell the cases apart by `code` and `message`.
    return SimResponse::json(
        status, compact(QJsonObject{{"error", QJsonObject{{"code", status},
                                                          {"message", message},
                                                          {"status", "INVALID_ARGUMENT"}}}}));
}

// A callable's error form.
SimResponse callableError(int status, const QString& code, const QString& message,
                          const QJsonValue& details = QJsonValue()) {
    QJsonObject e{{"status", code}, {"message", message}};
    // The default argument is a JSON null, so callers that pass no details get an error object
    // without a `details` key rather than one holding null.
    if (!details.isUndefined() && !details.isNull()) e.insert("details", details);
    return SimResponse::json(status, compact(QJsonObject{{"error", e}}));
}

// A successful callable wraps its value in `result`, which may be an object or, as for the point
// history, plain text.
SimResponse result(const QJsonValue& v) {
    return SimResponse::json(200, compact(QJsonObject{{"result", v}}));
}

// The URL alphabet has no dot, which lets `_verifyIdToken` split a token on dots. The padding is
// left out as JWT requires.
QByteArray b64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// `bytes` counts the random bytes, not the characters returned: 24 bytes give 32 characters and 9
// bytes give 12.
QString randomToken(int bytes) {
    QByteArray b(bytes, '\0');
    for (char& c : b) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(b64url(b));
}

// AES-128-CBC with PKCS#7: the points backend's custom token encryption.
QByteArray encrypt(const QByteArray& plain, const QByteArray& digest) {
    // `digest` must hold at least 32 bytes: the first 16 are the AES key and the next 16 the
    // initialisation vector. The caller passes a SHA-256 digest, which is exactly that long.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough. A 35-byte custom token grows to 48
    // bytes, and the buffer of 67 is cut to that length at the end.
    QByteArray out(plain.size() + 32, '\0');
    int n1 = 0;
    int n2 = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(digest.constData());
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, key + 16);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(plain.constData()),
                      static_cast<int>(plain.size()));
    // The final call writes the padded last block behind the `n1` bytes already produced, so the
    // total length is known only after it.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n1 + n2);
    return out;
}

// Numbers the calendar days of Japan (UTC+9) from a millisecond timestamp, so that the daily cap
// turns over at midnight there. 53999999 ms (just before 15:00 UTC) gives day 0 and 54000000 ms
// gives day 1.
qint64 japanDay(qint64 ms) { return (ms + 9LL * 3600 * 1000) / (24LL * 3600 * 1000); }

// Builds a notice without any filter fields; the scenario adds `expireAt`, `platforms` and the
// like to the returned object.
QJsonObject notice(const QString& id, const QString& title) {
    return QJsonObject{{"id", id}, {"title", title}, {"body", title + QStringLiteral("の本文")}};
}

}  // namespace

// Builds the scenario used without configuration. Its timestamps are computed from `nowSeconds`,
// so the ages of records and the expiry of notices are relative to that moment and do not move
// afterwards.
CloudAppsScenario defaultCloudAppsScenario(qint64 nowSeconds) {
    CloudAppsScenario s;
    s.points.apiKey = QStringLiteral("AIzaSimPointsKey-0123456789abcdefghijk");
    s.noticesProject.apiKey = QStringLiteral("AIzaSimNoticesKey-0123456789abcdefghij");
    // The key is kept as Base64 because claim verification decodes it before use; the decoded key
    // is the 32 bytes of this text.
    s.claimKey = QString::fromLatin1(QByteArray("korvane-sim-claim-key-32-bytes!!").toBase64());
    s.tokenKeyText = QStringLiteral("korvane-sim-token-text");
    // The map leads from registration code to user id. The first user has no entry in
    // `pointsUsers`, so it starts without history and uses the scenario-wide `exchangedPoints`.
    s.registrationCodes.insert(QStringLiteral("ZEL-2468"), QStringLiteral("tallymo-user-0001"));
    s.registrationCodes.insert(QStringLiteral("ZEL-1357"), QStringLiteral("tallymo-user-0002"));
    const qint64 ms = nowSeconds * 1000;
    // The second user has collected 620 points and exchanged 120 of them.
    PointsUserSeed seeded;
    // With the six records below (5 + 10 + 5 + 300 + 100 + 200 = 620) this leaves 500 points held,
    // the figure the held cap is measured from.
    seeded.exchanged = 120;
    const struct {
        const char* action;
        int points;
        qint64 agoMs;
    } records[] = {{"LikeProgram", 5, 3600000},     {"likeProgramEngaged", 10, 7200000},
                   {"LikeProgram", 5, 86400000},    {"likeProgramEngaged", 300, 172800000},
                   {"LikeProgram", 100, 259200000}, {"likeProgramEngaged", 200, 345600000}};
    for (const auto& r : records)
        seeded.history.append(QJsonObject{{"type", "acquire_rights"},
                                          {"productId", "Zel"},
                                          {"points", r.points},
                                          {"timestamp", ms - r.agoMs},
                                          {"actionId", r.action}});
    s.pointsUsers.insert(QStringLiteral("tallymo-user-0002"), seeded);
    // These records are returned to every user whose history query names the same action, but they
    // are not added to anyone's total. One has another type and one another product, so a client
    // that sums a history has to filter on both.
    s.otherHistory = QJsonArray{
        QJsonObject{{"type", "use_points"},
                    {"productId", "Zel"},
                    {"points", 50},
                    {"timestamp", ms - 86400000},
                    {"actionId", "LikeProgram"}},
        QJsonObject{{"type", "acquire_rights"},
                    {"productId", "Other"},
                    {"points", 7},
                    {"timestamp", ms - 7200000},
                    {"actionId", "LikeProgram"}},
    };
    // One notice for every filter the app applies.
    QJsonObject expired = notice("n-expired", QStringLiteral("終了したお知らせ"));
    // Expiry times are written as ISO text in UTC: this one lies an hour before `nowSeconds`, the
    // next one a day after it.
    expired.insert("expireAt",
                   QDateTime::fromSecsSinceEpoch(nowSeconds - 3600, Qt::UTC).toString(Qt::ISODate));
    QJsonObject later = notice("n-later", QStringLiteral("期限つきのお知らせ"));
    later.insert("expireAt",
                 QDateTime::fromSecsSinceEpoch(nowSeconds + 86400, Qt::UTC).toString(Qt::ISODate));
    QJsonObject build = notice("n-build-100", QStringLiteral("古い版向け"));
    build.insert("maxBuildNumber", 100);
    QJsonObject phones = notice("n-phones", QStringLiteral("スマホ向け"));
    phones.insert("platforms", QJsonArray{"ios", "android"});
    QJsonObject mac = notice("n-macos", QStringLiteral("デスクトップ向け"));
    mac.insert("platforms", QJsonArray{"macos", "ios"});
    QJsonObject anyPlatform = notice("n-any", QStringLiteral("すべての端末"));
    // An empty platform list is a different case from a missing one, which `n-plain` covers.
    anyPlatform.insert("platforms", QJsonArray{});
    QJsonObject stamped = notice("n-stamp", QStringLiteral("時刻つき"));
    // The creation time is an object of seconds and nanoseconds rather than text; 500000000
    // nanoseconds put it half a second past the whole second.
    stamped.insert("createdAt", QJsonObject{{"_seconds", static_cast<double>(nowSeconds - 600)},
                                            {"_nanoseconds", 500000000}});
    stamped.insert("url", "https://example.invalid/notice");
    stamped.insert("category", "campaign");
    QJsonObject noId = notice("", QStringLiteral("IDなし"));
    s.notices = QJsonArray{notice("n-plain", QStringLiteral("お知らせ")),
                           expired,
                           later,
                           build,
                           phones,
                           mac,
                           anyPlatform,
                           stamped,
                           noId};
    return s;
}

// Lays the JSON over the values already in `s`: a missing key, or a scalar of the wrong type,
// keeps what was there. Only `notices` is checked strictly. When that check fails, the fields read
// before it have already been changed in `s`.
bool cloudAppsScenarioFromJson(const QJsonObject& o, CloudAppsScenario* s, QString* error) {
    auto project = [](const QJsonObject& p, CloudProject* out) {
        out->projectId = p.value("projectId").toString(out->projectId);
        out->apiKey = p.value("apiKey").toString(out->apiKey);
    };
    // A project can be given in part: with just `apiKey` present, the project id stays as it was.
    if (o.contains("points")) project(o.value("points").toObject(), &s->points);
    if (o.contains("noticesProject"))
        project(o.value("noticesProject").toObject(), &s->noticesProject);
    s->idTokenSeconds = o.value("idTokenSeconds").toInt(s->idTokenSeconds);
    s->claimKey = o.value("claimKey").toString(s->claimKey);
    s->tokenKeyText = o.value("tokenKeyText").toString(s->tokenKeyText);
    if (o.contains("registrationCodes")) {
        // The given codes replace the whole map instead of being merged, so an empty object leaves
        // no valid code. `pointsUsers` below follows the same rule.
        s->registrationCodes.clear();
        const QJsonObject codes = o.value("registrationCodes").toObject();
        for (auto it = codes.begin(); it != codes.end(); ++it)
            s->registrationCodes.insert(it.key(), it.value().toString());
    }
    s->userIdShape = o.value("userIdShape").toString(s->userIdShape);
    s->heldPointsCap = o.value("heldPointsCap").toInteger(s->heldPointsCap);
    s->dailyPointsCap = o.value("dailyPointsCap").toInteger(s->dailyPointsCap);
    s->claimWindowSeconds = o.value("claimWindowSeconds").toInt(s->claimWindowSeconds);
    s->exchangedPoints = o.value("exchangedPoints").toInteger(s->exchangedPoints);
    if (o.contains("pointsUsers")) {
        s->pointsUsers.clear();
        const QJsonObject users = o.value("pointsUsers").toObject();
        for (auto it = users.begin(); it != users.end(); ++it) {
            const QJsonObject u = it.value().toObject();
            // A user entry without `exchanged` or `history` gets 0 and an empty list, not the
            // values of an earlier seed for that user.
            s->pointsUsers.insert(it.key(), PointsUserSeed{u.value("exchanged").toInteger(),
                                                           u.value("history").toArray()});
        }
    }
    if (o.contains("otherHistory")) s->otherHistory = o.value("otherHistory").toArray();
    if (o.contains("notices")) {
        if (!o.value("notices").isArray()) {
            *error = QStringLiteral("cloudApps.notices must be a list");
            return false;
        }
        s->notices = o.value("notices").toArray();
    }
    s->noticesSuccess = o.value("noticesSuccess").toBool(s->noticesSuccess);
    return true;
}

// Writes every field under the key `cloudAppsScenarioFromJson` reads, so the output can be loaded
// again. A new scenario field has to be added to both functions. The API keys and signing texts
// are included in clear.
QJsonObject cloudAppsScenarioToJson(const CloudAppsScenario& s) {
    QJsonObject codes;
    for (auto it = s.registrationCodes.cbegin(); it != s.registrationCodes.cend(); ++it)
        codes.insert(it.key(), it.value());
    QJsonObject users;
    for (auto it = s.pointsUsers.cbegin(); it != s.pointsUsers.cend(); ++it)
        users.insert(it.key(), QJsonObject{{"exchanged", it->exchanged}, {"history", it->history}});
    return QJsonObject{
        {"pointsUsers", users},
        {"points", QJsonObject{{"projectId", s.points.projectId}, {"apiKey", s.points.apiKey}}},
        {"noticesProject", QJsonObject{{"projectId", s.noticesProject.projectId},
                                       {"apiKey", s.noticesProject.apiKey}}},
        {"idTokenSeconds", s.idTokenSeconds},
        {"claimKey", s.claimKey},
        {"tokenKeyText", s.tokenKeyText},
        {"registrationCodes", codes},
        {"userIdShape", s.userIdShape},
        {"heldPointsCap", s.heldPointsCap},
        {"dailyPointsCap", s.dailyPointsCap},
        {"claimWindowSeconds", s.claimWindowSeconds},
        {"exchangedPoints", s.exchangedPoints},
        {"otherHistory", s.otherHistory},
        {"notices", s.notices},
        {"noticesSuccess", s.noticesSuccess},
    };
}

// The key that signs ID tokens is drawn anew for each instance, so a token issued by one instance
// does not verify in another.
CloudAppsService::CloudAppsService(CloudAppsScenario* scenario, std::function<qint64()> nowMs)
    : _scenario(scenario), _nowMs(std::move(nowMs)), _signingKey(randomToken(32).toLatin1()) {}

// Drops everything handed out or recorded since the start. The signing key stays, so an ID token
// issued earlier still verifies until it expires, while its refresh token is already unknown.
void CloudAppsService::reset() {
    _refreshTokens.clear();
    _customTokens.clear();
    _revoked.clear();
    _transactions.clear();
    _registered.clear();
    _claims.clear();
    _issued = 0;
    _refreshes = 0;
}

// Takes effect when a refresh token is next used. ID tokens the user already holds keep working
// until their `exp`.
void CloudAppsService::revoke(const QString& uid) { _revoked.insert(uid); }

// Publishes the values the app needs to reach this service, one group for each project, such as
// `cloud/default/api_key`. `base` is put directly in front of paths that start with a slash, so it
// should not end with one.
void CloudAppsService::addSettings(const QString& base, QJsonObject* settings) const {
    auto add = [&](const char* slot, const CloudProject& p) {
        const QString prefix = QStringLiteral("cloud/%1/").arg(QLatin1String(slot));
        settings->insert(prefix + "api_key", p.apiKey);
        settings->insert(prefix + "project_id", p.projectId);
        settings->insert(prefix + "app_id", QStringLiteral("1:000000000000:web:") + p.projectId);
        settings->insert(prefix + "auth_base", base + kIdentity);
        settings->insert(prefix + "token_base", base + kToken);
        // This is the URL up to the function name; `_function` expects the same project and region
        // segments in the request path.
        settings->insert(prefix + "functions_base", base + kFunctionsPrefix + QLatin1Char('/') +
                                                        p.projectId + QLatin1Char('/') + kRegion);
    };
    add("default", _scenario->points);
    add("notifications", _scenario->noticesProject);
    // The claim key is published in its Base64 form, and the app has to decode it before signing.
    settings->insert("points/claim_hmac_key", _scenario->claimKey);
    settings->insert("points/token_key_text", _scenario->tokenKeyText);
}

// Returns a pointer into the scenario, and `_auth` compares that address to learn which project it
// has. An empty key matches no project, even if the scenario's own key is empty.
const CloudProject* CloudAppsService::_projectByKey(const QString& key) const {
    if (!key.isEmpty() && key == _scenario->points.apiKey) return &_scenario->points;
    if (!key.isEmpty() && key == _scenario->noticesProject.apiKey)
        return &_scenario->noticesProject;
    return nullptr;
}

QString CloudAppsService::_issueIdToken(const Session& s) const {
    // The clock runs in milliseconds but JWT times are in seconds. With a lifetime of 3600, a
    // token issued at second 1000 carries `exp` 4600 and is refused from second 4600 on.
    const qint64 now = _nowMs() / 1000;
    const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
    const QJsonObject claims{{"sub", s.uid},
                             {"user_id", s.uid},
                             {"aud", s.projectId},
                             {"iat", now},
                             {"exp", now + _scenario->idTokenSeconds},
                             {"provider_id", s.anonymous ? "anonymous" : "custom"}};
    const QByteArray signing = b64url(compact(header)) + '.' + b64url(compact(claims));
    return QString::fromLatin1(
        signing + '.' +
        b64url(QMessageAuthenticationCode::hash(signing, _signingKey, QCryptographicHash::Sha256)));
}

// Rebuilds a session purely from the token's claims, without looking up stored state. On failure
// it returns nothing and sets `why`, which is left untouched on success.
std::optional<CloudAppsService::Session> CloudAppsService::_verifyIdToken(const QByteArray& token,
                                                                          QString* why) const {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        *why = QStringLiteral("token");
        return std::nullopt;
    }
    // The signature is computed over the encoded text as received and checked before the claims
    // are decoded, so an altered payload is rejected without being read.
    const QByteArray expected = b64url(QMessageAuthenticationCode::hash(
        parts[0] + '.' + parts[1], _signingKey, QCryptographicHash::Sha256));
    if (expected != parts[2]) {
        *why = QStringLiteral("token signature");
        return std::nullopt;
    }
    const QJsonObject claims =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(parts[1],
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            .object();
    // A token without `exp` reads as 0 and so counts as expired.
    if (claims.value("exp").toInteger() <= _nowMs() / 1000) {
        *why = QStringLiteral("token expired");
        return std::nullopt;
    }
    return Session{claims.value("sub").toString(), claims.value("aud").toString(),
                   claims.value("provider_id").toString() == QLatin1String("anonymous")};
}

// Starts a signed-in session: the refresh token is stored with its user and project, which is all
// that a later refresh needs. The running number keeps refresh tokens distinct and shows the order
// in which they were issued.
QJsonObject CloudAppsService::_tokens(const Session& s) {
    const QString refresh = QStringLiteral("rt-%1-%2").arg(++_issued).arg(randomToken(24));
    _refreshTokens.insert(refresh, s);
    return QJsonObject{{"idToken", _issueIdToken(s)},
                       {"refreshToken", refresh},
                       {"expiresIn", QString::number(_scenario->idTokenSeconds)},
                       {"localId", s.uid}};
}

// Paths outside the authentication prefix are all handled as callables, which answer 404 when the
// path does not fit their form.
SimResponse CloudAppsService::serve(const SimRequest& request, SimCall& call) {
    if (request.path.startsWith(kAuthPrefix + QLatin1Char('/'))) return _auth(request, call);
    return _function(request, call);
}

SimResponse CloudAppsService::_auth(const SimRequest& request, SimCall& call) {
    if (request.method != "POST") return authError(405, QStringLiteral("METHOD_NOT_ALLOWED"));
    // The API key selects the project before the path is looked at, so a wrong key gives the key
    // error even for an unknown path.
    const CloudProject* project = _projectByKey(request.query.queryItemValue("key"));
    if (!project) {
        call.note = QStringLiteral("key");
        return authError(400, QStringLiteral("API key not valid. Please pass a valid API key."));
    }
    if (request.path == kToken + QStringLiteral("/v1/token")) {
        // The refresh endpoint takes a form-encoded body, while the other two sign-in endpoints
        // take JSON.
        const QUrlQuery form(QString::fromUtf8(request.body));
        if (form.queryItemValue("grant_type") != QLatin1String("refresh_token"))
            return authError(400, QStringLiteral("INVALID_GRANT_TYPE"));
        const QString refresh = form.queryItemValue("refresh_token", QUrl::FullyDecoded);
        const auto it = _refreshTokens.constFind(refresh);
        // A refresh token presented with the other project's API key gets the same answer as an
        // unknown one.
        if (it == _refreshTokens.constEnd() || it->projectId != project->projectId) {
            call.note = QStringLiteral("refresh token");
            return authError(400, QStringLiteral("INVALID_REFRESH_TOKEN"));
        }
        if (_revoked.contains(it->uid)) {
            call.note = QStringLiteral("revoked");
            return authError(400, QStringLiteral("TOKEN_EXPIRED"));
        }
        ++_refreshes;
        // The refresh token is returned unchanged and can be used again; only the ID token is new.
        // The keys here use underscores (`id_token`), unlike the `idToken` form of the sign-in
        // replies.
        return SimResponse::json(
            200, compact(QJsonObject{{"id_token", _issueIdToken(*it)},
                                     {"refresh_token", refresh},
                                     {"expires_in", QString::number(_scenario->idTokenSeconds)},
                                     {"token_type", "Bearer"},
                                     {"user_id", it->uid},
                                     {"project_id", it->projectId}}));
    }
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (request.path == kIdentity + QStringLiteral("/v1/accounts:signUp")) {
        // Each call creates a new anonymous user in the project the API key belongs to; the
        // request body has no influence on it.
        const Session s{QStringLiteral("anon-%1").arg(randomToken(9)), project->projectId, true};
        return SimResponse::json(200, compact(_tokens(s)));
    }
    if (request.path == kIdentity + QStringLiteral("/v1/accounts:signInWithCustomToken")) {
        const QString token = body.value("token").toString();
        // Custom tokens belong to the points project. Using the notices key is refused here,
        // before the token is taken, so the token remains usable.
        if (project != &_scenario->points || !_customTokens.contains(token)) {
            call.note = QStringLiteral("custom token");
            return authError(400, QStringLiteral("INVALID_CUSTOM_TOKEN"));
        }
        // `take` removes the custom token from the map, which makes it good for one sign-in; a
        // second attempt gets INVALID_CUSTOM_TOKEN.
        const Session s{_customTokens.take(token), project->projectId, false};
        QJsonObject reply = _tokens(s);
        reply.remove("localId");  // as the service does: the id is in the ID token
        return SimResponse::json(200, compact(reply));
    }
    return authError(404, QStringLiteral("NOT_FOUND"));
}

SimResponse CloudAppsService::_function(const SimRequest& request, SimCall& call) {
    // "/functions/<project>/<region>/<name>"
    const QStringList parts = request.path.mid(kFunctionsPrefix.size() + 1).split(QLatin1Char('/'));
    // Exactly three segments have to follow the prefix: `p1/asia-northeast1/userIdFetch` passes,
    // while a trailing slash adds a fourth, empty segment and gives 404.
    if (parts.size() != 3 || parts[1] != kRegion)
        return callableError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such function"));
    const QString& projectId = parts[0];
    const QString& name = parts[2];
    if (request.method != "POST")
        return callableError(405, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("POST only"));
    // A prefix match, so that `application/json; charset=utf-8` is accepted too.
    if (!request.header("content-type").startsWith("application/json"))
        return callableError(400, QStringLiteral("INVALID_ARGUMENT"),
                             QStringLiteral("the body must be JSON"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The `data` key has to be present, but its value may be null: it is then read as an empty
    // object, which is enough for a callable without parameters.
    if (!body.contains("data"))
        return callableError(400, QStringLiteral("INVALID_ARGUMENT"),
                             QStringLiteral("Bad Request"));
    const QJsonObject data = body.value("data").toObject();

    // The two project ids need to differ. If they were equal, a signed-in call would end in the
    // notices branch and the points callables could not be reached.
    const bool isPoints = projectId == _scenario->points.projectId;
    const bool isNotices = projectId == _scenario->noticesProject.projectId;
    if (!isPoints && !isNotices)
        return callableError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such project"));
    // The registration code is exchanged before anyone is signed in.
    if (isPoints && name == QLatin1String("getCustomTokenFromSessionToken")) {
        const QString code = data.value("sessionToken").toString();
        const QString nonce = data.value("nonce").toString();
        // A missing nonce is answered like an unknown code, since the reply's encryption key is
        // derived from it.
        if (!_scenario->registrationCodes.contains(code) || nonce.isEmpty()) {
            call.note = QStringLiteral("session token");
            return callableError(404, QStringLiteral("NOT_FOUND"),
                                 QStringLiteral("the session token is not valid"));
        }
        // The registration code is not used up: each exchange issues another custom token for the
        // same user.
        const QString custom = QStringLiteral("ct-%1").arg(randomToken(24));
        _customTokens.insert(custom, _scenario->registrationCodes.value(code));
        // The client sent the nonce and knows the key text, so it can compute the same SHA-256
        // digest and split it into key and initialisation vector to decrypt the reply.
        const QByteArray digest = QCryptographicHash::hash(
            (nonce + _scenario->tokenKeyText).toUtf8(), QCryptographicHash::Sha256);
        return result(QString::fromLatin1(encrypt(custom.toUtf8(), digest).toBase64()));
    }

    const QByteArray auth = request.header("authorization");
    // This reason stays in place when the header is missing or is not a Bearer token; otherwise
    // the verification overwrites it on failure.
    QString why = QStringLiteral("authorization");
    std::optional<Session> session;
    if (auth.startsWith("Bearer ")) session = _verifyIdToken(auth.mid(7), &why);
    // A token is bound to the project it was issued for, so a valid notices token does not open
    // the points callables, nor the reverse.
    if (session && session->projectId != projectId) {
        session.reset();
        why = QStringLiteral("token of another project");
    }
    if (!session) {
        call.note = why;
        return callableError(401, QStringLiteral("UNAUTHENTICATED"),
                             QStringLiteral("Unauthenticated"));
    }
    if (isNotices) {
        if (name != QLatin1String("notificationEntireFetch"))
            return callableError(404, QStringLiteral("NOT_FOUND"),
                                 QStringLiteral("no such function"));
        // The list is sent even when `success` is false, so a client has to look at the flag and
        // not just at the data.
        return result(
            QJsonObject{{"success", _scenario->noticesSuccess}, {"data", _scenario->notices}});
    }
    // The points callables name their user twice: the token's and the parameters'.
    if (data.value("uid").toString() != session->uid ||
        !_verifyIdToken(data.value("token").toString().toUtf8(), &why)) {
        call.note = QStringLiteral("uid");
        return callableError(403, QStringLiteral("PERMISSION_DENIED"),
                             QStringLiteral("the user does not match the token"));
    }
    return _points(name, data, session->uid, call);
}

SimResponse CloudAppsService::_points(const QString& name, const QJsonObject& data,
                                      const QString& uid, SimCall& call) {
    // The user's total is worked out afresh for each call, from accepted claims plus the seeded
    // history. The second default user thus starts at 620 and reaches 630 after a claim of 10.
    qint64 acquired = 0;
    for (const Claim& c : _claims)
        if (c.uid == uid) acquired += c.points;
    const auto seed = _scenario->pointsUsers.constFind(uid);
    const bool seeded = seed != _scenario->pointsUsers.cend();
    if (seeded) {
        for (const QJsonValue& v : seed->history) {
            const QJsonObject r = v.toObject();
            // Only acquired points of this product count; a seeded record of another type or
            // product still shows up in the history but does not raise the total.
            if (r.value("type").toString() == QLatin1String("acquire_rights") &&
                r.value("productId").toString() == QLatin1String("Zel"))
                acquired += r.value("points").toInteger();
        }
    }
    if (name == QLatin1String("userIdFetch")) {
        const QString id = QStringLiteral("zel-") + uid;
        const QString& shape = _scenario->userIdShape;
        // The scenario chooses the layout of the reply: bare text, an object with `userId`, an
        // error with details, or, for every other value, the id nested as `data.uid`.
        if (shape == QLatin1String("text")) return result(id);
        if (shape == QLatin1String("userId")) return result(QJsonObject{{"userId", id}});
        if (shape == QLatin1String("error"))
            return callableError(500, QStringLiteral("INTERNAL"), QStringLiteral("INTERNAL"),
                                 QJsonObject{{"reason", "sim"}});
        return result(QJsonObject{{"data", QJsonObject{{"uid", id}}}});
    }
    if (name == QLatin1String("getPointInfoFromDovApp")) {
        return result(QJsonObject{
            {"acquiredRights", QJsonObject{{"Zel", acquired}}},
            {"acquiredPointsPerProduct",
             QJsonObject{{"Zel", seeded ? seed->exchanged : _scenario->exchangedPoints}}}});
    }
    if (name == QLatin1String("queryPointHistoryFromDovApp")) {
        if (data.value("productId").toString() != QLatin1String("Zel"))
            return callableError(400, QStringLiteral("INVALID_ARGUMENT"),
                                 QStringLiteral("unknown product"));
        const QString action = data.value("actionId").toString();
        // Records are collected in source order (shared, seeded, then claimed) and are not sorted
        // by timestamp. For `LikeProgram` the second default user gets two shared and three seeded
        // records before any claims.
        QJsonArray records;
        for (const QJsonValue& v : _scenario->otherHistory)
            if (v.toObject().value("actionId").toString() == action) records.append(v);
        if (seeded) {
            for (const QJsonValue& v : seed->history)
                if (v.toObject().value("actionId").toString() == action) records.append(v);
        }
        for (const Claim& c : _claims) {
            if (c.uid != uid || c.actionId != action) continue;
            records.append(QJsonObject{{"type", "acquire_rights"},
                                       {"productId", "Zel"},
                                       {"points", c.points},
                                       {"timestamp", c.timestamp},
                                       {"actionId", c.actionId},
                                       {"transactionId", c.transactionId}});
        }
        // The result is a string containing JSON, not an array, so the client has to parse it a
        // second time.
        return result(QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact)));
    }
    if (name == QLatin1String("registerDovApp")) {
        if (data.value("appId").toString() != QLatin1String("NONE") ||
            data.value("productId").toString() != QLatin1String("Zel"))
            return callableError(400, QStringLiteral("INVALID_ARGUMENT"),
                                 QStringLiteral("unknown app or product"));
        // Registering again is a normal result with status 200, not an error, and it carries no
        // bonus. The mark lasts until `reset`.
        if (_registered.contains(uid)) return result(QJsonObject{{"result", "AlreadyExists"}});
        _registered.insert(uid);
        QJsonObject reply{{"result", "OK"}};
        // The presence of `productSerial` is enough; its value is not examined. The bonus is just
        // reported in the reply and does not enter the user's total or the claims.
        if (data.value("requestBonusInfo").toBool() && data.contains("productSerial"))
            reply.insert("appliedBonus", 100000);
        return result(reply);
    }
    if (name == QLatin1String("notifyPointRightsFromDovApp")) {
        // Points that are missing or not a whole number become -1 and so fail the positive check
        // below.
        Claim c{uid, data.value("points").toInteger(-1), data.value("actionId").toString(),
                data.value("timestamp").toInteger(), data.value("transactionId").toString()};
        // The client has to join the same fields in the same order, for example
        // `tallymo-user-0001|5|Zel|LikeProgram|1700000000000|t1`. The user id comes from the
        // session, and numbers are written in plain decimal.
        const QString signedText =
            QStringList{
                uid,        QString::number(c.points),    data.value("productId").toString(),
                c.actionId, QString::number(c.timestamp), c.transactionId}
                .join(QLatin1Char('|'));
        const QByteArray expected =
            QMessageAuthenticationCode::hash(signedText.toUtf8(),
                                             QByteArray::fromBase64(_scenario->claimKey.toLatin1()),
                                             QCryptographicHash::Sha256)
                .toBase64();
        // The signature is compared as standard padded Base64, so the URL form used for tokens
        // would not match. A wrong product or points of zero or less get the same refusal, even
        // with a correct signature.
        if (data.value("signature").toString().toLatin1() != expected ||
            data.value("productId").toString() != QLatin1String("Zel") || c.points <= 0) {
            call.note = QStringLiteral("signature");
            return callableError(403, QStringLiteral("PERMISSION_DENIED"),
                                 QStringLiteral("invalid signature"));
        }
        // The window reaches both ways, into the past and the future, and includes its edge: with
        // 300 seconds, a difference of 300000 ms passes and 300001 ms does not. The cast makes the
        // multiplication 64-bit.
        if (qAbs(_nowMs() - c.timestamp) > qint64(_scenario->claimWindowSeconds) * 1000) {
            call.note = QStringLiteral("time window");
            return callableError(400, QStringLiteral("FAILED_PRECONDITION"),
                                 QStringLiteral("the claim's time is outside its window"));
        }
        if (c.transactionId.isEmpty() || _transactions.contains(c.transactionId)) {
            call.note = QStringLiteral("replayed");
            return callableError(409, QStringLiteral("ALREADY_EXISTS"),
                                 QStringLiteral("the transaction was already used"));
        }
        // The id is recorded before the caps are checked, so a claim refused by a cap has used it
        // up and a retry needs a new transaction id. Claims refused earlier leave theirs unused.
        _transactions.insert(c.transactionId);
        // The cap applies to the balance after this claim and may be reached exactly. With 500
        // points held and a cap of 600, a claim of 100 passes and one of 101 is refused.
        if (acquired - (seeded ? seed->exchanged : _scenario->exchangedPoints) + c.points >
            _scenario->heldPointsCap) {
            call.note = QStringLiteral("held cap");
            return callableError(400, QStringLiteral("OUT_OF_RANGE"), kHeldCapMessage);
        }
        qint64 today = 0;
        // Counts accepted claims whose own timestamp falls on the current day in Japan. Seeded
        // history is left out, so it affects the held cap but not the daily one.
        for (const Claim& x : _claims)
            if (x.uid == uid && japanDay(x.timestamp) == japanDay(_nowMs())) today += x.points;
        if (today + c.points > _scenario->dailyPointsCap) {
            call.note = QStringLiteral("daily cap");
            return callableError(400, QStringLiteral("OUT_OF_RANGE"), kDailyCapMessage);
        }
        // Reached after every check has passed; from here the claim counts towards the total and
        // both caps, and appears in the history and the control list.
        _claims.append(c);
        return result(QJsonObject{{"status", "accepted"}, {"transactionId", c.transactionId}});
    }
    return callableError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such function"));
}

// Lets a test inspect and steer the service without signing in. Anything but the two requests
// below returns no value, which leaves the answer to the caller.
std::optional<SimResponse> CloudAppsService::control(const SimRequest& request) {
    const QString& p = request.path;
    if (p == QLatin1String("/cloudapps/claims") && request.method == "GET") {
        QJsonArray a;
        // Lists the claims of all users in the order they were accepted; refused claims and seeded
        // records do not appear.
        for (const Claim& c : _claims)
            a.append(QJsonObject{{"uid", c.uid},
                                 {"points", c.points},
                                 {"actionId", c.actionId},
                                 {"timestamp", c.timestamp},
                                 {"transactionId", c.transactionId}});
        return SimResponse::json(200, QJsonDocument(a).toJson(QJsonDocument::Compact));
    }
    if (p == QLatin1String("/cloudapps/revoke") && request.method == "POST") {
        const QString uid = QJsonDocument::fromJson(request.body).object().value("uid").toString();
        if (uid.isEmpty()) return SimResponse::json(400, "{\"error\":\"uid is required\"}");
        // The id is not checked against known users, so a user can be revoked before signing in;
        // refreshes then fail from the first one on.
        revoke(uid);
        return SimResponse::json(200, "{}");
    }
    return std::nullopt;
}

}  // namespace korvane::vendorsim
