#pragma once

#include "cloud_account_scenario.h"
#include "sim_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace korvane::vendorsim {

struct SimCall;

// The cloud account API under "/cloud": sign-in device codes and the storage accounts'
// plan, quota and monthly download volume ("/cloud/api/v2/..."). Device codes are signed in
// by the control interface ("/cloud/approve") or `autoApproveSeconds` after they were
// issued. Requests must ask for JSON ("Accept"), and bodies must be JSON ("Content-Type").
class CloudAccountService final {
  public:
    static inline const QString kPrefix = QStringLiteral("/cloud");
    static inline const QString kName = QStringLiteral("cloud");

    // `scenario` is the simulator's block, kept by the simulator (a reset restores it);
    // `now` is the simulator's clock in seconds since the epoch.
    CloudAccountService(CloudAccountScenario* scenario, std::function<qint64()> now);

    // The query as the call log shows it (also for requests a fault answers): the client id
    // and the device code keep only their length.
    [[nodiscard]] static QString loggedQuery(QUrlQuery query);

    SimResponse serve(const SimRequest& request, SimCall& call);
    // Answers the control requests under "/cloud/"; none for any other.
    std::optional<SimResponse> control(const SimRequest& request);
    // The app settings of this service, for the simulator's ready line.
    void addSettings(const QString& base, QJsonObject* settings) const;
    // Forgets issued device codes.
    void reset();

    struct DeviceCode {
        QString userCode;
        QByteArray body;  // the request's body as sent
        qint64 issuedAt = 0;
        std::optional<QString> approvedUid;
        // Answered as "VerifyData" as it is, in place of the Base64 of {"uid": approvedUid}.
        std::optional<QString> verifyData;
    };
    [[nodiscard]] const QMap<QString, DeviceCode>& deviceCodes() const { return _codes; }
    // Signs in the code (by device code or user code) as `uid` (the scenario's approveUid when
    // empty); false when no such code was issued. With `verifyData` the poll answers that
    // value as "VerifyData" as it is (no Base64, no "uid"), as a broken service would.
    bool approve(const QString& code, const QString& uid = {},
                 const std::optional<QString>& verifyData = std::nullopt);

  private:
    SimResponse _deviceCodes(const SimRequest& request, SimCall& call);
    SimResponse _storage(const QString& what, const SimRequest& request, SimCall& call);

    CloudAccountScenario* _scenario;
    std::function<qint64()> _now;
    QMap<QString, DeviceCode> _codes;  // by device code
    int _issued = 0;
};

}  // namespace korvane::vendorsim
