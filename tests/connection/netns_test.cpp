// The private-interface and same-subnet rules on a real private subnet: a veth pair between
// this (root) network namespace, 192.168.77.1, and a test namespace, 192.168.77.2 (with a
// second, public address 100.64.77.2/32 that nothing may use). A child process, this test
// binary itself, runs inside the namespace with the default interface rule; the parent
// plays the other side. Needs root; skipped where namespaces cannot be made. No traffic
// leaves the pair.

#include "connection/discover_device.h"
#include "connection/lan_addresses.h"
#include "connection/lan_handoff_server.h"
#include "connection/ssdp_discovery.h"
#include "connection/ssdp_message.h"
#include "connection/ssdp_responder.h"
#include "core/app_config.h"
#include "core/app_preferences.h"
#include "fake_tuner_identity.h"
#include "host/credential_store.h"
#include "support/test_env.h"
#include "tuner_ssdp_sim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstddef>
#include <cstdio>
#include <cstring>

using namespace korvane;
using sim::TunerSsdpSim;

namespace {

const QString kHostAddress = QStringLiteral("192.168.77.1");
const QString kChildAddress = QStringLiteral("192.168.77.2");
const QString kPublicAddress = QStringLiteral("100.64.77.2");
const QString kUuidA = QStringLiteral("4d696e69-5475-6e65-7230-00000000000a");
const QString kUuidB = QStringLiteral("4d696e69-5475-6e65-7230-00000000000b");
const QString kUuidC = QStringLiteral("4d696e69-5475-6e65-7230-00000000000c");

QString childMode() { return qEnvironmentVariable("KORVANE_NETNS_CHILD"); }

// ---------------------------------------------------------------------------------------
// Inside the namespace

struct ChildFixture {
    ChildFixture() {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, test::freshDir("prefs") + "/preferences.ini");
        AppConfig::instance().reload();
    }
    ~ChildFixture() { AppPreferences::instance().resetForTests(); }
    host::MemoryCredentialStore secrets;
};

// This computer's side of discovery, with the interfaces the default rule gives.
TEST(DISABLED_NetnsChild, AppSide) {
    ASSERT_EQ(childMode(), "app");
    ChildFixture fixture;
    LanSettings settings = LanSettings::fromConfig();
    ASSERT_TRUE(settings.interfaces.includesDefault());
    ASSERT_FALSE(settings.interfaces.includesLoopback());
    settings.scanLimitMs = 3000;
    settings.scanIdleGraceMs = 800;
    settings.pairedWaitMs = 800;

    DeviceNotifier devices;
    ConnectedDevicesNotifier connected;
    test::FakeTunerIdentity identity;
    KrConnectionState state = KrConnectionState::searching;
    DeviceScanController controller(
        DiscoveryContext{settings, &devices, &connected, &identity,
                         LanLinkHooks{[&] { return state; },
                                      [&](KrConnectionState s) { state = s; },
                                      [] { return false; },
                                      {}}});

    // Only the private address of the veth is a candidate: not loopback, not the public one.
    const auto candidates = controller.candidates();
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].local, QHostAddress(kChildAddress));
    EXPECT_TRUE(controller.hasSameSubnetInterface(kHostAddress));
    EXPECT_FALSE(controller.hasSameSubnetInterface("10.99.0.1"));
    EXPECT_EQ(pickLocalIpForPeer(kHostAddress, settings.interfaces), kChildAddress);

    // The open scan lists the tuner on our /24, not the one whose LOCATION names another.
    bool ended = false;
    controller.discoverDevices({}, [&] { ended = true; });
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, std::chrono::seconds(10)));
    ASSERT_EQ(devices.state().devices.size(), 1);
    EXPECT_EQ(devices.state().devices[0], (DiscoveredDevice{kUuidA, QHostAddress(kHostAddress),
                                                            "KRV-100_SNA", "デバイス1", 8000}));

    auto paired = [&](const QString& uuid) {
        std::optional<std::optional<DiscoveredDevice>> out;
        controller.discoverPairedDeviceOnly(uuid,
                                            [&](std::optional<DiscoveredDevice> d) { out = d; });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }, std::chrono::seconds(10)));
        return out.value_or(std::nullopt);
    };
    EXPECT_EQ(paired(kUuidA),
              (DiscoveredDevice{kUuidA, QHostAddress(kHostAddress), "KRV-100_SNA", {}, 8000}));
    EXPECT_FALSE(paired(kUuidB).has_value());  // its answer names a host it does not come from

    // The TCP fallback reaches a saved tuner on our /24 and is taken once its serial is
    // confirmed; towards any other subnet nothing is even tried.
    auto check = [&] {
        std::optional<bool> out;
        controller.checkPairedDevice2({}, std::nullopt, [&](bool ok) { out = ok; });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }, std::chrono::seconds(10)));
        return out.value_or(false);
    };
    identity.setTuner(kHostAddress, "SNC");
    DeviceScanController::saveDevice({kUuidC, QHostAddress(kHostAddress), "KRV-100_SNC", {}, 8000});
    EXPECT_TRUE(check());
    EXPECT_EQ(
        connected.value(),
        (QList<DiscoveredDevice>{{kUuidC, QHostAddress(kHostAddress), "KRV-100_SNC", {}, 8000}}));
    EXPECT_EQ(state, KrConnectionState::connectLan);

    connected.set({});
    const int asked = identity.asked().size();
    DeviceScanController::saveDevice({kUuidC, QHostAddress("10.99.0.1"), "KRV-100_SNC", {}, 8000});
    EXPECT_FALSE(check());
    EXPECT_EQ(identity.asked().size(), asked);
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedIp), "10.99.0.1");
}

// The TV edition waiting for a hand-off, on the standard ports inside the namespace.
TEST(DISABLED_NetnsChild, TvSide) {
    ASSERT_EQ(childMode(), "tv");
    ChildFixture fixture;
    const LanSettings lan = LanSettings::fromConfig();
    ASSERT_EQ(lan.ssdpPort, 1900);
    test::FakeTunerIdentity identity;
    identity.setTuner(kHostAddress, "SNA");
    std::optional<DiscoveredDevice> received;
    LanHandoffServer server(HandoffSettings::fromConfig(), lan.interfaces, &identity,
                            [&](const QVariantMap&, const DiscoveredDevice& d) { received = d; });
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    EXPECT_EQ(server.port(), 8765);
    EXPECT_EQ(server.listeningAddresses(), (QList<QHostAddress>{QHostAddress(kChildAddress)}));
    SsdpResponder responder(lan, ssdp::kTvUniqueServiceName, server.port());
    responder.setDeviceName(QStringLiteral("Namespace TV"));
    ASSERT_TRUE(responder.start(&error)) << error.toStdString();

    // Not reachable on loopback inside the namespace either.
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, 8765);
    EXPECT_FALSE(local.waitForConnected(1000));

    std::printf("READY\n");
    std::fflush(stdout);
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*received,
              (DiscoveredDevice{kUuidA, QHostAddress(kHostAddress), "KRV-100_SNA", {}, 8000}));
    test::spin(std::chrono::milliseconds(200));  // the 200 is on its way out
}

// ---------------------------------------------------------------------------------------
// The parent: namespace, veth pair, the other side of each exchange

QString run(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000))
        return QStringLiteral("ip %1: did not finish").arg(args.join(' '));
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QStringLiteral("ip %1: %2")
            .arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    }
    return {};
}

class NetnsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!childMode().isEmpty()) GTEST_SKIP() << "the namespace child runs only its own part";
        if (::geteuid() != 0)
            KORVANE_SKIP_NEEDS("root: network namespaces (the private-subnet test)");
        if (QStandardPaths::findExecutable("ip").isEmpty())
            KORVANE_SKIP_NEEDS("iproute2 (ip) for network namespaces");
        // The test subnet is one per network stack: two runs at once (two checkouts testing
        // side by side, or one in a chroot beside one outside it) would put the same address
        // on two links. They take turns on a name of the stack's own (an abstract socket,
        // shared by every file system root and let go when its process ends).
        if (!takeSubnetTurn(std::chrono::seconds(120)))
            KORVANE_SKIP_NEEDS("the test subnet, which another run on this machine holds");
        const QString id = QString::number(::getpid() % 1000000);
        ns = "kvt" + id;
        hostIf = "kvh" + id;
        childIf = "kvn" + id;
        for (const QStringList& args : QList<QStringList>{
                 {"netns", "add", ns},
                 {"link", "add", hostIf, "type", "veth", "peer", "name", childIf, "netns", ns},
                 {"addr", "add", kHostAddress + "/24", "dev", hostIf},
                 {"link", "set", hostIf, "up"},
                 {"-n", ns, "addr", "add", kChildAddress + "/24", "dev", childIf},
                 {"-n", ns, "addr", "add", kPublicAddress + "/32", "dev", childIf},
                 {"-n", ns, "link", "set", childIf, "up"},
                 {"-n", ns, "link", "set", "lo", "up"}}) {
            const QString error = run(args);
            if (!error.isEmpty()) {
                TearDown();
                KORVANE_SKIP_NEEDS("network namespaces, which cannot be made here: ")
                    << error.toStdString();
            }
            made = true;
        }
        // The veth carrier comes up asynchronously.
        test::waitUntil([&] {
            const QNetworkInterface nic = QNetworkInterface::interfaceFromName(hostIf);
            return nic.isValid() && (nic.flags() & QNetworkInterface::IsRunning);
        });
    }
    void TearDown() override {
        if (child) {
            child->kill();
            child->waitForFinished(2000);
            child.reset();
        }
        if (made) {
            run({"netns", "del", ns});
            run({"link", "del", hostIf});  // normally gone with the namespace already
            made = false;
        }
        if (_subnetTurn >= 0) ::close(_subnetTurn);
        _subnetTurn = -1;
    }

    // Starts this binary inside the namespace to run one child part.
    void startChild(const QString& mode, const QByteArray& config) {
        const QString configPath = test::freshDir("child-" + mode) + "/config.ini";
        QFile f(configPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(config);
        f.close();
        child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVANE_NETNS_CHILD", mode);
        env.insert("KORVANE_CONFIG", configPath);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(child.get(), &QProcess::readyRead,
                         [this] { childOutput += child->readAll(); });
        const QString part =
            mode == "app" ? "DISABLED_NetnsChild.AppSide" : "DISABLED_NetnsChild.TvSide";
        child->start("ip", {"netns", "exec", ns, QCoreApplication::applicationFilePath(),
                            "--gtest_also_run_disabled_tests", "--gtest_filter=" + part});
        ASSERT_TRUE(child->waitForStarted(5000));
    }
    void expectChildPassed(std::chrono::seconds limit) {
        ASSERT_TRUE(test::waitUntil([&] { return child->state() == QProcess::NotRunning; }, limit))
            << childOutput.toStdString();
        childOutput += child->readAll();
        EXPECT_EQ(child->exitCode(), 0) << childOutput.toStdString();
        EXPECT_TRUE(childOutput.contains("[  PASSED  ] 1 test")) << childOutput.toStdString();
    }

    // Binds the stack-wide name, trying again until `limit` while another run holds it.
    bool takeSubnetTurn(std::chrono::milliseconds limit) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        static const char kName[] = "korvane-netns-test-subnet";
        std::memcpy(address.sun_path + 1, kName, sizeof kName - 1);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof kName);
        QDeadlineTimer deadline(limit);
        while (true) {
            _subnetTurn = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (_subnetTurn >= 0 &&
                ::bind(_subnetTurn, reinterpret_cast<sockaddr*>(&address), length) == 0)
                return true;
            if (_subnetTurn >= 0) ::close(_subnetTurn);
            _subnetTurn = -1;
            if (deadline.hasExpired()) return false;
            QThread::msleep(100);
        }
    }
    int _subnetTurn = -1;
    QString ns, hostIf, childIf;
    bool made = false;
    std::unique_ptr<QProcess> child;
    QByteArray childOutput;
};

TEST_F(NetnsTest, DiscoveryKeepsToPrivateInterfacesAndItsSubnet) {
    // Two tuners on our side of the pair: A is well-formed, B names a host on another /24.
    TunerSsdpSim a, b;
    TunerSsdpSim::Identity ia;
    ia.uuid = kUuidA;
    ia.serial = "SNA";
    a.setIdentity(ia);
    TunerSsdpSim::Identity ib;
    ib.uuid = kUuidB;
    ib.serial = "SNB";
    b.setIdentity(ib);
    TunerSsdpSim::Faults elsewhere;
    elsewhere.locationHost = "192.168.78.1";
    b.setFaults(elsewhere);
    TunerSsdpSim::Options o;
    o.port = 0;
    o.joinOn = {hostIf};
    o.address = QHostAddress(kHostAddress);
    QString error;
    ASSERT_TRUE(a.start(o, &error)) << error.toStdString();
    o.port = a.port();
    ASSERT_TRUE(b.start(o, &error)) << error.toStdString();
    QTcpServer protocolPort;  // the tuner's protocol port for the TCP probe
    ASSERT_TRUE(protocolPort.listen(QHostAddress(kHostAddress), 0));
    int probes = 0;
    QObject::connect(&protocolPort, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = protocolPort.nextPendingConnection()) {
            ++probes;
            s->deleteLater();
        }
    });

    startChild("app", QStringLiteral("[discovery]\nssdp_port=%1\nprobe_port=%2\n")
                          .arg(a.port())
                          .arg(protocolPort.serverPort())
                          .toUtf8());
    expectChildPassed(std::chrono::seconds(40));

    ASSERT_FALSE(a.searches().isEmpty());
    for (const TunerSsdpSim::Search& s : a.searches()) {
        EXPECT_EQ(s.from,
                  QHostAddress(kChildAddress));  // never from loopback or the public address
    }
    EXPECT_EQ(a.searches().size(), b.searches().size());
    EXPECT_EQ(probes, 1);  // only towards the saved tuner on the shared /24
}

TEST_F(NetnsTest, HandOffToATvOnThePrivateSubnet) {
    startChild("tv", QByteArray());
    ASSERT_TRUE(
        test::waitUntil([&] { return childOutput.contains("READY"); }, std::chrono::seconds(20)))
        << childOutput.toStdString();

    // The sender searches on our end of the pair only.
    LanSettings lan;
    lan.interfaces = InterfaceSelection::parse(hostIf);
    SsdpDiscoveryClient client(lan);
    SsdpDiscoveryClient::Timing timing;
    timing.listenMs = 400;
    timing.backoffMs = 100;
    client.setTiming(timing);
    std::optional<QList<TvCandidate>> found;
    client.discover([&](const QList<TvCandidate>& c) { found = c; });
    ASSERT_TRUE(test::waitUntil([&] { return found.has_value(); }, std::chrono::seconds(15)));
    ASSERT_EQ(found->size(), 1) << childOutput.toStdString();
    const TvCandidate& tv = found->front();
    EXPECT_EQ(tv.address, QHostAddress(kChildAddress));
    EXPECT_EQ(tv.location,
              QUrl("http://192.168.77.2:8765/health"));  // the facing address, never 0.0.0.0
    EXPECT_EQ(tv.friendlyName, "Namespace TV");

    QNetworkAccessManager nam;
    QNetworkReply* health = nam.get(QNetworkRequest(QUrl("http://192.168.77.2:8765/health")));
    ASSERT_TRUE(test::waitUntil([&] { return health->isFinished(); }));
    EXPECT_EQ(health->readAll(), R"({"ok":true})");
    delete health;

    QNetworkRequest request(tv.handoffUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.post(
        request, handoff::body({kUuidA, QHostAddress(kHostAddress), "KRV-100_SNA", {}, 8000}));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), R"({"status":"ok"})");
    delete reply;
    expectChildPassed(std::chrono::seconds(20));
}

}  // namespace
