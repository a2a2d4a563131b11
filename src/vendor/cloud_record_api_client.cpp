/*
 * Sends the cloud account requests and turns each reply into a JSON object or a typed error. Most
 * operations describe their request in a callable that `request` runs with the time limit, and
 * `interpret` then judges the reply. A missing address or client id throws while the callable
 * runs, and `request` changes that into a failed future, so callers handle errors in one place.
 * notifyDownloadFlowDelta goes round this path because it reduces every outcome to true or false.
 */
#include "vendor/cloud_record_api_client.h"

#include "vendor/vendor_http.h"
#include "vendor/vendor_settings.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <functional>

namespace korvane::vendor {

namespace {

// Joined between the configured base path and the operation's own path, so it starts with a slash
// and ends without one.
const QString kApi = QStringLiteral("/api/v2");

const HttpHeaders kJsonHeaders{{"Content-Type", "application/json"},
                               {"Accept", "application/json"}};
const HttpHeaders kGetHeaders{{"Accept", "application/json"}};

// How an operation words a status other than the one it wants.
using StatusText = std::function<QString(int status, const QString& body)>;

// The returned function keeps the bare pointer until the reply arrives, so `prefix` must live that
// long; the callers pass string literals.
StatusText tableText(const char* prefix) {
    return [prefix](int status, const QString& body) {
        // The body is inserted last because each arg() call searches the text built so far: a body
        // containing "%2", put in earlier, would have that part replaced by the status.
        return QStringLiteral("%1: status=%2, body=%3")
            .arg(QString::fromUtf8(prefix))
            .arg(status)
            .arg(body);
    };
}

QUrl endpoint(const QString& rest, const QUrlQuery& query = {}) {
    // Throws instead of returning an empty address, so calls belong inside a try block such as the
    // one in `request`.
    const auto base = requiredAddress(settingkeys::cloudAccountBase);
    if (!base) {
        throw CloudTransportError("cloud account API: vendor/cloud_account_base is not set");
    }
    QUrl url = *base;
    // Trailing slashes are cut so that the join gives exactly one: a base path of "/x/" and the
    // rest "/DeviceCodes" become "/x/api/v2/DeviceCodes".
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + kApi + rest);
    if (!query.isEmpty()) url.setQuery(query);
    return url;
}

QString clientId() {
    const auto id = requiredSetting(settingkeys::cloudClientId);
    if (!id) throw CloudTransportError("cloud account API: vendor/cloud_client_id is not set");
    return *id;
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonObject objectOf(const HttpReply& r) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &pe);
    // A parse failure leaves a null document, so this one test rejects broken text as well as
    // valid JSON of another kind, such as an array.
    if (!doc.isObject()) {
        throw CloudTransportError("cloud account API: the reply is not a JSON object (" +
                                  pe.errorString().toStdString() + ")");
    }
    return doc.object();
}

// The reply's object on status 200; 404 gives an empty object when `notFoundIsEmpty`.
// Throws CloudApiError for other statuses and for the time limit, CloudTransportError for
// the rest.
QJsonObject interpret(const HttpReply& r, int limitMs, const StatusText& text,
                      bool notFoundIsEmpty = false) {
    // The time limit is tested before the transport flag, so a reply that carries both marks
    // becomes a CloudApiError with `timedOut` set and not a transport error.
    if (r.timedOut) {
        throw CloudApiError(text(0, QStringLiteral("(no reply within %1 ms)").arg(limitMs)), 0,
                            true);
    }
    if (!r.transportOk) {
        throw CloudTransportError(
            "cloud account API: " +
            (r.error.isEmpty() ? QStringLiteral("no reply") : r.error).toStdString());
    }
    // Must stand before the next test, which throws for 404 like any other status.
    if (r.status == 404 && notFoundIsEmpty) return QJsonObject();
    // Only 200 is accepted; 201 or 204 also ends as an error with its status.
    if (r.status != 200) throw CloudApiError(text(r.status, QString::fromUtf8(r.body)), r.status);
    return objectOf(r);
}

// Runs `send` before returning, which is why the callers' lambdas may capture their arguments by
// reference. What the later continuation needs (limit, text and flag) is held by value.
template <class Send>
Future<QJsonObject> request(Send send, StatusText text, bool notFoundIsEmpty = false) {
    // Read once, so the limit named in the timeout message is the one the request was given.
    const int limit = cloudAccountTimeoutMs();
    Future<HttpReply> reply;
    try {
        reply = send(limit);
    } catch (...) {
        return makeFailedFuture<QJsonObject>(std::current_exception());
    }
    return reply.then([limit, text = std::move(text), notFoundIsEmpty](const HttpReply& r) {
        return interpret(r, limit, text, notFoundIsEmpty);
    });
}

Future<QJsonObject> getByUid(const QString& rest, const QString& dovUid, const char* prefix) {
    return request(
        [&](int limit) {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("dovUid"), dovUid);
            return httpGet(endpoint(rest, q), kGetHeaders, limit);
        },
        tableText(prefix));
}

// Shared by the sign-in and management codes, which differ in the data they send and in the error
// prefix.
Future<QJsonObject> postDeviceCode(const QString& data, const char* prefix) {
    return request(
        [&](int limit) {
            // The client id is read before the address, so when both settings are missing the
            // error names the client id.
            const QJsonObject body{{"ClientID", clientId()}, {"Data", data}};
            return httpPost(endpoint(QStringLiteral("/DeviceCodes")), kJsonHeaders, compact(body),
                            limit);
        },
        tableText(prefix));
}

}  // namespace

CloudRecordApiClient& CloudRecordApiClient::shared() {
    // Created on the first call; the language makes this initialisation happen once even with
    // several threads.
    static CloudRecordApiClient client;
    return client;
}

Future<QJsonObject> CloudRecordApiClient::requestCloudStorageLoginDeviceCode() const {
    return postDeviceCode(QString::fromLatin1(kSignInDeviceCodeData), "DeviceCode取得失敗");
}

Future<QJsonObject> CloudRecordApiClient::requestCloudStorageManagementDeviceCode(
    const QString& data) const {
    // The page address is settled before the request starts, so a missing setting fails the call
    // without asking for a code. It is read outside `request` and therefore needs its own try
    // block.
    QString loginUrl;
    try {
        const auto web = requiredAddress(settingkeys::cloudWebUrl);
        if (!web) throw CloudTransportError("cloud account API: vendor/cloud_web_url is not set");
        // The device-code pages are under "/tv" of the cloud web page.
        loginUrl = web->toString() + QStringLiteral("/tv");
    } catch (...) {
        return makeFailedFuture<QJsonObject>(std::current_exception());
    }
    return postDeviceCode(data, "ManagementDeviceCode取得失敗")
        .then([loginUrl](const QJsonObject& reply) {
            // The service's reply is nested under "json", so its own keys cannot collide with the
            // added address.
            return QJsonObject{{"json", reply}, {"CloudStorageLoginURL", loginUrl}};
        });
}

Future<QJsonObject> CloudRecordApiClient::requestCloudStorageLoginUserId(
    const QString& deviceCode) const {
    // The final argument lets 404 through as an empty object, so a polling caller can tell waiting
    // from failure without handling an error.
    return request(
        [&](int limit) {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("clientID"), clientId());
            q.addQueryItem(QStringLiteral("deviceCode"), deviceCode);
            return httpGet(endpoint(QStringLiteral("/DeviceCodes"), q), kGetHeaders, limit);
        },
        [](int status, const QString&) {
            // Unlike tableText this leaves the reply's body out: status 500 ends in "statusCode:
            // 500", and the time limit ends in "statusCode: 0".
            return QStringLiteral("requestCloudStorageLoginUserId statusCode: %1").arg(status);
        },
        true);
}

Future<QJsonObject> CloudRecordApiClient::requestCloudStorageFreePlanInfo(
    const QString& dovUid) const {
    // The plan flags come from the "Token" path; cloudPlanActive passes this reply to
    // parsePlanStatus.
    return getByUid(QStringLiteral("/StorageAccountConoHa/Token"), dovUid, "FreePlanInfo取得失敗");
}

Future<QJsonObject> CloudRecordApiClient::getStorageQuota(const QString& dovUid) const {
    return getByUid(QStringLiteral("/StorageAccountConoHa/Quota"), dovUid, "storageQuota取得失敗");
}

Future<QJsonObject> CloudRecordApiClient::getDownloadFlowDelta(const QString& dovUid) const {
    // The path is shared with notifyDownloadFlowDelta: GET reads the volume and POST reports
    // bytes.
    return getByUid(QStringLiteral("/StorageAccountConoHa/Downloadflow"), dovUid,
                    "DownloadFlow取得失敗");
}

Future<bool> CloudRecordApiClient::notifyDownloadFlowDelta(const QString& dovUid,
                                                           qint64 size) const {
    Future<HttpReply> reply;
    // Building the address can throw before anything is sent; that too must become false, as the
    // caller is promised a future that does not fail.
    try {
        const QJsonObject body{{"DovUid", dovUid}, {"Size", size}};
        reply = httpPost(endpoint(QStringLiteral("/StorageAccountConoHa/Downloadflow")),
                         kJsonHeaders, compact(body), cloudAccountTimeoutMs());
    } catch (...) {
        return makeReadyFuture(false);
    }
    // The reply's body is not examined, and the error handler turns a failed future into the same
    // false as a bad status.
    return reply.then([](const HttpReply& r) { return r.transportOk && r.status == 200; })
        .onError([](std::exception_ptr) { return false; });
}

}  // namespace korvane::vendor
