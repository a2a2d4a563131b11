/*
 * Supplies the starting state of the simulated cloud accounts and turns that state into JSON and
 * back. Reading lays a block over existing values, member by member and account by account, so a
 * partial block is enough. Writing uses the same member names, which lets the output serve as
 * input again. The account helpers do this for one account, and the scenario functions call them
 * for each entry of the map.
 */
#include "cloud_account_scenario.h"

namespace korvane::vendorsim {

namespace {

// The LL suffix keeps the products in 64 bits; 50 * kGiB is 53,687,091,200, far beyond a 32-bit
// int.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// Takes the account's current state by value and returns it with the given members replaced; a
// missing or wrongly typed member falls back to that state.
CloudAccount accountFromJson(const QJsonObject& o, CloudAccount a) {
    a.isFreePlan = o.value("is_free_plan").toBool(a.isFreePlan);
    a.isFreePlanExpired = o.value("is_free_plan_expired").toBool(a.isFreePlanExpired);
    a.freePlanExpire = o.value("free_plan_expire").toInteger(a.freePlanExpire);
    a.quotaTotal = o.value("quota_total").toInteger(a.quotaTotal);
    a.quotaUsed = o.value("quota_used").toInteger(a.quotaUsed);
    a.downloadTotal = o.value("download_total").toInteger(a.downloadTotal);
    a.downloadUsed = o.value("download_used").toInteger(a.downloadUsed);
    a.downloadReportLag = o.value("download_report_lag").toInteger(a.downloadReportLag);
    return a;
}

QJsonObject accountToJson(const CloudAccount& a) {
    return QJsonObject{{"is_free_plan", a.isFreePlan},
                       {"is_free_plan_expired", a.isFreePlanExpired},
                       {"free_plan_expire", a.freePlanExpire},
                       {"quota_total", a.quotaTotal},
                       {"quota_used", a.quotaUsed},
                       {"download_total", a.downloadTotal},
                       {"download_used", a.downloadUsed},
                       {"download_report_lag", a.downloadReportLag}};
}

}  // namespace

// The expiry times are computed from `now`, so the caller should pass the same clock the service
// runs on, or the plans end at the wrong moment.
CloudAccountScenario defaultCloudAccountScenario(const QDateTime& now) {
    CloudAccountScenario s;
    s.clientId = QStringLiteral("5f0c3e7a19");  // a test value, not the vendor's
    s.approveUid = QStringLiteral("dov_sim_free");
    const qint64 t = now.toSecsSinceEpoch();
    // The braces fill CloudAccount by position, so a field added or moved in the struct must be
    // matched in these three entries. This plan ends 30 * 86400 = 2,592,000 seconds from now.
    s.accounts.insert(
        QStringLiteral("dov_sim_free"),
        CloudAccount{true, false, t + 30 * 86400, 50 * kGiB, 2 * kGiB, 10 * kGiB, 1 * kGiB, 0});
    // Ended a day ago with its storage full: used equals total.
    s.accounts.insert(QStringLiteral("dov_sim_expired"),
                      CloudAccount{true, true, t - 86400, 50 * kGiB, 50 * kGiB, 10 * kGiB, 0, 0});
    s.accounts.insert(
        QStringLiteral("dov_sim_paid"),
        CloudAccount{false, false, 0, 1024 * kGiB, 100 * kGiB, 10 * kGiB, 10 * kGiB, 0});
    return s;
}

// Works on a copy and assigns it last, so an error leaves `out` as it was, even when earlier
// accounts were read without trouble.
bool cloudAccountScenarioFromJson(const QJsonObject& o, CloudAccountScenario* out, QString* error) {
    CloudAccountScenario s = *out;
    s.clientId = o.value("clientId").toString(s.clientId);
    s.autoApproveSeconds = o.value("autoApproveSeconds").toInt(s.autoApproveSeconds);
    s.approveUid = o.value("approveUid").toString(s.approveUid);
    s.freePlanOnFirstRequest = o.value("freePlanOnFirstRequest").toBool(s.freePlanOnFirstRequest);
    if (o.contains("accounts")) {
        if (!o.value("accounts").isObject()) {
            *error = QStringLiteral("cloudAccount.accounts must be an object by cloud user id");
            return false;
        }
        const QJsonObject accounts = o.value("accounts").toObject();
        // Accounts are merged into the map: those the block does not name stay, and an empty
        // object removes none.
        for (auto it = accounts.begin(); it != accounts.end(); ++it) {
            if (!it.value().isObject()) {
                *error = QStringLiteral("cloudAccount.accounts.") + it.key() +
                         QStringLiteral(": must be an object");
                return false;
            }
            // For an unknown id `value` yields a default CloudAccount, a free plan with zero
            // quotas. For a known one, {"dov_sim_paid": {"download_used": 0}} resets that figure
            // and leaves the rest.
            s.accounts.insert(it.key(),
                              accountFromJson(it.value().toObject(), s.accounts.value(it.key())));
        }
    }
    *out = s;
    return true;
}

QJsonObject cloudAccountScenarioToJson(const CloudAccountScenario& s) {
    QJsonObject accounts;
    for (auto it = s.accounts.begin(); it != s.accounts.end(); ++it)
        accounts.insert(it.key(), accountToJson(it.value()));
    return QJsonObject{{"clientId", s.clientId},
                       {"autoApproveSeconds", s.autoApproveSeconds},
                       {"approveUid", s.approveUid},
                       {"freePlanOnFirstRequest", s.freePlanOnFirstRequest},
                       {"accounts", accounts}};
}

}  // namespace korvane::vendorsim
