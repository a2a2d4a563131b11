// The composition root: builds the host layer, hands start-up the hooks of the subsystems
// above the foundation, and runs the event loop.

#include "app/app_reset.h"
#include "app/app_root.h"
#include "app/app_window.h"
#include "app/main_bootstrap.h"
#include "app/startup_hooks.h"
#include "app/themes.h"
#include "app/window_manager.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view.h"
#include "connection/out_side_service.h"
#include "connection/tuner_ports.h"
#include "core/app_config.h"
#include "core/logger.h"
#include "core/startup_error.h"
#include "host/connectivity.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/instance_channel.h"
#include "host/native_log.h"
#include "host/power_events.h"
#include "host/termination_signals.h"
#include "host/tunnel_agent.h"
#include "host/web_engine_view.h"
#include "reservations/record_helper.h"
#include "shell/app_root_home.h"
#include "shell/shell_screens.h"
#include "store/db/database_service.h"
#include "store/recordings/content_action_env.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "vendor/azure_event_hub.h"
#include "vendor/cloud_auth_app.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/dazovare_helper.h"
#include "vendor/notification_service.h"

#include "build_info.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The screens built so far; the rest open as plain pages with their title.
class AppScreens final : public korvane::CompositionScreens {
  public:
    using korvane::CompositionScreens::CompositionScreens;
};

class AppStartupHooks final : public korvane::StartupHooks {
  public:
    AppStartupHooks(korvane::host::DeviceMethods& device,
                    korvane::host::ConnectivitySource& connectivity,
                    korvane::host::PowerEvents& power, korvane::host::TunnelAgent& agent,
                    korvane::WindowManager* window)
        : _device(device),
          _connectivity(connectivity),
          _power(power),
          _agent(agent),
          _window(window) {}
    void openDatabase() override {
        // The start-up screen can only name causes it knows: say which store failures mean
        // another instance or a full disk.
        try {
            korvane::store::DatabaseService::instance().init();
        } catch (const korvane::store::DatabaseLockedError& e) {
            throw korvane::StartupError(korvane::StartupCause::databaseInUse, e.what());
        } catch (const SQLite::Exception& e) {
            switch (e.getErrorCode() & 0xFF) {
                case SQLITE_FULL:
                    throw korvane::StartupError(korvane::StartupCause::diskFull, e.what());
                case SQLITE_BUSY:
                case SQLITE_LOCKED:
                    throw korvane::StartupError(korvane::StartupCause::databaseInUse, e.what());
                case SQLITE_READONLY:
                case SQLITE_CANTOPEN:
                case SQLITE_PERM:
                    throw korvane::StartupError(korvane::StartupCause::dataFolderNotWritable,
                                                e.what());
                default:
                    throw;
            }
        }
    }
    void clearFirebaseAuthAccessGroup() override { _device.clearFirebaseAuthAccessGroup(); }
    // The points app's kept sign-in is read from the credential store in the background.
    void initCloudApp() override { (void)korvane::vendor::CloudAuthApp::instance().restore(); }
    void initNotifications() override {
        korvane::vendor::NotificationService::setBuildNumberText(
            QStringLiteral(KORVANE_BUILD_NUMBER));
        (void)korvane::vendor::NotificationService::initialize();
    }
    // Start-up goes on at once; the event leaves only with the user's consent.
    void sendActivateTelemetry() override {
        (void)korvane::vendor::sendDataToEventHubs(
            korvane::vendor::createBaseEventData(QStringLiteral("activate")));
    }
    QWidget* createAppRoot(bool skipSetup) override {
        auto screens = std::make_unique<AppScreens>(_connectivity, _power, _window);
        korvane::host::TunnelAgent* agent = &_agent;
        return new korvane::AppRoot(skipSetup,
                                    std::make_unique<korvane::ShellAppRootDelegate>(
                                        std::move(screens), [agent](korvane::ProviderScope& scope) {
                                            korvane::configureAppScope(scope, agent);
                                        }));
    }

  private:
    korvane::host::DeviceMethods& _device;
    korvane::host::ConnectivitySource& _connectivity;
    korvane::host::PowerEvents& _power;
    korvane::host::TunnelAgent& _agent;
    korvane::WindowManager* _window;
};

// After the event loop: the app root goes first, so its provider scope stops every stream,
// poller and timer it owns; then the tuner connections close (a detached app keeps none),
// and the database is closed so its write-ahead log is checkpointed.
void shutDownInOrder(korvane::AppWindow& window) {
    window.setContent(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto closing = korvane::GrpcClientManagerPool::instance().shutdownAll();
    QElapsedTimer limit;
    limit.start();
    while (!closing.isFinished() && limit.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    korvane::store::DatabaseService::instance().close();
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setOrganizationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    korvane::registerThemeFonts();
    // Pages that need a browser (the trends page) load in Qt WebEngine, started on first use.
    korvane::host::installWebEngineHeadlessViews();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Korvane: watch and record Japanese digital TV from your tuner"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption edition(QStringLiteral("edition"),
                               QStringLiteral("Edition to run: desktop (default) or tv."),
                               QStringLiteral("name"), QStringLiteral("desktop"));
    QCommandLineOption firstFrameExit(
        QStringLiteral("exit-after-first-frame"),
        QStringLiteral("Print the time to the first frame in ms and quit (benchmarks)."));
    parser.addOption(edition);
    parser.addOption(firstFrameExit);
    parser.process(app);

    korvane::AppEnv env;
    const QString editionName = parser.value(edition).toLower();
    if (editionName == QLatin1String("tv")) {
        env = korvane::AppEnv{true, false};
    } else if (editionName != QLatin1String("desktop")) {
        std::fprintf(stderr, "unknown edition '%s': use desktop or tv\n", qPrintable(editionName));
        return 2;
    }

    korvane::host::SyslogNativeLog nativeLog;
    korvane::Logger::setNativeLog(&nativeLog);
    qAddPostRoutine(&korvane::Logger::flush);

    korvane::host::HlsProxyServer proxy;
    korvane::host::LogindPowerEvents power;
    korvane::host::LoopbackTunnelAgent agent(
        // No vendor relay here: the configured far end stands in for the tuner's side of it.
        {korvane::AppConfig::instance().string(QStringLiteral("tunnel/far_host"), QString()),
         korvane::AppConfig::instance().boolean(QStringLiteral("tunnel/any_local_port"), false),
         QString()});
    korvane::host::LinuxDeviceMethods device(&proxy);
    auto& proxyManager = korvane::HlsProxyServerLifecycleManager::instance();
    proxyManager.setDeviceMethods(&device);
    proxyManager.setUpstreamSink(
        [&proxy](const QList<korvane::HlsProxyServerLifecycleManager::Upstream>& list) {
            QList<korvane::host::HlsProxyServer::Upstream> upstreams;
            for (const auto& u : list) upstreams.append({u.host, static_cast<quint16>(u.port)});
            proxy.setAllowedUpstreams(upstreams);
        });
    korvane::host::QtConnectivity connectivity;
    korvane::host::KeychainCredentialStore credentials;
    korvane::AppWindow window;
    // The first-run setup sizes the window through the window manager.
    korvane::QtWindowManager windowManager(&window);
    AppStartupHooks hooks(device, connectivity, power, agent, &windowManager);
    korvane::AppReset::setDatabaseWipe(
        [] { korvane::store::DatabaseService::instance().clearAllCollections(); });
    // Recording to the cloud asks the cloud account API whether the plan still allows it.
    korvane::store::defaultCloudPlanActive() = &korvane::vendor::cloudPlanActive;
    // A started recording of a liked programme earns the points mission.
    korvane::store::defaultLikedProgrammeRecorded() = [](korvane::ProviderScope& scope,
                                                         korvane::UiContext context) {
        (void)korvane::vendor::rewardEngagedMission(scope, QStringLiteral("[ContentHelper]"),
                                                    context);
    };
    // Record now publishes the reservations through the schedule operations.
    korvane::store::defaultReservationReload() = &korvane::reservations::reloadForStore;

    window.resize(1280, 800);
    if (parser.isSet(firstFrameExit)) {
        window.setFirstFrameCallback([&] {
            std::printf("%lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(0, &app, &QApplication::quit);
        });
    }

    // The same folder the database service opens: one running instance per data folder.
    korvane::host::InstanceChannel instance(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    korvane::BootstrapOptions options;
    options.env = env;
    options.instance = &instance;
    options.credentials = &credentials;
    options.version = QStringLiteral(KORVANE_VERSION);
    options.buildNumber = QStringLiteral(KORVANE_BUILD_NUMBER);
    options.revision = QStringLiteral(KORVANE_GIT_REVISION);
    korvane::bootstrap(window, hooks, options);
    window.show();

    // A desktop session that ends, a closed terminal or Ctrl-C: leave like a closed window.
    korvane::host::TerminationSignals termination;
    QObject::connect(&termination, &korvane::host::TerminationSignals::requested, &app,
                     [&app](int number) {
                         korvane::Logger::trace(QStringLiteral("App Quit (signal %1)").arg(number));
                         app.quit();
                     });

    const int rc = app.exec();
    shutDownInOrder(window);
    korvane::Logger::flush();
    korvane::Logger::setNativeLog(nullptr);
    return rc;
}
