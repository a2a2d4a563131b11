#include "host/power_events.h"
#include "support/test_env.h"

#include <QDBusMessage>

#include <memory>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The signals travel over a real bus: the test's own session bus stands in for the system
// bus too (scripts/test gives every test run a private one).
TEST(PowerEventsTest, LogindAndScreenSaverSignalsBecomeHostEvents) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) KORVANE_SKIP_NEEDS("a D-Bus session bus");
    // A forger without the names is not heard.
    host::LogindPowerEvents events(bus, bus);
    QStringList seen;
    // Each signal is recorded under the channel's name of its call.
    QObject::connect(&events, &host::PowerEvents::willSleep, [&] { seen << "pc_power_willSleep"; });
    QObject::connect(&events, &host::PowerEvents::didWake, [&] { seen << "pc_power_didWake"; });
    QObject::connect(&events, &host::PowerEvents::willLock, [&] { seen << "pc_power_willLock"; });
    QObject::connect(&events, &host::PowerEvents::didUnlock, [&] { seen << "pc_power_didUnlock"; });
    QObject::connect(&events, &host::PowerEvents::displaySleepBegan,
                     [&] { seen << "pc_power_displaySleepBegan"; });
    QObject::connect(&events, &host::PowerEvents::displaySleepEnded,
                     [&] { seen << "pc_power_displaySleepEnded"; });
    QDBusMessage forged = QDBusMessage::createSignal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    forged.setArguments({true});
    ASSERT_TRUE(bus.send(forged));
    test::spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.isEmpty());
    // Now this process owns the names, as logind and the screen saver do on a real desktop.
    ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));

    auto send = [&](const QString& path, const QString& iface, const QString& name,
                    QVariantList args) {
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
    EXPECT_EQ(seen, (QStringList{"pc_power_willSleep", "pc_power_didWake", "pc_power_willLock",
                                 "pc_power_didUnlock", "pc_power_displaySleepBegan",
                                 "pc_power_displaySleepEnded"}));
}

// The app's instance reaches the buses only when told to listen (after the first frame), and
// listens once however often it is told.
TEST(PowerEventsTest, TheSessionsBusesAreHeardFromListenOnOnce) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) KORVANE_SKIP_NEEDS("a D-Bus session bus");
    ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
    host::LogindPowerEvents events;
    int began = 0;
    QObject::connect(&events, &host::PowerEvents::displaySleepBegan, [&] { ++began; });
    auto screenSaverActive = [&] {
        QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                    "org.freedesktop.ScreenSaver", "ActiveChanged");
        m.setArguments({true});
        ASSERT_TRUE(bus.send(m));
    };
    screenSaverActive();
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(began, 0);
    events.listen();
    events.listen();
    screenSaverActive();
    ASSERT_TRUE(test::waitUntil([&] { return began >= 1; }));
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(began, 1);
    bus.unregisterService("org.freedesktop.ScreenSaver");
}

// Every listener hears each event, and one that is destroyed hears nothing more: a part
// that lives in the provider scope connects with itself as the context.
TEST(PowerEventsTest, EveryListenerHearsAndAGoneOneHearsNothing) {
    host::FakePowerEvents events;
    int first = 0, second = 0;
    QObject firstContext;
    auto secondContext = std::make_unique<QObject>();
    QObject::connect(&events, &host::PowerEvents::willSleep, &firstContext, [&] { ++first; });
    QObject::connect(&events, &host::PowerEvents::willSleep, secondContext.get(),
                     [&] { ++second; });
    events.sendWillSleep();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    secondContext.reset();
    events.sendWillSleep();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    // The other calls reach only their own signal.
    events.sendDidWake();
    events.sendDisplaySleepEnded();
    EXPECT_EQ(first, 2);
}

}  // namespace
