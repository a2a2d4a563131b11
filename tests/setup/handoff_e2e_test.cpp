// The hand-off from end to end on loopback, as two people at two screens do it: the TV
// edition is the program itself (a fresh home, its hand-off server on a free port) on a
// virtual display, driven by remote keys; the desktop runs in this process with the
// composition root's wiring, connected to the simulated tuner, and sends from its settings.
// Afterwards the TV's preferences hold the tuner, and past the consent and the points page
// its shell connects to the simulated tuner.

#include "app/app_root.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app/themes.h"
#include "app/window_manager.h"
#include "app_composition.h"
#include "connection/discover_device.h"
#include "core/app_config.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "host/connectivity.h"
#include "host/credential_store.h"
#include "host/power_events.h"
#include "host/tunnel_agent.h"
#include "mini_http_server.h"
#include "settings/overall_setting_view.h"
#include "settings/setting_application.h"
#include "setup/setup_page.h"
#include "setup/setup_sendto_atv_begin.h"
#include "setup/tv_pick_and_send_screen.h"
#include "shell/app_root_home.h"
#include "shell/left_menu_tile.h"
#include "store/db/database_service.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_http_sim.h"
#include "tuner_sim.h"
#include "tuner_ssdp_sim.h"
#include "ui/common_button.h"
#include "ui/setting_buttons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

const QString kUuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");

class HandoffEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed: the TV edition needs a display";
        }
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
        serial =
            QStringLiteral("KRV-100_") + QString::fromStdString(grpc.scenario().device().serial());
        sim::TunerSsdpSim::Identity id;
        id.uuid = kUuid;
        id.serial = QString::fromStdString(grpc.scenario().device().serial());
        id.descriptionPort = http.ports().main;
        ssdp.setIdentity(id);
        sim::TunerSsdpSim::Options o;
        o.port = 0;
        ASSERT_TRUE(ssdp.start(o, &error)) << error.toStdString();

        // One configuration for both ends: loopback, the simulated tuner's ports, and the SSDP
        // port that the tuner, the TV's responder and the desktop's search share.
        const sim::SimPorts p = grpc.ports();
        const QString settings =
            QStringLiteral(
                "[discovery]\ninterfaces=loopback\nssdp_port=%1\nprobe_port=%2\n"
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
                .arg(http.ports().audio);
        // The firmware file, on loopback, offers what the tuner has.
        firmware = std::make_unique<sim::MiniHttpServer>([this](const sim::HttpRequest&) {
            const QByteArray v = QByteArray::fromStdString(grpc.scenario().device().version());
            return sim::HttpResponse::json(
                200, R"({"VERSION":")" + v + R"(","FORCE_VERSION":")" + v +
                         R"(","URL":"https://firmware.example.test/f.bin","RELEASE_NOTE":""})");
        });
        ASSERT_TRUE(firmware->listen(QHostAddress::LocalHost, 0));
        const QString withFirmware =
            settings + QStringLiteral(
                           "[firmware]\ninfo_url=http://127.0.0.1:%1/info.json\n"
                           "allowed_hosts=firmware.example.test\n")
                           .arg(firmware->port());
        const QString desktopConfig = test::freshDir("config") + "/config.ini";
        writeFile(desktopConfig, withFirmware);
        qputenv("KORVANE_CONFIG", desktopConfig.toUtf8());
        AppConfig::instance().reload();
        tvHome = test::freshDir("tv-home");
        tvConfig = tvHome + "/config.ini";
        writeFile(tvConfig, withFirmware + QStringLiteral("[handoff]\nport=0\n"));

        // The desktop has its tuner set up.
        AppPreferences::instance().setBool(prefkeys::skipSetup, true);
        DeviceScanController::saveDevice({kUuid, QHostAddress::LocalHost, serial, {}, 8000});
        agent = std::make_unique<host::LoopbackTunnelAgent>(
            host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, {}});
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        wm = std::make_unique<QtWindowManager>(window.get());
    }

    void TearDown() override {
        if (tv.state() != QProcess::NotRunning) {
            tv.terminate();
            if (!tv.waitForFinished(10000)) tv.kill();
            tv.waitForFinished();
        }
        // The TV's log, to read after a failure.
        if (!tvHome.isEmpty()) {
            for (const auto& [from, to] :
                 {std::pair{QStringLiteral("/data/korvane/korvane/app.log"),
                            QStringLiteral("/handoff_e2e_tv_app.log")},
                  std::pair{QStringLiteral("/tv.out"),
                            QStringLiteral("/handoff_e2e_tv_out.log")}}) {
                const QString kept = test::outputDir() + to;
                QFile::remove(kept);
                QFile::copy(tvHome + from, kept);
            }
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished();
        }
        window.reset();
        QApplication::processEvents();
        grpc.stop();
        test::waitUntil([] {
            static auto f = GrpcClientManagerPool::instance().shutdownAll();
            return f.isFinished();
        });
        store::DatabaseService::instance().closeForTests();
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
    }

    static void writeFile(const QString& path, const QString& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // --- the TV: the program on its own display -------------------------------------------

    void startTv() {
        const QString displayFile = tvHome + "/display";
        // A screen as large as the window the app opens, so the shots hold whole pages.
        xvfb.setProgram(QStringLiteral("bash"));
        xvfb.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral("exec 3>'%1'; exec Xvfb -displayfd 3 -screen 0 1280x800x24 "
                            "-nolisten tcp")
                 .arg(displayFile)});
        xvfb.start();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QFile f(displayFile);
                return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().size() > 0;
            },
            60s))
            << "Xvfb did not start";
        QFile f(displayFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        display = QStringLiteral(":") + QString::fromUtf8(f.readAll().trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tvHome + "/config");
        env.insert(QStringLiteral("XDG_DATA_HOME"), tvHome + "/data");
        env.insert(QStringLiteral("XDG_CACHE_HOME"), tvHome + "/cache");
        env.insert(QStringLiteral("KORVANE_CONFIG"), tvConfig);
        tv.setProcessEnvironment(env);
        tv.setProcessChannelMode(QProcess::MergedChannels);
        tv.setStandardOutputFile(tvHome + "/tv.out");
        tv.start(QStringLiteral(KORVANE_APP_BINARY), {QStringLiteral("--edition=tv")});
        ASSERT_TRUE(tv.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return !tvWindow().isEmpty(); }, 60s))
            << "the TV edition showed no window";
    }
    QString tvWindow() {
        const QString out = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^Korvane$")});
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    }
    QString run(const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Remote keys, in one go, to the TV's window: the X server keeps their order, so keys
    // that stay on one page need no pause between them.
    void tvKeys(const QStringList& keys) {
        const QString wid = tvWindow();
        ASSERT_FALSE(wid.isEmpty());
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), wid});
        run(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                keys);
    }
    void tvShot(const QString& name) {
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       test::outputDir() + "/handoff_e2e_tv_" + name + ".png"});
    }
    [[nodiscard]] QString tvLog() const {
        QFile f(tvHome + "/data/korvane/korvane/app.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Every wait ends on its event; the limits only bound a failure on a loaded machine.
    bool waitForTvLog(const QString& line, std::chrono::milliseconds limit = 60s) {
        const bool seen = test::waitUntil([&] { return tvLog().contains(line); }, limit);
        if (!seen) ADD_FAILURE() << "the TV's log has no \"" << line.toStdString() << "\"";
        return seen;
    }
    // The TV shows a page once its transition has ended and it holds the focus; the
    // navigator's trail in the log says when.
    bool waitForTvPage(const char* className) {
        return waitForTvLog(QStringLiteral("[Navigator] shown ") + QLatin1String(className));
    }
    [[nodiscard]] QString tvPreference(const QString& key) const {
        QSettings prefs(tvHome + "/config/korvane/korvane/preferences.ini", QSettings::IniFormat);
        return prefs.value(key).toString();
    }

    // --- the desktop: this process ----------------------------------------------------------

    void startDesktop() {
        host::TunnelAgent* a = agent.get();
        auto screens = std::make_unique<CompositionScreens>(connectivity, power, wm.get());
        setup::SetupTimings timings;
        timings.scanTickMs = 50;
        timings.scanStartSettleMs = 10;
        timings.firmwarePollMs = 100;
        screens->setSetupTimings(timings);
        root = new AppRoot(
            true,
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
    T* waitFor(std::chrono::milliseconds limit = 10s) {
        T* page = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] { return (page = setup::SetupPage::pageIn<T>(nav()->currentPage())) != nullptr; },
            limit))
            << typeid(T).name();
        return page;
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
    void desktopShot(const QString& name) {
        settle();
        window->grab().save(test::outputDir() + "/handoff_e2e_desktop_" + name + ".png");
    }

    host::MemoryCredentialStore secrets;
    sim::TunerSim grpc;
    sim::TunerHttpSim http;
    sim::TunerSsdpSim ssdp;
    std::unique_ptr<sim::MiniHttpServer> firmware;
    QString serial;
    QString tvHome;
    QString tvConfig;
    QString display;
    QProcess xvfb;
    QProcess tv;
    std::unique_ptr<host::LoopbackTunnelAgent> agent;
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QtWindowManager> wm;
    AppRoot* root = nullptr;
};

TEST_F(HandoffEndToEndTest, ANewTvIsSetUpFromTheDesktopInAFewRemoteKeyPresses) {
    ASSERT_NO_FATAL_FAILURE(startTv());
    // The TV's first page: tick the terms, "はじめる", then "次へ" on the easy setup.
    ASSERT_TRUE(waitForTvPage("korvane::setup::SetupBegin"));
    tvShot("begin");
    tvKeys({QStringLiteral("Return"), QStringLiteral("Tab"), QStringLiteral("Tab"),
            QStringLiteral("Return")});
    ASSERT_TRUE(waitForTvPage("korvane::setup::SetupTvBegin"));
    tvShot("easy_setup");
    tvKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitForTvLog(QStringLiteral("[HandoffWait] SSDP responder started")));
    ASSERT_TRUE(waitForTvPage("korvane::setup::HandoffWaitScreen"));
    tvShot("waiting");

    // The desktop, connected, sends from its app settings.
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return root->scope().read(krConnectionStateProvider).value() ==
                   KrConnectionState::connectLan;
        },
        60s));
    LeftMenuTile* settingsTile = nullptr;
    for (LeftMenuTile* t : root->findChildren<LeftMenuTile*>())
        if (t->label() == QStringLiteral("設定")) settingsTile = t;
    click(settingsTile);
    auto* top = waitFor<settings::OverallSettingView>();
    ASSERT_NE(top, nullptr);
    click(top->row(settings::OverallSettingView::Row::app));
    auto* app = waitFor<settings::SettingApplication>();
    ASSERT_NE(app, nullptr);
    ui::SettingNextViewButton* sharing = app->row(settings::SettingApplication::Row::sharing);
    ASSERT_TRUE(test::waitUntil([&] { return sharing->isPressable(); }, 60s));
    click(sharing);
    auto* begin = waitFor<setup::SetupSendtoAtvBegin>();
    ASSERT_NE(begin, nullptr);
    // One search per visit: on a loaded machine the TV may answer after a search has ended,
    // so the desktop goes back and searches again, as a person would, until it is listed.
    setup::TvPickAndSendScreen* pick = nullptr;
    for (int attempt = 0; attempt < 5 && pick == nullptr; ++attempt) {
        click(begin->searchButton());
        pick = waitFor<setup::TvPickAndSendScreen>();
        ASSERT_NE(pick, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return !pick->isSearching(); }, 60s));
        if (pick->rows().size() == 1) break;
        EXPECT_TRUE(pick->rows().isEmpty()) << "more TVs than the one started";
        pick = nullptr;
        nav()->maybePop();
        settle();
        begin = waitFor<setup::SetupSendtoAtvBegin>();
        ASSERT_NE(begin, nullptr);
    }
    ASSERT_NE(pick, nullptr) << "the TV was never found";
    desktopShot("found");
    ASSERT_TRUE(test::waitUntil([&] { return pick->rows()[0]->isPressable(); }, 60s));
    click(pick->rows()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return !pick->isSending(); }, 60s));
    EXPECT_EQ(pick->view(), setup::TvPickAndSendScreen::View::finish);
    desktopShot("sent");
    click(pick->button(QStringLiteral("アプリ設定に戻る")));
    EXPECT_EQ(nav()->top()->settings().name, "/setting_app");

    // The TV holds the tuner; the desktop steps aside (its tuner channels closed), so every
    // later call the tuner hears is the TV's.
    ASSERT_TRUE(waitForTvLog(QStringLiteral("[LanHandoffServer] hand-off accepted")));
    delete root;
    root = nullptr;
    settle();
    ASSERT_TRUE(test::waitUntil(
        [f = GrpcClientManagerPool::instance().shutdownAll()] { return f.isFinished(); }, 60s));
    ASSERT_TRUE(waitForTvPage("korvane::setup::SetupTvResult"));
    tvShot("result");
    tvKeys({QStringLiteral("Return")});  // 接続する
    ASSERT_TRUE(waitForTvPage("korvane::setup::SetupTvConnectCompleted"));
    tvShot("completed");
    EXPECT_EQ(tvPreference(QStringLiteral("connected_uuid")), kUuid);
    EXPECT_EQ(tvPreference(QStringLiteral("connected_ip")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(tvPreference(QStringLiteral("connected_serial")), serial);
    EXPECT_EQ(tvPreference(QStringLiteral("skipSetup")), QStringLiteral("true"));
    grpc.clearCalls();
    tvKeys({QStringLiteral("Return")});  // 次へ: the consent
    ASSERT_TRUE(waitForTvPage("korvane::setup::SetupPermissionSendingActivity"));
    tvShot("consent");
    tvKeys({QStringLiteral("Return")});  // 次へ has the focus
    ASSERT_TRUE(waitForTvPage("korvane::points::DazovareSettingScreen"));
    // Signed out: the introduction, its start button focused; Tab goes on to スキップする.
    ASSERT_TRUE(waitForTvLog(QStringLiteral("dazovare [Intro] shown")));
    tvShot("points");
    tvKeys({QStringLiteral("Tab"), QStringLiteral("space")});
    // The TV's shell connects to the tuner it was given: its log says so, and the tuner hears
    // it (nothing else calls the tuner now).
    EXPECT_TRUE(waitForTvLog(QStringLiteral("sections for KrConnectionState.connectLan")));
    EXPECT_TRUE(
        waitForTvLog(QStringLiteral("connect device [%1] new-ip :[127.0.0.1]").arg(serial)));
    EXPECT_TRUE(test::waitUntil([&] { return !grpc.calls().isEmpty(); }, 60s))
        << "the TV did not call the tuner";
    // For the picture: the shell in place and its feed filled (no check rests on this).
    EXPECT_TRUE(waitForTvPage("korvane::TvRootView"));
    (void)test::waitUntil(
        [&] { return tvLog().contains(QStringLiteral("connectLan, progress 4")); }, 30s);
    tvShot("shell");
}

}  // namespace
