#pragma once

// What the other parts ask about cloud storage: the tuner's cloud user id, whether cloud
// storage is registered, the plan state, the monthly download volume and the id proposed
// for a new account.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "tuner/state_reader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

namespace korvane::vendor {

struct GetDovUidResult {
    QString userId;      // empty on failure
    int resultCode = 0;  // the tuner's; -1 without a connected tuner or when the screen went
    friend bool operator==(const GetDovUidResult&, const GetDovUidResult&) = default;
};

enum class CloudStoragePlanStatus { unsubscribed, freePlan, freePlanExpired, paidPlan };

// Asks the first connected tuner; on success (while the screen is still mounted) the id is
// kept in `dovCloudUserIdProvider`.
[[nodiscard]] Future<GetDovUidResult> getDovUid(ProviderScope& scope, const StateReaderPtr& reader);
// The known id when there is one (an empty one included), else the tuner's.
[[nodiscard]] Future<bool> isCloudRegistered(ProviderScope& scope, const StateReaderPtr& reader);
// Throws std::runtime_error("internal error @ parsePlanStatus") for a user without plan
// information.
[[nodiscard]] CloudStoragePlanStatus parsePlanStatus(const QString& dovUid,
                                                     const std::optional<QJsonObject>& planInfo);
// "free_plan_expire" as an instant, in Japan time.
[[nodiscard]] QDateTime freePlanExpireDate(const QJsonObject& planInfo);
// "dov_" and the SHA-224 of "<model>_<serial>" in lowercase hexadecimal.
[[nodiscard]] QString defaultUserAccount(const QString& model, const QString& serial);
// Whether the account may still download this month; errors of the request reach the caller.
[[nodiscard]] Future<bool> checkDownloadFlow(const std::optional<QString>& dovUid);
// Whether the user's plan (free and running, or paid) allows cloud recording: the plan
// request read by `parsePlanStatus`. The recording actions' plan check.
[[nodiscard]] Future<bool> cloudPlanActive(const QString& dovUid);
// The user's cloud quota from the web service: used and total bytes. A failed request, or a
// reply without both figures, fails the future.
[[nodiscard]] Future<std::pair<qint64, qint64>> cloudStorageQuota(const QString& dovUid);

}  // namespace korvane::vendor
