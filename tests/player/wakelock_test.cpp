// The display wake lock over a private D-Bus session bus with a stand-in screen saver: held
// exactly while the app is in the foreground with a video open or the home top in view.

#include "app/global_env.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "host/wake_lock.h"
#include "player/rotatable_widget.h"
#include "player/wakelock_service.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

using namespace korvane;

// The screen saver's two methods, as the desktop's service answers them.
class StandInScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public:
    // The inhibitions still outstanding: Inhibit adds a number and UnInhibit takes it out.
    // Removing a number that isn't in the set changes nothing, so a release with a wrong cookie
    // shows up as a lock that stays held.
    QSet<uint> cookies;
    int calls = 0;

  public slots:
    uint Inhibit(const QString&, const QString&) {
        ++calls;
        cookies.insert(_next);
        return _next++;
    }
    void UnInhibit(uint cookie) {
        ++calls;
        cookies.remove(cookie);
    }

  private:
    // Grows by one for each Inhibit, so the first cookie is 41 and the next 42. No two holds share
    // a number, and a release has to name the hold it ends.
    uint _next = 41;
};

namespace {

class WakelockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            KORVANE_SKIP_NEEDS("a D-Bus session bus (run under dbus-run-session)");
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                       QDBusConnection::ExportAllSlots));
        // Registration fails when another process already owns this name, so the test stops here
        // instead of talking to a desktop's real screen saver.
        ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
    }
    void TearDown() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService("org.freedesktop.ScreenSaver");
        bus.unregisterObject("/org/freedesktop/ScreenSaver");
    }
    // Copies the current state, changes just the address and writes it back, so the other fields
    // keep their values. An empty address stands for no open video.
    void openVideo(bool open) {
        VideoInfoState info = scope.read(videoInfoProvider).value();
        info.videoUrl = open ? QStringLiteral("http://127.0.0.1:8000/live/tr1") : QString();
        scope.read(videoInfoProvider).set(info);
    }
    // Reads what the service was told, not what the notifier believes. The tests call it right
    // after a change without waiting, so the call must have arrived by then.
    bool held() const { return !saver.cookies.isEmpty(); }
    StandInScreenSaver saver;
    // Declared after the saver, so it is destroyed before it.
    ProviderScope scope;
};

TEST_F(WakelockTest, HeldExactlyInTheForegroundWithAVideoOrTheHomeTop) {
    auto& notifier = scope.read(wakelockProvider);
    // At start the home screen is on top with its ranking in view.
    EXPECT_TRUE(held());
    struct Case {
        const char* what;
        bool rootTop;
        bool ranking;
        bool video;
        Qt::ApplicationState app;
        bool held;
    };
    const Case cases[] = {
        {"home top in view", true, true, false, Qt::ApplicationActive, true},
        {"ranking scrolled away", true, false, false, Qt::ApplicationActive, false},
        {"another route on top", false, true, false, Qt::ApplicationActive, false},
        {"a video open, home not on top", false, false, true, Qt::ApplicationActive, true},
        {"a video open, window unfocused", false, false, true, Qt::ApplicationInactive, true},
        {"a video open, app hidden", false, false, true, Qt::ApplicationHidden, false},
        {"back in the foreground", false, false, true, Qt::ApplicationActive, true},
        {"player closed", false, false, false, Qt::ApplicationActive, false},
        {"player closed over the home top", true, true, false, Qt::ApplicationActive, true},
        {"home top, app suspended", true, true, false, Qt::ApplicationSuspended, false},
    };
    // The rows share one notifier, so their order matters: each starts from the state the row
    // before left. The last two differ just in the application state, so suspending alone must
    // release the lock.
    for (const Case& c : cases) {
        scope.read(isRootTopProvider).set(c.rootTop);
        scope.read(homeRankingVisibleProvider).set(c.ranking);
        openVideo(c.video);
        notifier.onApplicationStateChanged(c.app);
        EXPECT_EQ(held(), c.held) << c.what;
        // A second Inhibit without a release would leave two cookies, which held() can't tell from
        // one.
        EXPECT_LE(saver.cookies.size(), 1) << c.what;  // one inhibition at most
    }
    // Disposing the scope's notifier releases it.
    notifier.onApplicationStateChanged(Qt::ApplicationActive);
    scope.read(isRootTopProvider).set(true);
    scope.read(homeRankingVisibleProvider).set(true);
    ASSERT_TRUE(held());
}

TEST_F(WakelockTest, TheScopesEndReleasesTheLock) {
    {
        // A scope of its own: the fixture's scope never reads the wake lock in this test, so the
        // cookie comes from this one and must go when the block ends.
        ProviderScope inner;
        (void)inner.read(wakelockProvider);
        EXPECT_TRUE(held());
    }
    EXPECT_FALSE(held());
}

TEST(RotatableWidget, ShowsItsChildUnrotatedOnTheDesktop) {
    auto* label = new QLabel(QStringLiteral("scan"));
    // The widget becomes the label's parent, so Qt deletes the label along with it and the test
    // must not.
    RotatableWidget w(label);
    w.resize(320, 240);
    w.show();
    EXPECT_EQ(w.child(), label);
    EXPECT_EQ(label->parentWidget(), &w);
    EXPECT_EQ(label->geometry(), w.rect());
    EXPECT_EQ(w.angle(), 0);
}

}  // namespace

#include "wakelock_test.moc"
