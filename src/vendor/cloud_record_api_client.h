#pragma once

// The client of the vendor's cloud account web API: sign-in device codes, the storage
// account's plan, quota and monthly download volume. It holds no state; one shared instance
// serves the process. Every request ends at the cloud account time limit
// ("vendor/cloud_account_timeout_ms"), which fails the request like a status error with
// status 0, so a cloud playback waiting on the volume check never hangs.

#include "core/future.h"

#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace korvane::vendor {

// A reply other than the one the operation wants, or no reply within the time limit
// (`status` 0, `timedOut` true). The message is the one the callers log: the operation's
// text with the status and the reply's body as the service wrote it, never the request's
// client id, device code or user id.
class CloudApiError : public std::runtime_error {
  public:
    CloudApiError(const QString& message, int status, bool timedOut = false)
        : std::runtime_error(message.toStdString()), _status(status), _timedOut(timedOut) {}
    [[nodiscard]] int status() const { return _status; }
    [[nodiscard]] bool timedOut() const { return _timedOut; }

  private:
    int _status;
    bool _timedOut;
};

// No reply at all (refused, reset, TLS failure), a reply that is not a JSON object, or a
// request that was not sent because its address or client id is not set.
class CloudTransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CloudRecordApiClient final {
  public:
    [[nodiscard]] static CloudRecordApiClient& shared();

    // The data of a sign-in device code, sent as it is.
    static constexpr const char* kSignInDeviceCodeData = "qjW5qBEzPgean9sbysbtSo1=";

    // The reply: "DeviceCode", "UserCode".
    [[nodiscard]] Future<QJsonObject> requestCloudStorageLoginDeviceCode() const;
    // { "json": the reply, "CloudStorageLoginURL": the cloud web page address and "/tv" }.
    [[nodiscard]] Future<QJsonObject> requestCloudStorageManagementDeviceCode(
        const QString& data) const;
    // The poll: an empty object while the user has not signed in (status 404).
    [[nodiscard]] Future<QJsonObject> requestCloudStorageLoginUserId(
        const QString& deviceCode) const;
    [[nodiscard]] Future<QJsonObject> requestCloudStorageFreePlanInfo(const QString& dovUid) const;
    [[nodiscard]] Future<QJsonObject> getStorageQuota(const QString& dovUid) const;
    [[nodiscard]] Future<QJsonObject> getDownloadFlowDelta(const QString& dovUid) const;
    // Never fails: any failure answers false (the next delta reports the bytes again).
    [[nodiscard]] Future<bool> notifyDownloadFlowDelta(const QString& dovUid, qint64 size) const;

  private:
    CloudRecordApiClient() = default;
};

}  // namespace korvane::vendor
