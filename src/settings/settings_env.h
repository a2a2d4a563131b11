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

class QObject;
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
//   web/products_compatible_url  the maker's page on the tuners the app works with (the
//                           tuner connection page's "チューナーについて")
//   web/products_cloud_url  the maker's page on cloud recording (the cloud-storage page's
//                           "クラウド録画について")
struct SettingsAddresses {
    QString termsUrl = setup::SetupSettings{}.termsUrl;
    QString activityTermsUrl = setup::SetupSettings{}.activityTermsUrl;
    QString helpUrl = QStringLiteral("https://www.dovrel.jp/korvane/help/");
    QString trendsNoticeUrl = QStringLiteral("https://trends.google.co.jp/trends/");
    QString rightsNotice = QStringLiteral("© Dovrel Co., Ltd. All Rights Reserved.");
    QString productsCompatibleUrl = QStringLiteral("https://www.dovrel.jp/products/compatible/");
    QString productsCloudUrl = QStringLiteral("https://www.dovrel.jp/products/cloud/");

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

    // The tuner reset: after the reset call and the pollers' stop the tuner is left alone
    // this long, then asked for its health at most `healthTries` times, each after
    // `healthInterval` and with `healthDeadline` to answer; the LAN search for it follows
    // `rediscoveryDelay` after the poll.
    std::chrono::milliseconds resetSettle{20'000};
    int healthTries = 40;
    std::chrono::milliseconds healthInterval{1'000};
    std::chrono::milliseconds healthDeadline{1'000};
    std::chrono::milliseconds rediscoveryDelay{5'000};

    // The tuner connection page waits at most this long for the home view to drop the old
    // tuner before it empties the database and the cache.
    std::chrono::milliseconds dropWait{10'000};

    // The cloud sign-in asks whether the user has signed in this often, until the device
    // code's own expiry ("ExpiresIn"), or this long when the service gives none.
    std::chrono::milliseconds cloudSignInPoll{5'000};
    std::chrono::seconds cloudSignInExpiry{600};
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

// Runs `fn` on the event loop after `delay`, unless `context` is gone by then.
using SettingsWait = std::function<void(std::chrono::milliseconds delay, const QObject* context,
                                        std::function<void()> fn)>;

struct SettingsEnv {
    ProviderScope* scope = nullptr;
    // Null leaves the window as it is.
    WindowManager* window = nullptr;
    // The first-run setup's pages the settings open (the channel scan, the setup after a
    // tuner reset, pairing another tuner). Null: one made from the scope and the window.
    setup::SetupEnvPtr setup;
    SettingsAddresses addresses;
    SettingsOpeners openers;
    AppVersion version;
    // Now, as an instant; the expiry texts count from it. Empty: the system clock.
    std::function<QDateTime()> now;
    SettingsTimings timings;
    // The waits of the tuner reset, the tuner connection page and the cloud sign-in's polls.
    // Empty: timers of the event loop.
    SettingsWait wait;
    // The app reset's last step: the app is rebuilt at the first-run setup. Empty: the app
    // root above `context` does it.
    std::function<void(QWidget* context)> hardReset;

    [[nodiscard]] QDateTime currentTime() const;
    void after(std::chrono::milliseconds delay, const QObject* context,
               std::function<void()> fn) const;
    [[nodiscard]] setup::SetupEnvPtr setupEnv() const;
};
using SettingsEnvPtr = std::shared_ptr<const SettingsEnv>;

// The plain page that stands for a settings page other work will build, under its title.
[[nodiscard]] QWidget* pendingSettingsPage(const QString& title);

}  // namespace korvane::settings
