// The caption clock: packets stamped with the media clock, ticks, speed, buffering and the
// skip rule, with a stopwatch the test moves.

#include "playback/captions/subtitle_metadata_bridge.h"
#include "host/captions/subtitle_metadata_channel.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Time stands still unless a test calls pass(), so expected clocks can be exact numbers instead of
// ranges.
struct ManualClock final : BridgeClock {
    // The three sources start at different values, so a bridge that took monotonic or wall time
    // for the media clock would give 5500, not 500, or something far larger.
    qint64 elapsed = 0, monotonic = 5000, wall = 1'700'000'000'000;
    bool running = false;
    void startStopwatch() override { running = true; }
    void stopStopwatch() override { running = false; }
    // A reset also stops the stopwatch, so pass() adds nothing to it until it is started again.
    void resetStopwatch() override { elapsed = 0, running = false; }
    qint64 stopwatchMs() const override { return elapsed; }
    qint64 monotonicMs() const override { return monotonic; }
    qint64 wallMs() const override { return wall; }
    void pass(qint64 ms) {
        if (running) elapsed += ms;
        monotonic += ms;
        wall += ms;
    }
};

// Keeps the clock of each call in order. The pending count is whatever the test sets; feeding and
// advancing do not change it.
struct RecordingEngine final : host::CaptionEngine {
    struct Fed {
        QString kind;
        qint64 clock;
    };
    std::vector<Fed> fed;
    std::vector<qint64> advances;
    int resets = 0;
    int pending = 0;
    void feedPes(const QByteArray&, qint64 c) override { fed.push_back({"pes", c}); }
    void feedMessageData(const QByteArray&, qint64 c) override {
        fed.push_back({"messageData", c});
    }
    void advanceClock(qint64 c) override { advances.push_back(c); }
    void reset() override { ++resets; }
    int pendingCount() const override { return pending; }
};

QVariantMap packet(qint64 pts, const QVariant& plane = {}, const QString& kind = "pes") {
    // The length is given because the data starts with zero bytes, at which a plain C string would
    // end.
    QVariantMap m{{"kind", kind}, {"ptsMs", pts}, {"data", QByteArray("\x00\x00\x01\xBD", 4)}};
    // An invalid QVariant leaves the plane key out altogether, which differs from sending a plane
    // that is not text.
    if (plane.isValid()) m.insert("plane", plane);
    return m;
}

// The bridge is the last member and so is destroyed first, while the engine and channel it was
// given still exist.
struct Rig {
    RecordingEngine engine;
    host::SubtitleMetadataChannel channel;
    ManualClock* clock;
    std::unique_ptr<SubtitleMetadataBridge> bridge;
    Rig() {
        auto c = std::make_unique<ManualClock>();
        // The raw pointer is taken before ownership moves into the bridge; it is good only as long
        // as the bridge lives.
        clock = c.get();
        bridge = std::make_unique<SubtitleMetadataBridge>(engine, &channel, std::move(c));
        bridge->start();
    }
    void send(const QVariant& e) { emit channel.event(e); }
};

}  // namespace

TEST(SubtitleMetadataBridge, PacketsOfOnePtsShareTheFirstOnesClock) {
    Rig r;
    r.clock->pass(500);
    // The three packets arrive at 500, 600 and 700 ms but are all fed with 500, so the parts of
    // one pts stay together. The clock then stands at 800, which the new pts 9100 receives.
    for (int i = 0; i < 3; ++i) {
        r.send(packet(9000));
        r.clock->pass(100);
    }
    ASSERT_EQ(r.engine.fed.size(), 3u);
    for (const auto& f : r.engine.fed) EXPECT_EQ(f.clock, 500);
    r.send(packet(9100));
    EXPECT_EQ(r.engine.fed.back().clock, 800);
    EXPECT_EQ(r.engine.advances.back(), 800);
}

TEST(SubtitleMetadataBridge, PlanesKeepTheirOwnRecords) {
    Rig r;
    r.clock->pass(100);
    r.send(packet(1, QStringLiteral("subtitle")));
    r.clock->pass(100);
    r.send(packet(1, QStringLiteral("textsuper")));  // same pts, other plane: a new clock
    r.send(packet(1, 42));                           // no text plane: "*"
    r.clock->pass(100);
    // This arrives at 300 ms but still gets 100: packets of the two other planes in between did
    // not replace the subtitle plane's record for pts 1.
    r.send(packet(1, QStringLiteral("subtitle")));
    ASSERT_EQ(r.engine.fed.size(), 4u);
    EXPECT_EQ(r.engine.fed[0].clock, 100);
    EXPECT_EQ(r.engine.fed[1].clock, 200);
    EXPECT_EQ(r.engine.fed[2].clock, 200);
    EXPECT_EQ(r.engine.fed[3].clock, 100);
}

TEST(SubtitleMetadataBridge, MalformedEventsChangeNothing) {
    Rig r;
    QVariantMap noPts = packet(1);
    // A number held as text is refused, although QVariant could convert it; the same goes for text
    // in place of the data bytes.
    noPts.insert("ptsMs", QStringLiteral("12"));
    QVariantMap noData = packet(1);
    noData.insert("data", QStringLiteral("text"));
    for (const QVariant& e : {QVariant(QStringLiteral("pes")), QVariant(noPts), QVariant(noData),
                              QVariant(packet(1, {}, QStringLiteral("other")))}) {
        r.send(e);
    }
    EXPECT_TRUE(r.engine.fed.empty());
    // A refused event must not move the engine's clock either.
    EXPECT_TRUE(r.engine.advances.empty());
    r.send(packet(1, {}, QStringLiteral("messageData")));
    ASSERT_EQ(r.engine.fed.size(), 1u);
    EXPECT_EQ(r.engine.fed[0].kind, QStringLiteral("messageData"));
}

TEST(SubtitleMetadataBridge, TheClockIsOneRightAfterAReset) {
    Rig r;
    r.clock->pass(3000);
    r.bridge->notifyContentChanged(true);
    EXPECT_EQ(r.engine.resets, 1);
    // No time passes after the change, so the 1 comes from the reset itself; the 3000 ms from
    // before are gone.
    r.send(packet(77));
    EXPECT_EQ(r.engine.fed.back().clock, 1);
    EXPECT_EQ(r.engine.advances.back(), 1);
}

TEST(SubtitleMetadataBridge, SpeedScalesTheClockWithoutAJump) {
    // The result is the base plus the elapsed time since the base, times the speed: 0 + 1000 * 2.0
    // = 2000. In the next two lines half a millisecond is rounded away from zero, giving 100 + 1
    // and 100 - 1.
    EXPECT_EQ(SubtitleMetadataBridge::mediaClockMs(0, 0, 1000, 2.0), 2000);
    EXPECT_EQ(SubtitleMetadataBridge::mediaClockMs(100, 10, 11, 0.5), 101);  // 0.5 rounds away
    EXPECT_EQ(SubtitleMetadataBridge::mediaClockMs(100, 11, 10, 0.5), 99);
    Rig r;
    r.clock->pass(1000);
    EXPECT_EQ(r.bridge->currentClockMs(), 1000);
    // The 1000 ms already played must be kept at the old speed. Applying 2.0 to the whole
    // stopwatch would jump to 2000 here; instead the next second adds 2000 and gives 3000.
    r.bridge->setPlaybackSpeed(2.0);
    EXPECT_EQ(r.bridge->currentClockMs(), 1000);
    r.clock->pass(1000);
    EXPECT_EQ(r.bridge->currentClockMs(), 3000);
}

TEST(SubtitleMetadataBridge, BufferingFreezesTheClock) {
    Rig r;
    r.clock->pass(400);
    r.bridge->tick();
    EXPECT_EQ(r.engine.advances, std::vector<qint64>{400});
    r.bridge->setBuffering(true);
    r.clock->pass(1000);
    r.bridge->tick();
    EXPECT_EQ(r.engine.advances.size(), 1u);
    // Packets are still fed while buffering, stamped with the frozen 400. The 1000 ms spent
    // waiting are not made up afterwards: 100 ms later the clock is at 500, not 1500.
    r.send(packet(5));
    EXPECT_EQ(r.engine.fed.back().clock, 400);
    r.bridge->setBuffering(false);
    r.clock->pass(100);
    r.bridge->tick();
    EXPECT_EQ(r.engine.advances.back(), 500);
}

TEST(SubtitleMetadataBridge, TwoWaitingFramesHoldTicksForTwoSeconds) {
    Rig r;
    r.engine.pending = 2;
    // The first tick advances; the next 60 fall within 2 s of it and are skipped.
    for (int i = 0; i < 61; ++i) {
        r.clock->pass(33);
        r.bridge->tick();
    }
    EXPECT_EQ(r.engine.advances, std::vector<qint64>{33});
    r.clock->pass(33);
    r.bridge->tick();
    EXPECT_EQ(r.engine.advances.size(), 2u);
    EXPECT_EQ(r.engine.advances.back(), 62 * 33);  // caught up in one step
}

TEST(SubtitleMetadataBridge, StopAndStartRestartTheClock) {
    Rig r;
    r.clock->pass(700);
    r.bridge->stop();
    EXPECT_FALSE(r.bridge->isStarted());
    r.send(packet(1));
    EXPECT_TRUE(r.engine.fed.empty());
    // Stopping cuts off packets but leaves the engine's contents alone.
    EXPECT_EQ(r.engine.resets, 0);
    r.bridge->start();
    r.clock->pass(10);
    r.send(packet(1));
    ASSERT_EQ(r.engine.fed.size(), 1u);
    // The clock starts again from zero, so it reads 10 and not 710.
    EXPECT_EQ(r.engine.fed[0].clock, 10);
}
