#pragma once

// What the settings pages share: the scope, the window manager, the maker's web pages, the
// screens of other subsystems they open, the app's version, the clock and the timings.
// The composition root fills it; tests fill it with their own clock and timings.

#include "core/discovered_device.h"
#include "setup/setup_env.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace korvane {
class ProviderScope;
class WindowManager;
}  // namespace korvane

namespace korvane::settings {

// The maker's web pages and notices the settings show (configuration file): the terms of
// use and the usage-data terms are the first-run setup's (web/terms_url,
// web/activity_terms_url), and
//   web/help_url            the help page (the top page's "ヘルプ")
//   web/trends_notice_url   the search-trends service named in the top page's notice
//   web/rights_notice       the maker's rights notice at the foot of the top page
struct SettingsAddresses {
    QString termsUrl = setup::SetupSettings{}.termsUrl;
    QString activityTermsUrl = setup::SetupSettings{}.activityTermsUrl;
    QString helpUrl = QStringLiteral("https://www.dovrel.jp/korvane/help/");
    QString trendsNoticeUrl = QStringLiteral("https://trends.google.co.jp/trends/");
    QString rightsNotice = QStringLiteral("© Dovrel Co., Ltd. All Rights Reserved.");

    [[nodiscard]] static SettingsAddresses fromConfig();
};

// The app's version as the version line shows it; empty parts stay empty ("Ver.  ()").
struct AppVersion {
    QString version;
    QString buildNumber;
    // "Ver. <version> (<build number>)".
    [[nodiscard]] QString line() const;
    // "<version> (<build number>)", the licence list's version text.
    [[nodiscard]] QString text() const;
};

// The clocks of the pages (tests shorten them).
struct SettingsTimings {
    // The remote-viewing list is asked at most this often, this far apart.
    int pairingTries = 3;
    std::chrono::milliseconds pairingRetryDelay{60'000};
};

// The screens of other subsystems the settings open. An empty opener gives a plain page
// with the screen's title.
struct SettingsOpeners {
    // The channel display setting over the connected tuners.
    std::function<QWidget*(ProviderScope& scope, const QList<DiscoveredDevice>& tuners)>
        channelSetting;
    // The reception level of a tuner, over `context`'s window.
    std::function<void(QWidget* context, ProviderScope& scope, const DiscoveredDevice& tuner)>
        showSignalLevel;
    // The first page of handing the tuner's connection data to a TV edition.
    std::function<QWidget*(ProviderScope& scope, const DiscoveredDevice& tuner)> sendToTvBegin;
};

struct SettingsEnv {
    ProviderScope* scope = nullptr;
    // Null leaves the window as it is.
    WindowManager* window = nullptr;
    SettingsAddresses addresses;
    SettingsOpeners openers;
    AppVersion version;
    // Now, as an instant; the expiry texts count from it. Empty: the system clock.
    std::function<QDateTime()> now;
    SettingsTimings timings;

    [[nodiscard]] QDateTime currentTime() const;
};
using SettingsEnvPtr = std::shared_ptr<const SettingsEnv>;

// The plain page that stands for a settings page other work will build, under its title.
[[nodiscard]] QWidget* pendingSettingsPage(const QString& title);

}  // namespace korvane::settings
