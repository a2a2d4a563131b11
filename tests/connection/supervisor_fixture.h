/*
 * Drives a HomeViewState against local simulators and records what it does. SetUp starts the
 * simulators, copies the ports they really got into one TunerPorts, then wires the proxy, the
 * probe and the outside service into a ProviderScope. The supervisor itself is not built there: a
 * test first saves a tuner or sets optional collaborators, then calls makeHome, which hands over
 * pointers to the fixture's members and starts it. State changes flow back through scope listeners
 * into lists, and UI calls into the recording classes. TearDown takes this apart from the
 * supervisor downwards.
 */
#pragma once

// The connection supervisor's test bench: the simulated tuner over loopback (its gRPC
// side, its HTTP side and its SSDP answers, all on free ports), the real proxy and the
// loopback tunnel agent, and a supervisor on fast timings.

#include "connection/account_codec.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_identity_probe.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view_state.h"
#include "connection/out_side_service.h"
#include "connection/tuner_ports.h"
#include "connection/tuner_stream_control.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "host/connectivity.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/power_events.h"
#include "host/tunnel_agent.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner/state_reader.h"
#include "tuner/tuner_providers.h"
#include "tuner_http_sim.h"
#include "tuner_sim.h"
#include "tuner_ssdp_sim.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

using namespace std::chrono_literals;

// The SSDP simulator announces this pair and saveTuner stores the same one, so the saved tuner and
// the simulated tuner are one device.
inline const QString kUuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");
inline const QString kSerial = QStringLiteral("VK3200A0012345");

// The page as the supervisor sees it: what it was asked to show.
class RecordingUi final : public HomeViewUi {
  public:
    void showToast(const QString& text) override { toasts.append(text); }
    [[nodiscard]] bool isMounted() const override { return mounted; }
    [[nodiscard]] bool isCurrentRoute() const override { return current; }
    [[nodiscard]] QWidget* toastContext() override { return page; }
    void showExpireDialog(const DiscoveredDevice& tuner) override { expireDialogs.append(tuner); }
    void showNewDiskDialog(const DiscoveredDevice& tuner) override { newDiskDialogs.append(tuner); }
    QStringList toasts;
    QList<DiscoveredDevice> expireDialogs;
    QList<DiscoveredDevice> newDiskDialogs;
    bool mounted = true;
    bool current = true;
    QWidget* page = nullptr;
};

// The request wrappers' failure toasts, with the object they were shown over.
class RecordingToastSink final : public RequestToastSink {
  public:
    struct Shown {
        // A QPointer turns null when its object is destroyed, so a test can look at an old entry
        // without touching a dead object.
        QPointer<QObject> context;
        QString text;
    };
    [[nodiscard]] bool hasMessenger() const override { return true; }
    void showTopOverlayToast(QObject* context, const QString& text) override {
        shown.append({context, text});
    }
    QList<Shown> shown;
};

class SupervisorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The preferences are one instance per process, so values left by an earlier test are
        // cleared before init points them at this fixture's store.
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, test::freshDir("prefs") + "/preferences.ini");
        QString error;
        // The simulator holds its ports while it is gone: it comes back on them.
        ASSERT_TRUE(grpc.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // Port 0 lets the system choose, so the real numbers exist only after start; everything
        // below reads them back from http.ports().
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

        agent = std::make_unique<host::LoopbackTunnelAgent>(host::LoopbackTunnelAgent::Options{
            QStringLiteral("127.0.0.1"), true, QStringLiteral("pw")});
        device = std::make_unique<host::LinuxDeviceMethods>(&proxy);
        auto& manager = HlsProxyServerLifecycleManager::instance();
        manager.resetForTests();
        manager.setDeviceMethods(device.get());
        // The sink captures this fixture while the manager is process-wide, so TearDown resets the
        // manager before the members go away.
        manager.setUpstreamSink(
            [this](const QList<HlsProxyServerLifecycleManager::Upstream>& list) {
                QList<host::HlsProxyServer::Upstream> up;
                for (const auto& u : list) up.append({u.host, static_cast<quint16>(u.port)});
                proxy.setAllowedUpstreams(up);
            });

        installTunerPorts(scope, ports);
        reader = std::make_shared<ProviderStateReader>(scope);
        probe = std::make_unique<GrpcTunerIdentityProbe>(reader);
        // These options get the ports by assignment, so the simulators must already be running
        // here.
        outside.tunerPorts = ports;
        outside.interfaces = InterfaceSelection::loopbackOnly();
        outside.accountKey = {QByteArray::fromHex("00112233445566778899aabbccddeeff"),
                              QByteArray::fromHex("0102030405060708")};
        // The factory reads the agent, the probe and the options when it runs, so a test's change
        // to outside counts only if made before the service is created.
        scope.overrideWith<OutSideService>(outSideServiceProvider, [this](ProviderScope& s) {
            return std::make_unique<OutSideService>(s, agent.get(), probe.get(), outside);
        });

        // Both listeners are in place before makeHome can run, so the lists also hold the changes
        // made while the supervisor starts.
        scope.read(krConnectionStateProvider).listen(&scope, [this](KrConnectionState s) {
            states.append(s);
        });
        scope.read(connectingTunerStateProvider).listen(&scope, [this](ConnectingTunerState s) {
            progress.append(s);
        });
    }

    void TearDown() override {
        home.reset();
        // The scope is declared before the probe, so plain member destruction would remove the
        // probe first, while the outside service still pointed at it. Disposing here avoids that.
        scope.dispose();
        HlsProxyServerLifecycleManager::instance().resetForTests();
        test::waitUntil([] {
            static auto f = GrpcClientManagerPool::instance().shutdownAll();
            return f.isFinished();
        });
        AppPreferences::instance().resetForTests();
    }

    // Call it before makeHome for a start with a known tuner. The stored name is the model prefix
    // plus the serial, here KRV-100_VK3200A0012345.
    void saveTuner() {
        DeviceScanController::saveDevice(
            {kUuid, QHostAddress::LocalHost, "KRV-100_" + kSerial, {}, ports.stream});
    }

    // The values of streams, guide and refreshReservations are copied into the dependencies here,
    // so a test has to set them before this call.
    void makeHome(SupervisorTimings timings = fast()) {
        LanSettings lan;
        lan.interfaces = InterfaceSelection::loopbackOnly();
        lan.ssdpPort = ssdp.port();
        // The LAN probe aims at the gRPC simulator's own port, so stopping that simulator in
        // tunerGone also closes the probed port.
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
        deps.toasts = &requestToasts;
        deps.streams = streams;
        deps.guide = guide;
        deps.lan = lan;
        deps.timings = timings;
        deps.refreshReservations = refreshReservations;
        home = std::make_unique<HomeViewState>(deps);
        home->start();
    }

    // Static because makeHome uses it as a default argument, where no object is available. A test
    // can take the result, change one value and pass it on.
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
    // Looks only at the current value, so a state that comes and goes between two checks can be
    // missed; states keeps the recorded sequence. Returns false once the limit has passed.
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
        // The old ports are asked for again because the supervisor and the outside options hold
        // copies of them; fresh ephemeral ones would leave those copies stale.
        sim::SimPorts same = grpc.ports();
        ASSERT_TRUE(grpc.start(QStringLiteral("127.0.0.1"), same, &error)) << error.toStdString();
    }

    // Declared first and so destroyed last, since the preferences are given its address.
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
    RecordingToastSink requestToasts;
    TunerStreamControl* streams = nullptr;                    // none: no notification streams
    GuideUpdateService* guide = nullptr;                      // none: no guide updates
    std::function<void(const QString&)> refreshReservations;  // none: nothing refreshed
    std::unique_ptr<HomeViewState> home;
    QList<KrConnectionState> states;
    QList<ConnectingTunerState> progress;
};

using S = KrConnectionState;
using P = ConnectingTunerState;

class OutsideTest : public SupervisorTest {
  protected:
    // The tuner is not on the LAN (no SSDP answer, probe port closed) but reachable through
    // the tunnel.
    void SetUp() override {
        SupervisorTest::SetUp();
        sim::TunerSsdpSim::Faults f;
        f.silent = true;
        // Only discovery is silenced. The gRPC and HTTP simulators keep running, because the
        // tunnel needs a tuner to reach. This follows the base SetUp, which starts the SSDP
        // simulator and sets the account key used next.
        ssdp.setFaults(f);
        storeAccount();
    }
    // The remote-viewing account as the tuner sends it (enciphered), stored.
    void storeAccount() {
        AppPreferences& prefs = AppPreferences::instance();
        prefs.setString("outside_port", *ctAccountCodecEncode("5222 ", outside.accountKey));
        prefs.setString("outside_server",
                        *ctAccountCodecEncode("relay.example", outside.accountKey));
        bool written = false;
        // The write reports through a callback, so the wait below keeps a test from starting
        // without the user name. A failed write leaves written false and shows up as a timeout.
        prefs.writeSecret("outside_username", *ctAccountCodecEncode("u.x", outside.accountKey),
                          [&](const host::CredentialResult& r) { written = r.ok; });
        ASSERT_TRUE(test::waitUntil([&] { return written; }));
    }
    // Replaces the caller's outsideLimit, so the 1200 ms from fast() becomes 10 s; the other
    // timings pass through unchanged.
    void makeOutsideHome(SupervisorTimings t = fast()) {
        t.outsideLimit = 10s;
        makeHome(t);
    }
};

}  // namespace korvane::test
