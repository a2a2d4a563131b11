// The tuner reset against a simulated tuner (gRPC and SSDP on loopback) on a manual clock:
// the refusal from outside, a cancelled confirmation, a tuner that refuses the reset, a reset
// call without an answer, the health poll and the search that follows it, a tuner that
// never answers again, the supervisor's pause, and a page closed while it waits.

#include "settings/setting_reset_tuner.h"
#include "connection/discover_device.h"
#include "home/home_clock.h"
#include "settings_fixture.h"
#include "setup/setup_begin.h"
#include "setup/setup_page.h"
#include "tuner/polling_registry.h"
#include "tuner/polling_service.h"
#include "tuner_ssdp_sim.h"
#include "ui/common_button.h"

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;
using Stage = SettingResetTuner::Stage;

namespace {

// The simulated tuner records calls and takes faults under these names. The same string goes to
// setFault and callsTo, so a misspelt name would match no call and the isEmpty() checks would pass
// without proving anything.
const QString kHealth = QStringLiteral("FuncXKrcX_Test");
const QString kReset = QStringLiteral("FuncXKrcX_ResetAll");

// Joins the simulated tuner of SettingsTest with an SSDP responder for the search and a clock that
// moves only in advance(). Answers still cross real sockets, so a test advances the clock for the
// page's waits and uses waitUntil for whatever a simulator has to answer.
class ResetTunerTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        sim::TunerSsdpSim::Identity id;
        // The responder announces the uuid of the device under reset. The search has to find this
        // very tuner again, and the tests compare foundTuner() and the setup's device with it.
        id.uuid = device().uuid;
        id.model = QStringLiteral("KRV-100");
        id.serial = QStringLiteral("VK3200A0012345");
        ssdp.setIdentity(id);
        sim::TunerSsdpSim::Options o;
        // Port 0 lets the system pick a free port. The real number is known only after start(), so
        // resetEnv() must run later and asks ssdp.port() for it.
        o.port = 0;
        QString error;
        ASSERT_TRUE(ssdp.start(o, &error)) << error.toStdString();
        DeviceScanController::saveDevice(device());
    }
    void TearDown() override {
        ssdp.stop();
        SettingsTest::TearDown();
    }
    // Builds the page's env with its search bound to the simulators and its waits bound to the
    // manual clock. Call it after SetUp, since both port numbers come from simulators that are
    // already running.
    std::shared_ptr<SettingsEnv> resetEnv() {
        auto e = makeEnv();
        auto s = std::make_shared<setup::SetupEnv>();
        s->scope = scope.get();
        // Loopback alone keeps the search away from tuners on the network of the machine that runs
        // the test.
        s->lan.interfaces = InterfaceSelection::loopbackOnly();
        s->lan.ssdpPort = ssdp.port();
        s->lan.pairedWaitMs = 1500;
        s->lan.tunerProbePort = static_cast<quint16>(tuner.ports().general);
        e->setup = s;
        // Each wait the page asks for is queued on the manual clock together with its context
        // object, so the 20 s, 1 s and 5 s delays cost no real time. The lambda holds the
        // fixture's pointer and may therefore be called only while the fixture lives.
        e->wait = [this](std::chrono::milliseconds d, const QObject* c, std::function<void()> fn) {
            clock.after(d, c, std::move(fn));
        };
        return e;
    }
    SettingResetTuner* open() {
        return push(new SettingResetTuner(resetEnv(), device()), QStringLiteral("/setup_root"));
    }
    // Presses "初期化する" and confirms.
    void startReset(SettingResetTuner* page) {
        // Leaves the page with the reset call sent but perhaps not yet answered. Callers go on
        // with waitForStage or waitUntil, because the answer arrives over a socket and not through
        // the clock.
        QTest::mouseClick(page->resetButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(
            dialogTexts().contains(QStringLiteral("チューナーを初期化します。\nよろしいですか？")));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("初期化する")));
    }
    // Moves the clock on and lets what fell due run.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        settle();
    }
    // Runs one health check: its wait, then its answer.
    void oneHealthCheck(SettingResetTuner* page) {
        // Read before the clock moves: the page counts an attempt as soon as its 1 s wait falls
        // due, so the count is already one higher when advance() returns, before the tuner has
        // answered.
        const int before = page->healthAttempts();
        advance(1s);
        ASSERT_EQ(page->healthAttempts(), before + 1);
        // Answered: the next wait is pending, or the poll has ended.
        ASSERT_TRUE(waitUntil(
            [&] { return clock.pendingWaits() > 0 || page->stage() != Stage::polling; }, 10s));
    }
    // Waits up to 10 s of real time and never moves the manual clock. It suits stages that an
    // answer brings about; a stage that a wait brings about needs advance() instead.
    bool waitForStage(SettingResetTuner* page, Stage stage) {
        return waitUntil([&] { return page->stage() == stage; }, 10s);
    }
    // Null when the current page shows no SetupBegin, which is how a test proves that the setup
    // has not opened.
    [[nodiscard]] setup::SetupBegin* setupShown() const {
        return setup::SetupPage::pageIn<setup::SetupBegin>(nav->currentPage());
    }
    // A poller that runs until the reset stops it.
    PollingService* registeredPoller() {
        auto* poller = new PollingService(QStringLiteral("test"), window.get());
        // With an interval of one hour and an empty task the poller has no effect on the test.
        // What counts is isPolling(), which turns false once the reset has stopped it.
        poller->startPolling(1h, syncPollTask([] {}));
        // The reset reaches pollers through this registry; one that is not registered would go on
        // running and the stop could not be observed.
        scope->read(pollingRegistryProvider).registerService(poller);
        return poller;
    }

    sim::TunerSsdpSim ssdp;
    home::ManualHomeClock clock{QDateTime(QDate(2026, 12, 27), QTime(20, 0), Qt::UTC)};
};

TEST_F(ResetTunerTest, FromOutsideTheResetIsRefusedAndNothingIsSent) {
    useEdition(EditionScope::desktop());
    openWindow();
    // The second argument marks the connection as coming from outside the LAN, and that alone
    // makes canReset() false here.
    connect(KrConnectionState::connectOutside, true);
    auto* page = open();
    EXPECT_EQ(page->title(), "チューナーの初期化");
    EXPECT_FALSE(page->canReset());
    tuner.clearCalls();
    // The button still reacts although canReset() is false: the press opens the refusal instead of
    // the confirmation, and the stage never leaves idle.
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("リモート接続中は初期化できません")));
    EXPECT_TRUE(dialogTexts().contains(
        QStringLiteral("チューナーと同じLANに接続した状態で、再度お試しください。")));
    shot(QStringLiteral("settings_reset_outside_desktop"));
    EXPECT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    EXPECT_TRUE(tuner.callsTo(kReset).isEmpty());
    EXPECT_EQ(page->stage(), Stage::idle);
}

TEST_F(ResetTunerTest, ACancelledConfirmationSendsNothing) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = open();
    shot(QStringLiteral("settings_reset_desktop"));
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settle();
    // The stage turns to confirming while the dialog is open and has to fall back to idle on
    // cancel.
    EXPECT_EQ(page->stage(), Stage::confirming);
    shot(QStringLiteral("settings_reset_confirm_desktop"));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("キャンセル")));
    settle();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(page->stage(), Stage::idle);
    EXPECT_TRUE(tuner.callsTo(kReset).isEmpty());
    // Connection updates are switched off only once a reset is under way, so a cancelled one must
    // leave them on.
    EXPECT_TRUE(scope->read(isKrConnectionUpdateEnabledProvider).value());
}

TEST_F(ResetTunerTest, ARefusedResetLeavesThePollersRunningAndDoesNothingElse) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    PollingService* poller = registeredPoller();
    // An answer that carries a failure code is a refusal and ends the reset. A call that gets no
    // answer at all is treated differently and goes on to the health checks, as
    // AResetCallWithoutAnAnswerGoesOnToTheHealthChecks shows.
    tuner.setFault(kReset, sim::SimFault::answerResultCode(5));
    auto* page = open();
    startReset(page);
    ASSERT_TRUE(waitUntil(
        [&] { return dialogTexts().contains(QStringLiteral("チューナーの初期化に失敗しました")); },
        10s));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("時間をあけてお試しください")));
    shot(QStringLiteral("settings_reset_refused_desktop"));
    EXPECT_TRUE(poller->isPolling());
    // No wait is queued, so the 20 s pause before the health poll has not begun.
    EXPECT_EQ(clock.pendingWaits(), 0);
    EXPECT_TRUE(scope->read(isKrConnectionUpdateEnabledProvider).value());
    EXPECT_FALSE(scope->read(skipDazovareSettingProvider).value());
    ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_TRUE(tuner.callsTo(kHealth).isEmpty());
    EXPECT_EQ(page->stage(), Stage::idle);
}

TEST_F(ResetTunerTest, TheHealthPollStopsAtTheFirstAnswerAndTheSearchFollowsFiveSecondsLater) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    PollingService* poller = registeredPoller();
    // Two checks fail and the third is answered normally, so the poll must end after exactly three
    // calls.
    tuner.setFault(kHealth, sim::SimFault::answerResultCode(1).onlyTimes(2));
    auto* page = open();
    startReset(page);
    // The settling stage begins when the tuner has accepted the reset. By then the pollers are
    // stopped and the connection updates are off, which the next checks rely on.
    ASSERT_TRUE(waitForStage(page, Stage::settling));
    EXPECT_EQ(tuner.callsTo(kReset).size(), 1);
    EXPECT_FALSE(poller->isPolling());
    EXPECT_FALSE(scope->read(isKrConnectionUpdateEnabledProvider).value());
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("しばらくお待ちください")));
    shot(QStringLiteral("settings_reset_waiting_desktop"));
    // Left alone for 20 s.
    advance(19999ms);
    EXPECT_EQ(page->stage(), Stage::settling);
    // 19,999 ms plus 1 ms makes the full 20 s. Checking on both sides of the last millisecond pins
    // the length of the pause exactly.
    advance(1ms);
    EXPECT_EQ(page->stage(), Stage::polling);
    // Entering the polling stage sends nothing yet; the first check goes out 1 s later, inside
    // oneHealthCheck().
    EXPECT_TRUE(tuner.callsTo(kHealth).isEmpty());
    for (int i = 0; i < 3; ++i) oneHealthCheck(page);
    EXPECT_EQ(page->stage(), Stage::beforeSearch);
    EXPECT_EQ(tuner.callsTo(kHealth).size(), 3);
    EXPECT_TRUE(tuner.callsTo(kHealth).back().request.contains("health_check"));
    // The search comes 5 s after the answer, and no further health check.
    ssdp.clearSearches();
    // 4,999 ms after the answer nothing may have been searched. The millisecond that follows
    // completes the 5 s and starts the search.
    advance(4999ms);
    EXPECT_EQ(page->stage(), Stage::beforeSearch);
    EXPECT_TRUE(ssdp.searches().isEmpty());
    advance(1ms);
    EXPECT_EQ(page->stage(), Stage::searching);
    // The search runs over real SSDP on loopback, so its end is awaited in real time.
    ASSERT_TRUE(waitForStage(page, Stage::finishing));
    EXPECT_FALSE(ssdp.searches().isEmpty());
    EXPECT_EQ(tuner.callsTo(kHealth).size(), 3);
    ASSERT_TRUE(page->foundTuner().has_value());
    EXPECT_EQ(page->foundTuner()->uuid, device().uuid);
    // Both flags are already set while the completion dialog is open, before OK is pressed.
    EXPECT_TRUE(scope->read(skipDazovareSettingProvider).value());
    EXPECT_TRUE(scope->read(isKrConnectionUpdateEnabledProvider).value());
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("初期化が完了しました")));
    shot(QStringLiteral("settings_reset_done_desktop"));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
    auto* begin = setupShown();
    ASSERT_NE(begin, nullptr);
    ASSERT_TRUE(begin->device().has_value());
    EXPECT_EQ(begin->device()->uuid, device().uuid);
    // The whole stack was replaced.
    EXPECT_EQ(nav->routes().size(), 1);
}

TEST_F(ResetTunerTest, FortyFailedChecksOpenTheSetupWithoutATunerOrTheCompletionText) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // Without onlyTimes the fault stays in force, so each of the 40 checks gets a failure code.
    tuner.setFault(kHealth, sim::SimFault::answerResultCode(kFailureResultCode));
    auto* page = open();
    startReset(page);
    ASSERT_TRUE(waitForStage(page, Stage::settling));
    advance(20s);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        // Checks 1 to 39 end with the next wait queued. The 40th queues none and is recognised by
        // the stage leaving polling.
        oneHealthCheck(page);
    }
    ASSERT_TRUE(waitForStage(page, Stage::finishing));
    EXPECT_EQ(tuner.callsTo(kHealth).size(), 40);
    EXPECT_EQ(page->healthAttempts(), 40);
    EXPECT_FALSE(dialogTexts().contains(QStringLiteral("初期化が完了しました")));
    EXPECT_TRUE(dialogTexts().contains(
        QStringLiteral("チューナーが見つかりませんでした\n接続を確認してください")));
    // Giving up skips the search: the page goes from the last failed check straight to finishing,
    // and the setup opens with no device.
    EXPECT_TRUE(ssdp.searches().isEmpty());
    shot(QStringLiteral("settings_reset_not_found_desktop"));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
    auto* begin = setupShown();
    ASSERT_NE(begin, nullptr);
    EXPECT_FALSE(begin->device().has_value());
    EXPECT_TRUE(scope->read(isKrConnectionUpdateEnabledProvider).value());
}

TEST_F(ResetTunerTest, AResetCallWithoutAnAnswerGoesOnToTheHealthChecks) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    struct Case {
        const char* name;
        sim::SimFault fault;
    };
    // Neither status tells whether the tuner carried out the reset, so the page must go on as if
    // it had.
    const Case cases[] = {
        {"unavailable", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE)},
        {"the deadline", sim::SimFault::failWith(grpc::StatusCode::DEADLINE_EXCEEDED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.setFault(kReset, c.fault);
        auto* page = open();
        startReset(page);
        ASSERT_TRUE(waitForStage(page, Stage::settling));
        advance(20s);
        // The health method has no fault here, so the first check succeeds and the 5 s wait before
        // the search begins.
        oneHealthCheck(page);
        EXPECT_EQ(page->stage(), Stage::beforeSearch);
        // Leaving now skips the rest.
        nav->popToFirst();
        settle();
        // 10 s is twice the wait that was pending when the page closed. A wait that outlived the
        // page would have started the search or opened the setup by now.
        advance(10s);
        // Accepting the reset had switched the updates off, and closing the page early must switch
        // them on again.
        EXPECT_TRUE(scope->read(isKrConnectionUpdateEnabledProvider).value());
        EXPECT_EQ(setupShown(), nullptr);
        EXPECT_EQ(openDialogs(), 0);
    }
}

TEST_F(ResetTunerTest, TheSimulatedTunerForgetsWhatThePageListsAndRestarts) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.mutateScenario([](sim::SimScenario& sc) {
        // The attenuator is set to true first, so that false after the reset shows a change and
        // not a default.
        sc.mutable_tunerinfo()->set_krattenuator(true);
        // A restart of 60,000 ms outlasts the 21 s that pass on the clock until the first health
        // check.
        sc.set_resetrebootms(60'000);
        // These lists must hold something beforehand; otherwise the zero counts after the reset
        // would prove nothing.
        ASSERT_GT(sc.services_size(), 0);
        ASSERT_GT(sc.recordings_size(), 0);
    });
    const int recordings = tuner.scenario().recordings_size();
    auto* page = open();
    startReset(page);
    ASSERT_TRUE(waitForStage(page, Stage::settling));
    const sim::SimScenario sc = tuner.scenario();
    EXPECT_EQ(sc.services_size(), 0);
    EXPECT_EQ(sc.events_size(), 0);
    EXPECT_EQ(sc.reservations_size(), 0);
    EXPECT_EQ(sc.remoteclients_size(), 0);
    EXPECT_EQ(sc.cloud().userid(), "");
    EXPECT_FALSE(sc.tunerinfo().krattenuator());
    EXPECT_EQ(sc.emmmails_size(), 0);
    EXPECT_EQ(sc.receivermessages_size(), 0);
    // Recordings are the one thing counted here that survives: their number has to equal the count
    // taken before the reset.
    EXPECT_EQ(sc.recordings_size(), recordings);
    // Restarting: the health check fails for now.
    advance(20s);
    oneHealthCheck(page);
    EXPECT_EQ(page->stage(), Stage::polling);
}

TEST_F(ResetTunerTest, TheTvEdition) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    auto* page = open();
    settle();
    // A remote control has no pointer, so the button must have the focus as soon as the page
    // opens.
    EXPECT_TRUE(page->resetButton()->hasFocus());
    // The explanation is sized for the window the page is shown in.
    auto* explanation = page->findChild<ui::TextView*>(QStringLiteral("resetExplanation"));
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->look().font.pixelSize(), 20);
    shot(QStringLiteral("settings_reset_tv"));
}

}  // namespace
