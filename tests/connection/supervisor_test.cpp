// The connection supervisor against the simulated tuner over loopback: its gRPC side,
// its HTTP side and its SSDP answers, all on free ports. The tunnel runs through our own
// agent layer, which forwards the tunnel's local ports to the simulated tuner.

#include "core/app_preferences.h"
#include "core/providers.h"
#include "connection/account_codec.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_identity_probe.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view_state.h"
#include "connection/out_side_service.h"
#include "tuner/provider_state_reader.h"
#include "connection/tuner_ports.h"
#include "host/connectivity.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/power_events.h"
#include "host/tunnel_agent.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_http_sim.h"
#include "tuner_sim.h"
#include "tuner_ssdp_sim.h"

#include <gtest/gtest.h>

#include <memory>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

const QString kUuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");
const QString kSerial = QStringLiteral("VK3200A0012345");

class RecordingUi final : public HomeViewUi {
public:
    void showToast(const QString& text) override { toasts.append(text); }
    QStringList toasts;
};

class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, test::freshDir("prefs") + "/preferences.ini");
        QString error;
        ASSERT_TRUE(grpc.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error)) << error.toStdString();
        ASSERT_TRUE(http.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim::TunerSsdpSim::Identity id;
        id.uuid = kUuid;
        id.serial = kSerial;
        id.descriptionPort = http.ports().main;
        ssdp.setIdentity(id);
        sim::TunerSsdpSim::Options o;
        o.port = 0;
        ASSERT_TRUE(ssdp.start(o, &error)) << error.toStdString();

        ports.stream = http.ports().main;
        ports.streamCmfv = http.ports().video;
        ports.streamCmfa = http.ports().audio;
        ports.grpc = grpc.ports().toGrpcPorts();

        agent = std::make_unique<host::LoopbackTunnelAgent>(
            host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, QStringLiteral("pw")});
        device = std::make_unique<host::LinuxDeviceMethods>(&proxy);
        auto& manager = HlsProxyServerLifecycleManager::instance();
        manager.resetForTests();
        manager.setDeviceMethods(device.get());
        manager.setUpstreamSink([this](const QList<HlsProxyServerLifecycleManager::Upstream>& list) {
            QList<host::HlsProxyServer::Upstream> up;
            for (const auto& u : list) up.append({u.host, static_cast<quint16>(u.port)});
            proxy.setAllowedUpstreams(up);
        });

        installTunerPorts(scope, ports);
        reader = std::make_shared<ProviderStateReader>(scope);
        probe = std::make_unique<GrpcTunerIdentityProbe>(reader);
        outside.tunerPorts = ports;
        outside.interfaces = InterfaceSelection::loopbackOnly();
        outside.accountKey = {QByteArray::fromHex("00112233445566778899aabbccddeeff"), QByteArray::fromHex("0102030405060708")};
        scope.overrideWith<OutSideService>(outSideServiceProvider, [this](ProviderScope& s) {
            return std::make_unique<OutSideService>(s, agent.get(), probe.get(), outside);
        });

        scope.read(krConnectionStateProvider).listen(&scope, [this](KrConnectionState s) { states.append(s); });
        scope.read(connectingTunerStateProvider).listen(&scope, [this](ConnectingTunerState s) { progress.append(s); });
    }

    void TearDown() override {
        home.reset();
        scope.dispose();
        HlsProxyServerLifecycleManager::instance().resetForTests();
        test::waitUntil([] {
            static auto f = GrpcClientManagerPool::instance().shutdownAll();
            return f.isFinished();
        });
        AppPreferences::instance().resetForTests();
    }

    void saveTuner() {
        DeviceScanController::saveDevice({kUuid, QHostAddress::LocalHost, "KRV-100_" + kSerial, {}, ports.stream});
    }

    void makeHome(SupervisorTimings timings = fast()) {
        LanSettings lan;
        lan.interfaces = InterfaceSelection::loopbackOnly();
        lan.ssdpPort = ssdp.port();
        lan.tunerProbePort = static_cast<quint16>(ports.grpc.general);
        lan.tunerWebPort = ports.stream;
        lan.pairedWaitMs = 500;
        lan.probeConnectTimeoutMs = 500;
        HomeViewDeps deps;
        deps.scope = &scope;
        deps.connectivity = &connectivity;
        deps.power = &power;
        deps.identity = probe.get();
        deps.ui = &ui;
        deps.lan = lan;
        deps.timings = timings;
        home = std::make_unique<HomeViewState>(deps);
        home->start();
    }

    static SupervisorTimings fast() {
        SupervisorTimings t;
        t.poll = 1500ms;
        t.connectivityDebounce = 300ms;
        t.outsideLimit = 1200ms;
        t.noneRecheck = 50ms;
        t.retryDelay = 50ms;
        return t;
    }

    KrConnectionState state() { return scope.read(krConnectionStateProvider).value(); }
    QList<DiscoveredDevice> devices() { return scope.read(connectedDevicesProvider).value(); }
    bool waitState(KrConnectionState s, std::chrono::milliseconds limit = 10s) {
        return test::waitUntil([&] { return state() == s; }, limit);
    }

    // The tuner goes away on the LAN: no SSDP answer, no gRPC port.
    void tunerGone() {
        sim::TunerSsdpSim::Faults f;
        f.silent = true;
        ssdp.setFaults(f);
        grpc.stop();
    }
    void tunerBack() {
        ssdp.clearFaults();
        QString error;
        sim::SimPorts same = grpc.ports();
        ASSERT_TRUE(grpc.start(QStringLiteral("127.0.0.1"), same, &error)) << error.toStdString();
    }

    host::MemoryCredentialStore secrets;
    OutSideServiceOptions outside;
    sim::TunerSim grpc;
    sim::TunerHttpSim http;
    sim::TunerSsdpSim ssdp;
    TunerPorts ports;
    host::HlsProxyServer proxy;
    std::unique_ptr<host::LoopbackTunnelAgent> agent;
    std::unique_ptr<host::LinuxDeviceMethods> device;
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    ProviderScope scope;
    StateReaderPtr reader;
    std::unique_ptr<GrpcTunerIdentityProbe> probe;
    RecordingUi ui;
    std::unique_ptr<HomeViewState> home;
    QList<KrConnectionState> states;
    QList<ConnectingTunerState> progress;
};

using S = KrConnectionState;
using P = ConnectingTunerState;

TEST_F(SupervisorTest, ConnectsOnTheLanAndFollowsUp) {
    saveTuner();
    makeHome();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(test::waitUntil([&] { return !progress.isEmpty() && progress.back() == P::complete; }));
    EXPECT_EQ(states, (QList<S>{S::searching, S::connectLan}));
    EXPECT_EQ(progress, (QList<P>{P::initialConnection, P::complete}));
    EXPECT_TRUE(ui.toasts.isEmpty()) << ui.toasts.join('|').toStdString();
    ASSERT_EQ(devices().size(), 1);
    EXPECT_EQ(devices().front().address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(home->currentTunerUrl(), QStringLiteral("http://127.0.0.1:%1").arg(ports.stream));
    // The follow-up read the firmware version; the proxy runs for this tuner and may reach
    // only its three HTTP ports.
    EXPECT_TRUE(test::waitUntil([&] { return scope.read(tunerSoftwareVersionProvider).value() == "10.0.35"; }));
    EXPECT_TRUE(test::waitUntil([&] { return proxy.isRunning(); }));
    EXPECT_EQ(proxy.serial(), kSerial);
    EXPECT_EQ(proxy.allowedUpstreams().size(), 3);
    EXPECT_TRUE(test::waitUntil([&] { return !grpc.callsTo("FuncCdsGetCardInfoProperty").isEmpty(); }));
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
    ASSERT_TRUE(test::waitUntil([&] { return states.contains(S::tryOutSide); }, 15s)) << toString(state()).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !isConnected(state()) && state() != S::tryOutSide; }, 15s));
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    tunerBack();
    ASSERT_TRUE(waitState(S::connectLan, 15s));
    ASSERT_TRUE(test::waitUntil([&] { return ui.toasts.contains(QStringLiteral("チューナーに接続しました。")); }));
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
    EXPECT_EQ(ui.toasts, QStringList{QStringLiteral("現在オフラインです。接続を確認してください。")});
    connectivity.set(true, false);
    ASSERT_TRUE(waitState(S::connectLan, 5s));
}

class OutsideTest : public SupervisorTest {
protected:
    // The tuner is not on the LAN (no SSDP answer, probe port closed) but reachable through
    // the tunnel.
    void SetUp() override {
        SupervisorTest::SetUp();
        sim::TunerSsdpSim::Faults f;
        f.silent = true;
        ssdp.setFaults(f);
        storeAccount();
    }
    // The remote-viewing account as the tuner sends it (enciphered), stored.
    void storeAccount() {
        AppPreferences& prefs = AppPreferences::instance();
        prefs.setString("outside_port", *ctAccountCodecEncode("5222 ", outside.accountKey));
        prefs.setString("outside_server", *ctAccountCodecEncode("relay.example", outside.accountKey));
        bool written = false;
        prefs.writeSecret("outside_username", *ctAccountCodecEncode("u.x", outside.accountKey),
                          [&](const host::CredentialResult& r) { written = r.ok; });
        ASSERT_TRUE(test::waitUntil([&] { return written; }));
    }
    void makeOutsideHome(SupervisorTimings t = fast()) {
        t.outsideLimit = 10s;
        makeHome(t);
    }
};

TEST_F(OutsideTest, TheOutsideRoadMapsThePortsAndPublishesTheTunerAtLoopback) {
    // The TCP fallback would find the tuner's gRPC port on loopback: the saved address lies
    // on no local subnet, so it is not tried.
    DeviceScanController::saveDevice({kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    makeOutsideHome();
    ASSERT_TRUE(test::waitUntil([&] { return isConnected(state()); }, 15s)) << toString(state()).toStdString();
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
    EXPECT_TRUE(test::waitUntil([&] { return scope.read(tunerSoftwareVersionProvider).value() == "10.0.35"; }));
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
    DeviceScanController::saveDevice({kUuid, QHostAddress("10.255.255.1"), "KRV-100_OTHER0001", {}, ports.stream});
    makeOutsideHome();
    ASSERT_TRUE(test::waitUntil([&] { return states.contains(S::tryOutSide); }, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return state() == S::standby; }, 10s));
    EXPECT_FALSE(scope.read(outsideConnectProvider).value());
    EXPECT_TRUE(devices().isEmpty());
    EXPECT_EQ(readTunerPorts(scope), ports);
    EXPECT_TRUE(agent->listeningPorts().isEmpty());
}

TEST_F(OutsideTest, SleepDuringATunnelAttemptEndsIt) {
    DeviceScanController::saveDevice({kUuid, QHostAddress("10.255.255.1"), "KRV-100_" + kSerial, {}, ports.stream});
    // The agent's callbacks never arrive, so no tunnel opens: the attempt would hang in
    // tryOutSide.
    agent = std::make_unique<host::LoopbackTunnelAgent>(host::LoopbackTunnelAgent::Options{QStringLiteral("127.0.0.1"), true, {}});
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
