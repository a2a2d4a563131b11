/*
 * Keeps one sign-in per named cloud app and uses it to call that app's functions. A successful
 * sign-in sets the user and tokens in memory and writes the user id and refresh token to the
 * credential store, from which restore() brings them back at a later start. For a signed-in call
 * the refresh token is first traded for a new ID token, which then travels in the authorization
 * header. Replies and store results arrive later, so callbacks that touch the app hold a QPointer
 * and check it first.
 */
#include "vendor/cloud_auth_app.h"

#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/logger.h"
#include "vendor/vendor_http.h"
#include "vendor/vendor_settings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace korvane::vendor {

namespace {

const QString kCategory = QStringLiteral("CloudAuth");

// The map owns the apps, so a reference from instance() stays valid until resetForTests() clears
// it. Being local to the function, it is made on first use.
std::map<QString, std::unique_ptr<CloudAuthApp>>& apps() {
    static std::map<QString, std::unique_ptr<CloudAuthApp>> all;
    return all;
}

// Settings and the store key use "default" in place of the bracketed name: "[DEFAULT]" reads
// "cloud/default/api_key", "notifications" reads "cloud/notifications/api_key".
QString slotOf(const QString& appName) {
    return appName == CloudAuthApp::kDefaultName ? QStringLiteral("default") : appName;
}

// A value of blanks alone becomes empty, which the isEmpty() checks further down treat as not set.
QString setting(const QString& slot, const char* member, const QString& fallback = {}) {
    return AppConfig::instance()
        .string(QStringLiteral("cloud/%1/%2").arg(slot, QLatin1String(member)), fallback)
        .trimmed();
}

// The callers append paths that begin with a slash, so one left here would be doubled.
QString trimSlash(QString s) {
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}

// The service's reason of a refused sign-in or refresh ("INVALID_REFRESH_TOKEN"), or empty.
QString authErrorMessage(const QByteArray& body) {
    // A body that is not JSON parses to an empty object and ends as an empty reason, which the
    // callers take to mean that the service itself gave none.
    const QJsonObject error = QJsonDocument::fromJson(body).object().value("error").toObject();
    return error.value("message").toString();
}

// The user id carried in an ID token (a JWT: its middle part, Base64url JSON).
QString uidOfIdToken(const QString& idToken) {
    const QStringList parts = idToken.split(QLatin1Char('.'));
    // Header, payload and signature make three parts; any other count is not a JWT and gives an
    // empty id, which _signIn() rejects.
    if (parts.size() != 3) return {};
    const QByteArray payload = QByteArray::fromBase64(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    const QString uid = claims.value("user_id").toString();
    return uid.isEmpty() ? claims.value("sub").toString() : uid;
}

// Accepts the lifetime as a number or as text, so 3600 and "3600" both give 3600. Anything else
// gives 0.
qint64 secondsOf(const QJsonValue& v) {
    if (v.isDouble()) return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

// The values are copied once, when the app is made, so a setting changed later does not reach an
// app that already exists.
CloudAppOptions CloudAppOptions::fromConfig(const QString& appName) {
    const QString slot = slotOf(appName);
    CloudAppOptions o;
    o.name = appName;
    o.apiKey = setting(slot, "api_key");
    o.appId = setting(slot, "app_id");
    o.senderId = setting(slot, "sender_id");
    o.projectId = setting(slot, "project_id");
    o.storageBucket = setting(slot, "storage_bucket");
    o.bundleId = setting(slot, "bundle_id");
    o.authBase = trimSlash(
        setting(slot, "auth_base", QStringLiteral("https://identitytoolkit.googleapis.com")));
    o.tokenBase = trimSlash(
        setting(slot, "token_base", QStringLiteral("https://securetoken.googleapis.com")));
    o.functionsBase = trimSlash(setting(
        slot, "functions_base",
        o.projectId.isEmpty()
            ? QString()
            : QStringLiteral("https://asia-northeast1-%1.cloudfunctions.net").arg(o.projectId)));
    return o;
}

// what() holds only the fixed text "callable error"; the function's own reason is reached through
// code(), message(), details() and text().
FunctionsInvocationException::FunctionsInvocationException(QString code, QString message,
                                                           QJsonValue details)
    : std::runtime_error("callable error"),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)) {}

QString FunctionsInvocationException::text() const {
    // Null and undefined details both read "null". Objects and arrays become compact JSON, other
    // values their plain text, such as true or 3.
    QString details = QStringLiteral("null");
    if (_details.isObject()) {
        details =
            QString::fromUtf8(QJsonDocument(_details.toObject()).toJson(QJsonDocument::Compact));
    } else if (_details.isArray()) {
        details =
            QString::fromUtf8(QJsonDocument(_details.toArray()).toJson(QJsonDocument::Compact));
    } else if (!_details.isNull() && !_details.isUndefined()) {
        details = _details.toVariant().toString();
    }
    // The arg() overload with several strings fills all places in one pass, so a "%3" inside the
    // message is not replaced by the details.
    return QStringLiteral("_FunctionsInvocationException(code: %1, message: %2, details: %3)")
        .arg(_code, _message, details);
}

// Plain new is used because the constructor is private and std::make_unique could not reach it.
CloudAuthApp& CloudAuthApp::instance(const QString& name) {
    auto& all = apps();
    auto it = all.find(name);
    if (it == all.end())
        it = all.emplace(name, std::unique_ptr<CloudAuthApp>(
                                   new CloudAuthApp(CloudAppOptions::fromConfig(name))))
                 .first;
    return *it->second;
}

// Looks without creating, unlike instance(), which would make the app just by being asked.
bool CloudAuthApp::exists(const QString& name) { return apps().count(name) > 0; }

// Destroys the apps, so references to them end here, and callbacks still pending find their
// QPointer null.
void CloudAuthApp::resetForTests() { apps().clear(); }

CloudAuthApp::CloudAuthApp(CloudAppOptions options) : _options(std::move(options)) {
    // The app reset removes the kept sign-in with the other secrets.
    AppPreferences::instance().registerSecretKey(secretKey());
}

// The stored sign-in is found again only under this same text, so changing its form would leave
// existing sign-ins unread and users signed out.
QString CloudAuthApp::secretKey() const {
    return QStringLiteral("cloud_auth/") + slotOf(_options.name);
}

Future<void> CloudAuthApp::restore() {
    // The future is stored before the read starts, so a second call joins the first read even
    // while it is running.
    if (_restoring) return *_restoring;
    Promise<void> done;
    _restoring = done.future();
    QPointer<CloudAuthApp> self(this);
    AppPreferences::instance().readSecret(secretKey(), [self,
                                                        done](const host::CredentialResult& r) {
        // Resolved even when the app is gone, so that nobody waits forever.
        if (!self) {
            done.resolve();
            return;
        }
        // Set on failure too: it says that the read is over, not that a user was found.
        self->_restored = true;
        if (!r.ok) {
            self->_canKeep = false;
            Logger::e(QStringLiteral("%1: the sign-in cannot be kept: the credential store is not "
                                     "available (%2); a sign-in lasts this session")
                          .arg(self->_options.name, r.error),
                      kCategory);
        } else if (r.value && !self->_user) {
            // This branch needs an empty `_user`, so a sign-in that finished while the read was
            // running wins over the stored one. Damaged text parses to an empty object and leaves
            // the app signed out.
            const QJsonObject o = QJsonDocument::fromJson(r.value->toUtf8()).object();
            const QString uid = o.value("uid").toString();
            const QString refresh = o.value("refreshToken").toString();
            if (!uid.isEmpty() && !refresh.isEmpty()) {
                // No ID token is stored; getIdToken() fetches one with the refresh token set here.
                self->_user = CloudUser{uid, o.value("anonymous").toBool()};
                self->_refreshToken = refresh;
                // Emitted before the future resolves, with user and refresh token already in place
                // for the listeners.
                emit self->userChanged();
            }
        }
        done.resolve();
    });
    return done.future();
}

// Nobody waits for the write. If it fails, the sign-in in memory stays usable, and only
// canKeepSignIn() and the log tell of it.
void CloudAuthApp::_persist() {
    if (!_user) return;
    const QJsonObject o{
        {"uid", _user->uid}, {"refreshToken", _refreshToken}, {"anonymous", _user->isAnonymous}};
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    QPointer<CloudAuthApp> self(this);
    AppPreferences::instance().writeSecret(
        secretKey(), text, [self](const host::CredentialResult& r) {
            if (!self || r.ok) return;
            // Nothing sets this back to true, so one failed write marks the app until it is
            // destroyed.
            self->_canKeep = false;
            Logger::e(QStringLiteral("%1: the sign-in cannot be kept: the credential store is not "
                                     "available (%2); it lasts this session")
                          .arg(self->_options.name, r.error),
                      kCategory);
        });
}

void CloudAuthApp::_setSignedIn(const CloudUser& user, const QString& refreshToken,
                                const QString& idToken, qint64 expiresInSeconds) {
    // Must be compared before `_user` is overwritten. Signing in again as the same user replaces
    // the tokens without a signal, but the same uid going from anonymous to not anonymous counts
    // as a change.
    const bool changed = !_user || !(*_user == user);
    _user = user;
    _refreshToken = refreshToken;
    _idToken = idToken;
    // The lifetime comes in seconds and the clock in milliseconds: 3600 adds 3600000.
    _idTokenExpiresAtMs = QDateTime::currentMSecsSinceEpoch() + expiresInSeconds * 1000;
    _persist();
    // Comes last, so that listeners see the new user together with the new tokens.
    if (changed) emit userChanged();
}

// Clears memory only; removing the stored entry is the work of signOut(), which calls this once
// the store has agreed. Clearing an app with no user emits nothing.
void CloudAuthApp::_clearLocal() {
    const bool had = _user.has_value();
    _user.reset();
    _refreshToken.clear();
    _idToken.clear();
    _idTokenExpiresAtMs = 0;
    if (had) emit userChanged();
}

Future<CloudUser> CloudAuthApp::_signIn(const QString& endpoint, const QByteArray& body,
                                        bool anonymous) {
    if (_options.apiKey.isEmpty() || _options.authBase.isEmpty())
        return makeFailedFuture<CloudUser>(std::make_exception_ptr(
            CloudAppError("the cloud app's API key or authentication address is not set")));
    // The endpoint follows the colon: "signUp" gives ".../v1/accounts:signUp?key=...".
    QUrl url(_options.authBase + QStringLiteral("/v1/accounts:") + endpoint);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("key"), _options.apiKey);
    url.setQuery(q);
    QPointer<CloudAuthApp> self(this);
    return httpPost(url, {{"content-type", "application/json"}}, body)
        .then([self, anonymous](const HttpReply& reply) -> CloudUser {
            // An exception thrown in this callback becomes the failure of the returned future.
            if (!reply.transportOk)
                throw CloudAppError("the authentication service did not answer");
            if (reply.status != 200) {
                const QString reason = authErrorMessage(reply.body);
                // A 4xx status with a reason is a verdict on the credentials, so the caller can
                // tell it from a passing fault. A 503, or a 400 without a reason, becomes a
                // CloudAppError instead.
                if (reply.status >= 400 && reply.status < 500 && !reason.isEmpty())
                    throw CloudAuthRefused(("sign-in refused: " + reason).toStdString());
                throw CloudAppError(QStringLiteral("sign-in failed with status %1")
                                        .arg(reply.status)
                                        .toStdString());
            }
            const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
            const QString idToken = o.value("idToken").toString();
            const QString refresh = o.value("refreshToken").toString();
            QString uid = o.value("localId").toString();
            // A reply without "localId" still names its user inside the ID token.
            if (uid.isEmpty()) uid = uidOfIdToken(idToken);
            // Checked before any member changes, so an incomplete reply leaves an earlier sign-in
            // as it was.
            if (idToken.isEmpty() || refresh.isEmpty() || uid.isEmpty())
                throw CloudAppError("the sign-in reply lacks its tokens");
            if (!self) throw FutureCancelled();
            const CloudUser user{uid, anonymous};
            self->_setSignedIn(user, refresh, idToken, secondsOf(o.value("expiresIn")));
            return user;
        });
}

Future<CloudUser> CloudAuthApp::signInWithCustomToken(const QString& customToken) {
    // "returnSecureToken" asks for the ID and refresh tokens, without which _signIn() rejects the
    // reply.
    const QJsonObject body{{"token", customToken}, {"returnSecureToken", true}};
    return _signIn(QStringLiteral("signInWithCustomToken"),
                   QJsonDocument(body).toJson(QJsonDocument::Compact), false);
}

// "signUp" without credentials creates a new anonymous account, so a call while signed in replaces
// the current user with another uid.
Future<CloudUser> CloudAuthApp::signInAnonymously() {
    const QJsonObject body{{"returnSecureToken", true}};
    return _signIn(QStringLiteral("signUp"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                   true);
}

Future<void> CloudAuthApp::signOut() {
    Promise<void> done;
    QPointer<CloudAuthApp> self(this);
    // Signed out only once the stored sign-in is gone: one the store kept would come back at
    // the next start, after the user was told the sign-out failed.
    AppPreferences::instance().removeSecret(
        secretKey(), [self, done](const host::CredentialResult& r) {
            if (r.ok) {
                // Cleared before the future resolves, so whoever waits for it already finds no
                // user. When the store fails, the user stays signed in here as well.
                if (self) self->_clearLocal();
                done.resolve();
            } else {
                done.rejectWith(CloudAppError("the credential store could not forget the sign-in"));
            }
        });
    return done.future();
}

Future<std::optional<QString>> CloudAuthApp::getIdToken() {
    // Signed out is not an error: the result is none and no request is sent.
    if (!_user || _refreshToken.isEmpty()) return makeReadyFuture(std::optional<QString>());
    QUrl url(_options.tokenBase + QStringLiteral("/v1/token"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("key"), _options.apiKey);
    url.setQuery(q);
    // In a form body a raw "+" would be read as a space and "&" would end the field, so the token
    // is percent-encoded.
    const QByteArray form =
        "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(_refreshToken);
    QPointer<CloudAuthApp> self(this);
    // Kept for the callback, which compares it with the token then in use.
    const QString usedRefresh = _refreshToken;
    return httpPost(url, {{"content-type", "application/x-www-form-urlencoded"}}, form)
        .then([self, usedRefresh](const HttpReply& reply) -> std::optional<QString> {
            if (!self) return std::nullopt;
            // No answer gives no token but keeps the sign-in, so a lost connection does not sign
            // the user out. The same holds for a 5xx status below.
            if (!reply.transportOk) return std::nullopt;
            if (reply.status != 200) {
                const QString reason = authErrorMessage(reply.body);
                // A refresh token the service no longer takes: the sign-in is over. Only
                // when it is still the one in use (a newer sign-in may have replaced it).
                if (reply.status >= 400 && reply.status < 500 && !reason.isEmpty() &&
                    self->_refreshToken == usedRefresh) {
                    Logger::e(QStringLiteral("%1: the refresh token was refused (%2); signed out")
                                  .arg(self->_options.name, reason),
                              kCategory);
                    (void)self->signOut();
                }
                return std::nullopt;
            }
            const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
            const QString idToken = o.value("id_token").toString();
            const QString refresh = o.value("refresh_token").toString();
            // The user may have signed out while the request ran; the late reply must not put
            // tokens back.
            if (idToken.isEmpty() || !self->_user) return std::nullopt;
            // Worked out before the assignment below, which would make both sides equal. The store
            // is written only when the service has handed out a different refresh token.
            const bool rotated = !refresh.isEmpty() && refresh != self->_refreshToken;
            if (!refresh.isEmpty()) self->_refreshToken = refresh;
            self->_idToken = idToken;
            self->_idTokenExpiresAtMs =
                QDateTime::currentMSecsSinceEpoch() + secondsOf(o.value("expires_in")) * 1000;
            if (rotated) self->_persist();
            return idToken;
        });
}

Future<QJsonValue> CloudAuthApp::call(const QString& name, const QJsonValue& data,
                                      const std::optional<QString>& idToken, qint64 maxBytes) {
    if (_options.functionsBase.isEmpty())
        return makeFailedFuture<QJsonValue>(
            std::make_exception_ptr(CloudAppError("the cloud app's functions address is not set")));
    const QUrl url(_options.functionsBase + QLatin1Char('/') + name);
    HttpHeaders headers{{"content-type", "application/json"}};
    // Without a token the header is left out altogether, and the function sees a caller who is not
    // signed in.
    if (idToken) headers.push_back({"authorization", "Bearer " + idToken->toUtf8()});
    const QJsonObject body{{"data", data}};
    return httpPost(url, headers, QJsonDocument(body).toJson(QJsonDocument::Compact), 0, maxBytes)
        .then([](const HttpReply& reply) -> QJsonValue {
            // Tested before transportOk, so an oversized reply gets its own message.
            if (reply.tooLarge) throw CloudAppError("the callable's reply is too large");
            if (!reply.transportOk) throw CloudAppError("the callable did not answer");
            const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
            const QJsonObject o = doc.object();
            // Looked at before the status, because a function's own error usually comes with a
            // status other than 200 and would otherwise lose its code and details.
            if (o.contains("error")) {
                const QJsonObject e = o.value("error").toObject();
                // Turns "OUT_OF_RANGE" into "out-of-range".
                QString code = e.value("status").toString().toLower().replace(QLatin1Char('_'),
                                                                              QLatin1Char('-'));
                if (code.isEmpty()) code = QStringLiteral("unknown");
                QString message = e.value("message").toString();
                if (message.isEmpty()) message = QStringLiteral("FirebaseFunctionsException");
                throw FunctionsInvocationException(code, message, e.value("details"));
            }
            if (reply.status != 200 || !doc.isObject())
                throw CloudAppError(QStringLiteral("the callable answered status %1")
                                        .arg(reply.status)
                                        .toStdString());
            // contains() tests for the member and not its value, so a function that returns null
            // succeeds with null. "data" is read only when "result" is absent.
            if (o.contains("result")) return o.value("result");
            if (o.contains("data")) return o.value("data");
            throw CloudAppError("the callable's reply has no result");
        });
}

Future<QJsonValue> CloudAuthApp::callSignedIn(const QString& name, const QJsonValue& data,
                                              qint64 maxBytes) {
    QPointer<CloudAuthApp> self(this);
    // The callback returns a future itself, so the caller's future completes with the call and not
    // with the token. When getIdToken() gives none, the call still goes out, without
    // authorization.
    return getIdToken().then([self, name, data, maxBytes](const std::optional<QString>& token) {
        if (!self) return makeFailedFuture<QJsonValue>(std::make_exception_ptr(FutureCancelled()));
        return self->call(name, data, token, maxBytes);
    });
}

}  // namespace korvane::vendor
