#pragma once

#include "dovur/v1/dovur.pb.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace korvane {

class TunerIdentityProbe;

// The firmware information file: the latest version offered, the lowest version a tuner
// must run, the download address and the release note.
struct UpdateInfo {
    QString url;
    QString version;
    QString forceVersion;
    QString releaseNote;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

enum class FwVersion { latest, existForceUpdateVersion, existLatestVersion, unknown };

struct FwCheckResult {
    FwVersion status = FwVersion::unknown;
    QString deviceVersion;
    QString latestVersion;  // the forced version for existForceUpdateVersion, else VERSION
    QString releaseNote;
    friend bool operator==(const FwCheckResult&, const FwCheckResult&) = default;
};

// What the update check asks the tuner besides its device information: whether it records
// now, and its reservations. The tuner protocol's request wrappers implement it; `done`
// runs once on the event loop, with no reply when the call failed.
class FirmwareTunerCalls {
  public:
    virtual ~FirmwareTunerCalls() = default;
    virtual void getRecordState(
        const QString& tunerAddress,
        std::function<void(std::optional<dovur::v1::XSRGetRecordState>)> done) = 0;
    virtual void getScheduledRecordingItemList(
        const QString& tunerAddress,
        std::function<void(std::optional<dovur::v1::XSRGetScheduledRecordingItemList>)> done) = 0;
};

// Settings (configuration file):
//   firmware/info_url        the information file, default on the maker's server
//   firmware/allowed_hosts   hosts a firmware download may come from (comma separated);
//                            the download address must be https on one of them
struct FirmwareSettings {
    static constexpr const char* kMakerHost = "www.dovrel.jp";

    QString infoUrl = QStringLiteral("https://%1/firm_update/retail/%2/info.json")
                          .arg(QString::fromLatin1(kMakerHost), QStringLiteral("KRV-100"));
    QStringList allowedHosts{QString::fromLatin1(kMakerHost)};
    // "firmware/extra_ca_file", else "vendor/extra_ca_file": authorities trusted besides
    // the system's for an https information file (peers are always verified).
    QString extraCaFile;
    int timeoutMs = 10000;  // the whole information request
    int maxBodyBytes = 256 * 1024;

    [[nodiscard]] static FirmwareSettings fromConfig();
};

// Answers three questions about the connected tuner's firmware: is a newer (or a forced)
// version offered, may an update start now, and does the firmware push container updates.
class FirmwareInformation final : public QObject {
    Q_OBJECT
  public:
    using Version = std::array<int, 3>;

    FirmwareInformation(FirmwareSettings settings, TunerIdentityProbe* deviceInfo,
                        FirmwareTunerCalls* calls, QObject* parent = nullptr);

    // One GET of the information file ("Accept: application/json"), limited as a whole.
    // Fails ("HTTP <status>", a time-out, a body that is not a JSON object, a required key
    // that is not a text, a download address that is not https on an allowed host).
    void fetchUpdateInfo(std::function<void(std::optional<UpdateInfo>, const QString& error)> done);
    // The tuner's version against the file; the `unknown` result when anything fails.
    void existNewCore(const QString& tunerAddress, std::function<void(const FwCheckResult&)> done);
    // False while a recording runs, when a reservation starts within 300 s or is running,
    // or when either call fails.
    void canUpdateFw(const QString& tunerAddress, std::function<void(bool)> done);

    [[nodiscard]] bool isAllowedFirmwareUrl(const QString& url) const;
    [[nodiscard]] static bool isAllowedFirmwareUrl(const QString& url,
                                                   const QStringList& allowedHosts);

    // "10.0.31-rc2" reads as 10.0.31, "10.1" as 10.1.0, "" as 0.0.0; unreadable parts are 0.
    [[nodiscard]] static Version parseVersion(const QString& text);
    [[nodiscard]] static int compareCoreVersion(const QString& a, const QString& b);
    [[nodiscard]] static bool isNewerCore(const QString& a, const QString& b);
    // The first firmware that pushes container updates is the one after 10.0.31.
    [[nodiscard]] static bool supportsCdsNotifyContainerUpdate(const QString& version);

    // Parses the information file's body.
    [[nodiscard]] static std::optional<UpdateInfo> parseUpdateInfo(const QByteArray& body,
                                                                   QString* error);

    static constexpr int kReservationMarginSeconds = 300;

  private:
    FirmwareSettings _settings;
    TunerIdentityProbe* _deviceInfo;
    FirmwareTunerCalls* _calls;
};

}  // namespace korvane
