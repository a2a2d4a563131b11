// The whole first run as a person goes through it: a fresh home, the simulated tuner on
// loopback (gRPC, HTTP and SSDP), discovery on loopback, the composition root's own screens
// and scope set-up, and no hand-written preferences. From the first page to the connected
// home, then a second start that opens the shell and connects by itself.

#include "app/app_root.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app/themes.h"
#include "app/window_manager.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/discover_device.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "core/app_config.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "host/connectivity.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/power_events.h"
#include "host/tunnel_agent.h"
#include "mini_http_server.h"
#include "points/intro_page.h"
#include "setup/setup_begin.h"
#include "setup/setup_korvane_area.h"
#include "setup/setup_korvane_begin.h"
#include "setup/setup_korvane_channel_list.h"
#include "setup/setup_korvane_end.h"
#include "setup/setup_permission_sending_activity.h"
#include "setup/setup_search_in_wifi.h"
#include "setup/setup_select_connection_way.h"
#include "setup/setup_update_firmware.h"
#include "setup/setup_whether_to_connect_tuner.h"
#include "shell/app_root_home.h"
#include "shell/tv_root_view.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_http_sim.h"
#include "tuner_sim.h"
#include "tuner_ssdp_sim.h"
#include "ui/common_button.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::setup;
using namespace std::chrono_literals;

namespace {

const QString kUuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");

class FirstRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        registerThemeFonts();
        Navigator::setAnimationsEnabled(false);
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, test::freshDir("prefs") + "/preferences.ini");
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("db"));

        QString error;
        ASSERT_TRUE(grpc.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        ASSERT_TRUE(http.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim::TunerSsdpSim::Identity id;
        id.uuid = kUuid;
        id.serial = QString::fromStdString(grpc.scenario().device().serial());
        id.descriptionPort = http.ports().main;
        ssdp.setIdentity(id);
        sim::TunerSsdpSim::Options o;
        o.port = 0;
        ASSERT_TRUE(ssdp.start(o, &error)) << error.toStdString();
        // A new tuner: no channels until it is scanned.
        grpc.mutateScenario([](sim::SimScenario& s) {
            sim::SimScanLineup* lineup = s.add_scanlineups();
            lineup->set_areacode(23);
            *lineup->mutable_services() = s.services();
            s.clear_services();
            s.set_scanpassms(200);
            // On firmware older than the file offers.
            s.mutable_device()->set_version("10.0.30");
            s.set_updatedversion("10.0.31");
            s.set_rebootms(300);
        });
        firmware = std::make_unique<sim::MiniHttpServer>([](const sim::HttpRequest&) {
            return sim::HttpResponse::json(
                200,
                R"({"VERSION":"10.0.31","FORCE_VERSION":"10.0.30","URL":"https://firmware.example.test/f.bin","RELEASE_NOTE":""})");
        });
        ASSERT_TRUE(firmware->listen(QHostAddress::LocalHost, 0));

        // Only the configuration, as scripts/run --first-run writes it.
        const sim::SimPorts p = grpc.ports();
        const QString config = test::freshDir("config") + "/config.ini";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[discovery]\ninterfaces=loopback\nssdp_port=%1\nprobe_port=%2\n"
                                  "[grpc]\nport=%2\nport_epg=%3\nport_thumbnail=%4\n"
                                  "port_content=%5\nport_channel=%6\n"
                                  "[tuner]\nhttp_port=%7\nhttp_port_cmfv=%8\nhttp_port_cmfa=%9\n")
                       .arg(ssdp.port())
                       .arg(p.general)
                       .arg(p.epg)
                       .arg(p.thumbnail)
                       .arg(p.content)
                       .arg(p.channel)
                       .arg(http.ports().main)
                       .arg(http.ports().video)
                       .arg(http.ports().audio)
                       .toUtf8());
        file.write(QStringLiteral("[firmware]\ninfo_url=http://127.0.0.1:%1/info.json\n"
                                  "allowed_hosts=firmware.example.test\n")
                       .arg(firmware->port())
                       .toUtf8());
        file.close();
        qputenv("KORVANE_CONFIG", config.toUtf8());
        AppConfig::instance().reload();

        agent = std::make_unique<host::LoopbackTunnelAgent>(
            host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, {}});
        device = std::make_unique<host::LinuxDeviceMethods>(&proxy);
        auto& manager = HlsProxyServerLifecycleManager::instance();
        manager.resetForTests();
        manager.setDeviceMethods(device.get());
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        wm = std::make_unique<QtWindowManager>(window.get());
    }

    void TearDown() override {
        window.reset();
        QApplication::processEvents();
        HlsProxyServerLifecycleManager::instance().resetForTests();
        grpc.stop();
        test::waitUntil([] {
            static auto f = GrpcClientManagerPool::instance().shutdownAll();
            return f.isFinished();
        });
        store::DatabaseService::instance().closeForTests();
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
    }

    // The app root as the composition root makes it.
    void startApp() {
        delete root;
        const bool skipSetup =
            AppPreferences::instance().getBool(prefkeys::skipSetup).value_or(false);
        host::TunnelAgent* a = agent.get();
        auto screens = std::make_unique<CompositionScreens>(connectivity, power, wm.get());
        setup::SetupTimings timings;
        timings.scanTickMs = 50;
        timings.scanStartSettleMs = 10;
        timings.firmwarePollMs = 100;
        screens->setSetupTimings(timings);
        root = new AppRoot(
            skipSetup,
            std::make_unique<ShellAppRootDelegate>(
                std::move(screens), [a](ProviderScope& scope) { configureAppScope(scope, a); }),
            window.get());
        root->setGeometry(0, 0, window->width(), window->height());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    [[nodiscard]] Navigator* nav() const { return root->app()->navigator(); }
    template <class T>
    [[nodiscard]] T* top() const {
        return SetupPage::pageIn<T>(nav()->currentPage());
    }
    template <class T>
    T* waitFor(std::chrono::milliseconds limit = 5s) {
        EXPECT_TRUE(test::waitUntil([&] { return top<T>() != nullptr; }, limit))
            << typeid(T).name();
        return top<T>();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void screenshot(const QString& name) {
        test::spin(150ms);
        window->grab().save(test::outputDir() + "/setup_e2e_" + name + ".png");
    }
    [[nodiscard]] KrConnectionState state() {
        return root->scope().read(krConnectionStateProvider).value();
    }

    host::MemoryCredentialStore secrets;
    sim::TunerSim grpc;
    sim::TunerHttpSim http;
    sim::TunerSsdpSim ssdp;
    std::unique_ptr<sim::MiniHttpServer> firmware;
    host::HlsProxyServer proxy;
    std::unique_ptr<host::LoopbackTunnelAgent> agent;
    std::unique_ptr<host::LinuxDeviceMethods> device;
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QtWindowManager> wm;
    AppRoot* root = nullptr;
};

TEST_F(FirstRunTest, FromTheFirstPageToTheConnectedHomeAndBackAtTheNextStart) {
    ASSERT_FALSE(AppPreferences::instance().contains(prefkeys::skipSetup));
    startApp();
    auto* begin = waitFor<SetupBegin>();
    ASSERT_NE(begin, nullptr);
    click(begin->checkBox());
    click(begin->startButton());
    click(waitFor<SetupWhetherToConnectTuner>()->nextButton());
    auto* way = waitFor<SetupSelectConnectionWay>();
    ASSERT_TRUE(test::waitUntil([&] { return way->lanTile()->isEnabled(); }));
    click(way->lanTile());
    auto* search = waitFor<SetupSearchInWifi>();
    ASSERT_TRUE(test::waitUntil([&] { return search->tiles().size() == 1; }, 10s));
    screenshot("search");
    click(search->tiles().front());
    auto* confirm = waitFor<SetupKorvaneBegin>();
    ASSERT_TRUE(test::waitUntil([&] { return !confirm->isLoading(); }, 15s));
    click(confirm->nextButton());
    auto* update = waitFor<SetupUpdateFirmware>();
    ASSERT_NE(update, nullptr);
    click(update->mainButton());
    ASSERT_TRUE(test::waitUntil([&] { return update->state() == ui::FwUpdateState::end; }, 15s));
    EXPECT_EQ(grpc.scenario().device().version(), "10.0.31");
    click(update->mainButton());
    auto* area = waitFor<SetupKorvaneArea>();
    ASSERT_NE(area, nullptr);
    click(area->startButton());
    auto* result = waitFor<SetupKorvaneChannelList>(10s);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return result->isLoaded(); }, 10s));
    const int scanned = static_cast<int>(result->list(0)->rowTexts().size());
    EXPECT_GT(scanned, 0);
    click(result->mainButton());
    auto* end = waitFor<SetupKorvaneEnd>();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedUuid), kUuid);
    click(end->mainButton());
    auto* consent = waitFor<SetupPermissionSendingActivity>();
    ASSERT_NE(consent, nullptr);
    click(consent->nextButton());
    // The points programme's introduction, signed out: "スキップする" leaves setup.
    points::IntroPage* intro = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        intro = nav()->currentPage()->findChild<points::IntroPage*>();
        return intro != nullptr;
    }));
    ASSERT_NE(intro->skipButton(), nullptr);
    click(intro->skipButton());

    // Only the shell is left, and its home connects to the tuner that was chosen.
    ASSERT_EQ(nav()->routes().size(), 1);
    ASSERT_NE(root->findChild<TvRootView*>(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
    const QList<DiscoveredDevice> connected = root->scope().read(connectedDevicesProvider).value();
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.front().uuid, kUuid);
    EXPECT_TRUE(root->scope().read(activityLogProvider).value());
    // The home's channel list is the scanned one.
    EXPECT_EQ(root->scope().read(channelListProvider).value().size(), scanned);
    screenshot("home");

    // The next start: the shell straight away, connected on its own.
    startApp();
    EXPECT_EQ(top<SetupBegin>(), nullptr);
    ASSERT_NE(root->findChild<TvRootView*>(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));

    // The app reset shows the wizard's first page again.
    root->hardResetAndShowSetup();
    EXPECT_NE(waitFor<SetupBegin>(), nullptr);
}

TEST_F(FirstRunTest, AForcedUpdateFoundByTheHomeViewRunsBeforeAnythingElse) {
    // A tuner set up before, now below the forced version.
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    DeviceScanController::saveDevice(
        {kUuid,
         QHostAddress::LocalHost,
         QString::fromStdString("KRV-100_" + grpc.scenario().device().serial()),
         {},
         8000});
    grpc.mutateScenario([](sim::SimScenario& s) {
        s.mutable_device()->set_version("10.0.29");
        *s.mutable_services() = s.scanlineups(0).services();
    });
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
    ui::CommonButton* update = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            update = window->findChild<ui::CommonButton*>(QStringLiteral("dialogOkButton"));
            return update != nullptr && update->isVisible();
        },
        10s));
    screenshot("forced_update_dialog");
    click(update);
    ASSERT_TRUE(
        test::waitUntil([&] { return root->findChild<SetupUpdateFirmware*>() != nullptr; }, 5s));
    auto* page = root->findChild<SetupUpdateFirmware*>();
    EXPECT_FALSE(page->backButton()->isVisible());  // opened with no way back
    click(page->mainButton());
    ASSERT_TRUE(test::waitUntil([&] { return page->state() == ui::FwUpdateState::end; }, 15s));
    EXPECT_TRUE(root->scope().read(isKrConnectionUpdateEnabledProvider).value());
    QPointer<SetupUpdateFirmware> guard(page);
    click(page->mainButton());
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }, 5s));
    EXPECT_EQ(grpc.scenario().device().version(), "10.0.31");
    // The home view connects again.
    EXPECT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
}

}  // namespace
