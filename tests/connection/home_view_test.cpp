// The home page over the simulated tuner: the registration dialog waits while another page
// covers it, the checks' call failures show over its window, and the app-wide dialog says
// what the error table gives for each code.

#include "supervisor_fixture.h"

#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "connection/home_view.h"
#include "core/app_config.h"
#include "core/err_message.h"
#include "core/guide_update_service.h"
#include "mini_http_server.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Every text the open dialogs of `window` show.
QStringList dialogTexts(const QWidget& window) {
    QStringList out;
    // findChildren searches the whole tree below the window, whether or not a widget is visible,
    // so a dialog that is closing still adds its texts until it is destroyed.
    for (const ui::DialogOverlay* d : window.findChildren<ui::DialogOverlay*>()) {
        // The texts are gathered by widget type, not in the order they stand on screen, so callers
        // look for a text with contains() and do not compare positions.
        for (const QLabel* l : d->findChildren<QLabel*>()) out.append(l->text());
        for (const ui::TextView* t : d->findChildren<ui::TextView*>()) out.append(t->text());
        for (const QAbstractButton* b : d->findChildren<QAbstractButton*>()) out.append(b->text());
    }
    return out;
}

// Puts a home page into a window of its own on top of the simulated tuner from SupervisorTest. The
// tests differ in three things: the faults set on the simulator, whether a tuner is saved first,
// and what they change in the page's configuration.
class HomeViewTest : public SupervisorTest {
  protected:
    void TearDown() override {
        // A test may have deleted the window already and set the pointer to null; deleting null
        // does nothing.
        delete window;  // the page and its supervisor go first
        SupervisorTest::TearDown();
    }
    // Builds the page from defaults that point at the simulators. Without a navigator the page
    // takes the window's size once, at this moment, so a test that cares about the size resizes
    // the window before the call. With a navigator the page becomes the route "/" and other pages
    // can be pushed over it.
    HomeView* makePage(Navigator* nav = nullptr,
                       const std::function<void(HomeViewConfig&)>& adjust = {}) {
        HomeViewConfig config;
        config.connectivity = &connectivity;
        config.power = &power;
        config.timings = fast();
        // One minute between polls keeps repeated rounds out of the tests' short spins. Tests that
        // need a second round pass their own timings.
        config.timings.poll = 60s;
        // Discovery is held to loopback and the ports come from the running simulators, so the
        // page looks for its tuner on this machine and not on the real network.
        config.lan.interfaces = InterfaceSelection::loopbackOnly();
        config.lan.ssdpPort = ssdp.port();
        config.lan.tunerProbePort = static_cast<quint16>(ports.grpc.general);
        config.lan.tunerWebPort = ports.stream;
        config.lan.pairedWaitMs = 500;
        config.lan.probeConnectTimeoutMs = 500;
        // Runs after the defaults, so it can replace any of them. The test for emptiness is needed
        // because calling an empty std::function throws.
        if (adjust) adjust(config);
        auto* page = new HomeView(scope, config);
        if (nav) {
            nav->push(page, RouteSettings{QStringLiteral("/"), {}}, RouteTransition::none);
        } else {
            page->setParent(window);
            page->resize(window->size());
        }
        return page;
    }
    // GoogleTest builds a new fixture object for each test, so each one starts with a fresh
    // window. The raw pointer owns it until TearDown.
    QWidget* window = new QWidget;
};

TEST_F(HomeViewTest, TheRegistrationDialogWaitsUntilThePageAboveIsClosed) {
    Navigator::setAnimationsEnabled(false);
    // The registration fails and this computer is not listed: the dialog is owed.
    grpc.setFault("FuncRegisterRemotePlayClient",
                  sim::SimFault::failWith(grpc::StatusCode::PERMISSION_DENIED));
    window->resize(1000, 700);
    auto* nav = new Navigator(window);
    nav->resize(window->size());
    // The tuner is saved before the page exists, so that the page finds it when it starts. A page
    // made without this step ends in the tunerless state, as the error table test below expects.
    saveTuner();
    HomeView* page = makePage(nav);
    // Covers the home page before the window is shown, so the registration fails while the page is
    // already hidden behind another.
    nav->push(new PlaceholderPage(QStringLiteral("設定")));
    window->show();
    ASSERT_TRUE(waitState(S::connectLan));
    // Waits for proof that the dialog is owed. Without it, the check for an empty dialog list
    // could pass just because the registration had not failed yet.
    ASSERT_TRUE(test::waitUntil([&] { return page->state().expireDialogPending(); }));
    // Gives a dialog that wrongly ignores the covering page time to appear before the test looks
    // for one.
    test::spin(200ms);
    EXPECT_TRUE(dialogTexts(*window).isEmpty());
    // The page above is closed: the dialog comes now.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] {
        return dialogTexts(*window).contains(QStringLiteral("一部の機能が使えません"));
    })) << dialogTexts(*window).join('|').toStdString();
    // Once shown, the dialog is no longer owed, and the preference that suppresses it is set.
    // value_or(false) makes a preference that was not written fail the next check.
    EXPECT_FALSE(page->state().expireDialogPending());
    EXPECT_TRUE(AppPreferences::instance().getBool(prefkeys::suppressExpireDialog).value_or(false));
}

TEST_F(HomeViewTest, TheExpiryDialogsButtonOpensTheRegistrationForTheConnectedTuner) {
    // The registration fails and this computer is not listed: the dialog comes.
    grpc.setFault("FuncRegisterRemotePlayClient",
                  sim::SimFault::failWith(grpc::StatusCode::PERMISSION_DENIED));
    // Showing this dialog sets the preference to true, as the test above checks. It is put back
    // here so that a value left in the shared preferences cannot keep the dialog away.
    AppPreferences::instance().setBool(prefkeys::suppressExpireDialog, false);
    window->resize(1000, 700);
    saveTuner();
    Navigator::setAnimationsEnabled(false);
    auto* nav = new Navigator(window);
    nav->resize(window->size());
    // Collects every tuner handed to the callback, which lets the test tell "not yet asked" before
    // the click from "asked once" after it.
    QList<DiscoveredDevice> opened;
    makePage(nav, [&](HomeViewConfig& c) {
        c.openRemoteSetting = [&](const DiscoveredDevice& t) { opened.append(t); };
    });
    window->show();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(test::waitUntil(
        [&] { return dialogTexts(*window).contains(QStringLiteral("一部の機能が使えません")); }));
    // The dialog's appearance alone must not open the registration; that takes the click.
    EXPECT_TRUE(opened.isEmpty());
    ui::CommonButton* button = nullptr;
    for (ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>()) {
        for (ui::CommonButton* b : d->findChildren<ui::CommonButton*>()) {
            // The button is found by the text in its own label view. That view can be null, so it
            // is checked before its text is read.
            if (b->labelView() && b->labelView()->text() == QStringLiteral("登録設定を開く"))
                button = b;
        }
    }
    ASSERT_NE(button, nullptr);
    // Sends a real press and release through the widget's event handling, unlike a direct call of
    // click().
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    const QList<DiscoveredDevice> connected = scope.read(connectedDevicesProvider).value();
    ASSERT_FALSE(connected.isEmpty());
    // Comparing whole lists also checks the count: a second call of the callback would make two
    // entries and fail here.
    EXPECT_EQ(opened, QList<DiscoveredDevice>{connected.front()});
    EXPECT_EQ(opened.front().uuid, kUuid);
    // The dialog has gone before the page opens.
    EXPECT_TRUE(test::waitUntil([&] {
        // A dialog that is hidden but not yet destroyed counts as gone, so this looks at
        // visibility and not at whether the list is empty.
        for (const ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>())
            if (d->isVisible()) return false;
        return true;
    }));
}

// Notes whether the home page's feed still existed when the guide service last stopped.
class GuideStops final : public GuideUpdateService {
  public:
    // Each call overwrites the flag, so after several stops it tells about the last one.
    void stop() override {
        ++stops;
        lastStopSawTheFeed = !feed.isNull();
    }
    void configure(const QString&) override {}
    bool start() override { return true; }
    // QPointer turns null by itself when the widget is destroyed. This lets stop() ask whether the
    // feed still exists without touching a deleted object.
    QPointer<QWidget> feed;
    int stops = 0;
    bool lastStopSawTheFeed = false;
};

// Stopping the guide service makes the feed's lists change (its load ends): when the page goes,
// its feed goes first, so that nothing is built into a window that is being taken down.
TEST_F(HomeViewTest, TheFeedGoesBeforeThePagesServicesStop) {
    // The page gets a plain pointer to this local object, so the page has to be gone before the
    // test body ends. That is why the window is deleted below and not left to TearDown.
    GuideStops guide;
    makePage(nullptr, [&](HomeViewConfig& c) {
        c.guide = &guide;
        // Stands in for the real feed with a label and remembers it, so that its destruction can
        // be observed.
        c.pages.homeCore = [&](const QString&) {
            auto* feed = new QLabel(QStringLiteral("フィード"));
            guide.feed = feed;
            return feed;
        };
    });
    window->show();
    // The feed must have existed at some time; if it had not been built, the pointer would be null
    // anyway and the last check would prove nothing.
    ASSERT_FALSE(guide.feed.isNull());
    delete window;
    // Keeps TearDown from deleting the same window a second time.
    window = nullptr;
    // At least one stop must have happened, because the flag starts as false and would pass the
    // next check without any.
    EXPECT_GT(guide.stops, 0);
    EXPECT_FALSE(guide.lastStopSawTheFeed);
}

TEST_F(HomeViewTest, TheChecksCallFailuresShowOverThePagesWindow) {
    // Just this one call fails; the connection itself still succeeds, so the page reaches
    // connectLan and the failure has to show as a toast.
    grpc.setFault("FuncCdsGetCardInfoProperty",
                  sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    window->resize(1000, 700);
    saveTuner();
    HomeView* page = makePage();
    window->show();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(
        test::waitUntil([&] { return !grpc.callsTo("FuncCdsGetCardInfoProperty").isEmpty(); }));
    // The wait above proves that the call reached the tuner. A timeout here therefore means that
    // the failure was not shown, not that the check did not run.
    ASSERT_TRUE(test::waitUntil([&] { return !ui::activeToasts(page).isEmpty(); }));
    EXPECT_FALSE(ui::activeToasts(page).front()->message().isEmpty());
}

TEST_F(HomeViewTest, TheAppWideDialogSaysWhatTheErrorTableGives) {
    struct Case {
        // Unsigned, because codes such as 0x8002F023 lie above 0x7FFFFFFF, the largest signed
        // 32-bit value.
        quint32 code;
        QStringList texts;
    };
    // Each listed text must appear, but a dialog may show others too. The last two cases take
    // their texts from the error functions, so a new wording there needs no change here, while the
    // first two fix the wording itself.
    const Case cases[] = {
        {0x8002F023,
         {QStringLiteral("この番組は年齢制限されています。"),
          QStringLiteral("年齢制限により視聴が制限されています")}},
        {0x90000000,
         {QStringLiteral("今月の残り再生時間がありません。"),
          QStringLiteral("プランの変更をご検討ください。プランは、設定のクラウドストレージの登録か"
                         "ら変更可能です。"),
          QStringLiteral("プランの変更"), QStringLiteral("閉じる")}},
        {0x30001,
         {errCasErrNotEnable().title(), errCasErrNotEnable().detail(), QStringLiteral("閉じる")}},
        {0x7654321, {errUnknown().title(), QStringLiteral("閉じる")}},  // not in the table
    };
    window->resize(1000, 700);
    makePage();
    window->show();
    ASSERT_TRUE(waitState(S::tunerless));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        scope.read(dialogEventProvider).set(GlobalDialogEvent{c.code});
        // Any dialog text ends this wait, so it works for the second and later cases just because
        // the loop removes the previous dialog first.
        ASSERT_TRUE(test::waitUntil([&] { return !dialogTexts(*window).isEmpty(); }));
        const QStringList shown = dialogTexts(*window);
        for (const QString& t : c.texts)
            EXPECT_TRUE(shown.contains(t))
                << t.toStdString() << " in " << shown.join('|').toStdString();
        // Deleted at once and not through deleteLater, so that the next case cannot read the old
        // texts. findChildren returned a separate list, which the deletions do not change.
        for (auto* d : window->findChildren<ui::DialogOverlay*>()) delete d;
    }
}

// ---------------------------------------------------------------------------------------
// The forced-update check's refusals

// A firmware information file that forces a version above the tuner's, and a page that
// counts the update pages it is asked for.
class HomeViewFirmwareTest : public HomeViewTest {
  protected:
    // The order matters: the server must listen before the configuration can name its port, and
    // the file must be complete before AppConfig reads it again.
    void SetUp() override {
        HomeViewTest::SetUp();
        firmware = std::make_unique<sim::MiniHttpServer>([](const sim::HttpRequest&) {
            return sim::HttpResponse::json(
                200,
                R"({"VERSION":"10.0.36","FORCE_VERSION":"10.0.36","URL":"https://firmware.example.test/f.bin","RELEASE_NOTE":""})");
        });
        // Port 0 lets the system pick a free port; firmware->port() then gives the number that
        // goes into the file.
        ASSERT_TRUE(firmware->listen(QHostAddress::LocalHost, 0));
        const QString config = test::freshDir("config") + "/config.ini";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[firmware]\ninfo_url=http://127.0.0.1:%1/info.json\n"
                                  "allowed_hosts=firmware.example.test\n")
                       .arg(firmware->port())
                       .toUtf8());
        // Closing writes out buffered text. A reload before this could read an empty or partial
        // file.
        file.close();
        qputenv("KORVANE_CONFIG", config.toUtf8());
        AppConfig::instance().reload();
        // The tuner reports 10.0.35, one step below the forced 10.0.36, so an update is due in
        // each test of this fixture.
        grpc.mutateScenario(
            [](sim::SimScenario& s) { s.mutable_device()->set_version("10.0.35"); });
    }
    void TearDown() override {
        // The page goes while the configuration still names the server. After that the variable is
        // removed and the configuration read again, so that later tests do not inherit this
        // server's address.
        HomeViewTest::TearDown();
        qunsetenv("KORVANE_CONFIG");
        AppConfig::instance().reload();
    }
    // Replaces the timings as a whole, including the one-minute poll of makePage, so a test that
    // needs a certain poll sets it itself. The callbacks keep a pointer to the fixture, which
    // outlives the page because TearDown deletes the window.
    HomeView* makeFirmwarePage(SupervisorTimings timings) {
        return makePage(nullptr, [this, timings](HomeViewConfig& c) {
            c.timings = timings;
            c.isVideoPlaying = [] { return false; };
            c.firmwareUpdatePage = [this](const DiscoveredDevice&) -> QWidget* {
                ++updatePages;
                return new PlaceholderPage(QStringLiteral("update"));
            };
        });
    }

    std::unique_ptr<sim::MiniHttpServer> firmware;
    int updatePages = 0;
};

TEST_F(HomeViewFirmwareTest, ARecordingTunerIsNotUpdatedAndTheUserIsToldOnce) {
    grpc.mutateScenario(
        [](sim::SimScenario& s) { s.mutable_runningrecording()->set_serviceid(1024); });
    window->resize(1000, 700);
    saveTuner();
    SupervisorTimings t = fast();
    // With a poll each second, the spin of 2.5 seconds at the end leaves room for about two more
    // rounds, enough to catch a repeated dialog.
    t.poll = 1s;
    makeFirmwarePage(t);
    window->show();
    ASSERT_TRUE(waitState(S::connectLan));
    const QString message = QStringLiteral(
        "録画中または予約開始直前のためファームウェアの更新を行えませんでした。\n"
        "録画や予約がない時間にアプリを再起動して更新を行ってください。");
    ASSERT_TRUE(test::waitUntil([&] { return dialogTexts(*window).contains(message); }, 10s))
        << dialogTexts(*window).join('|').toStdString();
    EXPECT_TRUE(dialogTexts(*window).contains(QStringLiteral("最新のファームウェアがあります")));
    EXPECT_TRUE(dialogTexts(*window).contains(QStringLiteral("OK")));
    window->grab().save(test::outputDir() + "/home_firmware_refused_recording.png");
    auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("dialogOkButton"));
    ASSERT_NE(ok, nullptr);
    // Counts dialogs that are not on their way out. One that is still closing after the click on
    // OK adds 0, so the result drops to 0 before the widget is destroyed.
    auto open = [&] {
        int n = 0;
        for (const ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>())
            n += d->isClosing() ? 0 : 1;
        return n;
    };
    ok->click();
    ASSERT_TRUE(test::waitUntil([&] { return open() == 0; }));
    // Later checks of the same run ask nothing again, and nothing was updated.
    test::spin(2500ms);
    EXPECT_EQ(open(), 0);
    // Checks both ways an update could start: through the page's own update page and through the
    // call to the tuner.
    EXPECT_EQ(updatePages, 0);
    EXPECT_TRUE(grpc.callsTo("FuncXKrcX_UpdateFirmware").isEmpty());
}

TEST_F(HomeViewFirmwareTest, FromOutsideTheTunerIsNotUpdatedAndTheUserIsTold) {
    // Not on the LAN, reachable through the tunnel.
    sim::TunerSsdpSim::Faults silent;
    silent.silent = true;
    // The simulated tuner no longer answers discovery, which closes the LAN way of finding it.
    ssdp.setFaults(silent);
    AppPreferences& prefs = AppPreferences::instance();
    prefs.setString("outside_port", *ctAccountCodecEncode("5222 ", outside.accountKey));
    prefs.setString("outside_server", *ctAccountCodecEncode("relay.example", outside.accountKey));
    // The secret is stored through a callback, so the test waits until it has arrived before it
    // builds the page. A failed write leaves this false and ends the test at the wait.
    bool written = false;
    prefs.writeSecret("outside_username", *ctAccountCodecEncode("u.x", outside.accountKey),
                      [&](const host::CredentialResult& r) { written = r.ok; });
    ASSERT_TRUE(test::waitUntil([&] { return written; }));
    // The uuid and serial are the simulated tuner's, but the address is not a loopback one, so the
    // saved entry does not lead to the simulator directly either.
    DeviceScanController::saveDevice(
        {kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    window->resize(1000, 700);
    SupervisorTimings t = fast();
    // The outside attempt may take up to 10 seconds; the wait for a connection below is 15
    // seconds, so this limit runs out first.
    t.outsideLimit = 10s;
    makeFirmwarePage(t);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return isConnected(state()); }, 15s))
        << toString(state()).toStdString();
    // Makes sure the connection really goes through the tunnel. Otherwise a refusal could come
    // from another rule than the one tested.
    ASSERT_TRUE(scope.read(outsideConnectProvider).value());
    const QString message = QStringLiteral(
        "宅外からチューナに接続中のため、ファームウェアの更新を行えませんでした。\n"
        "宅内でアプリを再起動して更新を行ってください。");
    ASSERT_TRUE(test::waitUntil([&] { return dialogTexts(*window).contains(message); }, 10s))
        << dialogTexts(*window).join('|').toStdString();
    EXPECT_TRUE(dialogTexts(*window).contains(QStringLiteral("最新のファームウェアがあります")));
    window->grab().save(test::outputDir() + "/home_firmware_refused_outside.png");
    // Nothing was asked of the tuner's update side.
    EXPECT_TRUE(grpc.callsTo("FuncXKrcX_UpdateFirmware").isEmpty());
    // Being outside is reason enough to refuse: the recording state is not even asked for.
    EXPECT_TRUE(grpc.callsTo("FuncXSRGetRecordState").isEmpty());
    EXPECT_EQ(updatePages, 0);
}

}  // namespace
