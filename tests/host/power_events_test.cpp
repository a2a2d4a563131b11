#include "host/power_events.h"
#include "support/test_env.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The signals travel over a real bus: the test's own session bus stands in for the system
// bus too (scripts/test gives every test run a private one).
TEST(PowerEventsTest, LogindAndScreenSaverSignalsBecomeHostEvents) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no D-Bus session bus in this environment";
    // A forger without the names is not heard.
    host::LogindPowerEvents events(bus, bus);
    QStringList seen;
    QObject::connect(&events, &host::PowerEventSource::powerEvent, [&](const QString& m) { seen << m; });
    QDBusMessage forged = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    forged.setArguments({true});
    ASSERT_TRUE(bus.send(forged));
    test::spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.isEmpty());
    // Now this process owns the names, as logind and the screen saver do on a real desktop.
    ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));

    auto send = [&](const QString& path, const QString& iface, const QString& name, QVariantList args) {
        QDBusMessage m = QDBusMessage::createSignal(path, iface, name);
        m.setArguments(args);
        ASSERT_TRUE(bus.send(m));
    };
    send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    send("/org/freedesktop/login1/session/_31", "org.freedesktop.login1.Session", "Lock", {});
    send("/org/freedesktop/login1/session/_31", "org.freedesktop.login1.Session", "Unlock", {});
    send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 6; }));
    EXPECT_EQ(seen, (QStringList{"pc_power_willSleep", "pc_power_didWake", "pc_power_willLock", "pc_power_didUnlock",
                                 "pc_power_displaySleepBegan", "pc_power_displaySleepEnded"}));
}

}  // namespace
