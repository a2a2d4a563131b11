/*
 * Answers questions about the cloud account from the connected tuner, the stored user id and the
 * cloud web API. getDovUid fetches the id from the tuner and stores it, and isCloudRegistered
 * looks at the stored id before it falls back to that request. The volume, plan and quota checks
 * start a request on the shared API client and reduce its JSON reply in a continuation, so a
 * failed request stays a failure in the future they return. parsePlanStatus holds the plan rules,
 * and cloudPlanActive builds on it.
 */
#include "vendor/cloud_rec_helper.h"

#include "core/logger.h"
#include "core/providers.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"
#include "vendor/cloud_record_api_client.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimeZone>

#include <stdexcept>

namespace korvane::vendor {

Future<GetDovUidResult> getDovUid(ProviderScope& scope, const StateReaderPtr& reader) {
    const auto devices = scope.read(connectedDevicesProvider).value();
    if (devices.isEmpty()) return makeReadyFuture(GetDovUidResult{QString(), -1});
    // The tuner's reply can arrive after the scope is destroyed; the QPointer then reads null,
    // where a captured reference would dangle.
    QPointer<ProviderScope> guard(&scope);
    return callXKrcX_GetCloudStorageAccountUserID(krWebUrlWithPort(devices.front()), reader)
        .then([guard, reader](const dovur::v1::XKrcX_GetCloudStorageAccountUserID& r) {
            // A null reader sets no condition, so a caller without a screen still gets the id
            // stored.
            if (!guard || (reader && !reader->isMounted())) return GetDovUidResult{QString(), -1};
            const QString id = QString::fromStdString(r.userid());
            // An empty id with code 0 is stored as well; isCloudRegistered then answers false from
            // the stored value without asking the tuner.
            if (r.resultcode() == 0) guard->read(dovCloudUserIdProvider).set(id);
            return GetDovUidResult{id, static_cast<int>(r.resultcode())};
        });
}

Future<bool> isCloudRegistered(ProviderScope& scope, const StateReaderPtr& reader) {
    const std::optional<QString> known = scope.read(dovCloudUserIdProvider).value();
    if (known) return makeReadyFuture(!known->isEmpty());
    return getDovUid(scope, reader).then([](const GetDovUidResult& r) {
        return !r.userId.isEmpty();
    });
}

CloudStoragePlanStatus parsePlanStatus(const QString& dovUid,
                                       const std::optional<QJsonObject>& planInfo) {
    // This test comes first, so a missing plan throws only for a user who has an id.
    if (dovUid.isEmpty()) return CloudStoragePlanStatus::unsubscribed;
    if (!planInfo) throw std::runtime_error("internal error @ parsePlanStatus");
    if (!planInfo->value(QStringLiteral("is_free_plan")).toBool(false))
        return CloudStoragePlanStatus::paidPlan;
    // Expiry matters for a free plan alone, and a missing flag counts as still running.
    if (planInfo->value(QStringLiteral("is_free_plan_expired")).toBool(false))
        return CloudStoragePlanStatus::freePlanExpired;
    return CloudStoragePlanStatus::freePlan;
}

QDateTime freePlanExpireDate(const QJsonObject& planInfo) {
    const qint64 seconds = planInfo.value(QStringLiteral("free_plan_expire")).toInteger();
    // A fixed offset of 32400 seconds needs no time zone database; 0 seconds, for example, gives
    // 09:00 on the first day of the epoch.
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(9 * 3600));
}

QString defaultUserAccount(const QString& model, const QString& serial) {
    const QByteArray digest = QCryptographicHash::hash((model + QLatin1Char('_') + serial).toUtf8(),
                                                       QCryptographicHash::Sha224);
    // The 28 digest bytes become 56 hexadecimal digits, so the result is 60 characters long and
    // the same for the same model and serial.
    return QStringLiteral("dov_") + QString::fromLatin1(digest.toHex());
}

Future<bool> checkDownloadFlow(const std::optional<QString>& dovUid) {
    if (!dovUid) {
        Logger::e(QStringLiteral("error: dovUid is null"), QStringLiteral("CloudRecPlay"));
        return makeReadyFuture(false);
    }
    return CloudRecordApiClient::shared().getDownloadFlowDelta(*dovUid).then(
        [](const QJsonObject& volume) {
            const QJsonValue total = volume.value(QStringLiteral("total_size"));
            const QJsonValue used = volume.value(QStringLiteral("used_size"));
            if (!total.isDouble() || !used.isDouble()) return false;
            // The comparison is strict: with a total of 100, a use of 99 passes and a use of 100
            // does not.
            return total.toDouble() > used.toDouble();
        });
}

Future<bool> cloudPlanActive(const QString& dovUid) {
    return CloudRecordApiClient::shared().requestCloudStorageFreePlanInfo(dovUid).then(
        [dovUid](const QJsonObject& info) {
            // The reply is wrapped into a filled optional, so the missing-plan throw cannot happen
            // here.
            const CloudStoragePlanStatus status = parsePlanStatus(dovUid, info);
            return status == CloudStoragePlanStatus::freePlan ||
                   status == CloudStoragePlanStatus::paidPlan;
        });
}

Future<std::pair<qint64, qint64>> cloudStorageQuota(const QString& dovUid) {
    return CloudRecordApiClient::shared().getStorageQuota(dovUid).then(
        [](const QJsonObject& quota) {
            const QJsonValue used = quota.value(QStringLiteral("used"));
            const QJsonValue total = quota.value(QStringLiteral("total"));
            // A reply without the figures is no quota: it must not read as a full store.
            if (!used.isDouble() || !total.isDouble())
                throw std::runtime_error("storageQuota: no used and total figures");
            // The figures pass through double, which is exact for whole numbers up to 2^53; the
            // cast drops a fraction.
            return std::pair<qint64, qint64>(static_cast<qint64>(used.toDouble()),
                                             static_cast<qint64>(total.toDouble()));
        });
}

}  // namespace korvane::vendor
