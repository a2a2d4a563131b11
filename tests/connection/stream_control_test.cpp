// The connection follow-up's stream control over the real notification streams of one
// provider scope, against the simulated tuner.

#include "connection/grpc_tuner_stream_control.h"
#include "core/providers.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"

#include <gtest/gtest.h>

using namespace korvane;

// Starts the simulator on ephemeral ports, gives its general port and address to a scope, and
// opens both streams through that scope's control. One message pushed into each stream has to
// reach its callback, and the streams have to close both on stopStreams and when the scope is
// destroyed.
TEST(GrpcTunerStreamControlTest, ReservationAndContainerEventsReachTheFollowUp) {
    sim::TunerSim sim;
    QString error;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
        << error.toStdString();
    // Both results are declared outside the scope's block because the stream callbacks hold
    // references to them and must not outlive them.
    int reservationEvents = 0;
    QList<dovur::v1::CdsNotifyContainerUpdate> updates;
    {
        ProviderScope scope;
        scope.read(gprcPortProvider).set(sim.ports().general);
        DiscoveredDevice tuner;
        tuner.address = QHostAddress(QStringLiteral("127.0.0.1"));
        scope.read(connectedDevicesProvider).set({tuner});
        TunerStreamControl& control = scope.read(tunerStreamControlProvider);
        control.startReservationStream([&] { ++reservationEvents; });
        control.startContainerStream(
            [&](const dovur::v1::CdsNotifyContainerUpdate& u) { updates.append(u); });
        ASSERT_TRUE(test::waitUntil([&] {
            return sim.openStreams("FuncXSRNotifyStateChanged") == 1 &&
                   sim.openStreams("FuncCdsNotifyContainerUpdate") == 1;
        }));
        // An event that arrives merely because the stream opened is counted into `before`, so the
        // check below sees only the pushed one.
        test::spin(std::chrono::milliseconds(200));
        const int before = reservationEvents;
        dovur::v1::XSRNotifyStateChanged x;
        x.set_stateupdateid(4242);
        sim.pushToStreams("FuncXSRNotifyStateChanged", x);
        dovur::v1::CdsNotifyContainerUpdate u;
        u.add_updatedidlist(77);
        sim.pushToStreams("FuncCdsNotifyContainerUpdate", u);
        // The reservation count must be exactly one more than before, while the container update
        // is then identified by its id, 77.
        ASSERT_TRUE(
            test::waitUntil([&] { return reservationEvents == before + 1 && !updates.isEmpty(); }));
        EXPECT_EQ(updates.last().updatedidlist(0), 77u);
        control.stopStreams();
        EXPECT_TRUE(test::waitUntil([&] { return sim.openStreams() == 0; }));
        // Starting again after a stop reopens both.
        control.startReservationStream([&] { ++reservationEvents; });
        EXPECT_TRUE(
            test::waitUntil([&] { return sim.openStreams("FuncXSRNotifyStateChanged") == 1; }));
    }
    // The scope is gone (the app reset): its streams are closed.
    EXPECT_TRUE(test::waitUntil([&] { return sim.openStreams() == 0; }));
    // The simulator stops last, since the check above still asks it how many streams are open.
    sim.stop();
}
