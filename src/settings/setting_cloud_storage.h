#pragma once

// The cloud-storage registration of one tuner ("クラウドストレージの登録"): the plan of its
// cloud account and what fits it. Without an account: start the free plan or sign in to an
// existing account by a device code; with a plan: open the account's management page.
//
// The sign-in asks the cloud account API whether the user has signed in, one request at a
// time, every `SettingsTimings::cloudSignInPoll` until the device code expires; closing the
// page ends it. Failures are logged without the client id, device code or user id.

#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/tuner_setting_base.h"
#include "vendor/cloud_rec_helper.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

class QVBoxLayout;

namespace korvane::ui {
class SettingNextViewButton;
}

namespace korvane::settings {

class SettingCloudStorage final : public TunerSettingBase {
    Q_OBJECT
  public:
    SettingCloudStorage(SettingsEnvPtr env, DiscoveredDevice tuner, QString cloudStorageUserId,
                        std::optional<QJsonObject> planInfo, QWidget* parent = nullptr);
    ~SettingCloudStorage() override;

    static inline const QString kRouteName = QStringLiteral("/setting_cloud_storage");

    [[nodiscard]] const QString& cloudStorageUserId() const { return _userId; }
    [[nodiscard]] const std::optional<QJsonObject>& cloudStoragePlanStatus() const {
        return _planInfo;
    }
    // The plan the header and rows follow (unsubscribed when the plan is not known).
    [[nodiscard]] vendor::CloudStoragePlanStatus planStatus() const;
    [[nodiscard]] bool signingIn() const { return _signingIn; }
    [[nodiscard]] bool polling() const { return _pollGeneration == _activePoll && _activePoll > 0; }
    [[nodiscard]] int polls() const { return _polls; }
    // A poll's request is out.
    [[nodiscard]] bool pollOut() const { return _inFlight; }
    // The texts of the header, top to bottom.
    [[nodiscard]] QStringList headerTexts() const;
    // The rows, top to bottom.
    [[nodiscard]] QList<ui::SettingNextViewButton*> rows() const { return _rows; }

    void loginDovrelCloudPage();
    void loginExistingAccount();
    Future<void> reloadPage();
    void openInBrowser();

  private:
    void _rebuild();
    void _header(QVBoxLayout* v);
    void _buttons(QVBoxLayout* v);
    void _scheduleTick(int generation);
    void _tick(int generation);
    void _verified(const QJsonValue& verifyData);
    void _stopSigningIn();
    void _refreshRows();
    void _rebuildLater();

    DiscoveredDevice _tuner;
    QString _userId;
    std::optional<QJsonObject> _planInfo;
    bool _signingIn = false;
    // The sign-in poll: its device code, when it ends, whether a request is out.
    QString _deviceCode;
    QDateTime _pollEnd;
    bool _inFlight = false;
    int _pollGeneration = 0;
    int _activePoll = 0;
    int _polls = 0;
    bool _rebuildPosted = false;
    QWidget* _content = nullptr;
    QList<ui::SettingNextViewButton*> _rows;
};

}  // namespace korvane::settings
