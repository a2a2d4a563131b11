// Tuner discovery against the simulated tuner's SSDP side, over loopback: the open scan,
// its time limits, the paired search, the TCP fallback and answers that must not be trusted.

#include "connection/discover_device.h"
#include "core/app_preferences.h"
#include "fake_tuner_identity.h"
#include "host/credential_store.h"
#include "support/test_env.h"
#include "tuner_ssdp_sim.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace korvane;
using sim::TunerSsdpSim;

namespace {

// The test compares the whole datagram, so the two blank lines in front, the header order and the
// missing space after "ST:" all count. The paired search differs: it has that space and asks for
// MX 3.
const QByteArray kOpenScanBytes =
    "\r\n\r\nM-SEARCH * HTTP/1.1\r\nST:urn:dovrel-jp:device:Velkamo:1\r\nMAN: \"ssdp:discover\"\r\n"
    "MX: 5\r\nHOST: 239.255.255.250:1900\r\nContent-Length: 0\r\n\r\n";

QByteArray pairedBytes(const QString& uuid) {
    return "\r\n\r\nM-SEARCH * HTTP/1.1\r\nST: uuid:" + uuid.toUtf8() +
           "\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\nHOST: 239.255.255.250:1900\r\nContent-Length: "
           "0\r\n\r\n";
}

// Faults built field by field: `faults([](auto& f) { f.silent = true; })`.
template <class Edit>
TunerSsdpSim::Faults faults(Edit edit) {
    TunerSsdpSim::Faults f;
    edit(f);
    return f;
}

// The number is padded to twelve digits, so uuidOf(2) ends in 000000000002 and each simulated
// tuner gets a well-formed uuid of its own.
QString uuidOf(int n) {
    return QStringLiteral("4d696e69-5475-6e65-7230-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Runs the real scan controller against one or more simulated tuners on loopback. The lambdas
// given to the controller read and write the fixture's own state and outside members, so a test
// can set the link beforehand and check it afterwards.
class DiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, test::freshDir("prefs") + "/preferences.ini");
        // This first tuner takes a free port, and the search port is read back from it, so it has
        // to be running before the settings and the controller are made.
        first = addSim(1, {});
        settings.interfaces = InterfaceSelection::loopbackOnly();
        settings.ssdpPort = first->port();
        // Shortened limits, all well below the ten seconds for which the helpers wait, so a scan
        // ends by its own rules and not by the test's.
        settings.scanLimitMs = 4000;
        settings.scanIdleGraceMs = 500;
        settings.pairedWaitMs = 600;
        settings.probeConnectTimeoutMs = 500;
        // Listening is enough for the TCP probe: the system completes the connection without the
        // test accepting it.
        ASSERT_TRUE(probeServer.listen(QHostAddress::LocalHost, 0));
        settings.tunerProbePort = probeServer.serverPort();
        // Records each state the notifier reports from here on, so tests can check the sequence
        // and not just the final state.
        QObject::connect(&devices, &DeviceNotifier::changed,
                         [this](const DeviceState& s) { history.append(s); });
        // This is the fixture's own method, which builds the controller, not the one of QObject.
        connect();
    }
    // The preferences outlive the fixture and were given the address of its credential store, so
    // they are reset before that member goes away.
    void TearDown() override { AppPreferences::instance().resetForTests(); }

    // Another simulated tuner on the same loopback group and port.
    TunerSsdpSim* addSim(int n, const TunerSsdpSim::Faults& faults) {
        auto sim = std::make_unique<TunerSsdpSim>();
        TunerSsdpSim::Identity id;
        id.uuid = uuidOf(n);
        id.serial = QStringLiteral("SN%1").arg(n, 8, 10, QLatin1Char('0'));
        sim->setIdentity(id);
        sim->setFaults(faults);
        TunerSsdpSim::Options o;
        // Port 0 lets the system choose for the first tuner; the later ones take the same port, so
        // a single search reaches them all.
        o.port = sims.empty() ? 0 : sims.front()->port();
        QString error;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(sim->start(o, &error)) << error.toStdString();
        sims.push_back(std::move(sim));
        // The vector holds owners, so pointers given out earlier stay good when it grows.
        return sims.back().get();
    }

    // A test that changes the settings calls this again, so that a new controller takes them up.
    void connect() {
        controller = std::make_unique<DeviceScanController>(
            DiscoveryContext{settings, &devices, &connected, &identity,
                             LanLinkHooks{[this] { return state; },
                                          [this](KrConnectionState s) { state = s; },
                                          [this] { return outside; },
                                          {}}});
    }

    void scan() {
        bool ended = false;
        controller->discoverDevices({}, [&] { ended = true; });
        ASSERT_TRUE(test::waitUntil([&] { return ended; }, std::chrono::seconds(10)));
    }

    std::optional<DiscoveredDevice> paired(const QString& uuid) {
        bool ended = false;
        std::optional<DiscoveredDevice> out;
        controller->discoverPairedDeviceOnly(uuid, [&](std::optional<DiscoveredDevice> d) {
            out = d;
            ended = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return ended; }, std::chrono::seconds(10)));
        return out;
    }

    bool checkPaired(std::optional<DiscoveredDevice> pre = std::nullopt) {
        // The optional keeps "no answer yet" apart from an answer of false; a plain bool would end
        // the wait too early or hide a refusal.
        std::optional<bool> out;
        controller->checkPairedDevice2({}, pre, [&](bool ok) { out = ok; });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }, std::chrono::seconds(10)));
        return out.value_or(false);
    }

    // Writes the uuid, address and serial that checkPaired() later starts from, in the same way as
    // the code under test saves them.
    void save(const QString& uuid, const QString& ip, const QString& serial) {
        DeviceScanController::saveDevice({uuid, QHostAddress(ip), serial, {}, 8000});
    }

    // The expected serial joins the model and the announced serial, for example KRV-100_SN00000001
    // for tuner 1. The label is filled in only for open scans; paired results carry none.
    DiscoveredDevice expectedDevice(int n, const QString& label = {}) const {
        return {uuidOf(n), QHostAddress::LocalHost,
                QStringLiteral("KRV-100_SN%1").arg(n, 8, 10, QLatin1Char('0')), label, 8000};
    }

    host::MemoryCredentialStore secrets;
    std::vector<std::unique_ptr<TunerSsdpSim>> sims;
    TunerSsdpSim* first = nullptr;
    LanSettings settings;
    DeviceNotifier devices;
    ConnectedDevicesNotifier connected;
    test::FakeTunerIdentity identity;
    KrConnectionState state = KrConnectionState::searching;
    bool outside = false;
    QTcpServer probeServer;  // stands for the tuner's protocol port
    // Declared after the notifiers, the identity and the settings, so it is destroyed before the
    // objects it was given pointers to.
    std::unique_ptr<DeviceScanController> controller;
    QList<DeviceState> history;
};

TEST_F(DiscoveryTest, OpenScanSendsTheExactSearchAndListsATunerOnce) {
    TunerSsdpSim::Faults repeated;
    repeated.repeat = 3;  // the same tuner answers three times
    first->setFaults(repeated);
    scan();

    ASSERT_EQ(first->searches().size(), 1);
    EXPECT_EQ(first->searches()[0].bytes, kOpenScanBytes);
    EXPECT_EQ(first->searches()[0].from, QHostAddress::LocalHost);

    // Three states in all: a repeated answer that was listed or reported again would add a fourth.
    // The list survives the change to idle.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0], (DeviceState{DiscoveryStatus::scanning, {}}));
    EXPECT_EQ(history[1],
              (DeviceState{DiscoveryStatus::success, {expectedDevice(1, "デバイス1")}}));
    EXPECT_EQ(history[2], (DeviceState{DiscoveryStatus::idle, {expectedDevice(1, "デバイス1")}}));
}

TEST_F(DiscoveryTest, OpenScanIgnoresAnswersThatDoNotFitTheRules) {
    // Silencing the first tuner leaves only the ones below, each of which breaks a single rule
    // apart from the last.
    first->setFaults(faults([](auto& f) { f.silent = true; }));
    addSim(2, faults([](auto& f) { f.lowerCaseHeaders = true; }));
    addSim(3, faults([](auto& f) { f.noPortInLocation = true; }));
    addSim(4, faults([](auto& f) { f.otherModel = "XYZ-900"; }));
    addSim(5, faults([](auto& f) {
               f.locationHost = "127.0.1.9";
           }));  // another /24 than the interface
    addSim(6, {});
    scan();

    // Only the well-formed answer of a serviced model on the interface's /24 is listed.
    ASSERT_EQ(devices.state().devices.size(), 1);
    // Tuner 6 is called デバイス1 because labels count the tuners listed, not the answers received.
    EXPECT_EQ(devices.state().devices[0], expectedDevice(6, "デバイス1"));
    EXPECT_EQ(devices.state().status, DiscoveryStatus::idle);
}

TEST_F(DiscoveryTest, OpenScanEndsAfterTheIdleGrace) {
    // Grace 500 ms: a tuner 250 ms after the first is listed; one 2000 ms after the
    // second comes after the scan has ended.
    addSim(2, faults([](auto& f) { f.delayMs = 250; }));
    // Each new tuner starts the grace again: the second arrives at 250 ms, so the scan ends near
    // 750, long before this answer and before the limit of 4000.
    TunerSsdpSim* late = addSim(3, faults([](auto& f) { f.delayMs = 2000; }));
    scan();
    EXPECT_EQ(devices.state().devices, (QList<DiscoveredDevice>{expectedDevice(1, "デバイス1"),
                                                                expectedDevice(2, "デバイス2")}));
    // The late tuner did receive the search, so only its timing keeps it off the list.
    EXPECT_EQ(late->searches().size(), 1);
    EXPECT_EQ(devices.state().status, DiscoveryStatus::idle);
}

TEST_F(DiscoveryTest, OpenScanEndsAtItsOverallLimitEvenWhileTunersKeepComing) {
    // The answers at 0, 600 and 1200 ms each renew the grace of 1000. The third would keep the
    // scan open until 2200 and let in the one at 2100, but the limit closes it at 1800.
    settings.scanLimitMs = 1800;
    settings.scanIdleGraceMs = 1000;
    connect();
    first->setFaults(faults([](auto& f) { f.delayMs = 0; }));
    addSim(2, faults([](auto& f) { f.delayMs = 600; }));
    addSim(3, faults([](auto& f) { f.delayMs = 1200; }));
    addSim(4, faults([](auto& f) {
               f.delayMs = 2100;
           }));  // within the grace of the third, after the limit
    scan();
    EXPECT_EQ(devices.state().devices.size(), 3);
    EXPECT_EQ(devices.state().devices.back().uuid, uuidOf(3));
}

TEST_F(DiscoveryTest, OpenScanWithoutAnswersFailsAfterTheLimit) {
    settings.scanLimitMs = 600;
    connect();
    first->setFaults(faults([](auto& f) { f.silent = true; }));
    scan();
    // Scanning, failed, idle: the failure is reported as a state of its own before the scan comes
    // to rest with an empty list.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[1].status, DiscoveryStatus::failed);
    EXPECT_EQ(history[2], (DeviceState{DiscoveryStatus::idle, {}}));
}

TEST_F(DiscoveryTest, CancelEndsTheScanAtOnceWithTheTunersFoundSoFar) {
    // With the usual 500 ms the scan might end by itself before the cancel; this keeps it running
    // after the first tuner is found.
    settings.scanIdleGraceMs = 5000;
    connect();
    bool ended = false;
    controller->discoverDevices({}, [&] { ended = true; });
    ASSERT_TRUE(test::waitUntil([&] { return devices.state().devices.size() == 1; }));
    controller->cancel();
    // The state is checked with no wait in between, so cancel() has to set it before returning.
    // Only the end callback may come a little later.
    EXPECT_EQ(devices.state(),
              (DeviceState{DiscoveryStatus::idle, {expectedDevice(1, "デバイス1")}}));
    EXPECT_FALSE(controller->isScanning());
    EXPECT_TRUE(test::waitUntil([&] { return ended; }, std::chrono::milliseconds(200)));
}

TEST_F(DiscoveryTest, ANewScanEndsTheRunningOneFirst) {
    int firstEnded = 0, secondEnded = 0;
    controller->discoverDevices({}, [&] { ++firstEnded; });
    controller->discoverDevices({}, [&] { ++secondEnded; });
    // The bound of 200 ms is below the 500 ms grace, so the first scan can end in time only
    // because the second one replaced it.
    EXPECT_TRUE(test::waitUntil([&] { return firstEnded == 1; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(secondEnded, 0);
    ASSERT_TRUE(test::waitUntil([&] { return secondEnded == 1; }, std::chrono::seconds(10)));
    // The replaced scan must report its end exactly once, even after the second has finished.
    EXPECT_EQ(firstEnded, 1);
    EXPECT_EQ(devices.state(),
              (DeviceState{DiscoveryStatus::idle, {expectedDevice(1, "デバイス1")}}));
}

TEST_F(DiscoveryTest, AListenerMayCancelFromWithinTheAnswer) {
    bool ended = false;
    QObject::connect(&devices, &DeviceNotifier::changed, controller.get(),
                     [this](const DeviceState& s) {
                         // The cancel runs inside the signal that the scan raises while handling
                         // an answer, so the scan is ended beneath its own caller. It must still
                         // finish once and keep the tuner just added.
                         if (s.status == DiscoveryStatus::success) controller->cancel();
                     });
    controller->discoverDevices({}, [&] { ended = true; });
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(devices.state(),
              (DeviceState{DiscoveryStatus::idle, {expectedDevice(1, "デバイス1")}}));
}

TEST_F(DiscoveryTest, AScanWhosePageWentAwayReportsNothingMore) {
    bool mounted = true;
    bool ended = false;
    controller->discoverDevices([&] { return mounted; }, [&] { ended = true; });
    // The page goes away right after the start, before any answer is handled. The end callback
    // must still run, so that whoever started the scan learns that it is over.
    mounted = false;
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, std::chrono::seconds(10)));
    ASSERT_EQ(history.size(), 1);  // only the start: no device added, neither failed nor idle
    EXPECT_EQ(history[0].status, DiscoveryStatus::scanning);
}

TEST_F(DiscoveryTest, PairedSearchAsksForTheUuidAndFindsOnlyThatTuner) {
    addSim(2, {});
    const auto found = paired(uuidOf(2));
    ASSERT_TRUE(found.has_value());
    // No label here, unlike in an open scan.
    EXPECT_EQ(*found, expectedDevice(2));
    ASSERT_EQ(first->searches().size(), 1);
    // The first tuner shares the port and so sees the search as well, which lets the test check
    // the exact bytes; it stays quiet because the uuid is not its own.
    EXPECT_EQ(first->searches()[0].bytes, pairedBytes(uuidOf(2)));
    EXPECT_FALSE(first->searches()[0].answered);  // not its uuid

    // No tuner has this uuid, so the search runs out and gives an empty result instead of some
    // other tuner.
    EXPECT_FALSE(paired(uuidOf(77)).has_value());
}

TEST_F(DiscoveryTest, PairedRediscoveryFollowsAConfirmedNewSerialAndKeepsTheUuid) {
    // The uuid and address match the running tuner and only the serial is out of date, so the
    // serial is the one thing that needs confirming.
    save(uuidOf(1), "127.0.0.1", "KRV-100_OLD");
    // The tuner now announces SN00000001: taken only because its device information says so.
    identity.setTuner("127.0.0.1", "SN00000001");
    EXPECT_TRUE(checkPaired());
    EXPECT_EQ(connected.value(), (QList<DiscoveredDevice>{expectedDevice(1)}));
    EXPECT_EQ(state, KrConnectionState::connectLan);
    // The confirmed serial replaces the saved one, while the uuid, by which the tuner was
    // recognised, stays as it was.
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedSerial),
              "KRV-100_SN00000001");
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedUuid), uuidOf(1));
}

TEST_F(DiscoveryTest, PairedRediscoveryReusesAMatchingPreDiscoveredTuner) {
    save(uuidOf(1), "127.0.0.1", "KRV-100_SN00000001");
    // With the tuner silent, a search could not find it; the success has to come from the device
    // passed in.
    first->setFaults(faults([](auto& f) { f.silent = true; }));
    EXPECT_TRUE(checkPaired(expectedDevice(1)));
    EXPECT_TRUE(first->searches().isEmpty());
    EXPECT_TRUE(identity.asked().isEmpty());  // nothing changed, nothing to confirm

    first->clearFaults();
    // Uuid 9 does not match the saved uuid 1, so the device passed in is put aside and one search
    // goes out.
    DiscoveredDevice other = expectedDevice(9);
    EXPECT_TRUE(checkPaired(other));  // another uuid: a new search finds the saved tuner
    EXPECT_EQ(first->searches().size(), 1);
}

TEST_F(DiscoveryTest, TcpFallbackNeedsTheTunersOwnSerial) {
    // Each case saves tuner SN4242 and varies three things: the serial read at the saved address,
    // whether the port accepts, and whether the outside link is active.
    struct Case {
        const char* name;
        QString tunerSerial;  // what the device information at the saved address says
        bool listening;
        bool outsideActive;
        bool expected;
    };
    const QList<Case> cases{
        {"confirmed", "SN4242", true, false, true},
        {"another tuner answers", "SN9999", true, false, false},
        {"remote tunnel active", "SN4242", true, true, true},
        // Last: the port, once closed, is not opened again (something else may have it).
        {"protocol port closed", "SN4242", false, false, false},
    };
    first->setFaults(faults(
        [](auto& f) { f.silent = true; }));  // silent on SSDP while its protocol port accepts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved data, link state and connected list are set afresh for each case; otherwise the
        // first success would carry over into the refusals after it.
        save(uuidOf(42), "127.0.0.1", "KRV-100_SN4242");
        identity.setTuner("127.0.0.1", c.tunerSerial);
        if (!c.listening) probeServer.close();
        outside = c.outsideActive;
        connected.set({});
        state = KrConnectionState::searching;
        EXPECT_EQ(checkPaired(), c.expected);
        if (c.outsideActive) {
            // The check succeeds, yet neither the list nor the state changes while the outside
            // link is active.
            EXPECT_TRUE(connected.value().isEmpty());  // the tunnel still carries it
            EXPECT_EQ(state, KrConnectionState::searching);
        } else if (c.expected) {
            EXPECT_EQ(connected.value(),
                      (QList<DiscoveredDevice>{
                          {uuidOf(42), QHostAddress::LocalHost, "KRV-100_SN4242", {}, 8000}}));
            EXPECT_EQ(state, KrConnectionState::connectLan);
        } else {
            EXPECT_TRUE(connected.value().isEmpty());
            EXPECT_EQ(state, KrConnectionState::searching);
        }
        // Holds for every case: even when the address answers with SN9999, the saved serial is not
        // overwritten.
        EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedSerial),
                  "KRV-100_SN4242");
    }
}

TEST_F(DiscoveryTest, MissingSavedTunerMeansTunerless) {
    // The uuid and address are stored but no serial, which counts as having no saved tuner: the
    // state becomes tunerless and no search is sent.
    AppPreferences::instance().setString(prefkeys::connectedUuid, uuidOf(1));
    AppPreferences::instance().setString(prefkeys::connectedIp, "127.0.0.1");
    EXPECT_FALSE(checkPaired());
    EXPECT_EQ(state, KrConnectionState::tunerless);
    EXPECT_TRUE(connected.value().isEmpty());
    EXPECT_TRUE(first->searches().isEmpty());
}

// Answers that name the saved tuner but do not come from it, sent to the searching socket
// from other loopback addresses while the real tuner stays silent or answers late.
class SpoofTest : public DiscoveryTest {
  protected:
    void forgeOnSearch(const QList<std::pair<QString, QByteArray>>& forged) {
        // The forged answers go out when the simulated tuner reports the search, to the address
        // and port it came from, so they reach the very socket that is waiting. The list is
        // captured by value because the slot runs after this function has returned.
        QObject::connect(first, &TunerSsdpSim::searchReceived, first,
                         [this, forged](const TunerSsdpSim::Search& s) {
                             for (const auto& [from, bytes] : forged) {
                                 // Owned by the simulated tuner, so the socket stays open after
                                 // the slot returns and is freed with the tuner.
                                 auto* socket = new QUdpSocket(first);
                                 ASSERT_TRUE(socket->bind(QHostAddress(from), 0));
                                 socket->writeDatagram(bytes, s.from, s.fromPort);
                             }
                         });
    }
    // The uuid is used for both ST and USN, so the two agree. An extra header brings its own line
    // end, and the final one closes the header block.
    static QByteArray answer(const QString& location, const QString& usnUuid,
                             const QString& extra = {}) {
        return QStringLiteral(
                   "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: "
                   "http://%1:8000/KRV-100_SN00000001.xml\r\n"
                   "ST: uuid:%2\r\nUSN: uuid:%2\r\n%3\r\n")
            .arg(location, usnUuid, extra)
            .toUtf8();
    }
};

TEST_F(SpoofTest, ForgedAnswersDoNotChangeTheSavedTuner) {
    save(uuidOf(1), "127.0.0.1", "KRV-100_SN00000001");
    identity.setTuner("127.0.0.1", "SN00000001");
    // Neither a real answer nor the TCP fallback can succeed here, so a result of true could come
    // only from a forged answer.
    first->setFaults(faults([](auto& f) { f.silent = true; }));
    probeServer.close();  // and the saved address does not accept connections either
    forgeOnSearch({
        // the saved tuner's LOCATION, sent from elsewhere
        {"127.0.0.2", answer("127.0.0.1", uuidOf(1))},
        // the saved uuid in the text, another uuid announced
        {"127.0.0.3", answer("127.0.0.3", uuidOf(66), "X-NOTE: " + uuidOf(1) + "\r\n")},
        // a consistent answer from another address whose device information is not the tuner's
        {"127.0.0.4", answer("127.0.0.4", uuidOf(1))},
    });
    EXPECT_FALSE(checkPaired());
    EXPECT_TRUE(connected.value().isEmpty());
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedIp), "127.0.0.1");
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedSerial),
              "KRV-100_SN00000001");
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::connectedUuid), uuidOf(1));
    // The third answer agrees with itself, its LOCATION matching its sender, so it gets as far as
    // the device information. Nothing there confirms the tuner, and the saved address stays.
    EXPECT_TRUE(identity.asked().contains("http://127.0.0.4:8000"));
}

TEST_F(SpoofTest, TheRealTunerIsFoundBehindForgedAnswers) {
    save(uuidOf(1), "127.0.0.1", "KRV-100_SN00000001");
    // The real answer comes 200 ms after the forged ones but inside the 600 ms wait, so refusing
    // an answer must not end the search.
    first->setFaults(faults([](auto& f) { f.delayMs = 200; }));
    forgeOnSearch({
        {"127.0.0.2", answer("127.0.0.1", uuidOf(1))},
        {"127.0.0.3", answer("127.0.0.3", uuidOf(66), "X-NOTE: " + uuidOf(1) + "\r\n")},
        {"127.0.0.5", answer("127.0.0.5", "")},  // mentions nothing usable
    });
    EXPECT_TRUE(checkPaired());
    EXPECT_EQ(connected.value(), (QList<DiscoveredDevice>{expectedDevice(1)}));
    // The real tuner matches the saved address and serial, so there is no change that would need
    // confirming.
    EXPECT_TRUE(identity.asked().isEmpty());
}

TEST_F(SpoofTest, OpenScanDoesNotListAnAnswerFromAnotherHostThanItsLocation) {
    first->setFaults(faults([](auto& f) { f.silent = true; }));
    QObject::connect(first, &TunerSsdpSim::searchReceived, first,
                     [this](const TunerSsdpSim::Search& s) {
                         auto* socket = new QUdpSocket(first);
                         ASSERT_TRUE(socket->bind(QHostAddress("127.0.0.2"), 0));
                         socket->writeDatagram(answer("127.0.0.1", uuidOf(5)), s.from, s.fromPort);
                     });
    // With nothing listed the scan runs to its full limit, so a shorter one keeps the test quick.
    settings.scanLimitMs = 800;
    connect();
    scan();
    EXPECT_TRUE(devices.state().devices.isEmpty());
}

}  // namespace
