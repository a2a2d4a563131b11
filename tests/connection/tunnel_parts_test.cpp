// The remote tunnel's small parts and the home page: the account codec, the user list and
// port rules, the supervisor's power events, the proxy manager's host calls, the global
// error dialog.

#include "app/global_env.h"
#include "connection/account_codec.h"
#include "connection/connection_providers.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view.h"
#include "connection/home_view_state.h"
#include "connection/out_side_service.h"
#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "host/power_events.h"
#include "host/tunnel_agent.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "ui/dialog_overlay.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

const AccountCodecKey kKey{QByteArray::fromHex("00112233445566778899aabbccddeeff"),
                           QByteArray::fromHex("0102030405060708")};

// Encoded text is the hex of whole 8-byte blocks, 16 digits to a block. The value 12345678 is
// exactly eight bytes long, the length at which padding to a block boundary is easiest to get
// wrong.
TEST(AccountCodec, RoundTripsAndRefusesBrokenFields) {
    for (const QString& v : {QStringLiteral("5222"), QStringLiteral("relay.example"),
                             QStringLiteral("ユーザー.x"), QStringLiteral("12345678")}) {
        const auto hex = ctAccountCodecEncode(v, kKey);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(hex->size() % 16, 0);
        EXPECT_EQ(ctAccountCodecDecode(*hex, kKey), v);
    }
    // An empty field is a valid field: it decodes to an empty string, not to the empty optional
    // that marks a failure.
    EXPECT_EQ(ctAccountCodecDecode(QString(), kKey), QString());
    const QString good = *ctAccountCodecEncode("abc", kKey);
    struct Case {
        QString text;
        AccountCodecKey key;
    };
    // The first text has 16 characters, a whole block, so its digits alone are wrong; the second
    // is 14 digits, 7 bytes, cut from a field that decodes. The last two keep the good text and
    // change the key.
    const Case broken[] = {
        {QStringLiteral("zz11223344556677"), kKey},             // not hex
        {good.left(14), kKey},                                  // not whole blocks
        {good, AccountCodecKey{}},                              // no key configured
        {good, AccountCodecKey{QByteArray(16, 'k'), kKey.iv}},  // another key: bad padding
    };
    for (const Case& c : broken) {
        QString why;
        EXPECT_FALSE(ctAccountCodecDecode(c.text, c.key, &why).has_value()) << c.text.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_EQ(*deserialize(QStringLiteral("0aFf1")),
              QByteArray::fromHex("0aff"));  // odd tail ignored
}

// The tunnel's cipher key and IV come from the configuration file: a value that is not
// exactly the hex of 16 (key) or 8 (IV) bytes is said in the log, without the value, and
// no key is used, instead of the hex reader's silent skipping of what it cannot read.
TEST(AccountCodec, KeySettingsThatAreNotHexOfTheirLengthAreLoggedAndUnused) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    const QByteArray goodKey = "00112233445566778899aabbccddeeff";
    const QByteArray goodIv = "0102030405060708";
    // The two settings are judged apart: a key of 15 bytes is dropped while a good IV beside it is
    // still used. logLines counts the lines that mention hex digits.
    struct Case {
        const char* name;
        QByteArray key, iv;
        bool keyValid, ivValid;
        int logLines;
    };
    // The bad values are wrong in one way at a time. left(30) leaves 15 bytes and the added 00
    // makes 17, while the zz and the inner blank replace characters, so the length stays 32 and
    // the digits alone are at fault. Two unset values give no key, but no log line either.
    const Case cases[] = {
        {"both good", goodKey, goodIv, true, true, 0},
        {"upper case and spaces around", " " + goodKey.toUpper() + " ", goodIv, true, true, 0},
        {"none set", "", "", false, false, 0},
        {"key too short", goodKey.left(30), goodIv, false, true, 1},
        {"key too long", goodKey + "00", goodIv, false, true, 1},
        {"key with a non-hex digit", "zz" + goodKey.mid(2), goodIv, false, true, 1},
        {"key with a space inside", goodKey.left(16) + " " + goodKey.mid(17), goodIv, false, true,
         1},
        {"iv of 7 bytes", goodKey, goodIv.left(14), true, false, 1},
        {"iv not hex", goodKey, "01020304050607xx", true, false, 1},
    };
    const QString dir = test::freshDir("tunnel-keys");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case: the settings reader keeps a parsed file by its path and
        // takes a rewrite of the same size within the same instant for the file it holds.
        const QString path = dir + QStringLiteral("/config-%1.ini").arg(index++);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[tunnel]\naccount_key=" + c.key + "\naccount_iv=" + c.iv + "\n");
        f.close();
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
        native.clear();
        const AccountCodecKey key = AccountCodecKey::fromConfig();
        // Size and emptiness are checked together: a refused value must come back empty, not cut
        // or filled up to some other length.
        EXPECT_EQ(key.key.size() == 16, c.keyValid);
        EXPECT_EQ(key.iv.size() == 8, c.ivValid);
        EXPECT_EQ(key.key.isEmpty(), !c.keyValid);
        EXPECT_EQ(key.iv.isEmpty(), !c.ivValid);
        const QStringList said = native.lines().filter("hex digits");
        EXPECT_EQ(said.size(), c.logLines) << said.join('\n').toStdString();
        for (const QString& line : said) {
            // contains() is true for an empty string, so without the second condition an unset
            // value would look like one that was written to the log.
            EXPECT_FALSE(line.contains(QString::fromLatin1(c.key.trimmed())) && !c.key.isEmpty());
            EXPECT_FALSE(line.contains(QString::fromLatin1(c.iv)) && !c.iv.isEmpty());
        }
        // Asked again (every tunnel start asks): said once, not at every start.
        native.clear();
        (void)AccountCodecKey::fromConfig();
        EXPECT_TRUE(native.lines().filter("hex digits").isEmpty());
    }
    // The logger was given the address of a local, so it is detached before native goes out of
    // scope. The configuration then points back into the sandbox, or later tests would read the
    // last case's broken IV.
    Logger::setNativeLog(nullptr);
    qputenv("KORVANE_CONFIG", (test::sandboxDir() + "/no-config.ini").toUtf8());
    AppConfig::instance().reload();
}

// A name with a dot gives itself and two more, with -1 and -2 put before the dot; a name without
// one stays alone. These are the three logins the service test below expects. A port may carry a
// trailing blank or a .0 tail, and text that is no number gives 39000.
TEST(OutSideServiceRules, UsersAndPorts) {
    EXPECT_EQ(OutSideService::getUsersFromBareJid("u.x"), (QStringList{"u.x", "u-1.x", "u-2.x"}));
    EXPECT_EQ(OutSideService::getUsersFromBareJid("u"), QStringList{"u"});
    EXPECT_EQ(OutSideService::accountPort("5222 "), 5222);
    EXPECT_EQ(OutSideService::accountPort("5222.0"), 5222);
    EXPECT_EQ(OutSideService::accountPort("xmpp"), 39000);
}

// A supervisor without a saved tuner, on its own scope, listening to `power`.
class PowerListener {
  public:
    // Builds the supervisor without starting it, so a test can show what becomes of events sent
    // before start(). The poll of 60 s keeps a second check from changing the state in the middle
    // of a test.
    explicit PowerListener(host::PowerEvents* power) {
        HomeViewDeps deps;
        deps.scope = &scope;
        deps.power = power;
        deps.timings.poll = std::chrono::seconds(60);
        supervisor = std::make_unique<HomeViewState>(deps);
    }
    // The supervisor works on the scope by pointer, so it goes first and the scope is disposed
    // after it.
    ~PowerListener() {
        supervisor.reset();
        scope.dispose();
    }
    // Goes up by one for a display sleep, a sleep or a lock, provided playVideo() has set a video
    // address before.
    int stopVideoCount() { return scope.read(pcSleepStopVideoProvider).value(); }
    void playVideo() {
        VideoInfoState v;
        v.videoUrl = QStringLiteral("http://127.0.0.1:1/live.m3u8");
        scope.read(videoInfoProvider).set(v);
    }
    ProviderScope scope;
    std::unique_ptr<HomeViewState> supervisor;
};

// Gives the supervisors fresh preferences and a power source the test fires by hand. The
// preferences are process-wide and receive the address of secrets, so TearDown resets them before
// the fixture's members are destroyed.
class PowerEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets,
                                        test::freshDir("power-prefs") + "/preferences.ini");
    }
    void TearDown() override {
        HlsProxyServerLifecycleManager::instance().resetForTests();
        AppPreferences::instance().resetForTests();
    }
    // Without a saved tuner the first check ends in tunerless, so reaching it shows that start()
    // has done its work and later events meet a settled supervisor.
    static bool tunerless(PowerListener& l) {
        return test::waitUntil([&] {
            return l.scope.read(krConnectionStateProvider).value() == KrConnectionState::tunerless;
        });
    }
    host::MemoryCredentialStore secrets;
    host::FakePowerEvents power;
};

// A display sleep stops the video and leaves the supervisor awake. Sleep and lock stop it too and
// put the supervisor to sleep; wake and unlock undo that. The stop count therefore runs from 1 to
// 3.
TEST_F(PowerEventsTest, TheSupervisorTakesTheFivePowerEventsOnly) {
    PowerListener l(&power);
    power.sendWillLock();  // not started yet: nothing happens
    EXPECT_TRUE(l.supervisor->isAwake());
    l.supervisor->start();
    ASSERT_TRUE(tunerless(l));
    l.playVideo();
    power.sendDisplaySleepBegan();
    EXPECT_EQ(l.stopVideoCount(), 1);
    EXPECT_TRUE(l.supervisor->isAwake());
    power.sendWillSleep();
    EXPECT_FALSE(l.supervisor->isAwake());
    EXPECT_FALSE(l.supervisor->canShowToast());
    EXPECT_EQ(l.stopVideoCount(), 2);
    // This flag may be set after sendWillSleep() has returned, unlike isAwake(), which has changed
    // by then; hence the wait. Waking clears it before sendDidWake() returns.
    ASSERT_TRUE(test::waitUntil([&] { return l.scope.read(needRestartProxy).value(); }));
    power.sendDidWake();
    EXPECT_TRUE(l.supervisor->isAwake());
    EXPECT_FALSE(l.scope.read(needRestartProxy).value());
    power.sendWillLock();
    EXPECT_FALSE(l.supervisor->isAwake());
    EXPECT_EQ(l.stopVideoCount(), 3);
    power.sendDidUnlock();
    EXPECT_TRUE(l.supervisor->isAwake());
    // The end of display sleep is not the app's business.
    power.sendDisplaySleepEnded();
    EXPECT_TRUE(l.supervisor->isAwake());
    EXPECT_EQ(l.stopVideoCount(), 3);
}

TEST_F(PowerEventsTest, TwoSupervisorsBothHearASleepAndAGoneOneHearsNothing) {
    PowerListener a(&power), b(&power);
    a.supervisor->start();
    b.supervisor->start();
    ASSERT_TRUE(tunerless(a));
    ASSERT_TRUE(tunerless(b));
    power.sendWillSleep();
    EXPECT_FALSE(a.supervisor->isAwake());
    EXPECT_FALSE(b.supervisor->isAwake());
    ASSERT_TRUE(test::waitUntil([&] {
        return a.scope.read(needRestartProxy).value() && b.scope.read(needRestartProxy).value();
    }));
    power.sendDidWake();
    EXPECT_TRUE(a.supervisor->isAwake());
    EXPECT_TRUE(b.supervisor->isAwake());

    // b's supervisor goes (its scope stays): it hears nothing more, a still does.
    b.supervisor.reset();
    // Both scopes get a video, so b's count staying at 0 comes from its missing supervisor and not
    // from there being nothing to stop.
    a.playVideo();
    b.playVideo();
    power.sendDisplaySleepBegan();
    power.sendWillSleep();
    EXPECT_FALSE(a.supervisor->isAwake());
    // Two, although a has heard three of these events: the first sleep came before playVideo(),
    // when there was no video to stop.
    EXPECT_EQ(a.stopVideoCount(), 2);
    EXPECT_EQ(b.stopVideoCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return a.scope.read(needRestartProxy).value(); }));
    // The flag can be set with a delay, so b gets 100 ms in which a stray reaction could still
    // show. The wake above cleared b's flag, so false here means that the second sleep left it
    // alone.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(b.scope.read(needRestartProxy).value());
}

// The tunnel service drives the agent through its typed calls and hears its callbacks; a
// service that has gone (the app reset) hears nothing from the process-wide agent.
TEST(OutSideServiceAgent, TypedCallsAndCallbacksEndWithTheService) {
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().resetForTests();
    AppPreferences::instance().init(&secrets, test::freshDir("agent-prefs") + "/preferences.ini");
    AppPreferences& prefs = AppPreferences::instance();
    prefs.setString("outside_port", *ctAccountCodecEncode("5222 ", kKey));
    prefs.setString("outside_server", *ctAccountCodecEncode("relay.example", kKey));
    // The secret is written asynchronously; connecting before the callback has come could find no
    // user name.
    bool written = false;
    prefs.writeSecret("outside_username", *ctAccountCodecEncode("u.x", kKey),
                      [&](const host::CredentialResult& r) { written = r.ok; });
    ASSERT_TRUE(test::waitUntil([&] { return written; }));

    host::FakeTunnelAgent agent;
    auto scope = std::make_unique<ProviderScope>();
    OutSideServiceOptions options;
    options.accountKey = kKey;
    options.interfaces = InterfaceSelection::loopbackOnly();
    auto service = std::make_unique<OutSideService>(*scope, &agent, nullptr, options);
    auto connecting = service->connect([](const QString&) {}, false);
    // The user u.x expands to three names, so three logins and three sets of tunnels are asked
    // for; index 1 below is therefore u-1.x.
    ASSERT_TRUE(test::waitUntil([&] { return agent.tunnels.size() == 3; }));
    EXPECT_EQ(scope->read(krConnectionStateProvider).value(), KrConnectionState::tryOutSide);
    ASSERT_EQ(agent.starts.size(), 3);
    EXPECT_EQ(agent.starts[1].user, "u-1.x");
    EXPECT_EQ(agent.starts[1].server, "relay.example");
    EXPECT_EQ(agent.starts[1].port, 5222);
    EXPECT_EQ(agent.starts[1].targetId, "korvane*");
    EXPECT_EQ(agent.starts[1].tunnelType, 11);
    EXPECT_EQ(agent.tunnels[0].size(), 2);
    EXPECT_EQ(agent.tunnels[0][0].port, OutSideService::kLocalPorts[0]);
    EXPECT_EQ(agent.tunnels[0][0].hostPort, options.tunerPorts.stream);

    // A tunnel report moves its port; a failed login ends the attempt.
    agent.sendTunnel({0, 41000, options.tunerPorts.stream, true});
    EXPECT_EQ(scope->read(streamPortProvider).value(), 41000);
    EXPECT_TRUE(service->tunnelOpenedMap().value(options.tunerPorts.stream));
    agent.sendLogin({0, 1});
    ASSERT_TRUE(test::waitUntil([&] {
        return scope->read(krConnectionStateProvider).value() == KrConnectionState::standby;
    }));
    EXPECT_FALSE(service->inConnecting());
    ASSERT_TRUE(test::waitUntil([&] {
        int stops = 0;
        for (const auto& c : agent.calls) stops += c.method == "WembAgent_Stop2" ? 1 : 0;
        return stops == 3;
    }));

    // The agent outlives the service. If the service's callbacks stayed connected, the next report
    // would move the stream port to 42000.
    service.reset();
    agent.sendTunnel({0, 42000, options.tunerPorts.stream, true});
    agent.sendLogin({0, 1});
    EXPECT_EQ(scope->read(streamPortProvider).value(),
              options.tunerPorts.stream);  // reset by the disconnect
    scope->dispose();
    // waitUntil calls the lambda repeatedly. The static makes shutdownAll() run on the first call,
    // and later calls ask the same future.
    test::waitUntil([] {
        static auto f = GrpcClientManagerPool::instance().shutdownAll();
        return f.isFinished();
    });
    AppPreferences::instance().resetForTests();
}

// The fake fails the start, and the caller's future must still hold a value. The fake records the
// call even when it fails, which lets the serial be checked. The manager is process-wide and was
// given a local fake, hence the reset at the end.
TEST(HlsProxyServerLifecycleManagerTest, StartAndStopReachTheHost) {
    host::FakeDeviceMethods device;
    auto& manager = HlsProxyServerLifecycleManager::instance();
    manager.resetForTests();
    manager.setDeviceMethods(&device);
    // Start and stop reach the host; a failing host is not the caller's failure.
    device.failing << "startHlsProxyServer";
    auto started = manager.startMacOS("123456");
    ASSERT_TRUE(test::waitUntil([&] { return started.isFinished(); }));
    EXPECT_TRUE(started.hasValue());
    EXPECT_EQ(device.calls.back().args.value("serial").toString(), "123456");
    auto stopped = manager.stopMacOS();
    ASSERT_TRUE(test::waitUntil([&] { return stopped.isFinished(); }));
    EXPECT_TRUE(stopped.hasValue());
    EXPECT_EQ(device.calls.back().method, "stopHlsProxyServer");
    manager.resetForTests();
}

TEST(HomeViewTest, ShowsTheSameGlobalDialogTwiceAndTheOfflinePage) {
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().resetForTests();
    AppPreferences::instance().init(&secrets, test::freshDir("home-prefs") + "/preferences.ini");
    ProviderScope scope;
    HomeViewConfig config;
    config.timings.poll = std::chrono::seconds(60);
    QWidget window;
    window.resize(1000, 700);
    auto* home = new HomeView(scope, config, &window);
    home->resize(window.size());
    window.show();
    ASSERT_TRUE(test::waitUntil([&] {
        return scope.read(krConnectionStateProvider).value() == KrConnectionState::tunerless;
    }));
    for (int i = 0; i < 2; ++i) {
        // The page puts the code back to 0 before set() returns. That makes 0x30001 a change again
        // in the second round; with the code left standing, the same error could pass unnoticed.
        scope.read(dialogEventProvider).set(GlobalDialogEvent{0x30001});
        EXPECT_EQ(scope.read(dialogEventProvider).value().code, 0u);  // reset at once
        ASSERT_TRUE(
            test::waitUntil([&] { return !window.findChildren<ui::DialogOverlay*>().isEmpty(); }));
        window.grab().save(test::outputDir() + "/home_view_card_error.png");
        // Removing the overlay here makes the second round prove that a new dialog was opened.
        for (auto* d : window.findChildren<ui::DialogOverlay*>()) delete d;
    }
    scope.read(krConnectionStateProvider).set(KrConnectionState::offline);
    EXPECT_TRUE(home->showsOffline());
    // The opacity stays within 0 and 1: 80 gives half, 200 has reached the full value and -5 is
    // held at 0.
    EXPECT_DOUBLE_EQ(HomeView::appBarOpacityFor(80), 0.5);
    EXPECT_DOUBLE_EQ(HomeView::appBarOpacityFor(200), 1.0);
    EXPECT_DOUBLE_EQ(HomeView::appBarOpacityFor(-5), 0.0);
    // The page is a child of window and would go with it, but that is after dispose(); it uses the
    // scope, so it is deleted first.
    delete home;
    scope.dispose();
    HlsProxyServerLifecycleManager::instance().resetForTests();
    AppPreferences::instance().resetForTests();
}

}  // namespace
