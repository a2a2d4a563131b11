// The supervisor's decisions and the follow-up's checks against the simulated tuner over
// loopback: the reconnect decision, the tunnel's time limit, the registration, broadcast
// card and disk checks, the notification streams across reconnections, and what the
// user is told when the local proxy cannot start.

#include "supervisor_fixture.h"

#include "connection/grpc_tuner_stream_control.h"
#include "connection/tuner_stream_control.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "tuner/grpc_request.h"

#include <QWidget>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Drives a whole home page against the simulated tuner: a test saves a tuner, in or out of reach,
// makes the page, waits for a connection state, then reads which calls the simulator got and what
// the user was shown. The table tests run their rounds on one scope, so a round ends by destroying
// the page first and then putting the devices and the connection state back. What should happen is
// waited for; what should not happen is checked after a fixed spin.
const QString kNotFound = QStringLiteral("チューナーが見つかりませんでした。");

// Collects the log lines while it lives.
class LogCapture {
  public:
    // The log target is process-wide, and the destructor sets it to null rather than to an earlier
    // one. Two captures must therefore not overlap: the first to end would cut off the other.
    LogCapture() { Logger::setNativeLog(&native); }
    ~LogCapture() { Logger::setNativeLog(nullptr); }
    // Matches by plain substring and keeps the order of logging, so front() of the result is the
    // earliest such line.
    [[nodiscard]] QStringList matching(const QString& part) const {
        QStringList out;
        for (const QString& l : native.lines()) {
            if (l.contains(part)) out.append(l);
        }
        return out;
    }
    host::MemoryNativeLog native;
};

// Unix seconds moved nine hours (32400 s) ahead. The registration cases build their expiry times
// on it with margins wider than that shift: one day back is still 15 hours before the unshifted
// time, and 30 days ahead is well after it.
qint64 tunerNow() { return QDateTime::currentSecsSinceEpoch() + 9 * 3600; }

// ---------------------------------------------------------------------------------------
// The local proxy

TEST_F(SupervisorTest, AProxyThatCannotStartIsLoggedAndTold) {
    // A host without the proxy: every start fails.
    device = std::make_unique<host::LinuxDeviceMethods>(nullptr);
    // Assigning `device` destroyed the object it held before, so the process-wide manager is
    // pointed at the new one before the page is made.
    HlsProxyServerLifecycleManager::instance().setDeviceMethods(device.get());
    LogCapture log;
    saveTuner();
    makeHome();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(test::waitUntil([&] {
        return ui.toasts.contains(QStringLiteral("映像を中継する準備ができませんでした。"));
    })) << ui.toasts.join('|').toStdString();
    const QStringList lines = log.matching(QStringLiteral("startHlsProxyServer failed"));
    // Fatal, because front() below must not be called on an empty list.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().contains(QStringLiteral("[connection]")))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("the HLS proxy is not available")))
        << lines.front().toStdString();
    // The connection itself stands.
    EXPECT_EQ(state(), S::connectLan);
}

// ---------------------------------------------------------------------------------------
// The reconnect decision's log line

TEST_F(SupervisorTest, TheDecisionLogTellsWhatEachCheckGave) {
    // One round: the kind of network after connecting, and the text the decision's log line must
    // contain.
    struct Case {
        const char* name;
        bool mobile;  // the network turns mobile after the LAN connection
        QString line;
    };
    // The two lines differ in the reason as well as the result: "skipped" shows that false on
    // mobile comes from a check not made, not from one that failed.
    const Case cases[] = {
        {"both checks made and passed", false,
         QStringLiteral("found=true healthy=true (health check passed, M-SEARCH answered)")},
        {"no check made on mobile", true,
         QStringLiteral("found=false healthy=false (health check skipped, M-SEARCH skipped)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each round, so a line logged in the first cannot satisfy the second.
        LogCapture log;
        saveTuner();
        makeHome();
        ASSERT_TRUE(waitState(S::connectLan));
        // Switched only once the LAN connection stands, so the logged decision is about keeping an
        // existing connection.
        if (c.mobile) connectivity.set(true, true);
        ASSERT_TRUE(test::waitUntil([&] { return !log.matching(c.line).isEmpty(); }, 5s))
            << log.matching(QStringLiteral("found=")).join('\n').toStdString();
        home.reset();
        connectivity.set(true, false);
        scope.read(connectedDevicesProvider).set({});
        scope.read(krConnectionStateProvider).set(S::standby);
        test::spin(100ms);
    }
}

// ---------------------------------------------------------------------------------------
// Paused for a firmware update

TEST_F(SupervisorTest, APausedSupervisorSaysSoAndConnectsOnlyOnceLetGo) {
    LogCapture log;
    saveTuner();
    // Set before the page exists, so that its very first check already finds the supervisor
    // paused.
    scope.read(isKrConnectionUpdateEnabledProvider).set(false);
    SupervisorTimings t = fast();
    // A short poll, so that the line can be seen twice within the 5 s limit; a second line shows
    // that the paused supervisor goes on checking instead of reporting once and stopping.
    t.poll = 300ms;
    makeHome(t);
    const QString line = QStringLiteral("[home_view][connection] in update firmware");
    ASSERT_TRUE(test::waitUntil([&] { return log.matching(line).size() >= 2; }, 5s));
    EXPECT_FALSE(isConnected(state()));
    EXPECT_TRUE(devices().isEmpty());
    // Let go, the next check connects and the line stops.
    scope.read(isKrConnectionUpdateEnabledProvider).set(true);
    ASSERT_TRUE(waitState(S::connectLan));
    // Counted after the connection is made, as more lines may be logged until then. The 1 s that
    // follows spans three polls of 300 ms, enough for a line that had not stopped to show up
    // again.
    const auto logged = log.matching(line).size();
    test::spin(1s);
    EXPECT_EQ(log.matching(line).size(), logged);
}

// ---------------------------------------------------------------------------------------
// The tunnel's time limit

TEST_F(OutsideTest, ATunnelThatDoesNotOpenInTimeEndsInConnectErrorOutside) {
    DeviceScanController::saveDevice(
        {kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    // The agent's callbacks never arrive, so no tunnel opens.
    agent = std::make_unique<host::LoopbackTunnelAgent>(
        host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, {}});
    // Qt drops whatever a blocked object emits, while calls made to the agent still go through:
    // the tunnel is asked for, but no answer comes.
    agent->blockSignals(true);
    SupervisorTimings t = fast();
    // The limit lies far below the 4 s poll, so the first attempt ends and its results can be
    // checked before the second one starts.
    t.outsideLimit = 800ms;
    t.poll = 4s;
    makeHome(t);
    ASSERT_TRUE(waitState(S::tryOutSide, 10s));
    ASSERT_TRUE(waitState(S::connectErrorOutside, 5s));
    // The initial attempt failed: the user is told, and the next poll is awaited.
    ASSERT_TRUE(test::waitUntil([&] { return progress.contains(P::waitForNext); }));
    // Only the first two entries are compared, so the steps of a later attempt do not matter here.
    EXPECT_EQ(progress.mid(0, 2), (QList<P>{P::initialConnection, P::waitForNext}));
    EXPECT_EQ(ui.toasts.count(kNotFound), 1);
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    // The next poll tries again, as a later attempt: it fails the same way, untold.
    ASSERT_TRUE(test::waitUntil([&] { return progress.contains(P::retryConnection); }, 8s));
    // `states` is not cleared in this test, so two entries mean the first failure and that of the
    // retry.
    ASSERT_TRUE(test::waitUntil([&] { return states.count(S::connectErrorOutside) == 2; }, 8s));
    // Still one toast after two failures: the first attempt told the user and the retry stayed
    // silent.
    EXPECT_EQ(ui.toasts.count(kNotFound), 1);
    EXPECT_EQ(progress.back(), P::waitForNext);
}

// ---------------------------------------------------------------------------------------
// The reconnect decision

TEST_F(OutsideTest, OnMobileTheLanConnectionMovesToTheTunnelAndStaysThere) {
    ssdp.clearFaults();  // the tuner answers on the LAN at first
    saveTuner();
    makeOutsideHome();
    ASSERT_TRUE(waitState(S::connectLan));
    // Both counts are taken with the LAN connection standing; finding them unchanged after the
    // move to the tunnel proves that neither check was made on mobile.
    const auto searches = ssdp.searches().size();
    const auto healthChecks = grpc.callsTo("FuncXKrcX_Test").size();
    // Cleared before the network changes, so that the first recorded state is the one the change
    // causes.
    states.clear();
    // On mobile neither the health check nor the M-SEARCH is made: the LAN connection is
    // dropped and the tuner is reached through the tunnel.
    connectivity.set(true, true);
    ASSERT_TRUE(waitState(S::connectOutside, 15s)) << toString(state()).toStdString();
    EXPECT_EQ(states.mid(0, 3), (QList<S>{S::standby, S::searching, S::tryOutSide}));
    EXPECT_EQ(ssdp.searches().size(), searches);
    EXPECT_EQ(grpc.callsTo("FuncXKrcX_Test").size(), healthChecks);
    EXPECT_TRUE(scope.read(outsideConnectProvider).value());
    // Through the tunnel on mobile only, a failed health check is no reason to reconnect.
    grpc.setFault("FuncXKrcX_Test", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    // Cleared again: an empty list at the end means that the connection was not even dropped and
    // made anew, which the final state alone would not show.
    states.clear();
    const auto before = grpc.callsTo("FuncXKrcX_Test").size();
    // Two more calls rather than one, so the supervisor is seen to go on checking after the fault
    // was set; the spin then leaves time for a reconnect to begin.
    ASSERT_TRUE(
        test::waitUntil([&] { return grpc.callsTo("FuncXKrcX_Test").size() >= before + 2; }, 10s));
    test::spin(300ms);
    EXPECT_EQ(state(), S::connectOutside);
    EXPECT_TRUE(states.isEmpty());
}

// The tuner starts out silent to the M-SEARCH, which forces the tunnel. Clearing the simulator's
// faults midway lets a later check find it on the LAN and bring the connection back.
TEST_F(OutsideTest, ATunerThatAnswersOnTheLanAgainTakesTheConnectionBackFromTheTunnel) {
    // Saved at an address on no local subnet, so only the M-SEARCH can find it on the LAN.
    DeviceScanController::saveDevice(
        {kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    makeOutsideHome();
    // Accepts any connected state except the LAN one, so the test does not depend on which of the
    // others is reached.
    ASSERT_TRUE(
        test::waitUntil([&] { return isConnected(state()) && state() != S::connectLan; }, 15s))
        << toString(state()).toStdString();
    EXPECT_TRUE(scope.read(outsideConnectProvider).value());
    // A registration call that came late would still be recorded before the check that there was
    // none.
    test::spin(300ms);
    // From outside the registration is not checked.
    EXPECT_TRUE(grpc.callsTo("FuncRegisterRemotePlayClient").isEmpty());
    ssdp.clearFaults();
    ASSERT_TRUE(waitState(S::connectLan, 10s)) << toString(state()).toStdString();
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    ASSERT_EQ(devices().size(), 1);
    EXPECT_NE(devices().front().label, QStringLiteral("宅外"));
    // The scope has to hold the tuner's own ports once more, and the agent may have none left
    // listening, so nothing still goes through the closed tunnel.
    EXPECT_EQ(readTunerPorts(scope), ports);
    EXPECT_TRUE(agent->listeningPorts().isEmpty());
}

// ---------------------------------------------------------------------------------------
// The registration check

TEST_F(SupervisorTest, TheRegistrationCheckShowsTheDialogOnlyWhenItIsOwed) {
    // The id this computer goes by; listMe puts the same one in the tuner's list, so that the
    // entry is recognised as this computer's.
    const QString me = AppPreferences::instance().getOrCreateId();
    const qint64 day = 86400;
    // Returns a change to the scenario that adds this computer with the given expiry. It captures
    // by value because it is stored in the table and run later, when the arguments are gone.
    auto listMe = [me](qint64 expires) {
        return [me, expires](sim::SimScenario& sc) {
            auto* c = sc.add_remoteclients();
            c->set_uuid(me.toStdString());
            c->set_devicename("this computer");
            c->mutable_expiredtime()->set_seconds(expires);
        };
    };
    // An empty list is not the same as a list without this computer: the case for the former
    // expects at least six reads before the dialog, the case for the latter at least one.
    auto noClients = [](sim::SimScenario& sc) { sc.clear_remoteclients(); };
    struct Case {
        const char* name;
        // How the registration call fails (the wrapper then answers 0x1234, or 0xDEAD past
        // the deadline); none: it succeeds. A failed call registers nothing.
        std::optional<grpc::StatusCode> registerFailure;
        // Left empty, the round runs on the default scenario.
        std::function<void(sim::SimScenario&)> scenario;
        bool removedByUser = false;
        bool alreadyShown = false;
        bool covered = false;
        // An exact number, compared again after the spin, whereas the list calls below are only a
        // lower bound.
        qsizetype registerCalls;
        qsizetype minListCalls;
        bool dialog;
        // True when the dialog is owed but held back because another page lies over the home page.
        bool pending = false;
    };
    // The dialog needs a refusal and no valid entry in the list. Timeouts alone do not bring it,
    // even after six tries; a removal by the user prevents the registration call altogether; a
    // dialog already shown is not repeated, though the calls are still made.
    const Case cases[] = {
        {"registered", std::nullopt, {}, false, false, false, 1, 0, false},
        {"refused and not listed",
         grpc::StatusCode::PERMISSION_DENIED,
         {},
         false,
         false,
         false,
         1,
         1,
         true},
        {"refused and listed, expired", grpc::StatusCode::PERMISSION_DENIED,
         listMe(tunerNow() - day), false, false, false, 1, 1, true},
        {"refused and listed, valid", grpc::StatusCode::PERMISSION_DENIED,
         listMe(tunerNow() + 30 * day), false, false, false, 1, 1, false},
        {"removed by the user",
         grpc::StatusCode::PERMISSION_DENIED,
         {},
         true,
         false,
         false,
         0,
         0,
         false},
        {"already shown", grpc::StatusCode::PERMISSION_DENIED, {}, false, true, false, 1, 1, false},
        {"every registration timed out, not listed",
         grpc::StatusCode::DEADLINE_EXCEEDED,
         {},
         false,
         false,
         false,
         6,
         1,
         false},
        {"an empty list is read again", grpc::StatusCode::PERMISSION_DENIED, noClients, false,
         false, false, 1, 6, true},
        {"another page covers the home page",
         grpc::StatusCode::PERMISSION_DENIED,
         {},
         false,
         false,
         true,
         1,
         1,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grpc.clearFaults();
        grpc.clearCalls();
        // The default scenario goes in before the round's own change, which would otherwise be
        // overwritten, and it removes what an earlier round changed.
        grpc.setScenario(sim::defaultScenario(QDateTime::currentSecsSinceEpoch()));
        if (c.registerFailure)
            grpc.setFault("FuncRegisterRemotePlayClient",
                          sim::SimFault::failWith(*c.registerFailure));
        if (c.scenario) grpc.mutateScenario(c.scenario);
        // Both preferences are written in each round, false included, because they outlast the
        // page and the dialog itself sets the second one.
        AppPreferences::instance().setBool(prefkeys::unregistByUser, c.removedByUser);
        AppPreferences::instance().setBool(prefkeys::suppressExpireDialog, c.alreadyShown);
        ui.expireDialogs.clear();
        ui.current = !c.covered;

        saveTuner();
        makeHome();
        ASSERT_TRUE(waitState(S::connectLan));
        // Waits for the least number of calls; calls beyond the expected number are caught by the
        // comparison after the spin.
        ASSERT_TRUE(test::waitUntil([&] {
            return grpc.callsTo("FuncRegisterRemotePlayClient").size() >= c.registerCalls &&
                   grpc.callsTo("FuncGetRegisteredRemotePlayClientList").size() >= c.minListCalls;
        }));
        if (c.dialog) {
            ASSERT_TRUE(test::waitUntil([&] { return !ui.expireDialogs.isEmpty(); }));
        }
        test::spin(600ms);  // nothing more comes
        EXPECT_EQ(grpc.callsTo("FuncRegisterRemotePlayClient").size(), c.registerCalls);
        EXPECT_EQ(ui.expireDialogs.size(), c.dialog ? 1 : 0);
        EXPECT_EQ(home->expireDialogPending(), c.pending);
        const bool suppressed =
            AppPreferences::instance().getBool(prefkeys::suppressExpireDialog).value_or(false);
        // Showing the dialog sets the preference. In the covered round it must still be false
        // here, since the dialog is only owed; setting it early would lose the dialog.
        EXPECT_EQ(suppressed, c.dialog || c.alreadyShown);
        if (c.covered) {
            // The page is uncovered: the owed dialog comes now, once.
            ui.current = true;
            // Called by hand, as a real page return would do it; `current` is set first so that
            // the page counts as visible when the owed dialog is looked at.
            home->didPopNext();
            ASSERT_TRUE(test::waitUntil([&] { return !ui.expireDialogs.isEmpty(); }));
            EXPECT_FALSE(home->expireDialogPending());
        }

        home.reset();
        scope.read(connectedDevicesProvider).set({});
        scope.read(krConnectionStateProvider).set(S::standby);
        test::spin(100ms);
    }
}

// ---------------------------------------------------------------------------------------
// The broadcast-card and disk checks

TEST_F(SupervisorTest, TheCardAndDiskChecksRaiseTheirDialogs) {
    using dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY;
    using dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED;
    // Sets the state of the internal disk (index 0) and of the external one (index 1). Set
    // replaces existing entries only, so the default scenario has to hold at least two.
    auto storage = [](dovur::v1::CdPropertyTunerInfoStorageState first,
                      dovur::v1::CdPropertyTunerInfoStorageState second) {
        return [first, second](sim::SimScenario& sc) {
            auto* states = sc.mutable_tunerinfo()->mutable_krstoragestate();
            states->Set(0, first);
            states->Set(1, second);
        };
    };
    struct Case {
        const char* name;
        std::function<void(sim::SimScenario&)> scenario;
        // Empty means no fault; otherwise this call answers with faultCode as its result.
        QString faultMethod;
        std::uint32_t faultCode = 0;
        bool videoOpen = false;
        bool cardDialog;
        bool diskDialog;
    };
    // Either failing answer is paired with data that would raise a dialog if the call succeeded,
    // so those rounds show that data from a failed call is not acted on.
    const Case cases[] = {
        {"all well", {}, {}, 0, false, false, false},
        {"card not usable",
         [](sim::SimScenario& sc) { sc.mutable_card()->set_krenable(false); },
         {},
         0,
         false,
         true,
         false},
        {"card call answers a failure",
         [](sim::SimScenario& sc) { sc.mutable_card()->set_krenable(false); },
         "FuncCdsGetCardInfoProperty", 0x99, false, false, false},
        {"new external disk",
         storage(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY,
                 CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED),
         {},
         0,
         false,
         false,
         true},
        {"new external disk under the player",
         storage(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY,
                 CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED),
         {},
         0,
         true,
         false,
         false},
        {"only the internal disk is new",
         storage(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED,
                 CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY),
         {},
         0,
         false,
         false,
         false},
        {"tuner information answers a failure",
         storage(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY,
                 CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED),
         "FuncCdsGetTunerInfoProperty", 0x99, false, false, false},
    };
    QList<quint32> raised;
    // Registered once for all rounds. Code 0 marks the blank event that each round sets to reset
    // the provider, so it is not recorded.
    scope.read(dialogEventProvider).listen(&scope, [&](const GlobalDialogEvent& e) {
        if (e.code != 0) raised.append(e.code);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grpc.clearFaults();
        grpc.clearCalls();
        grpc.setScenario(sim::defaultScenario(QDateTime::currentSecsSinceEpoch()));
        if (c.scenario) grpc.mutateScenario(c.scenario);
        if (!c.faultMethod.isEmpty())
            grpc.setFault(c.faultMethod, sim::SimFault::answerResultCode(c.faultCode));
        VideoInfoState video;
        // A URL that is not empty stands for an open player, which holds back the disk dialog.
        if (c.videoOpen) video.videoUrl = QStringLiteral("http://127.0.0.1:1/live.m3u8");
        scope.read(videoInfoProvider).set(video);
        raised.clear();
        scope.read(dialogEventProvider).set(GlobalDialogEvent{});
        ui.newDiskDialogs.clear();

        saveTuner();
        makeHome();
        ASSERT_TRUE(waitState(S::connectLan));
        // Both calls must have been made before the absence of a dialog means anything; the spin
        // then gives their answers time to act.
        ASSERT_TRUE(test::waitUntil([&] {
            return !grpc.callsTo("FuncCdsGetCardInfoProperty").isEmpty() &&
                   !grpc.callsTo("FuncCdsGetTunerInfoProperty").isEmpty();
        }));
        test::spin(300ms);
        // Whole lists are compared, so a second event or one with another code fails too.
        EXPECT_EQ(raised, c.cardDialog ? QList<quint32>{0x30001} : QList<quint32>{});
        EXPECT_EQ(ui.newDiskDialogs.size(), c.diskDialog ? 1 : 0);

        home.reset();
        scope.read(connectedDevicesProvider).set({});
        scope.read(krConnectionStateProvider).set(S::standby);
        test::spin(100ms);
    }
}

// Here the call itself fails with a gRPC status, unlike the failing result codes in the test
// above, and the user must see a toast tied to the page.
TEST_F(SupervisorTest, TheChecksShowTheirCallFailuresOverThePage) {
    QWidget page;
    ui.page = &page;
    // One method fails at a time while the other answers, so the single toast expected below can
    // be put down to that call.
    for (const QString& method : {QStringLiteral("FuncCdsGetCardInfoProperty"),
                                  QStringLiteral("FuncCdsGetTunerInfoProperty")}) {
        SCOPED_TRACE(method.toStdString());
        grpc.clearFaults();
        grpc.clearCalls();
        grpc.setFault(method, sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
        requestToasts.shown.clear();
        saveTuner();
        makeHome();
        ASSERT_TRUE(waitState(S::connectLan));
        ASSERT_TRUE(test::waitUntil([&] { return !grpc.callsTo(method).isEmpty(); }));
        ASSERT_TRUE(test::waitUntil([&] { return !requestToasts.shown.isEmpty(); }));
        ASSERT_EQ(requestToasts.shown.size(), 1);
        // The toast has to carry this very widget as its context, not merely some text.
        EXPECT_EQ(requestToasts.shown.front().context.data(), &page);
        EXPECT_FALSE(requestToasts.shown.front().text.isEmpty());

        home.reset();
        scope.read(connectedDevicesProvider).set({});
        scope.read(krConnectionStateProvider).set(S::standby);
        test::spin(100ms);
    }
}

// ---------------------------------------------------------------------------------------
// The notification streams across reconnections

TEST_F(SupervisorTest, TheNotificationStreamsAreRenewedWithEachConnection) {
    struct Case {
        const char* version;
        bool containerStream;  // followed only on firmware newer than 10.0.31
    };
    // The boundary is strict: 10.0.32 gets the container stream and 10.0.31 does not.
    const Case cases[] = {{"10.0.35", true}, {"10.0.32", true}, {"10.0.31", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        grpc.mutateScenario(
            [&](sim::SimScenario& sc) { sc.mutable_device()->set_version(c.version); });
        // Uses the scope's real control, so that opening and closing can be counted at the
        // simulator.
        streams = &scope.read(tunerStreamControlProvider);
        saveTuner();
        SupervisorTimings t = fast();
        // Longer than any wait below, so the reconnection must come from the network change and
        // not from a poll.
        t.poll = 60s;
        makeHome(t);
        // Exact counts: a stream opened twice fails as much as a missing one. Without a container
        // stream its count must be 0, which also holds before anything opens, hence the second
        // look after the spin.
        auto open = [&] {
            return grpc.openStreams("FuncXSRNotifyStateChanged") == 1 &&
                   grpc.openStreams("FuncCdsNotifyContainerUpdate") == (c.containerStream ? 1 : 0);
        };
        ASSERT_TRUE(waitState(S::connectLan));
        ASSERT_TRUE(test::waitUntil(open));
        // The network goes: the connection ends, and its streams with it.
        connectivity.set(false, false);
        ASSERT_TRUE(waitState(S::offline, 5s));
        // No open stream may be left here, or the count after reconnecting could be met by an old
        // one.
        ASSERT_TRUE(test::waitUntil([&] { return grpc.openStreams() == 0; }));
        // It comes back: the new connection opens them again, once each.
        connectivity.set(true, false);
        ASSERT_TRUE(waitState(S::connectLan, 10s));
        ASSERT_TRUE(test::waitUntil(open));
        test::spin(300ms);
        EXPECT_TRUE(open());

        home.reset();
        streams->stopStreams();
        scope.read(connectedDevicesProvider).set({});
        scope.read(krConnectionStateProvider).set(S::standby);
        // The next round counts streams from zero, so it must not start while one from this round
        // is still closing.
        ASSERT_TRUE(test::waitUntil([&] { return grpc.openStreams() == 0; }));
    }
}

}  // namespace
