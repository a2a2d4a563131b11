// Live thumbnails against the simulated tuner's thumbnail port: freshness of a stamp of now,
// 179 s and 181 s ago (a true instant, not a Japan-time stamp), one cache entry per transport
// stream and service, the deadlines, a refusal, a second stream replacing the first, the end and
// the break of a stream, and a caller that has gone. Run under TZ=UTC and TZ=Asia/Tokyo by the
// suite's second test.

#include "tuner/live_thumbnail.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "tuner_test_support.h"

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;
using namespace dovur::v1;

namespace {

class LiveThumbnailTest : public SimTunerTest {
  protected:
    void SetUp() override {
        SimTunerTest::SetUp();
        const sim::SimScenario sc = sim.scenario();
        for (const auto& s : sc.services()) {
            if (s.stream().krservicetype() != 1) continue;
            VideoBroadcastTarget t;
            t.set_networkid(s.stream().krnetworkid());
            t.set_tsid(s.stream().krtsid());
            t.set_serviceid(s.stream().krserviceid());
            targets.append(t);
            if (targets.size() == 2) break;
        }
        ASSERT_EQ(targets.size(), 2);
    }
    void setAge(qint64 seconds) {
        sim.mutateScenario(
            [seconds](sim::SimScenario& s) { s.set_livethumbnailageseconds(seconds); });
    }
    QList<LiveThumbnailInfo> fetch(const QList<VideoBroadcastTarget>& list) {
        return await(service.getLiveThumbnail(address, reader, list), 20s);
    }
    LiveThumbnailCache cache;
    LiveThumbnailService service{cache};
    QList<VideoBroadcastTarget> targets;
};

TEST_F(LiveThumbnailTest, FreshFor180SecondsAfterItsTrueInstant) {
    struct Case {
        qint64 age;
        bool valid;
    };
    for (const Case& c : {Case{0, true}, Case{179, true}, Case{181, false}}) {
        setAge(c.age);
        const QDateTime asked = QDateTime::currentDateTimeUtc();
        ASSERT_EQ(fetch({targets[0]}).size(), 1);
        const QDateTime answered = QDateTime::currentDateTimeUtc();
        const QString key = liveThumbnailKey(targets[0].tsid(), targets[0].serviceid());
        ASSERT_TRUE(cache.value().contains(key));
        const LiveThumbnailEntry e = cache.value().value(key);
        EXPECT_FALSE(e.thumbnail.isEmpty());
        // The stamp is the true instant: read as such it was made `age` before some moment of
        // the call (whole seconds), however long a loaded machine took over it.
        EXPECT_GE(e.updated.toSecsSinceEpoch(), asked.toSecsSinceEpoch() - c.age - 1) << c.age;
        EXPECT_LE(e.updated.toSecsSinceEpoch(), answered.toSecsSinceEpoch() - c.age + 1) << c.age;
        EXPECT_EQ(isLiveThumbnailValid(e, e.updated.addSecs(c.age)), c.valid) << c.age;
    }
}

TEST_F(LiveThumbnailTest, OneEntryPerTransportStreamAndServiceAcrossNetworks) {
    EXPECT_EQ(liveThumbnailKey(32736, 1024), QString("32736_1024"));
    VideoBroadcastTarget other = targets[0];
    other.set_networkid(targets[0].networkid() + 1);
    ASSERT_EQ(fetch({targets[0], other}).size(), 2);
    EXPECT_EQ(cache.value().size(), 1);
}

TEST_F(LiveThumbnailTest, DeadlinesAreFiveSecondsPerTargetOr160ForAll) {
    (void)fetch({targets[0], targets[1]});
    (void)fetch({});
    const auto calls = sim.callsTo("FuncGetLiveThumbnail");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_GT(calls[0].deadlineMs, 8000);
    EXPECT_LE(calls[0].deadlineMs, 11000);  // gRPC rounds a deadline up
    EXPECT_GT(calls[1].deadlineMs, 150000);
    EXPECT_LE(calls[1].deadlineMs, 161000);
}

TEST_F(LiveThumbnailTest, ARefusalOrAFailureStoresNothing) {
    sim.setFault("FuncGetLiveThumbnail", sim::SimFault::answerResultCode(0x1234).onlyTimes(1));
    EXPECT_TRUE(fetch({targets[0]}).isEmpty());
    sim.setFault("FuncGetLiveThumbnail",
                 sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1));
    EXPECT_TRUE(fetch({targets[0]}).isEmpty());
    sim.setFault("FuncGetLiveThumbnail",
                 sim::SimFault::answerNonsense(sim::Nonsense::garbageBytes).onlyTimes(1));
    EXPECT_TRUE(fetch({targets[0]}).isEmpty());
    EXPECT_TRUE(cache.value().isEmpty());
    // A caller that has gone before the reply stores nothing either.
    reader->setMounted(false);
    EXPECT_TRUE(fetch({targets[0]}).isEmpty());
    EXPECT_TRUE(cache.value().isEmpty());
}

TEST_F(LiveThumbnailTest, ASecondStreamCancelsTheFirstAndEndsAreLoggedOnce) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    auto lines = [&] { return native.lines(); };
    service.getLiveThumbnailStream(reader, address, {targets[0]});
    ASSERT_TRUE(waitUntil([&] { return sim.openStreams("FuncGetLiveThumbnailStream") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return cache.value().size() == 1; }));
    EXPECT_TRUE(sim.callsTo("FuncGetLiveThumbnailStream")[0].request.contains(
        "LIVE_THUMBNAIL_CONDITION_SELECT"));
    service.getLiveThumbnailStream(reader, address, {});
    ASSERT_TRUE(waitUntil([&] { return sim.callsTo("FuncGetLiveThumbnailStream").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return sim.openStreams("FuncGetLiveThumbnailStream") == 1; }));
    EXPECT_TRUE(sim.callsTo("FuncGetLiveThumbnailStream")[1].request.contains(
        "LIVE_THUMBNAIL_CONDITION_DEFAULT"));
    // Broken by the tuner: one error line, and no new stream.
    EXPECT_EQ(sim.endStreams("FuncGetLiveThumbnailStream",
                             grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone")),
              1);
    ASSERT_TRUE(waitUntil(
        [&] { return lines().filter("[STREAM] gRPC error: code=14 message=gone").size() == 1; }));
    spin(300ms);
    EXPECT_EQ(sim.callsTo("FuncGetLiveThumbnailStream").size(), 2);
    // Ended normally: "[STREAM] done".
    service.getLiveThumbnailStream(reader, address, {targets[1]});
    ASSERT_TRUE(waitUntil([&] { return sim.openStreams("FuncGetLiveThumbnailStream") == 1; }));
    EXPECT_EQ(sim.endStreams("FuncGetLiveThumbnailStream"), 1);
    ASSERT_TRUE(waitUntil([&] { return lines().filter("[STREAM] done").size() == 1; }));
    Logger::setNativeLog(nullptr);
}

}  // namespace
