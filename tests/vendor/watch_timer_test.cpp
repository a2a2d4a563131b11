// The points watch timer with an injected monotonic clock: the threshold once at the first
// tick at or after 600 s, the wall clock playing no part, and a new programme on the live
// channel starting a new window.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "vendor/dazovare_watch_timer.h"
#include "vendor/vendor_providers.h"
#include "vendor/vendor_settings.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::vendor;
using namespace std::chrono_literals;

namespace {

struct FakeClock {
    std::chrono::microseconds now{5'000'000};
    DazovareWatchTimerNotifier::MonotonicClock fn() {
        return [this] { return now; };
    }
};

QVariantMap channel(const QString& key, qint64 eventId) {
    return QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("event_id"), eventId}};
}

}  // namespace

TEST(WatchTimerTest, ThresholdOnceAtTheFirstTickAtOrAfterTenMinutes) {
    FakeClock clock;
    DazovareWatchTimerNotifier timer(nullptr, clock.fn());
    int reached = 0;
    timer.onThresholdReached = [&] { ++reached; };
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    for (int i = 0; i < 599; ++i) {
        clock.now += 1s;
        timer._tick();
    }
    EXPECT_EQ(timer.value().accumulated, 599s);
    EXPECT_FALSE(timer.value().thresholdReached);
    clock.now += 1500ms;  // a late tick
    timer._tick();
    EXPECT_TRUE(timer.value().thresholdReached);
    EXPECT_EQ(timer.value().accumulated, 600500ms);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(reached, 1);
    clock.now += 1s;
    timer._tick();  // a stray tick after the threshold does not report it again
    EXPECT_EQ(reached, 1);

    timer.consumeThresholdReached();
    EXPECT_FALSE(timer.value().thresholdReached);
    timer.startUnlessCompleted();  // ten minutes are in: nothing starts
    EXPECT_FALSE(timer.isRunning());
    timer.resetAccumulated();
    timer.startUnlessCompleted();
    EXPECT_TRUE(timer.isRunning());
}

TEST(WatchTimerTest, TheWallClockPlaysNoPart) {
    // The default clock is the monotonic one.
    EXPECT_EQ(QElapsedTimer::clockType(), QElapsedTimer::MonotonicClock);
    FakeClock clock;
    DazovareWatchTimerNotifier timer(nullptr, clock.fn());
    timer.start();
    clock.now += 1s;
    // The wall clock jumps two hours ahead (a clock set by hand, a sleep): no watch time.
    setVendorClockForTests([] { return QDateTime::currentDateTimeUtc().addSecs(7200); });
    timer._tick();
    setVendorClockForTests({});
    EXPECT_EQ(timer.value().accumulated, 1s);
    EXPECT_FALSE(timer.value().thresholdReached);
    // Stopped time is not watched time either.
    timer.stop();
    clock.now += 3600s;
    timer.start();
    clock.now += 1s;
    timer._tick();
    EXPECT_EQ(timer.value().accumulated, 2s);
}

TEST(WatchTimerTest, ANewEventOnTheLiveChannelStartsANewWindow) {
    ProviderScope scope;
    FakeClock clock;
    auto timer = std::make_unique<DazovareWatchTimerNotifier>(&scope, clock.fn());
    VideoInfoState video;
    video.videoUrl = QStringLiteral("http://127.0.0.1:8000/live");
    video.isLive = true;
    video.liveId = QStringLiteral("ch-1");
    scope.read(videoInfoProvider).set(video);
    auto& bs = scope.read(channelListProviderBS);
    bs.set({channel(QStringLiteral("ch-0"), 9), channel(QStringLiteral("ch-1"), 100)});
    timer->start();
    for (int i = 0; i < 30; ++i) {
        clock.now += 1s;
        timer->_tick();
    }
    // The same event, or an unknown one (0), changes nothing.
    bs.set({channel(QStringLiteral("ch-1"), 100), channel(QStringLiteral("ch-2"), 1)});
    bs.set({channel(QStringLiteral("ch-1"), 0)});
    EXPECT_EQ(timer->value().accumulated, 30s);
    timer->stop();
    // Another programme: zero, and the timer runs again even though it was stopped.
    bs.set({channel(QStringLiteral("ch-1"), 101)});
    EXPECT_EQ(timer->value().accumulated, 0s);
    EXPECT_TRUE(timer->isRunning());
    timer->setPendingToast(QStringLiteral("10P GET!!    ミッションをクリアしました。"));
    timer->resetAccumulated();  // the pending toast stays
    EXPECT_TRUE(timer->value().pendingToastMessage.has_value());
}

TEST(WatchTimerTest, TheProviderMakesOneTimerPerScopeAndTheScopeStopsIt) {
    auto scope = std::make_unique<ProviderScope>();
    auto& timer = scope->read(dazovareWatchTimerProvider);
    EXPECT_EQ(&timer, &scope->read(dazovareWatchTimerProvider));
    timer.start();
    QPointer<DazovareWatchTimerNotifier> watched(&timer);
    scope.reset();
    EXPECT_TRUE(watched.isNull());
}
