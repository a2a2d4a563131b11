// The connection supervisor against the simulated tuner over loopback: its gRPC side,
// its HTTP side and its SSDP answers, all on free ports. The tunnel runs through our own
// agent layer, which forwards the tunnel's local ports to the simulated tuner.

#include "supervisor_fixture.h"

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

TEST_F(SupervisorTest, ConnectsOnTheLanAndFollowsUp) {
    saveTuner();
    makeHome();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(
        test::waitUntil([&] { return !progress.isEmpty() && progress.back() == P::complete; }));
    EXPECT_EQ(states, (QList<S>{S::searching, S::connectLan}));
    EXPECT_EQ(progress, (QList<P>{P::initialConnection, P::complete}));
    EXPECT_TRUE(ui.toasts.isEmpty()) << ui.toasts.join('|').toStdString();
    ASSERT_EQ(devices().size(), 1);
    EXPECT_EQ(devices().front().address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(home->currentTunerUrl(), QStringLiteral("http://127.0.0.1:%1").arg(ports.stream));
    // The follow-up read the firmware version; the proxy runs for this tuner and may reach
    // only its three HTTP ports.
    EXPECT_TRUE(test::waitUntil(
        [&] { return scope.read(tunerSoftwareVersionProvider).value() == "10.0.35"; }));
    EXPECT_TRUE(test::waitUntil([&] { return proxy.isRunning(); }));
    EXPECT_EQ(proxy.serial(), kSerial);
    EXPECT_EQ(proxy.allowedUpstreams().size(), 3);
    EXPECT_TRUE(
        test::waitUntil([&] { return !grpc.callsTo("FuncCdsGetCardInfoProperty").isEmpty(); }));
    // A later poll sees the tuner healthy and found: the connection stays.
    test::spin(2000ms);
    EXPECT_EQ(state(), S::connectLan);
    EXPECT_EQ(states, (QList<S>{S::searching, S::connectLan}));
}

TEST_F(SupervisorTest, WithoutASavedTunerEveryCheckSetsTunerlessOnce) {
    makeHome();
    ASSERT_TRUE(waitState(S::tunerless));
    test::spin(1800ms);  // one more poll
    EXPECT_EQ(states, (QList<S>{S::tunerless}));
    EXPECT_TRUE(ssdp.searches().isEmpty());
}

TEST_F(SupervisorTest, ReconnectsAfterTheTunerDisappearsAndReturns) {
    saveTuner();
    makeHome();
    ASSERT_TRUE(waitState(S::connectLan));
    states.clear();
    progress.clear();
    tunerGone();
    // The next poll finds neither the tuner nor its port, so it tries the tunnel, behind
    // which no tuner answers either: the tunnel is closed again.
    ASSERT_TRUE(test::waitUntil([&] { return states.contains(S::tryOutSide); }, 15s))
        << toString(state()).toStdString();
    ASSERT_TRUE(
        test::waitUntil([&] { return !isConnected(state()) && state() != S::tryOutSide; }, 15s));
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    tunerBack();
    ASSERT_TRUE(waitState(S::connectLan, 15s));
    ASSERT_TRUE(test::waitUntil(
        [&] { return ui.toasts.contains(QStringLiteral("チューナーに接続しました。")); }));
    EXPECT_EQ(states.mid(0, 3), (QList<S>{S::standby, S::searching, S::tryOutSide}));
    EXPECT_EQ(states.back(), S::connectLan);
    // Not the initial attempt: no "not found" toast, and the progress went through retry.
    EXPECT_FALSE(ui.toasts.contains(QStringLiteral("チューナーが見つかりませんでした。")));
    EXPECT_TRUE(progress.contains(P::retryConnection));
    EXPECT_EQ(progress.back(), P::complete);
}

TEST_F(SupervisorTest, ABurstOfNetworkChangesLeadsToOneReaction) {
    saveTuner();
    SupervisorTimings t = fast();
    t.poll = 60s;  // only the first check polls
    makeHome(t);
    ASSERT_TRUE(waitState(S::connectLan));
    states.clear();
    for (int i = 0; i < 3; ++i) {
        connectivity.set(i % 2 == 0 ? false : true, false);
        test::spin(100ms);
    }
    connectivity.set(false, false);  // the last word: no network
    test::spin(100ms);
    EXPECT_TRUE(states.isEmpty());  // nothing before the debounce has passed
    ASSERT_TRUE(waitState(S::offline, 3s));
    EXPECT_EQ(states, (QList<S>{S::standby, S::offline}));
    EXPECT_EQ(ui.toasts,
              QStringList{QStringLiteral("現在オフラインです。接続を確認してください。")});
    connectivity.set(true, false);
    ASSERT_TRUE(waitState(S::connectLan, 5s));
}

TEST_F(OutsideTest, TheOutsideRoadMapsThePortsAndPublishesTheTunerAtLoopback) {
    // The TCP fallback would find the tuner's gRPC port on loopback: the saved address lies
    // on no local subnet, so it is not tried.
    DeviceScanController::saveDevice(
        {kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    makeOutsideHome();
    ASSERT_TRUE(test::waitUntil([&] { return isConnected(state()); }, 15s))
        << toString(state()).toStdString();
    EXPECT_TRUE(state() == S::connectOutside || state() == S::connectOutsideOnLan);
    EXPECT_EQ(states.mid(0, 2), (QList<S>{S::searching, S::tryOutSide}));
    EXPECT_TRUE(scope.read(outsideConnectProvider).value());
    ASSERT_EQ(devices().size(), 1);
    EXPECT_EQ(devices().front().address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(devices().front().label, QStringLiteral("宅外"));
    const TunerPorts mapped = readTunerPorts(scope);
    EXPECT_NE(mapped.grpc.general, ports.grpc.general);
    EXPECT_NE(mapped.stream, ports.stream);
    EXPECT_EQ(devices().front().port, mapped.stream);
    EXPECT_TRUE(agent->listeningPorts().contains(static_cast<quint16>(mapped.grpc.general)));
    // The follow-up reached the tuner through the tunnel.
    EXPECT_TRUE(test::waitUntil(
        [&] { return scope.read(tunerSoftwareVersionProvider).value() == "10.0.35"; }));
    EXPECT_TRUE(test::waitUntil([&] { return proxy.isRunning(); }));
    EXPECT_EQ(proxy.allowedUpstreams().front().port, mapped.stream);
    EXPECT_TRUE(test::waitUntil([&] { return progress.back() == P::complete; }));

    // Disconnecting resets the ports and shuts the channel pool down.
    auto done = home->disconnectDevice();
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    EXPECT_EQ(state(), S::standby);
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_EQ(readTunerPorts(scope), ports);
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    EXPECT_TRUE(agent->listeningPorts().isEmpty());
    EXPECT_EQ(GrpcClientManagerPool::instance().size(), 0);
}

TEST_F(OutsideTest, AnotherTunerBehindTheTunnelIsRefused) {
    DeviceScanController::saveDevice(
        {kUuid, QHostAddress("10.255.255.1"), "KRV-100_OTHER0001", {}, ports.stream});
    makeOutsideHome();
    ASSERT_TRUE(test::waitUntil([&] { return states.contains(S::tryOutSide); }, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return state() == S::standby; }, 10s));
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_EQ(readTunerPorts(scope), ports);
    EXPECT_TRUE(agent->listeningPorts().isEmpty());
}

TEST_F(OutsideTest, SleepDuringATunnelAttemptEndsIt) {
    DeviceScanController::saveDevice(
        {kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    // The agent's callbacks never arrive, so no tunnel opens: the attempt would hang in
    // tryOutSide.
    agent = std::make_unique<host::LoopbackTunnelAgent>(
        host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, {}});
    agent->blockSignals(true);
    SupervisorTimings t = fast();
    t.outsideLimit = 60s;
    makeHome(t);
    ASSERT_TRUE(waitState(S::tryOutSide, 10s));
    power.sendWillSleep();
    ASSERT_TRUE(waitState(S::standby, 5s));
    EXPECT_FALSE(home->isAwake());
    EXPECT_EQ(scope.read(connectingTunerStateProvider).value(), P::standby);
    EXPECT_TRUE(scope.read(needRestartProxy).value());
    // Asleep: no poll runs.
    test::spin(2000ms);
    EXPECT_EQ(state(), S::standby);
    // Waking starts the check again, as an initial connection.
    progress.clear();
    power.sendDidWake();
    ASSERT_TRUE(waitState(S::tryOutSide, 10s));
    EXPECT_EQ(progress.front(), P::initialConnection);
}

}  // namespace
