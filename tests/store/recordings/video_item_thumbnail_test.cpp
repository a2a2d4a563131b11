// The thumbnail receiver against the simulated tuner's thumbnail stream: queueing, the
// retry on time-outs only, and that nothing of a cancelled or disposed binding is written.

#include "store/recordings/video_item_thumbnail.h"
#include "core/providers.h"
#include "store/store_providers.h"
#include "tuner/tuner_test_support.h"

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;

namespace {

// The simulated tuner both counts and faults calls by this name, so one constant keeps the two in
// step.
const QString kMethod = QStringLiteral("FuncCdsGetVideoItemThumbnailStream");

// Sets up a list holding two recordings whose thumbnails the simulator can serve. The receiver is
// left unbound, so that a test can also look at what happens before start.
class ThumbnailTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        test::SimTunerTest::SetUp();
        const sim::SimScenario scenario = sim.scenario();
        for (const auto& v : scenario.recordings()) {
            // Recordings without a thumbnail are passed over, since an empty expected value could
            // not be told from one never written.
            if (v.representthumbnail().empty()) continue;
            if (!first)
                first = v;
            else if (!second)
                second = v;
        }
        ASSERT_TRUE(first && second);
        list().mergeList({mapOf(*first), mapOf(*second)});
    }
    // The entry has no thumbnail_base64, so thumbOf gives an empty string until the receiver
    // writes one.
    static QVariantMap mapOf(const VideoItemProp& v) {
        return {{"key", QString::number(v.contentid())},
                {"title", QString::fromStdString(v.title())},
                {"thumbnail_valid", true}};
    }
    ContentListNotifier& list() { return scope.read(contentListProvider); }
    VideoItemThumbnailReceiver& receiver() {
        return scope.read(videoItemThumbnailReceiverProvider);
    }
    QString thumbOf(const VideoItemProp& v) {
        for (const auto& m : list().value())
            if (m.value("key").toString() == QString::number(v.contentid()))
                return m.value("thumbnail_base64").toString();
        // Differs from the empty string of a listed entry without a thumbnail, so a lost entry
        // cannot pass for an unwritten one.
        return "<not listed>";
    }
    static QString expected(const VideoItemProp& v) {
        return QString::fromLatin1(QByteArray::fromStdString(v.representthumbnail()).toBase64());
    }
    // Takes the simulator as an argument because one test counts the calls of a second tuner as
    // well.
    int calls(sim::TunerSim& s) { return s.callsTo(kMethod).size(); }
    void bind() { receiver().start(address, sim.ports().content); }

    ProviderScope scope;
    std::optional<VideoItemProp> first, second;
};

}  // namespace

TEST_F(ThumbnailTest, WritesBase64OfTheThumbnailAndTouchesNothingElse) {
    bind();
    test::awaitVoid(receiver().receive(first->contentid()));
    EXPECT_EQ(thumbOf(*first), expected(*first));
    EXPECT_EQ(thumbOf(*second), "");
    // The write must add to the entry, not replace it: the flag set by mapOf is still there.
    EXPECT_TRUE(list().value()[0].value("thumbnail_valid").toBool());
    ASSERT_EQ(calls(sim), 1);
    EXPECT_TRUE(sim.calls().last().request.contains("maxNum: 1"));
    EXPECT_EQ(sim.calls().last().role, PortRole::content);
}

TEST_F(ThumbnailTest, DuplicatesAreAbsorbed) {
    bind();
    // Twice before the fetch starts: one request; the surplus run finds nothing.
    auto a = receiver().receive(first->contentid());
    auto b = receiver().receive(first->contentid());
    // The id may be waiting or already being fetched at this moment; the sum is 1 either way, and
    // 2 if the duplicate were kept.
    EXPECT_EQ(receiver().pendingCount() + receiver().inFlightCount(), 1);
    test::awaitVoid(a);
    test::awaitVoid(b);
    EXPECT_EQ(calls(sim), 1);
    // Again while it is being fetched: nothing more is sent.
    sim.clearCalls();
    // The delay keeps the fetch open long enough for the second receive to come while it is in
    // flight.
    sim.setFault(kMethod, sim::SimFault::delayBy(std::chrono::milliseconds(300)));
    auto c = receiver().receive(second->contentid());
    ASSERT_TRUE(test::waitUntil([&] { return calls(sim) == 1; }));
    EXPECT_EQ(receiver().inFlightCount(), 1);
    auto d = receiver().receive(second->contentid());
    test::awaitVoid(c);
    test::awaitVoid(d);
    EXPECT_EQ(calls(sim), 1);
    EXPECT_EQ(thumbOf(*second), expected(*second));
}

TEST_F(ThumbnailTest, UnboundQueuesAndCancelledIgnores) {
    auto queued = receiver().receive(first->contentid());
    // The future finishes although nothing was fetched: without a binding, receive only queues the
    // id.
    test::awaitVoid(queued);
    EXPECT_EQ(receiver().pendingCount(), 1);
    // Gives a wrongly sent request time to reach the simulator before the count is checked.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(calls(sim), 0);

    test::awaitVoid(receiver().cancel());
    EXPECT_EQ(receiver().pendingCount(), 0);
    test::awaitVoid(receiver().receive(first->contentid()));
    EXPECT_EQ(receiver().pendingCount(), 0);
    EXPECT_EQ(calls(sim), 0);
}

TEST_F(ThumbnailTest, RetriesOnlyAfterTimeOuts) {
    struct Case {
        const char* name;
        grpc::StatusCode code;
        // How many calls fail before the simulator answers normally. Three attempts are the limit:
        // two failures leave the third call to succeed, three use up all of them. The other codes
        // fail once only, so a wrong retry would show as a second call and a written thumbnail.
        int failures;
        int expectedCalls;
        bool written;
    };
    const Case cases[] = {
        {"two time-outs then success", grpc::StatusCode::DEADLINE_EXCEEDED, 2, 3, true},
        {"three time-outs", grpc::StatusCode::DEADLINE_EXCEEDED, 3, 3, false},
        {"unavailable", grpc::StatusCode::UNAVAILABLE, 1, 1, false},
        {"internal", grpc::StatusCode::INTERNAL, 1, 1, false},
    };
    bind();
    for (const auto& c : cases) {
        // A fresh entry for each case, or the thumbnail written by the first would still be there
        // for the next.
        list().set({mapOf(*first)});
        sim.clearCalls();
        sim.setFault(kMethod, sim::SimFault::failWith(c.code).onlyTimes(c.failures));
        test::awaitVoid(receiver().receive(first->contentid()));
        // The times in this log also give the gaps between attempts: with 20 ms of tolerance, at
        // least 180 ms before the second call and 380 ms before the third.
        const auto log = sim.callsTo(kMethod);
        EXPECT_EQ(log.size(), c.expectedCalls) << c.name;
        EXPECT_EQ(thumbOf(*first), c.written ? expected(*first) : QString()) << c.name;
        // The back-off grows: 200 ms plus jitter, then 400 ms plus jitter.
        for (int i = 1; i < log.size(); ++i)
            EXPECT_GE(log[i - 1].time.msecsTo(log[i].time), (200 << (i - 1)) - 20) << c.name;
        sim.clearFaults();
    }
}

TEST_F(ThumbnailTest, ContentThatLeftTheListIsDropped) {
    bind();
    sim.setFault(kMethod, sim::SimFault::delayBy(std::chrono::milliseconds(200)));
    auto f = receiver().receive(first->contentid());
    ASSERT_TRUE(test::waitUntil([&] { return calls(sim) == 1; }));
    // The request has reached the tuner but its answer is still held back, so the entry goes
    // between the two.
    list().removeItem(QString::number(first->contentid()));
    test::awaitVoid(f);
    // The late answer neither puts the removed entry back nor lands on the one that is left.
    EXPECT_EQ(list().value().size(), 1);
    EXPECT_EQ(thumbOf(*second), "");
}

TEST_F(ThumbnailTest, NothingOfAPassedBindingIsWritten) {
    sim::TunerSim other;
    ASSERT_TRUE(other.start("127.0.0.1", sim::SimPorts::ephemeral()));
    struct Case {
        const char* name;
        sim::SimFault fault;
        // Run once the old tuner has logged the request, so the binding always changes with a
        // fetch under way.
        std::function<void()> change;
    };
    const Case cases[] = {
        // A slow answer of the old tuner arrives after the tuner change.
        {"slow answer, new tuner", sim::SimFault::delayBy(std::chrono::milliseconds(300)),
         [&] {
             // The cancel is awaited before start, so the old binding has ended when the new one
             // begins.
             test::awaitVoid(receiver().cancel());
             receiver().start(other.tunerAddress(), other.ports().content);
         }},
        // A run waiting to try again after a time-out: the old tuner is not asked again.
        {"back-off, new tuner",
         sim::SimFault::failWith(grpc::StatusCode::DEADLINE_EXCEEDED).onlyTimes(1),
         [&] {
             test::awaitVoid(receiver().cancel());
             receiver().start(other.tunerAddress(), other.ports().content);
         }},
        {"slow answer, disposed", sim::SimFault::delayBy(std::chrono::milliseconds(300)),
         [&] { receiver().dispose(); }},
    };
    for (const auto& c : cases) {
        list().set({mapOf(*first)});
        sim.clearCalls();
        // After a tuner change the receiver is still bound to the other tuner; this start has to
        // bring it back to the first.
        bind();
        sim.setFault(kMethod, c.fault);
        auto f = receiver().receive(first->contentid());
        ASSERT_TRUE(test::waitUntil([&] { return calls(sim) == 1; })) << c.name;
        c.change();
        test::awaitVoid(f);
        // Outlasts both the 300 ms answer and the first back-off of about 200 ms, so a late write
        // or another attempt would have happened by now.
        test::spin(std::chrono::milliseconds(700));
        EXPECT_EQ(calls(sim), 1) << c.name;
        // The id asked of the old tuner is not carried over to the new one.
        EXPECT_EQ(calls(other), 0) << c.name;
        EXPECT_EQ(thumbOf(*first), "") << c.name;
        sim.clearFaults();
    }
    // The new binding works on its own.
    VideoItemThumbnailReceiver fresh(scope);
    fresh.start(other.tunerAddress(), other.ports().content);
    test::awaitVoid(fresh.receive(first->contentid()));
    // Exactly one, as every case above left this tuner's count at 0.
    EXPECT_EQ(calls(other), 1);
    other.stop();
}
