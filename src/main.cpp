// The composition root: builds the host layer, hands start-up the hooks of the subsystems
// above the foundation, and runs the event loop.

#include "app/app_reset.h"
#include "app/app_root.h"
#include "app/app_window.h"
#include "app/fontconfig_loader.h"
#include "app/main_bootstrap.h"
#include "app/navigation/navigator.h"
#include "app/startup_hooks.h"
#include "app/text_gamma_warmer.h"
#include "app/theme_style.h"
#include "app/themes.h"
#include "app/window_manager.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view.h"
#include "connection/out_side_service.h"
#include "connection/settings_page_openers.h"
#include "connection/tuner_ports.h"
#include "core/app_config.h"
#include "core/logger.h"
#include "core/program_files.h"
#include "core/startup_error.h"
#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "host/connectivity.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/instance_channel.h"
#include "host/native_log.h"
#include "host/power_events.h"
#include "host/termination_signals.h"
#include "host/tunnel_agent.h"
#include "host/video_player.h"
#include "host/video_player_channels.h"
#include "host/video_view.h"
#include "host/web_engine_view.h"
#include "playback/captions/caption_player_link.h"
#include "playback/cloud_object_store.h"
#include "playback/playback_providers.h"
#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "player/player_overlay_controller.h"
#include "player/video_player_screen.h"
#include "program_files_check.h"
#include "reservations/record_helper.h"
#include "setup/setup_begin.h"
#include "shell/app_root_home.h"
#include "shell/shell_screens.h"
#include "store/db/database_service.h"
#include "store/recordings/content_action_env.h"
#include "store/search/local_search.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "ui/license_registry.h"
#include "ui/text_preparer.h"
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
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

namespace {

// The screens built so far; the rest open as plain pages with their title.
class AppScreens final : public korvane::CompositionScreens {
  public:
    AppScreens(korvane::host::ConnectivitySource& connectivity, korvane::host::PowerEvents& power,
               korvane::WindowManager* window, korvane::host::VideoPlayerRegistry& players)
        : korvane::CompositionScreens(connectivity, power, window), _players(players) {}
    // Every playback starts here: the usage event, what plays, and the full player.
    void openVideoPlayer(korvane::ProviderScope& scope,
                         const korvane::OpenPlayerRequest& request) override {
        korvane::PlayerEntryHooks hooks;
        hooks.sendEvent = [](const QString& name, korvane::WaveSource wave,
                             const QList<QVariantMap>& items, const QString& id) {
            (void)korvane::vendor::sendDataToEventHubs(
                korvane::vendor::createProgramEventData(name, wave, items, id));
        };
        korvane::ProviderScope* s = &scope;
        hooks.openFullscreen = [s](bool changeContents) {
            s->read(korvane::playerOverlayProvider).openFullscreen(changeContents);
        };
        hooks.tvEdition = korvane::appEnvIsSet() && korvane::appEnv().isTv;
        (void)korvane::openVideoPlayer(scope, request, hooks);
    }
    QWidget* videoPlayerScreen(korvane::ProviderScope& scope,
                               std::function<void()> onClose) override {
        korvane::VideoPlayerScreenParams params;
        auto guard = std::make_shared<QPointer<QWidget>>();
        params.onClose = [guard, onClose = std::move(onClose)] {
            if (onClose) onClose();
            if (*guard) {
                if (korvane::Navigator* nav = korvane::Navigator::of(*guard)) nav->pop();
            }
        };
        korvane::ProviderScope* s = &scope;
        params.openCloudStorageSetting = [s](const QJsonObject& plan, const QString& uid) {
            (void)korvane::openCloudStorageSettingOnRoot(*s, uid, plan);
        };
        auto* screen = new korvane::VideoPlayerScreen(scope, std::move(params), _output());
        *guard = screen;
        return screen;
    }
    QWidget* playerOverlay(korvane::ProviderScope& scope) override {
        return new korvane::PlayerOverlayController(scope, _output());
    }

  private:
    korvane::VideoOutput _output() const { return {true, true, &_players}; }
    korvane::host::VideoPlayerRegistry& _players;
};

// The host's caption channels, made in main and handed to every provider scope.
korvane::CaptionHostChannels& captionChannels() {
    static korvane::CaptionHostChannels channels;
    return channels;
}

// The host's player channels for a provider scope, and the heartbeat's reports to the
// overlay and the notices.
void installPlayback(korvane::ProviderScope& scope, const korvane::PlaybackHost& host) {
    scope.read(korvane::playbackHostProvider).set(host);
    scope.overrideWith<korvane::HeartbeatManager>(
        korvane::heartbeatManagerProvider, [](korvane::ProviderScope& s) {
            korvane::HeartbeatReporter reporter = korvane::defaultHeartbeatReporter(s);
            QPointer<korvane::ProviderScope> scope(&s);
            reporter.overlayIsMiniPlayer = [scope] {
                return scope && scope->read(korvane::playerOverlayProvider).value().mode ==
                                    korvane::VideoPlayerMode::pip;
            };
            reporter.setOverlayHeartbeatError = [scope] {
                if (scope) scope->read(korvane::playerOverlayProvider).setHeartbeatError();
            };
            return korvane::makeHeartbeatManager(s, std::move(reporter));
        });
}

class AppStartupHooks final : public korvane::StartupHooks {
  public:
    AppStartupHooks(korvane::host::DeviceMethods& device,
                    korvane::host::ConnectivitySource& connectivity,
                    korvane::host::PowerEvents& power, korvane::host::TunnelAgent& agent,
                    korvane::WindowManager* window, korvane::host::VideoPlayerRegistry& players,
                    korvane::PlaybackHost playback, std::shared_future<void> textGammaMade)
        : _textGammaMade(std::move(textGammaMade)),
          _device(device),
          _connectivity(connectivity),
          _power(power),
          _agent(agent),
          _window(window),
          _players(players),
          _playback(playback) {}
    void addCustomLicenses() override {
        // Written by the build into the program's share/korvane/ (cmake/Licenses.cmake); read
        // when the licence list first opens.
        korvane::ui::LicenseRegistry::instance().addLicenseFile(
            korvane::programDataPath(QStringLiteral("licenses.json")));
    }
    void openDatabase() override {
        startOpeningDatabase();
        awaitDatabase();
    }
    // The files open on a worker while the launch frame is drawn: they touch nothing of the
    // event loop's, and the GUI thread has the window to put up meanwhile.
    void startOpeningDatabase() override {
        _databaseFiles = std::async(
            std::launch::async, [] { korvane::store::DatabaseService::instance().openFiles(); });
    }
    void awaitDatabase() override {
        // The start-up screen can only name causes it knows: say which store failures mean
        // another instance or a full disk.
        try {
            if (_databaseFiles.valid()) _databaseFiles.get();
            korvane::store::DatabaseService::instance().finishOpen();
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
    // A new user's first screen is the first-run page: a worker measures and draws its texts
    // while the launch frame is drawn and the database opens, so that the GUI thread makes no
    // font engine for them.
    void prepareFirstScreen(bool skipSetup) override {
        if (skipSetup) return;
        const qreal dpr = qApp->devicePixelRatio();
        _firstScreenTexts = std::make_unique<korvane::ui::TextPreparer>(
            [dpr] { return korvane::setup::SetupBegin::textsToPrepare(dpr); },
            [made = _textGammaMade] {
                if (made.valid()) made.wait();
            });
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
    // The version the settings show, as start-up was given it.
    void setAppVersion(const korvane::BootstrapOptions& options) {
        _version = {options.version, options.buildNumber};
    }
    QWidget* createAppRoot(bool skipSetup) override {
        auto screens = std::make_unique<AppScreens>(_connectivity, _power, _window, _players);
        screens->setAppVersion(_version);
        if (_firstScreenTexts) screens->setFirstRunTexts(_firstScreenTexts->texts());
        korvane::host::TunnelAgent* agent = &_agent;
        const korvane::PlaybackHost playback = _playback;
        // The delegate owns the screens for as long as it makes scopes.
        AppScreens* shellScreens = screens.get();
        return new korvane::AppRoot(
            skipSetup,
            std::make_unique<korvane::ShellAppRootDelegate>(
                std::move(screens), [agent, playback, shellScreens](korvane::ProviderScope& scope) {
                    korvane::configureAppScope(scope, agent);
                    korvane::configureScreensScope(scope, *shellScreens);
                    installPlayback(scope, playback);
                    scope.overrideWith<korvane::CaptionHostChannels>(
                        korvane::captionHostChannelsProvider, [](korvane::ProviderScope&) {
                            return std::make_unique<korvane::CaptionHostChannels>(
                                captionChannels());
                        });
                }));
    }

  private:
    // Waited for by its destructor, should start-up end before the await.
    std::future<void> _databaseFiles;
    std::shared_future<void> _textGammaMade;
    std::unique_ptr<korvane::ui::TextPreparer> _firstScreenTexts;
    korvane::host::DeviceMethods& _device;
    korvane::host::ConnectivitySource& _connectivity;
    korvane::host::PowerEvents& _power;
    korvane::host::TunnelAgent& _agent;
    korvane::WindowManager* _window;
    korvane::host::VideoPlayerRegistry& _players;
    korvane::PlaybackHost _playback;
    korvane::settings::AppVersion _version;
};

// Fontconfig loads while the program's other static objects and the application are made: it
// needs none of them, and it is the longest wait before the first screen's text. This is the
// first static object the program makes (101 is the first priority a program may use), about a
// millisecond before main().
__attribute__((init_priority(101))) const korvane::FontconfigLoader fontconfig;

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();

    QApplication app(argc, argv);
    korvane::TextGammaWarmer textGamma;
    // The window composes through OpenGL from its first frame (below): its driver loads
    // while the window is built.
    korvane::host::startLoadingOpenGlLibraries();
    // The name is the window's class (WM_CLASS, the desktop entry's StartupWMClass) and names
    // the app's folders; the desktop entry is data/jp.dovrel.korvane2.desktop.
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setOrganizationName(QStringLiteral("korvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.dovrel.korvane2"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    korvane::registerThemeFonts();
    const korvane::ThemeFontsReader themeFonts(fontconfig.loaded());
    korvane::installThemeStyle();
    // Pages that need a browser (the trends page, the tuner's licence page) load in Qt
    // WebEngine, started on first use.
    korvane::host::installWebEngineHeadlessViews();
    korvane::host::installWebEngineViews();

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
        QStringLiteral("At the window's first frame and at its content's, print the time "
                       "in ms after main and the clock in microseconds since the epoch; quit "
                       "after the content's (benchmarks)."));
    QCommandLineOption checkFiles(
        QStringLiteral("check-files"),
        QStringLiteral("Name where the program's own files were found (assets, the caption "
                       "engine with its fonts and sounds, modules, the licence list) and quit; "
                       "exit status 1 when one is missing."));
    parser.addOption(edition);
    parser.addOption(firstFrameExit);
    parser.addOption(checkFiles);
    parser.process(app);
    if (parser.isSet(checkFiles)) return korvane::checkProgramFiles(stdout) ? 0 : 1;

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
    // Caption PES the proxy takes out of transport-stream segments wait here for the
    // player's position; built-in caption sounds play through their own audio player.
    korvane::host::CaptionPacketGate captionGate;
    korvane::host::MpvInternalSoundChannel captionSounds;
    proxy.setCaptionGate(&captionGate);
    captionChannels() = {&captionGate, &captionSounds};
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
            // Cloud recordings stream from the configured object-store container, no other.
            const QUrl container(korvane::ObjectStoreSigning::containerUrl());
            if (container.isValid() && !container.host().isEmpty() &&
                container.scheme() == QLatin1String("http"))
                upstreams.append({container.host(), static_cast<quint16>(container.port(80))});
            proxy.setAllowedUpstreams(upstreams);
        });
    // The network state backend loads after the first frame; it reads unknown until then.
    korvane::host::QtConnectivity connectivity(false, nullptr);
    korvane::host::KeychainCredentialStore keychain;
    // The Secret Service, and the buses that tell of sleep and lock, are reached after the
    // first frame (or a second after start, should the window not be drawn): their client
    // library and D-Bus connections are not needed to draw.
    korvane::host::HeldCredentialStore credentials(keychain);
    const auto reachTheBuses = [&credentials, &power] {
        credentials.release();
        power.listen();
    };
    QTimer::singleShot(1000, &app, reachTheBuses);
    korvane::AppWindow window;
    // The player's picture is an OpenGL view: the window is made for it from the start, so the
    // first playback does not replace the window (flicker, lost keyboard focus).
    korvane::host::prepareWindowForVideo(&window);
    korvane::installTvTextInput(device, &window);
    // The first-run setup sizes the window through the window manager.
    korvane::QtWindowManager windowManager(&window);
    // The video player's channels; the proxy tells the player of each segment it forwards.
    korvane::host::VideoPlayerRegistry players;
    korvane::host::PlayerChannels playerChannels(&players);
    korvane::host::StreamStateMethods streamState;
    QObject::connect(&proxy, &korvane::host::HlsProxyServer::chunkDownloadFinished, &streamState,
                     [&streamState](const QString& type, bool isNormal) {
                         streamState.invokeMethod(QStringLiteral("notifyChunkDownloadFinished"),
                                                  {{QStringLiteral("type"), type},
                                                   {QStringLiteral("isNormal"), isNormal}});
                     });
    // The bytes of cloud recordings the proxy forwarded, for the account's download volume.
    korvane::host::VideoInfoMethods videoInfo;
    QObject::connect(&proxy, &korvane::host::HlsProxyServer::downloadFlowDelta, &videoInfo,
                     [&videoInfo](qint64 size) {
                         videoInfo.invokeMethod(QStringLiteral("notifyDownloadFlowDelta"),
                                                {{QStringLiteral("size"), size}});
                     });
    AppStartupHooks hooks(device, connectivity, power, agent, &windowManager, players,
                          {&device, &playerChannels, &playerChannels, &streamState, &videoInfo},
                          textGamma.made());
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
    // Stopping a recording deletes its reservation through the schedule operations, which
    // keep the reservation list and the recording in progress up to date.
    korvane::store::defaultReservationDelete() = &korvane::reservations::deleteForStore;

    window.resize(1280, 800);
    // What the content frame does not need starts a turn after it: the frame's other
    // listeners, and the input and paints queued meanwhile, come first.
    QObject::connect(
        &window, &korvane::AppWindow::contentFrameDrawnSignal, &connectivity,
        [&connectivity, reachTheBuses] {
            QTimer::singleShot(0, &connectivity, [&connectivity, reachTheBuses] {
                connectivity.loadBackend();
                reachTheBuses();
                // The local search reads the stored guide a slice per turn from now.
                if (auto* index = korvane::store::DatabaseService::instance().searchIndex())
                    index->startBuilding();
            });
        });
    if (parser.isSet(firstFrameExit)) {
        // The window's first frame, then its content's: milliseconds from main and the clock.
        auto stamp = [&sinceStart] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%lld %lld ", static_cast<long long>(sinceStart.elapsed()),
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        };
        window.setFirstFrameCallback(stamp);
        QObject::connect(&window, &korvane::AppWindow::contentFrameDrawnSignal, &app,
                         [stamp, &app] {
                             stamp();
                             std::printf("\n");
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
    options.launchFrame = true;
    hooks.setAppVersion(options);
    // A desktop session that ends, a closed terminal or Ctrl-C: leave like a closed window,
    // also when it comes while start-up still runs (it is taken once start-up is over).
    korvane::host::TerminationSignals termination;
    korvane::bootstrap(window, hooks, options);
    window.show();
    QObject::connect(&termination, &korvane::host::TerminationSignals::requested, &app,
                     [&app](int number) {
                         korvane::Logger::trace(QStringLiteral("App Quit (signal %1)").arg(number));
                         app.quit();
                     });
    termination.startDelivering();

    // Text is drawn from the first turn of the loop on.
    textGamma.finish();
    const int rc = app.exec();
    korvane::shutDownInOrder(window);
    korvane::Logger::flush();
    korvane::Logger::setNativeLog(nullptr);
    return rc;
}
