// The remote tunnel's small parts and the home page: the account codec, the user list and
// port rules, the proxy manager's power-event dispatch, the global error dialog.

#include "core/app_preferences.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "connection/account_codec.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view.h"
#include "connection/out_side_service.h"
#include "host/credential_store.h"
#include "host/device_methods.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"
#include "ui/dialog_overlay.h"
#include "connection/connection_providers.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

const AccountCodecKey kKey{QByteArray::fromHex("00112233445566778899aabbccddeeff"), QByteArray::fromHex("0102030405060708")};

TEST(AccountCodec, RoundTripsAndRefusesBrokenFields) {
    for (const QString& v : {QStringLiteral("5222"), QStringLiteral("relay.example"), QStringLiteral("ユーザー.x"),
                             QStringLiteral("12345678")}) {
        const auto hex = ctAccountCodecEncode(v, kKey);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(hex->size() % 16, 0);
        EXPECT_EQ(ctAccountCodecDecode(*hex, kKey), v);
    }
    EXPECT_EQ(ctAccountCodecDecode(QString(), kKey), QString());
    const QString good = *ctAccountCodecEncode("abc", kKey);
    struct Case {
        QString text;
        AccountCodecKey key;
    };
    const Case broken[] = {
        {QStringLiteral("zz11223344556677"), kKey},  // not hex
        {good.left(14), kKey},                      // not whole blocks
        {good, AccountCodecKey{}},                  // no key configured
        {good, AccountCodecKey{QByteArray(16, 'k'), kKey.iv}},  // another key: bad padding
    };
    for (const Case& c : broken) {
        QString why;
        EXPECT_FALSE(ctAccountCodecDecode(c.text, c.key, &why).has_value()) << c.text.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_EQ(*deserialize(QStringLiteral("0aFf1")), QByteArray::fromHex("0aff"));  // odd tail ignored
}

TEST(OutSideServiceRules, UsersAndPorts) {
    EXPECT_EQ(OutSideService::getUsersFromBareJid("u.x"), (QStringList{"u.x", "u-1.x", "u-2.x"}));
    EXPECT_EQ(OutSideService::getUsersFromBareJid("u"), QStringList{"u"});
    EXPECT_EQ(OutSideService::accountPort("5222 "), 5222);
    EXPECT_EQ(OutSideService::accountPort("5222.0"), 5222);
    EXPECT_EQ(OutSideService::accountPort("xmpp"), 39000);
}

TEST(HlsProxyServerLifecycleManagerTest, DispatchesTheFivePowerEventsOnly) {
    host::FakeDeviceMethods device;
    auto& manager = HlsProxyServerLifecycleManager::instance();
    manager.resetForTests();
    manager.setDeviceMethods(&device);
    manager.setupPowerEventHandler();
    device.sendToApp("pc_power_didUnlock");  // no slot set yet: nothing happens
    QStringList seen;
    manager.onWillSleep = [&] { seen << "sleep"; };
    manager.onDidWake = [&] { seen << "wake"; };
    manager.onDisplaySleepBegan = [&] { seen << "display"; };
    manager.onWillLock = [&] { seen << "lock"; };
    manager.onDidUnlock = [&] { seen << "unlock"; };
    for (const char* m : {"pc_power_willSleep", "pc_power_didWake", "pc_power_displaySleepBegan", "pc_power_willLock",
                          "pc_power_didUnlock", "pc_power_displaySleepEnded", "pc_power_willTerminate", "other"}) {
        device.sendToApp(m);
    }
    EXPECT_EQ(seen, (QStringList{"sleep", "wake", "display", "lock", "unlock"}));
    // Start and stop reach the host; a failing host is not the caller's failure.
    device.failing << "startHlsProxyServer";
    auto started = manager.startMacOS("123456");
    ASSERT_TRUE(test::waitUntil([&] { return started.isFinished(); }));
    EXPECT_TRUE(started.hasValue());
    EXPECT_EQ(device.calls.back().args.value("serial").toString(), "123456");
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
    ASSERT_TRUE(test::waitUntil([&] { return scope.read(krConnectionStateProvider).value() == KrConnectionState::tunerless; }));
    for (int i = 0; i < 2; ++i) {
        scope.read(dialogEventProvider).set(GlobalDialogEvent{0x30001});
        EXPECT_EQ(scope.read(dialogEventProvider).value().code, 0u);  // reset at once
        ASSERT_TRUE(test::waitUntil([&] { return !window.findChildren<ui::DialogOverlay*>().isEmpty(); }));
        window.grab().save(test::outputDir() + "/home_view_card_error.png");
        for (auto* d : window.findChildren<ui::DialogOverlay*>()) delete d;
    }
    scope.read(krConnectionStateProvider).set(KrConnectionState::offline);
    EXPECT_TRUE(home->showsOffline());
    EXPECT_DOUBLE_EQ(HomeView::appBarOpacityFor(80), 0.5);
    EXPECT_DOUBLE_EQ(HomeView::appBarOpacityFor(200), 1.0);
    EXPECT_DOUBLE_EQ(HomeView::appBarOpacityFor(-5), 0.0);
    delete home;
    scope.dispose();
    HlsProxyServerLifecycleManager::instance().resetForTests();
    AppPreferences::instance().resetForTests();
}

}  // namespace
