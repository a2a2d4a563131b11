/*
 * Drives the two pollers, the registry and the tuner providers on a live event loop with real
 * timers. A Recorder supplies most of the polled tasks and notes when each run starts and ends, so
 * the tests judge gaps, overlap and run counts after waitUntil or spin has let the loop turn. The
 * two pollers differ at the start: PollingService runs its task inside startPolling, while
 * GrpcPollingService waits one full interval first. A Recorder is declared before the poller that
 * uses it, because its task holds a pointer to it and must not outlive it.
 */
#include "core/logger.h"
#include "support/test_env.h"
#include "tuner/grpc_polling_service.h"
#include "tuner/polling_registry.h"
#include "tuner/polling_service.h"
#include "tuner/tuner_providers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// A task that takes `duration` on the event loop and records when it ran.
struct Recorder {
    // Started once in the constructor, so the values in starts and ends are milliseconds on one
    // time base and can be compared with each other.
    QElapsedTimer clock;
    std::vector<qint64> starts;
    std::vector<qint64> ends;
    int inFlight = 0;
    // High-water mark of inFlight; a value of 1 at the end of a test shows that no two runs
    // overlapped.
    int maxInFlight = 0;
    std::chrono::milliseconds duration{0};
    int failOnRun = 0;  // 1-based; 0 never
    bool failAlways = false;

    QObject context;  // pending runs die with the recorder

    Recorder() { clock.start(); }
    PollTask task() {
        return [this](PollDone done) {
            starts.push_back(clock.elapsed());
            // The run number is fixed at the start and captured by value, so failOnRun hits the
            // intended run even if another one starts before this one ends.
            const int run = static_cast<int>(starts.size());
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            auto finish = [this, run, done] {
                // The bookkeeping comes before done(): a next run started from inside done() would
                // otherwise be counted as an overlap and would find no end time for this one.
                --inFlight;
                ends.push_back(clock.elapsed());
                if (failAlways || run == failOnRun) {
                    done(QStringLiteral("boom"));
                } else {
                    done(std::nullopt);
                }
            };
            // With no duration the run reports its end before the task has returned, so the poller
            // also meets a done() called from within its own call of the task.
            if (duration.count() == 0) {
                finish();
            } else {
                // Qt's default coarse timer may be off by five percent; the precise one keeps run
                // lengths close to what the interval checks assume.
                QTimer::singleShot(duration, Qt::PreciseTimer, &context, finish);
            }
        };
    }
    [[nodiscard]] int runs() const { return static_cast<int>(starts.size()); }
};

}  // namespace

TEST(PollingService, RunsAtOnceThenOncePerIntervalWithoutOverlap) {
    Recorder r;
    r.duration = 15ms;
    PollingService poller;
    poller.startPolling(60ms, r.task());
    EXPECT_EQ(r.runs(), 1);  // the first run starts at once
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 4; }));
    poller.stopPolling();
    // Measured from start to start, so the 15 ms run is part of the 60 ms interval and not added
    // to it. The bound of 59 leaves a millisecond for timer inaccuracy.
    for (size_t i = 1; i < r.starts.size(); ++i) EXPECT_GE(r.starts[i] - r.starts[i - 1], 59) << i;
    EXPECT_EQ(r.maxInFlight, 1);
}

TEST(PollingService, ALongTaskIsFollowedByTheNextRunWithoutWaiting) {
    Recorder r;
    r.duration = 40ms;
    PollingService poller;
    poller.startPolling(10ms, r.task());
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 4; }));
    poller.stopPolling();
    EXPECT_EQ(r.maxInFlight, 1);
    // The last run may have started without an end on record, but the end at i - 1 exists as long
    // as runs do not overlap.
    for (size_t i = 1; i < r.starts.size(); ++i) EXPECT_GE(r.starts[i], r.ends[i - 1]);
}

TEST(PollingService, StopWakesAWaitingLoopAtOnce) {
    Recorder r;
    PollingService poller;
    QSignalSpy ended(&poller, &PollingService::loopEnded);
    poller.startPolling(1h, r.task());
    // Lets the loop settle into its one-hour wait, which only the stop can cut short within this
    // test.
    test::spin(20ms);
    ASSERT_TRUE(poller.isPolling());
    poller.stopPolling();
    // Checked without turning the event loop: loopEnded has to be emitted inside stopPolling when
    // no run is in progress.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(poller.isPolling());
    EXPECT_EQ(r.runs(), 1);
}

TEST(PollingService, StopDuringARunEndsTheLoopAfterIt) {
    Recorder r;
    r.duration = 30ms;
    PollingService poller;
    QSignalSpy ended(&poller, &PollingService::loopEnded);
    poller.startPolling(1ms, r.task());
    ASSERT_TRUE(poller.taskRunning());
    poller.stopPolling();
    EXPECT_TRUE(poller.isPolling());  // the run is not interrupted
    ASSERT_TRUE(test::waitUntil([&] { return ended.count() == 1; }));
    // Thirty times the interval, so a loop that had survived the stop would show a second run.
    test::spin(30ms);
    EXPECT_EQ(r.runs(), 1);
    EXPECT_FALSE(poller.isPolling());
}

TEST(PollingService, AFailureWithAnAbortHandlerEndsTheLoopOnce) {
    Recorder r;
    r.failOnRun = 3;
    PollingService poller;
    int aborts = 0;
    poller.startPolling(5ms, r.task(), [&aborts] { ++aborts; });
    ASSERT_TRUE(test::waitUntil([&] { return !poller.isPolling(); }));
    test::spin(30ms);
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(r.runs(), 3);
    // Its owner may start it again.
    r.failOnRun = 0;
    // The Recorder goes on counting from 3, so reaching 5 means two runs after the restart.
    poller.startPolling(5ms, r.task(), [&aborts] { ++aborts; });
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 5; }));
    poller.stopPolling();
}

TEST(PollingService, AFailureWithoutAnAbortHandlerIsLoggedAndTheLoopGoesOn) {
    Logger::resetForTests();
    const QString dir = test::freshDir("log");
    Logger::initAt(dir);
    Recorder r;
    r.failOnRun = 2;
    PollingService poller("connection check");
    poller.startPolling(5ms, r.task());
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 4; }));
    EXPECT_TRUE(poller.isPolling());
    poller.stopPolling();
    // The file is read back directly, so buffered lines have to be on disk first.
    Logger::flush();
    QFile f(dir + "/app.log");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains("[E][Polling]")) << log.toStdString();
    EXPECT_TRUE(log.contains("ポーリング中にエラーが発生しました: boom (connection check)"))
        << log.toStdString();
    Logger::resetForTests();
}

TEST(PollingService, AThrowingTaskCountsAsAFailedRun) {
    PollingService poller;
    int runs = 0;
    bool aborted = false;
    poller.startPolling(5ms, syncPollTask([&runs] {
                            ++runs;
                            throw std::runtime_error("no tuner");
                        }),
                        [&aborted] { aborted = true; });
    ASSERT_TRUE(test::waitUntil([&] { return aborted; }));
    EXPECT_EQ(runs, 1);
}

TEST(PollingService, StartWhileLoopingChangesNothing) {
    Recorder first;
    Recorder second;
    PollingService poller;
    poller.startPolling(5ms, first.task());
    poller.startPolling(1ms, second.task());
    ASSERT_TRUE(test::waitUntil([&] { return first.runs() >= 3; }));
    poller.stopPolling();
    EXPECT_EQ(second.runs(), 0);
}

TEST(PollingService, ARunFinishingAfterTheServiceIsGoneIsDropped) {
    PollDone pending;
    int runs = 0;
    auto poller = std::make_unique<PollingService>();
    // Keeps the callback instead of calling it, which leaves the run open until the test ends it
    // by hand.
    poller->startPolling(5ms, [&pending, &runs](PollDone done) {
        ++runs;
        pending = std::move(done);
    });
    ASSERT_TRUE(test::waitUntil([&] { return runs == 1; }));
    poller.reset();
    pending(std::nullopt);  // the run ends after its service: no next run may start
    test::spin(30ms);
    EXPECT_EQ(runs, 1);
}

TEST(GrpcPollingService, WaitsAFullIntervalAndKeepsGoingAfterFailures) {
    Recorder r;
    r.failAlways = true;
    QElapsedTimer sinceStart;
    GrpcPollingService poller(40ms, r.task());
    sinceStart.start();
    poller.start();
    poller.start();  // running: no second timer
    EXPECT_EQ(r.runs(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 1; }));
    EXPECT_GE(sinceStart.elapsed(), 39);
    // A second timer from the repeated start() would fire at nearly the same moment as the first
    // and show up here as run 2; the regular second run is still most of 40 ms away.
    test::spin(15ms);
    EXPECT_EQ(r.runs(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 3; }));  // failures do not end it
    poller.stop();
    EXPECT_FALSE(poller.timerActive());
    // Counted after the stop; the following 60 ms exceed the interval, so a timer left alive would
    // raise the number.
    const int runs = r.runs();
    test::spin(60ms);
    EXPECT_EQ(r.runs(), runs);

    // stop, then start: one full interval before the next run.
    sinceStart.restart();
    poller.start();
    ASSERT_TRUE(test::waitUntil([&] { return r.runs() > runs; }));
    EXPECT_GE(sinceStart.elapsed(), 39);
    poller.stop();
}

TEST(GrpcPollingService, ARunInFlightDuringStopAndStartSchedulesNothingExtra) {
    Recorder r;
    r.duration = 30ms;
    GrpcPollingService poller(10ms, r.task());
    poller.start();
    ASSERT_TRUE(test::waitUntil([&] { return r.inFlight == 1; }));
    poller.stop();
    poller.start();  // the old run's end must not add a second chain
    // Room for several 30 ms runs. Two chains side by side, or a new run started while the old one
    // is unfinished, would lift maxInFlight to 2.
    test::spin(150ms);
    poller.stop();
    EXPECT_EQ(r.maxInFlight, 1);
}

TEST(PollingRegistry, ShutsDownEveryPollerOnceAndForgetsThem) {
    Recorder a;
    Recorder b;
    PollingService pa;
    GrpcPollingService pb(1h, b.task());
    PollingRegistry registry;
    registry.registerService(&pa);
    registry.registerService(&pa);
    registry.registerService(&pb);
    // Three registrations, two entries: the repeated one for pa is ignored.
    EXPECT_EQ(registry.size(), 2);
    pa.startPolling(1h, a.task());
    pb.start();
    registry.shutdownAll();
    EXPECT_FALSE(pb.isRunning());
    EXPECT_TRUE(test::waitUntil([&] { return !pa.isPolling(); }));  // at its next check
    EXPECT_EQ(a.runs(), 1);
    EXPECT_EQ(registry.size(), 0);

    auto gone = std::make_unique<PollingService>();
    registry.registerService(gone.get());
    // The registry does not own its services, so a destroyed one has to drop out by itself or
    // shutdownAll would touch a dead pointer.
    gone.reset();
    EXPECT_EQ(registry.size(), 0);
    registry.shutdownAll();  // nothing left to touch
}

TEST(PollingRegistry, DisposingTheScopeStopsRegisteredPollers) {
    Recorder r;
    PollingService poller;
    {
        // The poller lives outside this block, so it is the disposal of the scope that stops it
        // and not its own destructor.
        ProviderScope scope;
        scope.read(pollingRegistryProvider).registerService(&poller);
        poller.startPolling(5ms, r.task());
        ASSERT_TRUE(test::waitUntil([&] { return r.runs() >= 2; }));
    }
    EXPECT_TRUE(test::waitUntil([&] { return !poller.isPolling(); }));
    const int runs = r.runs();
    test::spin(30ms);
    EXPECT_EQ(r.runs(), runs);
}

TEST(TunerProviders, ConnectionStateStartsInStandby) {
    ProviderScope scope;
    EXPECT_EQ(scope.read(krConnectionStateProvider).value(), KrConnectionState::standby);
    int tunerless = 0;
    // Walks the states by number up to connectErrorOutside; a state placed after that one would
    // not be counted.
    for (int i = 0; i <= static_cast<int>(KrConnectionState::connectErrorOutside); ++i) {
        tunerless += isTunerlessMode(static_cast<KrConnectionState>(i)) ? 1 : 0;
    }
    EXPECT_EQ(tunerless, 7);
    EXPECT_FALSE(isTunerlessMode(KrConnectionState::connectLan));
    EXPECT_FALSE(isTunerlessMode(KrConnectionState::connectOutside));
    EXPECT_FALSE(isTunerlessMode(KrConnectionState::connectOutsideOnLan));
}
