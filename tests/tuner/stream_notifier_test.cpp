// The notification streams and the tuner-state notifier against the simulated tuner: items
// published, reopening 3 s after a failure and after a normal end, stop and dispose.

#include "support/test_env.h"
#include "tuner/grpc_stream_notifier.h"
#include "tuner/tuner_state_notifier.h"
#include "tuner_sim.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;
using namespace dovur::v1;

namespace {

// Each test gets its own simulated tuner on system-chosen ports, and a reader that stands for the
// app's knowledge of the connected device. Notifiers take the reader, so a test controls whether
// they find a tuner by changing its device list.
class StreamNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        reader = std::make_shared<BasicStateReader>();
        // The ports are known only once the simulator has started, so the reader is filled after
        // it.
        reader->setGrpcPorts(sim.ports().toGrpcPorts());
        reader->setConnectedDevices({{QStringLiteral("127.0.0.1"), 8000}});
    }
    void TearDown() override {
        test::waitUntil([] { return true; });
        sim.stop();
    }
    bool waitOpen(const char* method, int n = 1) {
        // The count must match exactly, so n = 0 waits for the streams to close, and a duplicate
        // stream makes a wait for 1 fail.
        return test::waitUntil([&] { return sim.openStreams(method) == n; }, 5s);
    }
    static XSRNotifyStateChanged xsr(quint32 id) {
        XSRNotifyStateChanged m;
        m.set_stateupdateid(id);
        return m;
    }
    sim::TunerSim sim;
    std::shared_ptr<BasicStateReader> reader;
};

TEST_F(StreamNotifierTest, ReservationStateNotifiesOnlyNewIds) {
    XSRStateChangeNotifier n(reader);
    int changes = 0, items = 0;
    // Two signals are counted separately: `itemReceived` for what arrives on the stream, `changed`
    // for a new value.
    QObject::connect(&n, &NotifierBase::changed, [&] { ++changes; });
    QObject::connect(n.events(), &StreamItemSignals::itemReceived, [&] { ++items; });
    n.start();
    ASSERT_TRUE(waitOpen("FuncXSRNotifyStateChanged"));
    // The tuner announces its current state when the stream opens.
    ASSERT_TRUE(test::waitUntil([&] { return items == 1; }));
    // The opening announcement has already been counted, so the checks below work with differences
    // from here.
    const int itemsBefore = items, changesBefore = changes;
    // Three pushes give three items but only two changes: 1007 is new, the second 1007 repeats it,
    // 1008 is new again. Each push returns the number of streams it reached, here 1.
    for (quint32 id : {1007u, 1007u, 1008u})
        EXPECT_EQ(sim.pushToStreams("FuncXSRNotifyStateChanged", xsr(id)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return items == itemsBefore + 3; }));
    EXPECT_EQ(changes, changesBefore + 2);
    EXPECT_EQ(n.value(), 1008u);
    // A second start while open does nothing.
    n.start();
    // Gives a wrongly opened second stream time to reach the call log before the count is taken.
    test::spin(100ms);
    EXPECT_EQ(sim.callsTo("FuncXSRNotifyStateChanged").size(), 1);
    // The request: an empty message; the container stream asks for recordings only.
    CdsContainerUpdateNotifier c(reader);
    c.start();
    ASSERT_TRUE(waitOpen("FuncCdsNotifyContainerUpdate"));
    EXPECT_TRUE(sim.callsTo("FuncCdsNotifyContainerUpdate")
                    .last()
                    .request.contains("CDS_CONTAINER_TYPE_REC"));
    // Different peers mean different client sockets: each notifier has a connection of its own
    // instead of sharing one.
    EXPECT_NE(sim.callsTo("FuncCdsNotifyContainerUpdate").last().peer,
              sim.callsTo("FuncXSRNotifyStateChanged").last().peer);
}

TEST_F(StreamNotifierTest, ReopensThreeSecondsAfterAnErrorAndAfterANormalEnd) {
    XSRStateChangeNotifier n(reader);
    n.start();
    ASSERT_TRUE(waitOpen("FuncXSRNotifyStateChanged"));
    for (const grpc::Status& end :
         {grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"), grpc::Status::OK}) {
        // Counted before the stream is ended, so that the reopening call is certain to be the one
        // on top of it.
        const int before = static_cast<int>(sim.callsTo("FuncXSRNotifyStateChanged").size());
        QElapsedTimer t;
        t.start();
        sim.endStreams("FuncXSRNotifyStateChanged", end);
        // The pending retry is checked first; it shows that the end of the stream was noticed and
        // the pause has begun.
        ASSERT_TRUE(test::waitUntil([&] { return n.retryPending(); }));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return static_cast<int>(sim.callsTo("FuncXSRNotifyStateChanged").size()) ==
                       before + 1;
            },
            6s));
        // The clock started before the end was sent, so it covers the whole pause of 3000 ms; 50
        // ms are allowed for timer inaccuracy. The wait above allows 6 s at most.
        EXPECT_GE(t.elapsed(), 2950);  // not sooner than the pause
        ASSERT_TRUE(waitOpen("FuncXSRNotifyStateChanged"));
    }
    // After stop nothing reopens.
    n.stop();
    ASSERT_TRUE(waitOpen("FuncXSRNotifyStateChanged", 0));
    const int calls = static_cast<int>(sim.callsTo("FuncXSRNotifyStateChanged").size());
    // Longer than the 3 s pause, so a retry left running by `stop` would show up as another call.
    test::spin(3500ms);
    EXPECT_EQ(sim.callsTo("FuncXSRNotifyStateChanged").size(), calls);
    EXPECT_FALSE(n.isOpen());
}

TEST_F(StreamNotifierTest, BrokenStalledAndGarbageStreamsKeepTheLoopsAlive) {
    XSRStateChangeNotifier n(reader);
    // With 100 ms between attempts, two failed streams and their reopenings fit well within the 5
    // s wait.
    n.setRetryDelayForTests(100);
    sim.setFault("FuncXSRNotifyStateChanged",
                 sim::SimFault::answerNonsense(sim::Nonsense::garbageBytes).onlyTimes(2));
    n.start();
    // Two garbage answers, then a good stream.
    ASSERT_TRUE(
        test::waitUntil([&] { return sim.callsTo("FuncXSRNotifyStateChanged").size() >= 3; }, 5s));
    ASSERT_TRUE(waitOpen("FuncXSRNotifyStateChanged"));
    sim.pushToStreams("FuncXSRNotifyStateChanged", xsr(42));
    ASSERT_TRUE(test::waitUntil([&] { return n.value() == 42u; }));
    // A stalled tuner: the stream simply says nothing; stop still ends it at once.
    sim.setFault("FuncXSRNotifyStateChanged", sim::SimFault::hangs());
    // The fault is set before the stream is ended, so the reopening runs into it. That is call 4,
    // after two garbage answers and one good stream.
    sim.endStreams("FuncXSRNotifyStateChanged", grpc::Status(grpc::StatusCode::INTERNAL, "x"));
    ASSERT_TRUE(
        test::waitUntil([&] { return sim.callsTo("FuncXSRNotifyStateChanged").size() >= 4; }, 5s));
    n.stop();
    EXPECT_FALSE(n.isOpen());
    sim.clearFaults();
}

TEST_F(StreamNotifierTest, NoTunerOpensNothingUntilOneIsThere) {
    reader->setConnectedDevices({});
    XSRStateChangeNotifier n(reader);
    n.start();
    test::spin(300ms);
    EXPECT_EQ(sim.callsTo("FuncXSRNotifyStateChanged").size(), 0);
    // Without a tuner no retry is scheduled either, which is why the test calls `start` again once
    // a device is there.
    EXPECT_FALSE(n.retryPending());
    reader->setConnectedDevices({{QStringLiteral("127.0.0.1"), 8000}});
    n.start();
    EXPECT_TRUE(waitOpen("FuncXSRNotifyStateChanged"));
}

TEST_F(StreamNotifierTest, EveryContainerUpdateReachesItsListener) {
    CdsContainerUpdateNotifier n(reader);
    int items = 0;
    QObject::connect(n.events(), &StreamItemSignals::itemReceived, [&] { ++items; });
    n.start();
    ASSERT_TRUE(waitOpen("FuncCdsNotifyContainerUpdate"));
    CdsNotifyContainerUpdate u;
    u.set_containertype(CDS_CONTAINER_TYPE_REC);
    u.add_updatedidlist(1001);
    const int before = items;  // this stream opens without an item
    // The same update is sent twice and both must arrive: unlike the reservation ids, container
    // updates are not filtered for repeats.
    sim.pushToStreams("FuncCdsNotifyContainerUpdate", u);
    sim.pushToStreams("FuncCdsNotifyContainerUpdate", u);
    ASSERT_TRUE(test::waitUntil([&] { return items == before + 2; }));
    ASSERT_TRUE(n.value().has_value());
    // After dispose, items in flight change nothing and the channel is gone from the pool.
    n.dispose();
    // A second `dispose` must be harmless.
    n.dispose();
    sim.pushToStreams("FuncCdsNotifyContainerUpdate", u);
    test::spin(200ms);
    EXPECT_EQ(items, before + 2);
    // The pool key consists of host, port and service name; its absence shows that the channel was
    // removed, not merely left idle.
    EXPECT_TRUE(test::waitUntil([&] {
        return !GrpcClientManagerPool::instance().keys().contains(
            GrpcClientManagerPool::generateKey("127.0.0.1", sim.ports().general,
                                               "cdsContainerUpdateService"));
    }));
}

TEST_F(StreamNotifierTest, TunerStateFromTheStreamAndFromTheApp) {
    TunerStateNotifier n(reader);
    int assigned = 0;
    QObject::connect(n.events(), &StreamItemSignals::itemReceived, [&] { ++assigned; });
    n.notify(0, true);
    EXPECT_EQ(n.value().error->code(), 0);
    // Code 0 sets the value but announces no item.
    EXPECT_EQ(assigned, 0);

    n.notify(0x90000006, true);
    // Errors are compared by address: the value points to a shared error object, not to a copy of
    // it.
    EXPECT_EQ(n.value().error, &errHeartbeatFail());
    EXPECT_TRUE(n.value().occurred);
    const TunerStateValue first = n.value();
    n.notify(0x90000006, true, 5);
    // The sub code 5 is stored in the shared error object and not in the value, so the value still
    // equals the first one.
    EXPECT_EQ(n.value(), first);
    EXPECT_EQ(assigned, 2);  // the equal value is still announced
    EXPECT_EQ(errHeartbeatFail().subCode(), 5);
    // The shared error object outlives this test, so the sub code is taken off again before it can
    // affect others.
    errHeartbeatFail().setSubCode(std::nullopt);

    n.start();
    ASSERT_TRUE(waitOpen("FuncCdsNotifyTunerState"));
    CdsNotifyTunerState item;
    item.set_error(0x12345678);  // not in the table
    item.set_errorstate(CDS_INFOMATION_MANAGER_TUNER_ERROR_STATE_OCCURRED);
    sim.pushToStreams("FuncCdsNotifyTunerState", item);
    ASSERT_TRUE(test::waitUntil([&] { return n.value().error == &errUnknown(); }));
    EXPECT_TRUE(n.value().occurred);
    item.set_error(0x8002E220);
    item.set_errorstate(CDS_INFOMATION_MANAGER_TUNER_ERROR_STATE_RECOVERED);
    sim.pushToStreams("FuncCdsNotifyTunerState", item);
    // The known code is mapped to its own error object, and the recovered state clears `occurred`
    // while the error itself stays set.
    ASSERT_TRUE(test::waitUntil([&] { return n.value().error == &errAribE202(); }));
    EXPECT_FALSE(n.value().occurred);
    n.reset();
    EXPECT_EQ(n.value(), TunerStateValue{});
    EXPECT_EQ(sim.callsTo("FuncCdsNotifyTunerState").last().deadlineMs, -1);  // no deadline
}

}  // namespace
