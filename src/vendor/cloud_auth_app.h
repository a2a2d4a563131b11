#pragma once

// The vendor's two cloud apps (the points programme's default app and the notices app
// "notifications"): sign-in over the cloud authentication's REST interface and the callable
// functions in "asia-northeast1". Every callable carries a freshly refreshed ID token. Each
// app's refresh token and user id are kept in the credential store, never in the
// preferences or the log; without a Secret Service the sign-in lasts the session and the app
// says so (canKeepSignIn() false and one log line).

#include "core/future.h"

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvane::vendor {

// The options of one cloud app: settings "cloud/<name>/..." ("cloud/default/..." for the
// default app) with these members; addresses default to the public cloud services.
struct CloudAppOptions {
    QString name;  // "[DEFAULT]" or "notifications"
    QString apiKey;
    QString appId;
    QString senderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
    QString authBase;       // ".../v1/accounts:..." lives under it
    QString tokenBase;      // ".../v1/token" lives under it
    QString functionsBase;  // "<functionsBase>/<callable name>"

    [[nodiscard]] static CloudAppOptions fromConfig(const QString& appName);
};

// The error a callable reports ({"error": {"status", "message", "details"}}).
class FunctionsInvocationException : public std::runtime_error {
  public:
    FunctionsInvocationException(QString code, QString message, QJsonValue details);
    // The backend's status in lower case, "_" as "-" ("out-of-range"); "unknown" when none.
    [[nodiscard]] const QString& code() const { return _code; }
    // "FirebaseFunctionsException" when the backend gave none.
    [[nodiscard]] const QString& message() const { return _message; }
    [[nodiscard]] const QJsonValue& details() const { return _details; }
    // "_FunctionsInvocationException(code: <code>, message: <message>, details: <details>)"
    [[nodiscard]] QString text() const;

  private:
    QString _code;
    QString _message;
    QJsonValue _details;
};

// A sign-in or token refresh the authentication service refused (a bad custom token, a
// revoked refresh token); its message names the service's reason, never a token.
class CloudAuthRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Any other failure: no answer, a status without the service's error, a reply that is not
// what the interface promises.
class CloudAppError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CloudUser {
    QString uid;
    bool isAnonymous = false;
    friend bool operator==(const CloudUser&, const CloudUser&) = default;
};

class CloudAuthApp final : public QObject {
    Q_OBJECT
  public:
    static inline const QString kDefaultName = QStringLiteral("[DEFAULT]");
    static inline const QString kNotificationsName = QStringLiteral("notifications");

    // The app of that name, made on first use with its options from the configuration.
    [[nodiscard]] static CloudAuthApp& instance(const QString& name = kDefaultName);
    // Whether an app of that name was made.
    [[nodiscard]] static bool exists(const QString& name);
    // Forgets every app (tests; the process-wide apps otherwise live to the end).
    static void resetForTests();

    [[nodiscard]] const QString& name() const { return _options.name; }
    [[nodiscard]] const CloudAppOptions& options() const { return _options; }

    // Reads the kept sign-in from the credential store (once; later calls wait for the
    // same read). Never fails: without a store the app starts signed out.
    [[nodiscard]] Future<void> restore();
    [[nodiscard]] bool restored() const { return _restored; }

    [[nodiscard]] const std::optional<CloudUser>& currentUser() const { return _user; }
    // False after the credential store refused to keep the sign-in.
    [[nodiscard]] bool canKeepSignIn() const { return _canKeep; }

    // Fails with CloudAuthRefused when the service refuses the token.
    [[nodiscard]] Future<CloudUser> signInWithCustomToken(const QString& customToken);
    [[nodiscard]] Future<CloudUser> signInAnonymously();
    // Forgets the user here and in the credential store; fails only when the store does.
    [[nodiscard]] Future<void> signOut();
    // A new ID token (always refreshed); none when signed out. A refused refresh token
    // signs the user out (here and in the store) and gives none.
    [[nodiscard]] Future<std::optional<QString>> getIdToken();

    // Calls the callable `name` with {"data": data}; `idToken` none: without authorization.
    // The value is the reply's "result". Fails with FunctionsInvocationException for the
    // function's own error and CloudAppError for everything else (a reply past `maxBytes`,
    // 0: the vendor replies' cap, among them).
    [[nodiscard]] Future<QJsonValue> call(const QString& name, const QJsonValue& data,
                                          const std::optional<QString>& idToken,
                                          qint64 maxBytes = 0);
    // call() with a fresh ID token of the current user (none when signed out).
    [[nodiscard]] Future<QJsonValue> callSignedIn(const QString& name, const QJsonValue& data,
                                                  qint64 maxBytes = 0);

    // The credential store key of this app's sign-in.
    [[nodiscard]] QString secretKey() const;

  signals:
    void userChanged();

  private:
    explicit CloudAuthApp(CloudAppOptions options);
    Future<CloudUser> _signIn(const QString& endpoint, const QByteArray& body, bool anonymous);
    void _setSignedIn(const CloudUser& user, const QString& refreshToken, const QString& idToken,
                      qint64 expiresInSeconds);
    void _clearLocal();
    void _persist();

    CloudAppOptions _options;
    std::optional<CloudUser> _user;
    QString _refreshToken;
    QString _idToken;
    qint64 _idTokenExpiresAtMs = 0;
    bool _restored = false;
    bool _canKeep = true;
    std::optional<Future<void>> _restoring;
};

}  // namespace korvane::vendor
