// The follow-up of a connected tuner: a reservation-state notification on the tuner's
// stream refreshes the app's reservation list and the recording in progress.

#include "../connection/supervisor_fixture.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "reservations/record_helper.h"
#include "store/store_providers.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::test::SupervisorTest;
using S = korvane::KrConnectionState;

namespace {

TEST_F(SupervisorTest, AReservationNotificationRefreshesTheList) {
    streams = &scope.read(tunerStreamControlProvider);
    refreshReservations = [this](const QString& address) {
        const reservations::ScheduleRef ref{&scope, reader};
        (void)reservations::updateRecordScheduleList(address, ref);
        (void)reservations::updateOneRecordItem(address, ref);
    };
    saveTuner();
    SupervisorTimings t = fast();
    t.poll = 60s;
    makeHome(t);
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(
        test::waitUntil([&] { return grpc.openStreams("FuncXSRNotifyStateChanged") == 1; }));
    auto& list = scope.read(scheduledRecordItemsProvider);
    list.set({});
    // The tuner gains a reservation and says so on its stream.
    grpc.mutateScenario([](sim::SimScenario& s) {
        auto* r = s.add_reservations();
        *r = s.reservations(0);
        r->set_id(4242);
    });
    dovur::v1::XSRNotifyStateChanged note;
    note.set_stateupdateid(99);
    ASSERT_EQ(grpc.pushToStreams("FuncXSRNotifyStateChanged", note), 1);
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& r : list.value())
            if (r.id() == 4242) return true;
        return false;
    }));
    const sim::SimScenario sc = grpc.scenario();
    EXPECT_EQ(list.value().size(), sc.reservations_size() + sc.errorreservations_size());
    home.reset();
    streams->stopStreams();
}

}  // namespace
