#pragma once

// Helpers of the tuner tests: waiting for futures on the event loop, and a simulated tuner
// on loopback with ephemeral ports plus a state reader pointing at it.

#include "core/future.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/state_reader.h"
#include "tuner_sim.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace korvane::test {

// Runs the event loop until the future has finished (or `timeout` passed).
template <class T>
bool settle(const Future<T>& f, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitUntil([&] { return f.isFinished(); }, timeout);
}

// The value of the future once it has finished; fails the test when it did not.
template <class T>
T await(const Future<T>& f, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (!settle(f, timeout)) {
        ADD_FAILURE() << "future did not finish in time";
        return T{};
    }
    if (f.hasError()) {
        ADD_FAILURE() << "future failed";
        return T{};
    }
    return f.value();
}

inline void awaitVoid(const Future<void>& f,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    EXPECT_TRUE(settle(f, timeout)) << "future did not finish in time";
}

// A simulated tuner with the built-in scenario on 127.0.0.1, and a state reader whose
// gRPC ports are the simulator's.
class SimTunerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        // Ports held on 127.0.0.2 too: the tuner comes back on them after dropping its
        // connections, or moves there, and nothing else can have taken them meanwhile.
        ASSERT_TRUE(sim.startWithPortsFreeOn(QStringLiteral("127.0.0.1"),
                                             {QStringLiteral("127.0.0.2")}, &error))
            << error.toStdString();
        reader = std::make_shared<BasicStateReader>();
        reader->setGrpcPorts(sim.ports().toGrpcPorts());
        address = sim.tunerAddress();
    }
    void TearDown() override {
        awaitVoid(GrpcClientManagerPool::instance().shutdownAll());
        sim.stop();
    }

    sim::TunerSim sim;
    std::shared_ptr<BasicStateReader> reader;
    QString address;
};

}  // namespace korvane::test
