#pragma once

#include "connection/lan_settings.h"
#include "connection/ssdp_discovery.h"
#include "connection/tv_common.h"
#include "core/discovered_device.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvane {
class ProviderScope;
class WindowManager;
namespace host {
class ConnectivitySource;
}
}  // namespace korvane

namespace korvane::host {
class WakeLock;
}

namespace korvane::setup {

// The wizard's clocks, shortened by tests so that none waits on the wall clock.
struct SetupTimings {
    int scanTickMs = 1000;        // the channel scan's progress poll
    int scanStartSettleMs = 500;  // the wait after a started pass before polling
    int firmwarePollMs = 10000;   // the firmware update's poll
    // The search for TV editions waiting for a hand-off (about 6 to 7 s).
    SsdpDiscoveryClient::Timing tvSearch;
};

// The maker's web pages the wizard opens (configuration file):
//   web/terms_url           the terms of use ("利用規約" of the start page)
//   web/activity_terms_url  the usage-data terms (the consent page's "利用規約")
//   web/support_url         the support page ("解決できない" of the search failure page)
//   web/app_store_url       the phone app's page in the App Store (a QR code on the TV)
//   web/google_play_url     the phone app's page in Google Play (a QR code on the TV)
struct SetupSettings {
    QString termsUrl = QStringLiteral("https://www.dovrel.jp/korvane/terms/");
    QString activityTermsUrl = QStringLiteral("https://www.dovrel.jp/korvane/activity_terms/");
    QString supportUrl = QStringLiteral("https://www.dovrel.jp/korvane/support/");
    QString appStoreUrl = QStringLiteral("https://www.dovrel.jp/korvane/app/appstore/");
    QString googlePlayUrl = QStringLiteral("https://www.dovrel.jp/korvane/app/googleplay/");

    [[nodiscard]] static SetupSettings fromConfig();
};

// The screens above the wizard that it opens, filled by the composition root. Empty
// openers give plain pages (see setup_openers.h).
struct SetupOpeners {
    // Replaces every route of the navigator that holds `from` with the app's shell.
    std::function<void(QWidget* from)> openHome;
    // The points programme screen at the end of setup, for the tuner that was set up.
    std::function<QWidget*(const std::optional<DiscoveredDevice>& device)> dazovareFromSetup;
};

// What every page of the wizard shares. The pointers are not owned; null connectivity
// reads as a network that is up, a null window manager leaves the window as it is.
struct SetupEnv {
    ProviderScope* scope = nullptr;
    host::ConnectivitySource* connectivity = nullptr;
    WindowManager* window = nullptr;
    LanSettings lan;
    // The TV edition's hand-off server and the sender's time limit.
    HandoffSettings handoff;
    SetupSettings settings;
    SetupOpeners openers;
    SetupTimings timings;
    // A display wake lock of its own for each caller; empty: none.
    std::function<std::unique_ptr<host::WakeLock>()> makeWakeLock;
};
using SetupEnvPtr = std::shared_ptr<const SetupEnv>;

}  // namespace korvane::setup
