#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace korvane::vendorsim {

// One storage account of the simulated cloud account API, by cloud user id.
struct CloudAccount {
    bool isFreePlan = true;
    bool isFreePlanExpired = false;
    qint64 freePlanExpire = 0;  // seconds since the epoch
    qint64 quotaTotal = 0;
    qint64 quotaUsed = 0;
    qint64 downloadTotal = 0;  // bytes of the current month
    qint64 downloadUsed = 0;
    // The volume service counts late: it reports this many bytes fewer than it was told of
    // (never below zero), as the real one does between its batch updates.
    qint64 downloadReportLag = 0;
    friend bool operator==(const CloudAccount&, const CloudAccount&) = default;
};

// The cloud account API's block of the scenario.
struct CloudAccountScenario {
    QString clientId;  // the client id the API issued to the app
    // A device code is signed in this many seconds after it was issued; -1: only when the
    // control interface approves it.
    int autoApproveSeconds = -1;
    QString approveUid;  // the cloud user id a sign-in yields unless the approval names one
    // The first plan request for an unknown "dov_" id opens a free plan for it (25 GB, ending
    // a month later on the simulator's clock), as the service does for a new tuner; other
    // unknown ids answer 404.
    bool freePlanOnFirstRequest = true;
    QMap<QString, CloudAccount> accounts;
};

// A fixed test client id, three accounts ("dov_sim_free", "dov_sim_expired", "dov_sim_paid"
// whose month's download volume is used up) and sign-in only by approval.
[[nodiscard]] CloudAccountScenario defaultCloudAccountScenario(const QDateTime& now);
// Members the block leaves out keep their value in `out`.
bool cloudAccountScenarioFromJson(const QJsonObject& json, CloudAccountScenario* out,
                                  QString* error);
[[nodiscard]] QJsonObject cloudAccountScenarioToJson(const CloudAccountScenario& scenario);

}  // namespace korvane::vendorsim
