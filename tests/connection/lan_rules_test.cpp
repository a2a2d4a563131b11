// The pure rules of the LAN services: address texts, local-address choice, interface
// names, the saved tuner, SSDP texts and the hand-off body.

#include "connection/discover_device.h"
#include "connection/fw_info.h"
#include "connection/lan_addresses.h"
#include "connection/ssdp_discovery.h"
#include "connection/ssdp_message.h"
#include "connection/tuner_ports.h"
#include "connection/tv_common.h"
#include "core/app_config.h"
#include "core/app_preferences.h"
#include "host/credential_store.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The cases fix the order of the rules: first a private address in the peer's /24, then a wired
// interface, then a wireless one, then the first private address in the list.
TEST(NetworkUtilsTest, PicksTheLocalAddressFacingAPeer) {
    struct Case {
        const char* name;
        QList<LocalIpCandidate> candidates;
        QString peer;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"same /24 wins", {{"192.168.10.5", "en0"}, {"10.0.0.3", "en7"}}, "10.0.0.20", "10.0.0.3"},
        {"the only private one", {{"192.168.10.5", "en0"}}, "10.0.0.20", "192.168.10.5"},
        {"wired before wireless",
         {{"192.168.1.5", "wlan0"}, {"10.1.1.1", "eth0"}},
         "172.20.0.1",
         "10.1.1.1"},
        {"wireless when no wired",
         {{"192.168.1.5", "tun0"}, {"10.1.1.1", "wlp2s0"}},
         "172.20.0.1",
         "10.1.1.1"},
        {"first private otherwise",
         {{"192.168.1.5", "tun0"}, {"10.1.1.1", "tap1"}},
         "172.20.0.1",
         "192.168.1.5"},
        {"public ones never",
         {{"203.0.113.5", "eth0"}, {"127.0.0.1", "lo"}},
         "203.0.113.9",
         std::nullopt},
        {"peer not IPv4 skips the subnet rule",
         {{"192.168.1.5", "wlan0"}, {"10.1.1.1", "eth0"}},
         "fe80::1",
         "10.1.1.1"},
        {"nothing", {}, "10.0.0.1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pickBestLocalIpForPeer(c.candidates, c.peer), c.expected) << c.name;
    }
}

TEST(NetworkUtilsTest, ReadsIpv4Texts) {
    for (const auto& [a, b, same] : {std::tuple{"10.0.0.1", "10.0.0.254", true},
                                     {"10.0.0.1", "10.0.1.1", false},
                                     {"10.0.0", "10.0.0.1", false},
                                     {"192.168.001.5", "192.168.1.9", true},
                                     {"::1", "::1", false},
                                     {"a.b.c.d", "a.b.c.d", false}}) {
        EXPECT_EQ(isSameSubnet24(a, b), same) << a << " " << b;
    }
    // Tests the edges of the private ranges. In 172.x the second number must be from 16 to 31, so
    // 15 and 32 fail. Loopback, IPv6 and incomplete texts are not private IPv4.
    for (const auto& [text, priv] : {std::pair{"172.15.0.1", false},
                                     {"172.32.0.1", false},
                                     {"172.16.0.1", true},
                                     {"172.31.255.255", true},
                                     {"192.169.0.1", false},
                                     {"192.168.0.1", true},
                                     {"10.255.0.1", true},
                                     {"127.0.0.1", false},
                                     {"fd00::1", false},
                                     {"10.0.0", false},
                                     {"", false}}) {
        EXPECT_EQ(isPrivateIPv4(text), priv) << text;
    }
}

TEST(NetworkHelperTest, InterfaceNamesAndAddressCodes) {
    const QList<LanInterface> nics{{"utun3", 1, false, {QHostAddress("10.8.0.2")}},
                                   {"bridge0", 2, false, {QHostAddress("192.168.2.1")}},
                                   {"rmnet_data0", 3, false, {QHostAddress("10.20.0.2")}},
                                   {"usb0", 4, false, {QHostAddress("192.168.42.2")}}};
    // The rmnet and usb interfaces drop out, while utun3 and bridge0 stay, in their original
    // order.
    EXPECT_EQ(network_helper::getValidLanIp(nics),
              (QList<QHostAddress>{QHostAddress("10.8.0.2"), QHostAddress("192.168.2.1")}));
    // Tuner discovery leaves out more kinds of interface than the tunnel's list.
    for (const auto& [name, tunnel, discovery] : {std::tuple{"eth0", false, false},
                                                  {"rmnet0", true, true},
                                                  {"x_rmnet", true, true},
                                                  {"usb0", true, true},
                                                  {"utun2", false, true},
                                                  {"bridge100", false, true},
                                                  {"p2p0", false, true},
                                                  {"awdl0", false, true},
                                                  {"Usb0", false, false}}) {
        // "rmnet" counts anywhere in the name, as x_rmnet shows, and case matters: Usb0 passes
        // both filters although usb0 is stopped by both.
        EXPECT_EQ(network_helper::isMobileInterfaceName(name), tunnel) << name;
        EXPECT_EQ(DeviceScanController::isMobileIfaceName(name), discovery) << name;
    }
    // Despite its name the function yields text: two hex digits for each number, so 192, 168, 1,
    // 20 become C0, A8, 01, 14. Small numbers keep their leading zero, as 0A for 10 does.
    EXPECT_EQ(network_helper::ipv4StringToUint32("192.168.1.20"), "0xC0A80114");
    EXPECT_EQ(network_helper::ipv4StringToUint32("10.0.0.1"), "0x0A000001");
    QString error;
    // A bad address gives an empty result, and the reason goes into the optional error argument
    // with the text as it was passed.
    EXPECT_FALSE(network_helper::ipv4StringToUint32("10.0.1", &error));
    EXPECT_EQ(error, "Invalid IPv4: 10.0.1");
    EXPECT_FALSE(network_helper::ipv4StringToUint32("10.0.x.1", &error));
}

TEST(LanAddressTest, SubnetMasksAndLiterals) {
    const QHostAddress a("192.168.1.10");
    EXPECT_TRUE(DeviceScanController::isSameSubnet(a, QHostAddress("192.168.1.200"), 24));
    EXPECT_FALSE(DeviceScanController::isSameSubnet(a, QHostAddress("192.168.2.10"), 24));
    EXPECT_TRUE(DeviceScanController::isSameSubnet(a, QHostAddress("10.0.0.1"), 0));
    EXPECT_FALSE(DeviceScanController::isSameSubnet(a, QHostAddress("192.168.1.11"), 32));
    EXPECT_FALSE(DeviceScanController::isSameSubnet(a, QHostAddress("::1"), 24));
    // fd00::1 is a unique local address in IPv6, but this rule accepts private IPv4 alone.
    EXPECT_FALSE(DeviceScanController::isPrivateIp(QHostAddress("fd00::1")));

    // Just full literals pass. Many system parsers also take short forms such as 127.1, hex parts,
    // or 010 as octal 8, so one text could mean different hosts to different readers. Spaces
    // around the address are refused, not trimmed.
    for (const auto& [text, ok] : {std::pair{"192.168.1.20", true},
                                   {"::1", true},
                                   {"127.1", false},
                                   {"1", false},
                                   {"010.0.0.1", false},
                                   {" 10.0.0.1", false},
                                   {"192.168.1.300", false},
                                   {"0x7f.0.0.1", false},
                                   {"1.2.3.4.5", false},
                                   {"", false}}) {
        EXPECT_EQ(parseIpLiteral(text).has_value(), ok) << text;
    }

    const InterfaceSelection lo = InterfaceSelection::loopbackOnly();
    EXPECT_TRUE(lo.isLanAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(lo.isLanAddress(QHostAddress("192.168.77.2")));
    EXPECT_FALSE(lo.isLanAddress(QHostAddress("100.64.77.2")));
    EXPECT_FALSE(InterfaceSelection().isLanAddress(QHostAddress::LocalHost));
    // Spaces are trimmed and repeated names are kept once. The words "default" and "loopback" set
    // flags and do not appear among the names.
    const InterfaceSelection mixed = InterfaceSelection::parse(" default , loopback,veth1,veth1");
    EXPECT_TRUE(mixed.includesDefault());
    EXPECT_TRUE(mixed.includesLoopback());
    EXPECT_EQ(mixed.names(), QStringList{"veth1"});
    EXPECT_FALSE(InterfaceSelection::parse("veth1").includesDefault());
    // Naming an interface switches the default off, but a list with nothing except empty entries
    // falls back to it.
    EXPECT_TRUE(InterfaceSelection::parse(" , ").includesDefault());
    for (const LanInterface& nic : lo.list()) {
        EXPECT_TRUE(nic.loopback);
        EXPECT_TRUE(nic.addresses.contains(QHostAddress::LocalHost));
    }
    // One loopback address alone: the rest of loopback does not count.
    for (const QString& text : {QString("127.0.0.1"), QString("default,127.0.0.1")}) {
        const InterfaceSelection one = InterfaceSelection::parse(text);
        EXPECT_TRUE(one.includesLoopback());
        EXPECT_TRUE(one.isLanAddress(QHostAddress::LocalHost));
        EXPECT_FALSE(one.isLanAddress(QHostAddress("127.0.0.2")));
        QList<QHostAddress> listed;
        for (const LanInterface& nic : one.list()) {
            // With "default" in the text, the list may also hold this machine's other interfaces,
            // so loopback addresses are gathered alone before the comparison.
            if (nic.loopback) listed += nic.addresses;
        }
        EXPECT_EQ(listed, QList<QHostAddress>{QHostAddress::LocalHost});
    }
    // When both the address and the word "loopback" are given, the wider one holds.
    EXPECT_TRUE(
        InterfaceSelection::parse("127.0.0.1,loopback").isLanAddress(QHostAddress("127.0.0.2")));
    EXPECT_TRUE(lo.isLanAddress(QHostAddress("127.0.0.2")));
}

TEST(LanSettingsTest, ReadsTheConfigurationFile) {
    const QString path = test::freshDir("config") + "/config.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[discovery]\ninterfaces=loopback\nssdp_group=127.0.0.1\nssdp_port=41900\nmodels=\"KRV-100,"
        " KRV-200\"\n"
        "probe_port=70000\n[handoff]\nport=0\n[firmware]\ninfo_url=http://127.0.0.1:1/info.json\n"
        "allowed_hosts=\"a.example.test, B.example.test\"\n");
    f.close();
    qputenv("KORVANE_CONFIG", path.toUtf8());
    // AppConfig is shared by the whole process and keeps what it has read, so a changed file or
    // variable takes effect after a reload.
    AppConfig::instance().reload();
    const LanSettings lan = LanSettings::fromConfig();
    EXPECT_TRUE(lan.interfaces.includesLoopback());
    EXPECT_FALSE(lan.interfaces.includesDefault());
    EXPECT_EQ(lan.ssdpGroup, QHostAddress::LocalHost);
    // A unicast group is allowed, which lets a search go straight to a simulator on this machine.
    EXPECT_FALSE(lan.groupIsMulticast());
    EXPECT_EQ(lan.ssdpPort, 41900);
    EXPECT_EQ(lan.servicedModels, (QStringList{"KRV-100", "KRV-200"}));
    EXPECT_EQ(lan.tunerProbePort, 50051);  // out of range: the default
    // Zero is kept for the hand-off port, while 70000 for the probe port above is replaced by its
    // default.
    EXPECT_EQ(HandoffSettings::fromConfig().port, 0);
    const FirmwareSettings fw = FirmwareSettings::fromConfig();
    EXPECT_EQ(fw.infoUrl, "http://127.0.0.1:1/info.json");
    // Host names are turned to lower case when read, because they do not depend on case:
    // B.example.test becomes b.example.test.
    EXPECT_EQ(fw.allowedHosts, (QStringList{"a.example.test", "b.example.test"}));

    // Points at a path where this test writes no file, which gives the built-in defaults and also
    // keeps the values above from reaching later tests.
    qputenv("KORVANE_CONFIG", (test::sandboxDir() + "/no-config.ini").toUtf8());
    AppConfig::instance().reload();
    const LanSettings defaults = LanSettings::fromConfig();
    EXPECT_TRUE(defaults.interfaces.includesDefault());
    EXPECT_FALSE(defaults.interfaces.includesLoopback());
    EXPECT_EQ(defaults.ssdpGroup, QHostAddress("239.255.255.250"));
    EXPECT_EQ(defaults.ssdpPort, 1900);
    EXPECT_EQ(HandoffSettings::fromConfig().port, 8765);
}

// Every reader of a port setting means the same port: out of range is the default for
// all of them, never a wrapped-around number for some.
TEST(LanSettingsTest, PortsOutOfRangeAreTheDefaultForEveryReader) {
    const QString path = test::freshDir("config") + "/config.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Cut to 16 bits, 70000 would become 4464, 65536 would become 0 and -1 would become 65535.
    // Each looks like a usable port, so the range has to be checked before the number is narrowed.
    f.write(
        "[tuner]\nhttp_port=70000\nhttp_port_cmfv=-1\nhttp_port_cmfa=8103\n"
        "[grpc]\nport=99999\nport_epg=0\nport_thumbnail=51052\n"
        "[discovery]\nssdp_port=65536\n[handoff]\nport=-5\n");
    f.close();
    qputenv("KORVANE_CONFIG", path.toUtf8());
    AppConfig::instance().reload();
    const TunerPorts ports = TunerPorts::fromConfig();
    EXPECT_EQ(ports.stream, 8000);
    EXPECT_EQ(ports.streamCmfv, 8002);
    // Valid values next to bad ones are kept: 8103 and 51052 stay, while their neighbours fall
    // back one by one.
    EXPECT_EQ(ports.streamCmfa, 8103);
    EXPECT_EQ(ports.grpc.general, 50051);
    // For a gRPC port zero is out of range and gives the default, unlike the hand-off port, which
    // may be 0.
    EXPECT_EQ(ports.grpc.epg, 50052);
    EXPECT_EQ(ports.grpc.thumbnail, 51052);
    const LanSettings lan = LanSettings::fromConfig();
    // Two classes read the web port from the same setting, so they must agree on the fallback too.
    EXPECT_EQ(lan.tunerWebPort, ports.stream);
    EXPECT_EQ(lan.ssdpPort, 1900);
    EXPECT_EQ(HandoffSettings::fromConfig().port, HandoffSettings::kDefaultPort);
    qputenv("KORVANE_CONFIG", (test::sandboxDir() + "/no-config.ini").toUtf8());
    AppConfig::instance().reload();
}

TEST(SavedTunerTest, DefaultsEqualityAndRoundTrip) {
    host::MemoryCredentialStore secrets;
    // Preferences are shared by the process, so they are cleared and given an empty file and a
    // credential store in memory before anything is read.
    AppPreferences::instance().resetForTests();
    AppPreferences::instance().init(&secrets, test::freshDir("saved") + "/preferences.ini");
    const DiscoveredDevice none = DeviceScanController::getSavedDevice();
    // With nothing saved, the result is not empty: it is loopback with port 8000 and no uuid,
    // serial or label.
    EXPECT_EQ(none, (DiscoveredDevice{"", QHostAddress::LocalHost, "", "", 8000}));
    EXPECT_EQ(none.toHttpUrl(), "http://127.0.0.1:8000");

    const DiscoveredDevice scanned{"ab-12", QHostAddress("192.168.1.20"), "KRV-100_SN7",
                                   "デバイス1", 8000};
    DeviceScanController::saveDevice(scanned);
    const DiscoveredDevice saved = DeviceScanController::getSavedDevice();
    EXPECT_NE(saved, scanned);  // the scan result carries its label
    EXPECT_EQ(saved, DeviceScanController::getSavedDevice());
    // Equal devices must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(saved), qHash(DeviceScanController::getSavedDevice()));
    EXPECT_EQ(saved.toHttpUrl(), "http://192.168.1.20:8000");
    EXPECT_EQ(saved.serialNumber(), "SN7");
    // The serial number is what follows the last underscore, so a model name may contain
    // underscores itself.
    EXPECT_EQ(DiscoveredDevice::serialNumberOf("A_B_C"), "C");
    // QJsonObject keeps its keys sorted, which makes the exact text a stable thing to compare.
    EXPECT_EQ(
        QJsonDocument(scanned.toJson()).toJson(QJsonDocument::Compact),
        R"({"address":"192.168.1.20","deviceSerial":"KRV-100_SN7","label":"デバイス1","port":8000,"uuid":"ab-12"})");

    // A stored address that cannot be read gives a null address, not the loopback default, so a
    // damaged entry differs from a missing one.
    AppPreferences::instance().setString(prefkeys::connectedIp, "not-an-ip");
    EXPECT_TRUE(DeviceScanController::getSavedDevice().address.isNull());
    // The credential store is a local object whose address the shared preferences were given, so
    // they are reset before it goes out of scope.
    AppPreferences::instance().resetForTests();
}

TEST(SsdpMessageTest, ReadsTunerAnswers) {
    const QString good =
        "HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.20:64220/KRV-100_SN12-3.xml\r\n"
        "USN: uuid:4D69-aa::urn:dovrel-jp:device:Velkamo:1\r\n\r\n";
    const auto m = ssdp::matchLocation(good);
    ASSERT_TRUE(m);
    // The file name in LOCATION is split at the underscore: KRV-100_SN12-3.xml gives the model
    // KRV-100 and the serial SN12-3. The port is required but is not part of the host.
    EXPECT_EQ(m->host, "192.168.1.20");
    EXPECT_EQ(m->model, "KRV-100");
    EXPECT_EQ(m->serial, "SN12-3");
    // The uuid ends before the second "::" part and keeps its case.
    EXPECT_EQ(ssdp::matchUuid(good), "4D69-aa");
    for (const char* bad :
         {"location: http://192.168.1.20:80/KRV-100_SN1.xml",       // header case
          "LOCATION: http://192.168.1.20/KRV-100_SN1.xml",          // no port
          "LOCATION: http://192.168.1.20:80/desc/KRV-100_SN1.xml",  // not right after "/"
          "LOCATION: ftp://192.168.1.20:80/KRV-100_SN1.xml",
          "LOCATION: http://192.168.1.20:80/KRV-100SN1.xml"}) {
        EXPECT_FALSE(ssdp::matchLocation(bad)) << bad;
    }
    // https, a host name in place of an address and a missing space after the colon are all
    // accepted.
    EXPECT_TRUE(ssdp::matchLocation("LOCATION:https://tuner:1/M_S.xml"));
    EXPECT_FALSE(ssdp::matchUuid("USN: UUID:abc"));
}

TEST(SsdpMessageTest, TvSearchAndAnswerTexts) {
    // The whole datagram is compared, since line ends and the closing blank line are part of the
    // format.
    EXPECT_EQ(
        ssdp::tvSearchDatagram(),
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
        "ST: urn:dovrel-jp:app:VelkamoTV:1\r\n\r\n");
    EXPECT_TRUE(ssdp::isTvSearch(ssdp::tvSearchDatagram()));
    // The target is right, but HOST, MAN and MX are missing and no space follows "ST:", so this is
    // not taken for a search.
    EXPECT_FALSE(
        ssdp::isTvSearch("M-SEARCH * HTTP/1.1\r\nST:urn:dovrel-jp:app:VelkamoTV:1\r\n\r\n"));
    // The friendly name travels as percent-encoded UTF-8 because headers are plain ASCII: 居 is E5
    // B1 85, 間 is E9 96 93 and the space is %20.
    EXPECT_EQ(ssdp::tvReply("uuid:x", "192.168.1.5", 8765, "居間 TV"),
              "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=2\r\nEXT:\r\nST: "
              "urn:dovrel-jp:app:VelkamoTV:1\r\nUSN: uuid:x\r\n"
              "LOCATION: http://192.168.1.5:8765/health\r\nSERVER: " +
                  ssdp::tvServerHeader().toUtf8() +
                  "\r\nX-FRIENDLY-NAME: %E5%B1%85%E9%96%93%20TV\r\n\r\n");
    EXPECT_EQ(ssdp::encodeUriComponent("a b!'()*~-_.&"), "a%20b!'()*~-_.%26");
}

TEST(SsdpMessageTest, ReadsTvAnswers) {
    const QHostAddress tv("192.168.1.5");
    QString key;
    // Unlike the tuner's LOCATION, header names and the ST value are matched here without regard
    // to case. The key joins the sender's address and the USN, so that repeated answers from one
    // TV can be recognised.
    auto c = SsdpDiscoveryClient::parseAnswer(
        "HTTP/1.1 200 OK\r\nst: URN:DOVREL-JP:APP:VELKAMOTV:1\r\nUSN: uuid:tv\r\nLOCATION: "
        "http://192.168.1.5:9000/health\r\n"
        "X-Friendly-Name: %E5%B1%85%E9%96%93\r\n\r\n",
        tv, &key);
    ASSERT_TRUE(c);
    EXPECT_EQ(key, "192.168.1.5|uuid:tv");
    EXPECT_EQ(c->friendlyName, "居間");
    EXPECT_EQ(c->handoffPort(), 9000);
    // The hand-off goes to the host and port from LOCATION, with the path /health replaced by
    // /handoff.
    EXPECT_EQ(c->handoffUrl().toString(), "http://192.168.1.5:9000/handoff");
    EXPECT_EQ(c->toString(), "TV 192.168.1.5  (http://192.168.1.5:9000/health)");

    // USN and LOCATION may both be missing. The key then ends in the bar, and the name and the
    // port fall back to "no name" and 8765.
    c = SsdpDiscoveryClient::parseAnswer(
        "HTTP/1.1 200 OK\r\nST: urn:dovrel-jp:app:VelkamoTV:1\r\n\r\n", tv, &key);
    ASSERT_TRUE(c);
    EXPECT_EQ(key, "192.168.1.5|");
    EXPECT_EQ(c->friendlyName, "no name");
    EXPECT_EQ(c->location, QUrl());
    EXPECT_EQ(c->handoffPort(), 8765);

    // Without a USN, LOCATION takes its place in the key. A LOCATION that names no port means 80,
    // the default for http, and not 8765, which applies when there is no LOCATION at all.
    c = SsdpDiscoveryClient::parseAnswer(
        "HTTP/1.1 200 OK\r\nST: urn:dovrel-jp:app:VelkamoTV:1\r\nLOCATION: "
        "http://192.168.1.5/health\r\n\r\n",
        tv, &key);
    ASSERT_TRUE(c);
    EXPECT_EQ(key, "192.168.1.5|http://192.168.1.5/health");
    EXPECT_EQ(c->handoffPort(), 80);

    // An answer counts when its status is 200 and its ST names the TV; a tuner's ST or a missing
    // one is refused.
    EXPECT_FALSE(SsdpDiscoveryClient::parseAnswer(
        "HTTP/1.1 404 Not Found\r\nST: urn:dovrel-jp:app:VelkamoTV:1\r\n\r\n", tv, &key));
    EXPECT_FALSE(SsdpDiscoveryClient::parseAnswer(
        "HTTP/1.1 200 OK\r\nST: urn:dovrel-jp:device:Velkamo:1\r\n\r\n", tv, &key));
    EXPECT_FALSE(SsdpDiscoveryClient::parseAnswer("HTTP/1.1 200 OK\r\n\r\n", tv, &key));
}

TEST(HandoffBodyTest, OnlyATunerAsATunerAnnouncesItself) {
    const DiscoveredDevice t{"4d69-aa", QHostAddress("192.168.1.20"), "KRV-100_SN1", {}, 8000};
    EXPECT_EQ(handoff::body(t),
              R"({"address":"192.168.1.20","serial":"KRV-100_SN1","uuid":"4d69-aa"})");
    // The body carries neither port nor label. The round trip still matches because the reader
    // fills in 8000 and an empty label, the values this tuner has.
    EXPECT_EQ(handoff::deviceFrom(QJsonDocument::fromJson(handoff::body(t)).object()), t);
    // Each text breaks one rule: no underscore in the serial, a uuid with other characters than
    // hex digits and dashes, a line break after the serial, an empty uuid, a short address, a null
    // address. The line break matters because "$" in many regular expressions also matches before
    // a final newline.
    for (const char* bad : {R"({"address":"192.168.1.20","uuid":"4d69","serial":"nounderscore"})",
                            R"({"address":"192.168.1.20","uuid":"zz;rm","serial":"KRV_SN1"})",
                            R"({"address":"192.168.1.20","uuid":"4d69","serial":"KRV_SN1\n"})",
                            R"({"address":"192.168.1.20","uuid":"","serial":"KRV_SN1"})",
                            R"({"address":"192.168.1","uuid":"4d69","serial":"KRV_SN1"})",
                            R"({"address":null,"uuid":"4d69","serial":"KRV_SN1"})"}) {
        EXPECT_FALSE(handoff::deviceFrom(QJsonDocument::fromJson(bad).object())) << bad;
    }
    // Capital hex digits and more than one underscore in the serial are allowed.
    EXPECT_TRUE(handoff::deviceFrom(
        QJsonDocument::fromJson(R"({"address":"10.0.0.9","uuid":"AB-cd","serial":"M_A_B"})")
            .object()));
}

TEST(DeviceNotifierTest, ListsEachUuidOnceWithItsPlace) {
    DeviceNotifier n;
    int changes = 0;
    QObject::connect(&n, &DeviceNotifier::changed, [&] { ++changes; });
    n.startScan();
    n.addDevice({"a", QHostAddress("10.0.0.2"), "M_1", {}, 1234});
    // The same uuid at another address adds no second entry, and the first address stays.
    n.addDevice({"a", QHostAddress("10.0.0.3"), "M_1", {}, 8000});
    n.addDevice({"b", QHostAddress("10.0.0.4"), "M_2", {}, 8000});
    // The state is already success while the scan is still running, since devices have been found.
    EXPECT_EQ(n.state().status, DiscoveryStatus::success);
    ASSERT_EQ(n.state().devices.size(), 2);
    // The label comes from the place in the list, counted from 1. The port is 8000 although the
    // first call for this uuid gave 1234.
    EXPECT_EQ(n.state().devices[0],
              (DiscoveredDevice{"a", QHostAddress("10.0.0.2"), "M_1", "デバイス1", 8000}));
    EXPECT_EQ(n.state().devices[1].label, "デバイス2");
    // Ending a scan keeps the devices found; a failed scan, below, empties the list.
    n.endScan();
    EXPECT_EQ(n.state().status, DiscoveryStatus::idle);
    EXPECT_EQ(n.state().devices.size(), 2);
    n.failScan();
    EXPECT_TRUE(n.state().devices.isEmpty());
    // Six calls were made and five changes are expected: the repeated uuid leaves the list as it
    // was and is not announced.
    EXPECT_EQ(changes, 5);
}

}  // namespace
