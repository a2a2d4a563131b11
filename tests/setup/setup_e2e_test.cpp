// The whole first run as a person goes through it: a fresh home, the simulated tuner on
// loopback (gRPC, HTTP and SSDP), discovery on loopback, the composition root's own screens
// and scope set-up, and no hand-written preferences. From the first page to the connected
// home, then a second start that opens the shell and connects by itself. The simulated web
// services run beside it, so the points programme's registration at the end of the wizard
// signs in with a code, registers the tuner and shows its bonus, and the menu's points page
// shows the balance.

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
#include "points/dazovare_setting_screen.h"
#include "points/intro_page.h"
#include "points/mission_clear_page.h"
#include "points/points_card.h"
#include "points/setup_step1.h"
#include "points/setup_step2.h"
#include "points/setup_step3.h"
#include "points/setup_step4.h"
#include "points/uid_repository.h"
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
#include "shell/left_menu_tile.h"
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
#include "ui/dialog_overlay.h"
#include "vendor/cloud_auth_app.h"
#include "vendor/daily_operation_limiter.h"
#include "vendor/external_information.h"
#include "vendor/notification_service.h"
#include "vendor/vendor_http.h"
#include "vendor/vendor_settings.h"
#include "vendor_sim.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::setup;
using namespace std::chrono_literals;

namespace {

// The SSDP simulator announces this uuid, and the cases compare it with the stored preference and
// the connected device. The forced-update case saves a tuner under it before the start, so that
// the saved tuner and the announced one are the same.
const QString kUuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");

// Runs the real app root against simulators that live in the test process. SetUp() prepares the
// home and the simulators but starts no app; each case calls startApp() itself, directly or
// through walkToThePointsIntroduction(), once its preferences and the tuner's scenario are as it
// wants them.
class FirstRunTest : public ::testing::Test {
  protected:
    // The order matters: the simulators take free ports first, their numbers then go into the
    // configuration file, and only after that is the configuration loaded. The singletons are
    // reset on the way because they outlive a case when several run in one process.
    void SetUp() override {
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        registerThemeFonts();
        Navigator::setAnimationsEnabled(false);
        AppPreferences::instance().resetForTests();
        // The preferences work with the fixture's own credential store and a fresh directory, so a
        // case starts with nothing saved. TearDown() resets them while that store still exists.
        AppPreferences::instance().init(&secrets, test::freshDir("prefs") + "/preferences.ini");
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("db"));

        QString error;
        ASSERT_TRUE(grpc.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // Three zeros let the system choose the ports; they are read back below as main, video and
        // audio.
        ASSERT_TRUE(http.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim::TunerSsdpSim::Identity id;
        id.uuid = kUuid;
        // The serial comes from the gRPC scenario, so that the tuner found by SSDP and the one
        // answering gRPC carry the same serial. The description port needs the HTTP simulator to
        // be running already, or there would be no number to announce.
        id.serial = QString::fromStdString(grpc.scenario().device().serial());
        id.descriptionPort = http.ports().main;
        ssdp.setIdentity(id);
        sim::TunerSsdpSim::Options o;
        o.port = 0;
        ASSERT_TRUE(ssdp.start(o, &error)) << error.toStdString();
        vendorSim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        ASSERT_TRUE(vendorSim->start(QStringLiteral("127.0.0.1"), 0, 0, &error))
            << error.toStdString();
        // A new tuner: no channels until it is scanned.
        grpc.mutateScenario([](sim::SimScenario& s) {
            // The lineup copies the services before they are cleared. In the other order it would
            // copy an empty list, the scan would find nothing and the walk would fail on its
            // channel count.
            sim::SimScanLineup* lineup = s.add_scanlineups();
            lineup->set_areacode(23);
            *lineup->mutable_services() = s.services();
            s.clear_services();
            s.set_scanpassms(200);
            // On firmware older than the file offers.
            s.mutable_device()->set_version("10.0.30");
            // The version the tuner takes on once updated. It equals VERSION in the firmware file
            // below, and the cases check for it after the update.
            s.set_updatedversion("10.0.31");
            s.set_rebootms(300);
        });
        // The handler ignores the request, so each path gets the same answer. FORCE_VERSION equals
        // the 10.0.30 set above, so the tuner of the first two cases is behind the offer but not
        // below the forced version; the forced-update case goes down to 10.0.29 to get there.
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
        // The %2 marker stands twice, so the probe port and the general gRPC port get the same
        // number. Each arg() call fills the lowest marker still left, so the calls must stay in
        // the order of the numbers: the SSDP port first, the HTTP audio port last.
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
        // The information file itself is read from loopback, while the allowed host is the one in
        // the URL inside that file. The two must be kept in step if the URL changes.
        file.write(QStringLiteral("[firmware]\ninfo_url=http://127.0.0.1:%1/info.json\n"
                                  "allowed_hosts=firmware.example.test\n")
                       .arg(firmware->port())
                       .toUtf8());
        // Closing writes out what is still buffered; QSettings opens the same path next and must
        // find the complete text.
        file.close();
        {
            // The simulated web services: rankings, notices and the points programme. The
            // firmware file stays the one above.
            QSettings ini(config, QSettings::IniFormat);
            // QSettings writes its changes to the file at the latest when it is destroyed, so this
            // block has to end before the configuration is reloaded below.
            const QJsonObject web = vendorSim->settings();
            for (auto it = web.begin(); it != web.end(); ++it)
                if (!ini.contains(it.key())) ini.setValue(it.key(), it.value().toString());
        }
        // The variable has to be set before the reload, which is what makes the configuration use
        // this case's file.
        qputenv("KORVANE_CONFIG", config.toUtf8());
        AppConfig::instance().reload();
        // Signed out of the points programme, with nothing of another case's web state.
        vendor::resetHttpForTests();
        vendor::ExternalInformation::resetForTests();
        vendor::ExternalInformation::resetLikesForTests();
        vendor::NotificationService::resetForTests();
        vendor::CloudAuthApp::resetForTests();
        vendor::DailyOperationLimiter::setClockForTests({});
        points::UidRepository::resetForTests();
        // Cached answers are files, so resetting objects in memory is not enough to be rid of
        // them. Only names starting with api_cache_ are removed; other files in the directory
        // stay.
        QDir data(vendor::ExternalInformation::getCachedDocumentsDir());
        for (const QString& name : data.entryList({QStringLiteral("api_cache_*")}, QDir::Files))
            data.remove(name);

        agent = std::make_unique<host::LoopbackTunnelAgent>(
            host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, {}});
        // The device methods get the address of the fixture's proxy, and the lifecycle manager a
        // plain pointer to the device methods. The manager is a singleton, so TearDown() resets it
        // before either of them is destroyed.
        device = std::make_unique<host::LinuxDeviceMethods>(&proxy);
        auto& manager = HlsProxyServerLifecycleManager::instance();
        manager.resetForTests();
        manager.setDeviceMethods(device.get());
        // Built last, since the app root will live inside this window and everything it talks to
        // should be there first.
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        wm = std::make_unique<QtWindowManager>(window.get());
    }

    // The window goes first and takes the app root with it, so the pages are destroyed while the
    // simulators, the database and the preferences still exist. After that line the root pointer
    // is dangling and must not be used.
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
        vendor::CloudAuthApp::resetForTests();
        points::UidRepository::resetForTests();
        vendorSim.reset();
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
    }

    // The app root as the composition root makes it.
    void startApp() {
        // On the first call this deletes null, which does nothing. On a later call the running app
        // is gone before the next one is built, while preferences, database, window and simulators
        // stay: that is what makes a second call a restart.
        delete root;
        // A fresh home has no such key, so the missing value counts as false and the wizard opens.
        // Once it is stored as true, the shell opens instead.
        const bool skipSetup =
            AppPreferences::instance().getBool(prefkeys::skipSetup).value_or(false);
        // The scope set-up captures a plain pointer; the agent belongs to the fixture and outlives
        // the app root.
        host::TunnelAgent* a = agent.get();
        auto screens = std::make_unique<CompositionScreens>(connectivity, power, wm.get());
        setup::SetupTimings timings;
        // Shorter timings than a person would meet, so that the scan and the firmware poll fit
        // into the time limits of the waits below.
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
        // A window system activates a window some time after it is asked to, so this waits for it.
        // The assertion ends startApp() if it never happens.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    // From the first page of a fresh home through the scan and the consent page to the
    // points programme's introduction, signed out: `intro`, and the number of channels the
    // scan found.
    void walkToThePointsIntroduction(points::IntroPage*& intro, int& scanned) {
        // The precondition of the walk: with skipSetup stored the shell would open, and the first
        // wait would run out looking for a page that is not there.
        ASSERT_FALSE(AppPreferences::instance().contains(prefkeys::skipSetup));
        startApp();
        auto* begin = waitFor<SetupBegin>();
        ASSERT_NE(begin, nullptr);
        click(begin->checkBox());
        click(begin->startButton());
        click(waitFor<SetupWhetherToConnectTuner>()->nextButton());
        auto* way = waitFor<SetupSelectConnectionWay>();
        // A disabled widget gets no mouse events, so a click before the tile is enabled would be
        // lost and the walk would stop here.
        ASSERT_TRUE(test::waitUntil([&] { return way->lanTile()->isEnabled(); }));
        click(way->lanTile());
        auto* search = waitFor<SetupSearchInWifi>();
        // Exactly one tile is expected, because one simulated tuner announces itself; a duplicate
        // entry for it would fail here too.
        ASSERT_TRUE(test::waitUntil([&] { return search->tiles().size() == 1; }, 10s));
        screenshot("search");
        click(search->tiles().front());
        auto* confirm = waitFor<SetupKorvaneBegin>();
        ASSERT_TRUE(test::waitUntil([&] { return !confirm->isLoading(); }, 15s));
        click(confirm->nextButton());
        auto* update = waitFor<SetupUpdateFirmware>();
        ASSERT_NE(update, nullptr);
        // The same button has two jobs: this click starts the update, and the next one, after the
        // end state is reached, leaves the page.
        click(update->mainButton());
        ASSERT_TRUE(
            test::waitUntil([&] { return update->state() == ui::FwUpdateState::end; }, 15s));
        // Asked of the simulator and not of the page: the tuner itself went from 10.0.30 to
        // 10.0.31.
        EXPECT_EQ(grpc.scenario().device().version(), "10.0.31");
        click(update->mainButton());
        auto* area = waitFor<SetupKorvaneArea>();
        ASSERT_NE(area, nullptr);
        click(area->startButton());
        auto* result = waitFor<SetupKorvaneChannelList>(10s);
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return result->isLoaded(); }, 10s));
        // The number of rows goes back to the caller, which compares it with the home's channel
        // list. It must be above zero, or two empty lists would count as a match.
        scanned = static_cast<int>(result->list(0)->rowTexts().size());
        EXPECT_GT(scanned, 0);
        click(result->mainButton());
        auto* end = waitFor<SetupKorvaneEnd>();
        ASSERT_NE(end, nullptr);
        // The chosen tuner is already stored when the last set-up page shows, before the consent
        // page and the points pages.
        EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedUuid), kUuid);
        click(end->mainButton());
        auto* consent = waitFor<SetupPermissionSendingActivity>();
        ASSERT_NE(consent, nullptr);
        click(consent->nextButton());
        // The predicate fills the caller's pointer as soon as the introduction appears. On a
        // time-out the pointer stays null and the fatal failure tells the caller to stop.
        ASSERT_TRUE(test::waitUntil([&] {
            intro = nav()->currentPage()->findChild<points::IntroPage*>();
            return intro != nullptr;
        }));
    }

    // Valid only after startApp(). The navigator belongs to the current app root, so one kept from
    // before a restart must not be used.
    [[nodiscard]] Navigator* nav() const { return root->app()->navigator(); }
    // The page on top of the root navigator, or the one inside it.
    template <class T>
    [[nodiscard]] T* page() const {
        QWidget* current = nav()->currentPage();
        if (current == nullptr) return nullptr;
        // The page itself is tried first, because findChild() looks only at descendants and would
        // miss it.
        if (auto* t = qobject_cast<T*>(current)) return t;
        return current->findChild<T*>();
    }
    // A time-out records a failure but does not end the case, and the result is then null, so
    // callers check it before use. The page is looked up again after the wait, so the pointer is
    // the present one.
    template <class T>
    T* waitForPage(std::chrono::milliseconds limit = 5s) {
        EXPECT_TRUE(test::waitUntil([&] { return page<T>() != nullptr; }, limit))
            << typeid(T).name();
        return page<T>();
    }
    // The dialog now shown whose text holds `text`.
    [[nodiscard]] ui::DialogOverlay* dialogSaying(const QString& text) const {
        // A dialog that is closing still exists as a widget for a while. It is passed over here,
        // so waiting for null means waiting until the dialog has been dismissed.
        for (auto* d : window->findChildren<ui::DialogOverlay*>()) {
            if (!d->isVisible() || d->isClosing()) continue;
            for (auto* l : d->findChildren<QLabel*>())
                if (l->text().contains(text)) return d;
        }
        return nullptr;
    }
    // Counts the requests whose path ends in the whole last segment. The slash matters: with the
    // name registerDovApp, a path ending in /registerDovApp counts and one ending in
    // /unregisterDovApp does not.
    [[nodiscard]] int vendorCalls(const QString& name) const {
        int n = 0;
        for (const auto& c : vendorSim->calls()) n += c.path.endsWith(QLatin1Char('/') + name);
        return n;
    }
    // The counterpart of page() for the wizard's own pages, found through SetupPage::pageIn. It
    // does not wait, so it also serves to check that a page is absent.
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
    // processEvents() alone does not carry out deleteLater() here, so the deferred deletions are
    // sent explicitly. Several rounds are run because handling one event can post another.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The assertion leaves only this function: after a null widget the caller goes on, with the
    // failure recorded. The click is settled before returning, so a widget that the click closes
    // may already be deleted.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // The pictures are for a person to look at. Whether saving worked is not checked, so a missing
    // picture does not fail a case.
    void screenshot(const QString& name) {
        test::spin(150ms);
        window->grab().save(test::outputDir() + "/setup_e2e_" + name + ".png");
    }
    // Reads through the present app root's scope, so after a restart it gives the new app's
    // connection and not the old one's.
    [[nodiscard]] KrConnectionState state() {
        return root->scope().read(krConnectionStateProvider).value();
    }

    // Members are destroyed in reverse order, so those that others point to are declared first:
    // the proxy before the device methods, and the connectivity and power fakes before the window
    // that holds the app using them.
    host::MemoryCredentialStore secrets;
    sim::TunerSim grpc;
    sim::TunerHttpSim http;
    sim::TunerSsdpSim ssdp;
    std::unique_ptr<sim::MiniHttpServer> firmware;
    std::unique_ptr<vendorsim::VendorSim> vendorSim;
    host::HlsProxyServer proxy;
    std::unique_ptr<host::LoopbackTunnelAgent> agent;
    std::unique_ptr<host::LinuxDeviceMethods> device;
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QtWindowManager> wm;
    // Not owned here: the window is its parent and deletes it, unless startApp() does so first to
    // restart.
    AppRoot* root = nullptr;
};

TEST_F(FirstRunTest, FromTheFirstPageToTheConnectedHomeAndBackAtTheNextStart) {
    points::IntroPage* intro = nullptr;
    int scanned = 0;
    // A fatal failure inside the helper returns only from the helper. This wrapper ends the case
    // as well, so the pointer below is not used when the walk broke off.
    ASSERT_NO_FATAL_FAILURE(walkToThePointsIntroduction(intro, scanned));
    ASSERT_NE(intro->skipButton(), nullptr);
    click(intro->skipButton());

    // Only the shell is left, and its home connects to the tuner that was chosen.
    ASSERT_EQ(nav()->routes().size(), 1);
    ASSERT_NE(root->findChild<TvRootView*>(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
    const QList<DiscoveredDevice> connected = root->scope().read(connectedDevicesProvider).value();
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.front().uuid, kUuid);
    // The walk left the consent page by its next button, and the activity log is on as a result.
    EXPECT_TRUE(root->scope().read(activityLogProvider).value());
    // The home's channel list is the scanned one.
    EXPECT_EQ(root->scope().read(channelListProvider).value().size(), scanned);
    screenshot("home");

    // The next start: the shell straight away, connected on its own.
    startApp();
    // No waiting here: startApp() has settled the events, so a wizard page would already be on
    // top.
    EXPECT_EQ(top<SetupBegin>(), nullptr);
    ASSERT_NE(root->findChild<TvRootView*>(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));

    // The app reset shows the wizard's first page again.
    root->hardResetAndShowSetup();
    EXPECT_NE(waitFor<SetupBegin>(), nullptr);
}

// The wizard's end, signed up to the points programme: the introduction's start, the two
// explaining steps, the registration code typed on step 3, the tuner registered and its
// bonus shown on step 4, "完了" to the shell, whose menu's points page shows the balance.
TEST_F(FirstRunTest, TheWizardEndsWithTheCodeTheBonusAndTheMenusBalance) {
    points::IntroPage* intro = nullptr;
    int scanned = 0;
    ASSERT_NO_FATAL_FAILURE(walkToThePointsIntroduction(intro, scanned));
    screenshot("points_intro");
    click(intro->startButton());
    auto* step1 = waitForPage<points::SetupStep1>();
    ASSERT_NE(step1, nullptr);
    click(step1->continueButton());
    auto* step2 = waitForPage<points::SetupStep2>();
    ASSERT_NE(step2, nullptr);
    click(step2->doneButton());
    auto* step3 = waitForPage<points::SetupStep3>();
    ASSERT_NE(step3, nullptr);
    EXPECT_FALSE(step3->linkButton()->isEnabled());  // nothing typed yet
    // The second seeded user: 620 points collected, 120 exchanged.
    step3->codeField()->setFocus();
    // Typed key by key, so the field sees what it would from a person, and the link button has to
    // enable itself in response.
    QTest::keyClicks(step3->codeField(), QStringLiteral("ZEL-1357"));
    settle();
    ASSERT_TRUE(step3->linkButton()->isEnabled());
    screenshot("points_step3");
    click(step3->linkButton());
    auto* step4 = waitForPage<points::SetupStep4>(15s);
    ASSERT_NE(step4, nullptr);
    EXPECT_FALSE(step3->isFailed());
    // The set-up tuner was registered with the user, and the bonus for it is shown once.
    EXPECT_EQ(vendorCalls(QStringLiteral("registerDovApp")), 1);
    EXPECT_TRUE(step4->showBonus());
    ui::DialogOverlay* bonus = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (bonus = dialogSaying("連携特典")) != nullptr; }));
    screenshot("points_bonus");
    auto* later = bonus->findChild<QWidget*>(QStringLiteral("dialogCancelButton"));
    ASSERT_NE(later, nullptr);
    click(later);
    // Done is clicked only after the dialog has gone, since an open overlay could take the click
    // meant for the page.
    ASSERT_TRUE(test::waitUntil([&] { return dialogSaying("連携特典") == nullptr; }));
    EXPECT_EQ(step4->bonusShown(), 1);
    click(step4->doneButton());

    // Only the shell is left, connected to the tuner that was set up, and no second bonus.
    ASSERT_TRUE(test::waitUntil([&] { return nav()->routes().size() == 1; }));
    auto* shell = root->findChild<TvRootView*>();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
    // Gives a second bonus dialog the chance to appear, so that the check for its absence means
    // something.
    settle();
    EXPECT_EQ(dialogSaying("連携特典"), nullptr);
    // Still one call: connecting from the home does not register the tuner again.
    EXPECT_EQ(vendorCalls(QStringLiteral("registerDovApp")), 1);

    // The menu's "ポイ活": the missions of the signed-in user with the balance.
    click(shell->menuTile(5));
    points::MissionClearPage* missions = nullptr;
    // The page lives in the shell's own right-hand navigator, not the root one. The wait is for
    // the balance as well as the page, since it is optional and may arrive later; the page is
    // looked up anew each time, so the pointer is not left over from an earlier round.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            missions =
                shell->rightNavigator()->currentPage()
                    ? shell->rightNavigator()->currentPage()->findChild<points::MissionClearPage*>()
                    : nullptr;
            return missions != nullptr && missions->heldPoints().has_value();
        },
        15s));
    // The 620 points collected less the 120 exchanged.
    EXPECT_EQ(*missions->heldPoints(), 500);
    EXPECT_EQ(missions->card()->balanceText(), QStringLiteral("500"));
    screenshot("points_balance");
}

// Skips the wizard by storing what it would have left behind, then follows the update from the
// dialog over the shell to the reconnected home.
TEST_F(FirstRunTest, AForcedUpdateFoundByTheHomeViewRunsBeforeAnythingElse) {
    // A tuner set up before, now below the forced version.
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    DeviceScanController::saveDevice(
        {kUuid,
         QHostAddress::LocalHost,
         QString::fromStdString("KRV-100_" + grpc.scenario().device().serial()),
         {},
         8000});
    // 10.0.29 is below the FORCE_VERSION of 10.0.30 in the firmware file, which makes the update a
    // forced one. No scan runs in this case, so the channels that SetUp() cleared are put back
    // from the scan lineup.
    grpc.mutateScenario([](sim::SimScenario& s) {
        s.mutable_device()->set_version("10.0.29");
        *s.mutable_services() = s.scanlineups(0).services();
    });
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
    ui::CommonButton* update = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Looked for in the whole window by object name. Being there is not enough: the button
            // must be visible before it can be clicked.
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
    // The click below may delete the page. A QPointer turns null when that happens, so the wait
    // can watch for it without touching a deleted object.
    QPointer<SetupUpdateFirmware> guard(page);
    click(page->mainButton());
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }, 5s));
    EXPECT_EQ(grpc.scenario().device().version(), "10.0.31");
    // The home view connects again.
    EXPECT_TRUE(test::waitUntil([&] { return state() == KrConnectionState::connectLan; }, 15s));
}

}  // namespace
