// The channel pool against the simulated tuner: keys, one connection per purpose, channel
// options, lifetime and bounded shutdown.

#include "core/logger.h"
#include "host/native_log.h"
#include "tuner/dovur_client.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner_test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace korvane;
using korvane::test::await;
using korvane::test::awaitVoid;
using korvane::test::settle;

namespace {

// Runs the pool against the simulated tuner, with a fresh log folder and a native log held in
// memory so that tests can count the lines a shutdown writes. GoogleTest builds a new fixture for
// each test, so the pool starts empty every time.
class ChannelPoolTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        test::SimTunerTest::SetUp();
        Logger::resetForTests();
        Logger::initAt(test::freshDir("log"));
        Logger::setNativeLog(&native);
    }
    void TearDown() override {
        // The order matters: the pool goes down while the simulator and both logs are still there.
        // The logger then lets go of `native`, which is a member of this fixture and dies with it.
        awaitVoid(pool.shutdownAll());
        Logger::setNativeLog(nullptr);
        Logger::resetForTests();
        test::SimTunerTest::TearDown();
    }
    // A health-check style call on the general port through `m`.
    Future<dovur::v1::XKrcX_Test> ping(const std::shared_ptr<GrpcClientManager>& m) {
        // The five-second deadline ends the call even if no answer comes, unlike the hung calls
        // further down, which carry none.
        dovur::v1::XKrcX_TestRequest req;
        req.set_testtype("health_check");
        return DOVURClient(m).funcXKrcX_Test(req,
                                             CallOptions::withTimeout(std::chrono::seconds(5)));
    }
    // Peers come in the order the simulator lists its calls. A peer names the client's address and
    // port, so equal strings mean the same connection and different ones mean separate
    // connections.
    QStringList peersOf(const QString& method) {
        QStringList out;
        for (const auto& c : sim.callsTo(method)) out << c.peer;
        return out;
    }

    GrpcClientManagerPool pool{GrpcChannelOptions{}};
    host::MemoryNativeLog native;
};

TEST_F(ChannelPoolTest, KeysAreHostPortAndPurpose) {
    EXPECT_EQ(GrpcClientManagerPool::generateKey("192.168.1.20", 50052, "epgCollection_32736"),
              "192.168.1.20:50052:epgCollection_32736");
    auto a = pool.getOrCreateManager("10.0.0.5", 50051, "default");
    auto b = pool.getOrCreateManager("10.0.0.5", 50051, "default");
    auto c = pool.getOrCreateManager("10.0.0.5", 50051, "firstSetting");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The list is compared in order, and the second request for "default" must not have added an
    // entry.
    EXPECT_EQ(pool.keys(), (QStringList{"10.0.0.5:50051:default", "10.0.0.5:50051:firstSetting"}));
    // A key that is not there: done at once, nothing changes.
    auto absent = pool.shutdown("10.0.0.6", 50051, "default");
    EXPECT_TRUE(absent.isFinished());
    EXPECT_EQ(pool.size(), 2);
    awaitVoid(pool.shutdownAll());
    EXPECT_EQ(pool.size(), 0);
    EXPECT_TRUE(a->isShutdown());
    // `a` still holds the old manager, so its address can't be reused and the comparison below
    // really tells two objects apart.
    auto again = pool.getOrCreateManager("10.0.0.5", 50051, "default");
    EXPECT_NE(again, a);
    EXPECT_FALSE(again->isShutdown());
}

TEST_F(ChannelPoolTest, EachPurposeHasAConnectionOfItsOwnSharedByItsCalls) {
    const int port = sim.ports().general;
    auto def = pool.getOrCreateManager("127.0.0.1", port, "default");
    auto setup = pool.getOrCreateManager("127.0.0.1", port, "firstSetting");
    // Awaiting each call before the next fixes the order of the peers: even places belong to
    // `def`, odd ones to `setup`. Three rounds of two calls fill places 0 to 5, and the concurrent
    // pair below takes 6 and 7, which makes eight.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(await(ping(def)).resultcode(), 0u);
        EXPECT_EQ(await(ping(setup)).resultcode(), 0u);
    }
    // Two clients on one channel at the same time.
    auto x = ping(def), y = ping(def);
    await(x);
    await(y);
    const QStringList peers = peersOf("FuncXKrcX_Test");
    ASSERT_EQ(peers.size(), 8);
    const std::set<QString> distinct(peers.begin(), peers.end());
    EXPECT_EQ(distinct.size(), 2u) << peers.join(' ').toStdString();
    EXPECT_EQ(peers[0], peers[2]);
    EXPECT_EQ(peers[1], peers[3]);
    EXPECT_NE(peers[0], peers[1]);
    EXPECT_EQ(peers[6], peers[0]);
}

TEST_F(ChannelPoolTest, OnlyStreamChannelsPingToKeepTheirConnectionAlive) {
    // No call is made here, so nothing needs to listen on port 1; only the setting chosen from the
    // purpose is read.
    EXPECT_TRUE(pool.getOrCreateManager("127.0.0.1", 1, "tunerStateService")->keepAlive());
    EXPECT_TRUE(pool.getOrCreateManager("127.0.0.1", 1, "xsrStateService")->keepAlive());
    EXPECT_TRUE(pool.getOrCreateManager("127.0.0.1", 1, "cdsContainerUpdateService")->keepAlive());
    EXPECT_TRUE(pool.getOrCreateManager("127.0.0.1", 1, "firstSetting")->keepAlive());
    EXPECT_FALSE(pool.getOrCreateManager("127.0.0.1", 1, "default")->keepAlive());
    EXPECT_FALSE(pool.getOrCreateManager("127.0.0.1", 1, "epgCollection_32736")->keepAlive());
}

TEST_F(ChannelPoolTest, AChannelPastItsLifetimeIsRecreatedForNewCalls) {
    GrpcChannelOptions options;
    options.connectionLifetime = std::chrono::milliseconds(300);
    GrpcClientManagerPool shortLived(options);
    auto m = shortLived.getOrCreateManager("127.0.0.1", sim.ports().general, "default");
    EXPECT_EQ(await(ping(m)).resultcode(), 0u);
    EXPECT_EQ(await(ping(m)).resultcode(), 0u);
    // 400 ms outlasts the 300 ms lifetime whatever time the first two calls took. The third call
    // goes through the same manager, yet must arrive from a new peer, with the generation at 2.
    test::spin(std::chrono::milliseconds(400));
    EXPECT_EQ(await(ping(m)).resultcode(), 0u);
    EXPECT_EQ(m->generation(), 2);
    const QStringList peers = peersOf("FuncXKrcX_Test");
    ASSERT_EQ(peers.size(), 3);
    EXPECT_EQ(peers[0], peers[1]);
    EXPECT_NE(peers[1], peers[2]);
    // TearDown shuts down only the fixture's own pool, so this local one is ended here.
    awaitVoid(shortLived.shutdownAll());
}

TEST_F(ChannelPoolTest, ShutdownWaitsForCallsThenEndsWithinItsLimitWhenOneHangs) {
    sim.setFault("FuncXKrcX_ResetAll", sim::SimFault::hangs());
    auto m = pool.getOrCreateManager("127.0.0.1", sim.ports().general, "default");
    auto other = pool.getOrCreateManager("127.0.0.1", sim.ports().general, "firstSetting");
    // Calls without a deadline that never get an answer, on two channels.
    auto hung = DOVURClient(m).funcXKrcX_ResetAll({});
    auto hung2 = DOVURClient(other).funcXKrcX_ResetAll({});
    // Both calls must have reached the simulator before the shutdown starts, or it might not meet
    // them in flight. Each manager counts its own calls, hence 1 below and not 2.
    ASSERT_TRUE(test::waitUntil([&] { return sim.callsTo("FuncXKrcX_ResetAll").size() == 2; }));
    EXPECT_EQ(m->callsInFlight(), 1);
    // Started only now, so that the bound below measures the shutdown and not the time the calls
    // took to arrive.
    QElapsedTimer clock;
    clock.start();
    auto down = pool.shutdownAll();
    EXPECT_EQ(pool.size(), 0);  // removed before the channels go down
    awaitVoid(down, std::chrono::seconds(5));
    // Both channels shut down side by side under the one limit.
    EXPECT_LT(clock.elapsed(), 3500);
    // The calls have no deadline and the simulator never answers, so it is the shutdown that ends
    // them, with CANCELLED.
    ASSERT_TRUE(settle(hung));
    ASSERT_TRUE(settle(hung2));
    EXPECT_EQ(grpcStatusOf(hung.error()), grpc::StatusCode::CANCELLED);
    // The text names host and port but not the purpose, so one pattern matches the lines of both
    // channels, and two are expected.
    const QString target =
        QStringLiteral("grpc 127.0.0.1:%1 shutdown failed: ").arg(sim.ports().general);
    int lines = 0;
    for (const QString& line : native.lines()) lines += line.contains(target);
    EXPECT_EQ(lines, 2);
    // A client that still holds a shut-down channel fails its next call at once.
    auto late = ping(m);
    ASSERT_TRUE(settle(late));
    EXPECT_EQ(grpcStatusOf(late.error()), grpc::StatusCode::UNAVAILABLE);
}

// The calls in flight as the shutdown limit runs out are every call still open, whatever
// ended before them: one that ends between the hung ones leaves the others tracked.
TEST_F(ChannelPoolTest, ShutdownPastItsLimitCancelsEveryCallStillInFlight) {
    sim.setFault("FuncXKrcX_ResetAll", sim::SimFault::hangs());
    auto m = pool.getOrCreateManager("127.0.0.1", sim.ports().general, "default");
    std::vector<Future<dovur::v1::XKrcX_ResetAll>> hung;
    hung.push_back(DOVURClient(m).funcXKrcX_ResetAll({}));
    // Sent between the hung calls, so a call from the middle of the tracked ones ends first.
    auto answered = ping(m);
    hung.push_back(DOVURClient(m).funcXKrcX_ResetAll({}));
    hung.push_back(DOVURClient(m).funcXKrcX_ResetAll({}));
    ASSERT_TRUE(settle(answered));
    EXPECT_TRUE(answered.hasValue());
    ASSERT_TRUE(test::waitUntil([&] { return sim.callsTo("FuncXKrcX_ResetAll").size() == 3; }));
    // Four calls were started and the ping has ended, which leaves three.
    EXPECT_EQ(m->callsInFlight(), 3);
    awaitVoid(pool.shutdownAll(), std::chrono::seconds(5));
    for (const auto& call : hung) {
        ASSERT_TRUE(settle(call));
        EXPECT_EQ(grpcStatusOf(call.error()), grpc::StatusCode::CANCELLED);
    }
    // Cancelled calls must leave the count too, not just report their error.
    EXPECT_EQ(m->callsInFlight(), 0);
}

TEST_F(ChannelPoolTest, ShutdownOfAnIdleChannelIsQuietAndANewRequestGetsANewChannel) {
    auto m = pool.getOrCreateManager("127.0.0.1", sim.ports().general, "contents");
    EXPECT_EQ(await(ping(m)).resultcode(), 0u);
    awaitVoid(pool.shutdown("127.0.0.1", sim.ports().general, "contents"));
    EXPECT_TRUE(m->isShutdown());
    // "shutdown failed" is what the hung channels log above; an idle one must end without it.
    for (const QString& line : native.lines()) EXPECT_FALSE(line.contains("shutdown failed"));
    // The key is the same as before, but shutdown removed its entry, so a new manager is made. The
    // differing peers below show that it also opened a connection of its own.
    auto fresh = pool.getOrCreateManager("127.0.0.1", sim.ports().general, "contents");
    EXPECT_NE(fresh, m);
    EXPECT_EQ(await(ping(fresh)).resultcode(), 0u);
    const QStringList peers = peersOf("FuncXKrcX_Test");
    ASSERT_EQ(peers.size(), 2);
    EXPECT_NE(peers[0], peers[1]);
}

}  // namespace
