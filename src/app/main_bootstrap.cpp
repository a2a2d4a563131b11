#include "app/main_bootstrap.h"

#include "app/app_window.h"
#include "app/bootstrap_error_app.h"
#include "app/startup_hooks.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/private_files.h"
#include "core/startup_error.h"
#include "host/instance_channel.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>

#include <exception>
#include <stdexcept>
#include <system_error>

namespace korvane {

namespace {

const QString kFlight = QStringLiteral("FlightRecorder");

QString orStandard(const QString& directory, QStandardPaths::StandardLocation location) {
    return directory.isEmpty() ? QStandardPaths::writableLocation(location) : directory;
}

StartupCause causeOf(const std::exception& e) {
    if (const auto* startup = dynamic_cast<const StartupError*>(&e)) return startup->cause();
    if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
        if (system->code().category() == std::generic_category() ||
            system->code().category() == std::system_category()) {
            return startupCauseForErrno(system->code().value());
        }
    }
    return StartupCause::unknown;
}

void _runBootstrap(AppWindow& window, StartupHooks& hooks, const BootstrapOptions& options) {
    // The window already exists (the caller made it); after its first frame it records the
    // frame overhead and sets the minimum content size of 500 x 281.

    // The log is open before anything else runs, so every later failure is written down.
    if (options.logDirectory.isEmpty()) {
        Logger::init();
    } else {
        Logger::initAt(options.logDirectory);
    }
    Logger::trace(QStringLiteral("App Start"), kFlight);

    // The version goes to the log when known; a missing version is no reason to stop.
    try {
        if (options.version.isEmpty()) throw std::runtime_error("no version");
        Logger::trace(QStringLiteral("App version: %1+%2 (git:%3)")
                          .arg(options.version, options.buildNumber, options.revision),
                      kFlight);
    } catch (const std::exception&) {
    }

    // Japanese day and month names are available: Qt carries them itself, nothing to load.
    (void)QLocale(QLocale::Japanese, QLocale::Japan).dayName(1);

    // The database's folder is owner-only, and so is what older versions left in it; the
    // second pass covers the files the database has just made. The cache holds what the
    // app has fetched for its user: private too, but a cache that cannot be is no reason to
    // stop.
    const QString dataDirectory =
        orStandard(options.dataDirectory, QStandardPaths::AppDataLocation);
    private_files::securePrivateDirectory(dataDirectory);
    try {
        private_files::securePrivateDirectory(
            orStandard(options.cacheDirectory, QStandardPaths::CacheLocation));
    } catch (const StartupError& e) {
        Logger::e(QStringLiteral("cache folder cannot be made owner-only: ") +
                  QString::fromUtf8(e.what()));
    }
    // The database opens while the preferences are read and the launch frame is drawn.
    hooks.startOpeningDatabase();

    // The edition flags are set before any subsystem reads them.
    setAppEnv(options.env);

    // The preferences are readable from here on (the window size and setup flag below).
    AppPreferences& prefs = AppPreferences::instance();
    prefs.init(options.credentials, options.preferencesFile);

    // Whether the first-run setup was done is read once, before the cloud and notice hooks run.
    const bool skipSetup = prefs.getBool(prefkeys::skipSetup).value_or(false);
    hooks.prepareFirstScreen(skipSetup);

    // The saved window size is restored only when both sizes are known, and kept from now on.
    const auto width = prefs.savedWindowWidth();
    const auto height = prefs.savedWindowHeight();
    if (width && height && *width > 0 && *height > 0) {
        window.restoreOuterSize(QSize(qRound(*width), qRound(*height)));
    }
    window.setSizeSaver([](QSize outer) {
        AppPreferences::instance().saveWindowSize(outer.width(), outer.height());
    });

    // The window is up from here on: the user sees it while the rest is built.
    if (options.launchFrame) window.showLaunchFrame(themeAt(0).scaffoldBackground);

    // Nothing from here on runs before the database is open: the second pass covers the
    // files it has just made.
    hooks.awaitDatabase();
    private_files::securePrivateDirectory(dataDirectory);
    // The folder is ours now: a later start on it is sent to this window.
    if (options.instance != nullptr) {
        if (options.instance->listen()) {
            QObject::connect(
                options.instance, &host::InstanceChannel::raiseRequested, &window, [&window] {
                    Logger::trace(
                        QStringLiteral(
                            "another start on this data folder: bringing the window forward"),
                        kFlight);
                    window.bringToFront();
                });
        } else {
            Logger::e(QStringLiteral("cannot listen for later starts on this data folder: ") +
                      options.instance->serverName());
        }
    }

    // The native libraries' licence texts are listed before any screen can show them.
    hooks.addCustomLicenses();

    // The cloud app is initialised before anything signs in or sends to it.
    hooks.initCloudApp();

    // A stale cloud sign-in key group is cleared; failing to clear it never stops start-up.
    try {
        hooks.clearFirebaseAuthAccessGroup();
    } catch (...) {
    }

    // The notices service starts here; it catches its own errors, and a failure is only logged.
    try {
        hooks.initNotifications();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("notices service failed to start: ") +
                  QString::fromUtf8(e.what()));
    }

    // The "activate" event is sent without waiting; it only sends with the user's consent.
    try {
        hooks.sendActivateTelemetry();
    } catch (...) {
    }

    // Focus frames show whatever the last input device was: Qt draws them, nothing to switch.

    // The app root (setup or shell) is shown last, once everything it reads is ready.
    // A display that answered the window's mapping meanwhile gets its bare frame first.
    if (options.launchFrame) window.drawPendingFrame();
    QWidget* root = hooks.createAppRoot(skipSetup);
    if (root == nullptr) throw std::runtime_error("no app root");
    window.setContent(root);
}

}  // namespace

bool bootstrap(AppWindow& window, StartupHooks& hooks, const BootstrapOptions& options) {
    // Before the log: the running instance's log file is no business of this one.
    // The running instance has what this one would show: its card says so and closes.
    auto showAlreadyRunning = [&window, &options] {
        auto* page = new BootstrapErrorApp(StartupCause::databaseInUse, nullptr,
                                           options.alreadyRunningCloseAfterMs);
        QObject::connect(page, &BootstrapErrorApp::closeRequested, &window, &QWidget::close,
                         Qt::QueuedConnection);
        window.setContent(page);
    };
    if (options.instance != nullptr && options.instance->poke()) {
        showAlreadyRunning();
        return false;
    }
    StartupCause cause = StartupCause::unknown;
    try {
        _runBootstrap(window, hooks, options);
        return true;
    } catch (const std::exception& e) {
        cause = causeOf(e);
        Logger::e(QStringLiteral("bootstrap failed"), {}, QString::fromUtf8(e.what()));
        Logger::e(QStringLiteral("start-up stopped by: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Logger::e(QStringLiteral("bootstrap failed"));
    }
    // The other instance was still starting when this one looked first; it may listen now.
    if (cause == StartupCause::databaseInUse && options.instance != nullptr)
        options.instance->poke();
    Logger::flush();
    if (cause == StartupCause::databaseInUse) {
        showAlreadyRunning();
    } else {
        window.setContent(new BootstrapErrorApp(cause));
    }
    return false;
}

}  // namespace korvane
