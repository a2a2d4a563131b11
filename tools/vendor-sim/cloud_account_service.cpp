/*
 * Simulates signing in with a device code and the plan, quota and download figures of storage
 * accounts. A client posts for a code, polls with it until someone or the timer approves it, and
 * receives the cloud user id wrapped in VerifyData. The storage requests then use such an id to
 * find an account in the shared scenario, which they also modify. Issued codes live in the service
 * itself and vanish on reset, while accounts stay in the scenario. The control requests approve
 * codes and show both kinds of state.
 */
#include "cloud_account_service.h"

#include "vendor_sim.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace korvane::vendorsim {

namespace {

const QString kApi = QStringLiteral("/api/v2");

SimResponse error(int status, const QString& message) {
    return SimResponse::json(
        status, QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact));
}

SimResponse ok(const QJsonObject& o) {
    return SimResponse::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

// Takes the query by value, so masking never touches the request. A 40-character device code is
// logged as "***(40)", and masked items move to the end of the query.
QString CloudAccountService::loggedQuery(QUrlQuery query) {
    for (const char* secret : {"clientID", "deviceCode"}) {
        const QString name = QString::fromLatin1(secret);
        // Absent items are not added, so the log still shows that a parameter was left out.
        if (!query.hasQueryItem(name)) continue;
        const int size = query.queryItemValue(name).size();
        query.removeAllQueryItems(name);
        query.addQueryItem(name, QStringLiteral("***(%1)").arg(size));
    }
    return query.toString(QUrl::FullyEncoded);
}

// `now` gives seconds since the epoch. The scenario is not owned and must outlive the service.
CloudAccountService::CloudAccountService(CloudAccountScenario* scenario,
                                         std::function<qint64()> now)
    : _scenario(scenario), _now(std::move(now)) {}

// Codes issued before are unknown afterwards and a poll with one gets 400. Download volume already
// booked and plans already opened remain, since they belong to the scenario.
void CloudAccountService::reset() {
    _codes.clear();
    _issued = 0;
}

void CloudAccountService::addSettings(const QString& base, QJsonObject* settings) const {
    settings->insert("vendor/cloud_account_base", base + kPrefix);
    settings->insert("vendor/cloud_client_id", _scenario->clientId);
    settings->insert("vendor/cloud_web_url", base + kPrefix);
}

// Accepts either the device code or the short user code. Approving the same code again overwrites
// the earlier uid and VerifyData, and false means that no issued code matched.
bool CloudAccountService::approve(const QString& code, const QString& uid,
                                  const std::optional<QString>& verifyData) {
    for (auto it = _codes.begin(); it != _codes.end(); ++it) {
        if (it.key() != code && it->userCode != code) continue;
        it->approvedUid = uid.isEmpty() ? _scenario->approveUid : uid;
        it->verifyData = verifyData;
        return true;
    }
    return false;
}

SimResponse CloudAccountService::serve(const SimRequest& request, SimCall& call) {
    // Cuts the prefix off without checking it, so the caller must pass only paths that begin with
    // it.
    const QString rest = request.path.mid(kPrefix.size());
    // Answered before the header checks, so the page needs no JSON Accept header.
    if (rest == QLatin1String("/tv")) {
        return SimResponse::text(200, "text/html; charset=utf-8",
                                 "<html><body>cloud storage sign-in</body></html>");
    }
    if (!request.header("accept").contains("application/json")) {
        call.note = QStringLiteral("accept");
        return error(406, QStringLiteral("Accept must name application/json"));
    }
    // Only the start is compared, so a charset after the type is accepted here, unlike in the chat
    // service.
    if (request.method == "POST" &&
        !request.header("content-type").startsWith("application/json")) {
        call.note = QStringLiteral("content-type");
        return error(415, QStringLiteral("the body must be application/json"));
    }
    if (rest == kApi + QStringLiteral("/DeviceCodes")) return _deviceCodes(request, call);
    // What follows this path, such as "Token" or "Quota", is handed on as the name of the request.
    const QString storage = kApi + QStringLiteral("/StorageAccountConoHa/");
    if (rest.startsWith(storage)) return _storage(rest.mid(storage.size()), request, call);
    return error(404, QStringLiteral("Resource not found"));
}

// POST issues a code and GET polls it. The client id is spelled "ClientID" in the body but
// "clientID" in the query.
SimResponse CloudAccountService::_deviceCodes(const SimRequest& request, SimCall& call) {
    if (request.method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // A body that is not a JSON object reads as an empty one and ends here with an empty id,
        // which is refused even if the scenario's own id is empty.
        if (body.value("ClientID").toString() != _scenario->clientId ||
            _scenario->clientId.isEmpty()) {
            call.note = QStringLiteral("client id");
            return error(401, QStringLiteral("unknown ClientID"));
        }
        if (body.value("Data").toString().isEmpty()) {
            call.note = QStringLiteral("data");
            return error(400, QStringLiteral("Data is required"));
        }
        ++_issued;
        // The counter goes into the hash so that two equal bodies within the same second still get
        // different codes. The 64 hex digits are cut to 40.
        const QString device = QString::fromLatin1(
            QCryptographicHash::hash(
                QByteArray::number(_issued) + request.body + QByteArray::number(_now()),
                QCryptographicHash::Sha256)
                .toHex()
                .left(40));
        // Padded to five digits: the first code is "SIM00001".
        const QString user = QStringLiteral("SIM%1").arg(_issued, 5, 10, QLatin1Char('0'));
        // The two empty optionals mean "not signed in" and "no VerifyData of its own".
        _codes.insert(device, DeviceCode{user, request.body, _now(), std::nullopt, std::nullopt});
        return ok(QJsonObject{{"DeviceCode", device}, {"UserCode", user}, {"ExpiresIn", 600}});
    }
    if (request.method != "GET") return error(405, QStringLiteral("method not allowed"));
    if (request.query.queryItemValue("clientID") != _scenario->clientId) {
        call.note = QStringLiteral("client id");
        return error(401, QStringLiteral("unknown clientID"));
    }
    // An unknown code answers 400 and a pending one 404, so a client can tell a lost code from one
    // worth polling again.
    const auto it = _codes.find(request.query.queryItemValue("deviceCode"));
    if (it == _codes.end()) {
        call.note = QStringLiteral("no such device code");
        return error(400, QStringLiteral("unknown deviceCode"));
    }
    // The timer is evaluated only when a poll arrives. With 5 seconds and a code issued at 1000, a
    // poll at 1004 still gets 404 and one at 1005 signs in. An earlier approval keeps its uid.
    if (!it->approvedUid && _scenario->autoApproveSeconds >= 0 &&
        _now() >= it->issuedAt + _scenario->autoApproveSeconds)
        it->approvedUid = _scenario->approveUid;
    if (!it->approvedUid) {
        call.note = QStringLiteral("not signed in yet");
        return error(404, QStringLiteral("not signed in yet"));
    }
    // Sent exactly as the approval gave it, without encoding, so a test can return content that
    // does not decode. The code is not used up: later polls get an answer as well.
    if (it->verifyData) return ok(QJsonObject{{"VerifyData", *it->verifyData}});
    // The usual form is base64 over compact JSON such as {"uid":"dov_sim_free"}.
    const QByteArray verify =
        QJsonDocument(QJsonObject{{"uid", *it->approvedUid}}).toJson(QJsonDocument::Compact);
    return ok(QJsonObject{{"VerifyData", QString::fromLatin1(verify.toBase64())}});
}

// The account id comes from "dovUid" in the query, or for a POST from "DovUid" in the body.
SimResponse CloudAccountService::_storage(const QString& what, const SimRequest& request,
                                          SimCall& call) {
    const bool post = request.method == "POST";
    QString uid = request.query.queryItemValue("dovUid");
    QJsonObject body;
    if (post) {
        body = QJsonDocument::fromJson(request.body).object();
        uid = body.value("DovUid").toString();
    }
    auto it = _scenario->accounts.find(uid);
    // Only the plan request opens an account. Asking for the quota or download volume of a new id
    // first gets 404.
    if (it == _scenario->accounts.end() && _scenario->freePlanOnFirstRequest &&
        what == QLatin1String("Token") && !post && uid.startsWith(QLatin1String("dov_"))) {
        // A new tuner's first plan request opens its free plan: 25 GB for a month.
        constexpr qint64 kGiB = 1024LL * 1024 * 1024;
        // A calendar month in UTC, so the length varies and the day is clamped: 31 January leads
        // to the last day of February.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(_now(), Qt::UTC);
        // Stored in the shared scenario, so the plan shows up under /accounts and is found by
        // later requests.
        it = _scenario->accounts.insert(
            uid, CloudAccount{true, false, start.addMonths(1).toSecsSinceEpoch(), 25 * kGiB, 0,
                              10 * kGiB, 0, 0});
    }
    if (it == _scenario->accounts.end()) {
        call.note = QStringLiteral("no such account");
        return error(404, QStringLiteral("no such storage account"));
    }
    // A reference into the map, so the volume added below lasts beyond this request.
    CloudAccount& a = *it;
    if (what == QLatin1String("Token") && !post) {
        return ok(QJsonObject{{"is_free_plan", a.isFreePlan},
                              {"is_free_plan_expired", a.isFreePlanExpired},
                              {"free_plan_expire", a.freePlanExpire}});
    }
    if (what == QLatin1String("Quota") && !post)
        return ok(QJsonObject{{"total", a.quotaTotal}, {"used", a.quotaUsed}});
    if (what == QLatin1String("Downloadflow")) {
        if (!post) {
            // With 5 GiB used and a lag of 2 GiB it reports 3 GiB; with 1 GiB used the difference
            // would be negative and 0 is reported.
            const qint64 reported = std::max<qint64>(0, a.downloadUsed - a.downloadReportLag);
            return ok(QJsonObject{{"total_size", a.downloadTotal}, {"used_size", reported}});
        }
        const QJsonValue size = body.value("Size");
        // A quoted number fails isDouble, and a fraction such as 1.5 turns into -1 and is refused
        // too. Zero is accepted.
        if (!size.isDouble() || size.toInteger(-1) < 0) {
            call.note = QStringLiteral("size");
            return error(400, QStringLiteral("Size must be a byte count"));
        }
        // Not capped at the total, so the used volume can exceed it.
        a.downloadUsed += size.toInteger();
        return ok(QJsonObject{});
    }
    return error(post ? 405 : 404, QStringLiteral("Resource not found"));
}

// Claims all paths below its prefix: an unknown one gets 404 here, and nullopt is returned only
// for paths outside it.
std::optional<SimResponse> CloudAccountService::control(const SimRequest& request) {
    if (!request.path.startsWith(kPrefix + QLatin1Char('/'))) return std::nullopt;
    const QString p = request.path.mid(kPrefix.size());
    if (request.method == "POST" && p == QLatin1String("/approve")) {
        const QJsonObject o = QJsonDocument::fromJson(request.body).object();
        // "deviceCode" is preferred, "userCode" is the fallback. With neither, the code is empty
        // and matches no issued one.
        const QString code = o.value("deviceCode").toString(o.value("userCode").toString());
        // Presence decides, not content: an empty "verifyData" still replaces the generated
        // answer, while leaving it out keeps that answer.
        const std::optional<QString> verify =
            o.contains("verifyData") ? std::optional<QString>(o.value("verifyData").toString())
                                     : std::nullopt;
        if (!approve(code, o.value("uid").toString(), verify))
            return error(404, QStringLiteral("no such device code"));
        return ok(QJsonObject{});
    }
    if (request.method == "GET" && p == QLatin1String("/device-codes")) {
        // For tests: the codes as issued, with the body each request sent.
        QJsonArray a;
        // `approvedUid` is null until an approval or a poll sets it, so a code whose timer has run
        // out still shows null before the next poll.
        for (auto it = _codes.begin(); it != _codes.end(); ++it) {
            a.push_back(QJsonObject{
                {"deviceCode", it.key()},
                {"userCode", it->userCode},
                {"body", QString::fromUtf8(it->body)},
                {"issuedAt", it->issuedAt},
                {"approvedUid", it->approvedUid ? QJsonValue(*it->approvedUid) : QJsonValue()}});
        }
        return SimResponse::json(200, QJsonDocument(a).toJson(QJsonDocument::Compact));
    }
    // Returns the whole scenario block, with the true `download_used` rather than the lagging
    // figure that Downloadflow reports.
    if (request.method == "GET" && p == QLatin1String("/accounts")) {
        return SimResponse::json(200,
                                 QJsonDocument(cloudAccountScenarioToJson(*_scenario)).toJson());
    }
    return error(404, QStringLiteral("no such control request"));
}

}  // namespace korvane::vendorsim
