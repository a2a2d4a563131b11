#pragma once

#include "sim_http_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace korvane::vendorsim {

struct SimCall;

// One cloud project: the API key its authentication takes.
struct CloudProject {
    QString projectId;
    QString apiKey;
};

// What a points user holds before any claim: exchanged points and history records
// ({"type", "productId", "points", "timestamp", "actionId"}); its "acquire_rights" records
// of the product count in the balance as well as in the history.
struct PointsUserSeed {
    qint64 exchanged = 0;
    QJsonArray history;
};

// The cloud apps' block of the scenario: the points project (the app's default cloud app)
// and the notices project, their authentication and callables.
struct CloudAppsScenario {
    CloudProject points{QStringLiteral("korvane-points-sim"), {}};
    CloudProject noticesProject{QStringLiteral("korvane-notices-sim"), {}};
    int idTokenSeconds = 3600;  // how long an ID token is valid
    // The points backend's shared secrets: the claim key (44 Base64 characters of 32
    // bytes) and the text that keys the custom token's encryption.
    QString claimKey;
    QString tokenKeyText;
    QMap<QString, QString> registrationCodes;  // code from the companion app -> points uid
    // How userIdFetch answers: "map" {"data": {"uid"}}, "userId" {"userId"}, "text" (the
    // id as a text) or "error" (a callable error).
    QString userIdShape = QStringLiteral("map");
    qint64 heldPointsCap = 200000;  // acquired minus exchanged points may not pass it
    qint64 dailyPointsCap = 100;    // points claimed per Japan day
    int claimWindowSeconds = 300;   // a claim's timestamp may be this far from now
    qint64 exchangedPoints = 0;     // acquiredPointsPerProduct["Zel"]
    // Per points uid ("pointsUsers"); a seeded user's exchanged points replace exchangedPoints.
    QMap<QString, PointsUserSeed> pointsUsers;
    // History records the client must leave out (another type or product).
    QJsonArray otherHistory;
    // What notificationEntireFetch answers: {"success": true, "data": notices}.
    QJsonArray notices;
    bool noticesSuccess = true;
};

[[nodiscard]] CloudAppsScenario defaultCloudAppsScenario(qint64 nowSeconds);
bool cloudAppsScenarioFromJson(const QJsonObject& json, CloudAppsScenario* out, QString* error);
[[nodiscard]] QJsonObject cloudAppsScenarioToJson(const CloudAppsScenario& s);

// The authentication REST interface ("/cloudauth/identity/v1/accounts:signUp",
// "...:signInWithCustomToken", "/cloudauth/token/v1/token") and the callables of both
// projects ("/functions/<project id>/asia-northeast1/<name>", {"data"} in, {"result"} or
// {"error": {"status", "message", "details"}} out). Callables refuse a request without a
// valid, unexpired Bearer ID token of their project, except the one that hands out the
// custom token for a registration code.
class CloudAppsService final {
  public:
    static inline const QString kAuthPrefix = QStringLiteral("/cloudauth");
    static inline const QString kFunctionsPrefix = QStringLiteral("/functions");

    // `nowMs`: the simulator's clock in milliseconds since the epoch.
    CloudAppsService(CloudAppsScenario* scenario, std::function<qint64()> nowMs);

    SimResponse serve(const SimRequest& request, SimCall& call);
    // Control requests under "/cloudapps/"; none for any other.
    std::optional<SimResponse> control(const SimRequest& request);
    void addSettings(const QString& base, QJsonObject* settings) const;
    void reset();

    struct Claim {
        QString uid;
        qint64 points = 0;
        QString actionId;
        qint64 timestamp = 0;
        QString transactionId;
    };
    [[nodiscard]] const QList<Claim>& claims() const { return _claims; }
    // Refuses every refresh token of `uid` from now on.
    void revoke(const QString& uid);
    // How many refresh tokens were exchanged (each callable of the app refreshes first).
    [[nodiscard]] int refreshes() const { return _refreshes; }

  private:
    struct Session {
        QString uid;
        QString projectId;
        bool anonymous = false;
    };
    SimResponse _auth(const SimRequest& request, SimCall& call);
    SimResponse _function(const SimRequest& request, SimCall& call);
    SimResponse _points(const QString& name, const QJsonObject& data, const QString& uid,
                        SimCall& call);
    [[nodiscard]] QString _issueIdToken(const Session& s) const;
    [[nodiscard]] std::optional<Session> _verifyIdToken(const QByteArray& token,
                                                        QString* why) const;
    [[nodiscard]] const CloudProject* _projectByKey(const QString& key) const;
    QJsonObject _tokens(const Session& s);

    CloudAppsScenario* _scenario;
    std::function<qint64()> _nowMs;
    QByteArray _signingKey;
    QMap<QString, Session> _refreshTokens;
    QMap<QString, QString> _customTokens;  // custom token -> uid (single use)
    QSet<QString> _revoked;
    QSet<QString> _transactions;
    QSet<QString> _registered;
    QList<Claim> _claims;
    int _issued = 0;
    int _refreshes = 0;
};

}  // namespace korvane::vendorsim
