// The schedule operations against the simulated tuner over real sockets: create, update,
// delete and its codes, the reload and its conditions, one-touch recording and its stop, the
// recording test, lost answers and the simulated clock.

#include "../store/scripted_action_ui.h"
#include "core/app_preferences.h"
#include "core/err_message.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "reservations/record_helper.h"
#include "reservations/reserve_list_helper.h"
#include "store/recordings/content_resume.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"

using namespace korvane;
using namespace korvane::reservations;
using namespace dovur::v1;
using namespace std::chrono_literals;

namespace {

const QString kCreate = QStringLiteral("FuncXSRCreateRecordSchedule");
const QString kList = QStringLiteral("FuncXSRGetScheduledRecordingItemList");

class ScheduleTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        test::SimTunerTest::SetUp();
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, test::freshDir("schedule") + "/preferences.ini");
        ref = {&scope, reader};
    }
    void TearDown() override {
        scope.dispose();
        test::SimTunerTest::TearDown();
        AppPreferences::instance().resetForTests();
    }
    // A new reservation of a programme that starts in two to three hours.
    ReservationItemPtr futureItem(const std::string& title) {
        const sim::SimScenario sc = sim.scenario();
        const qint64 jstNow = sim.nowUtc() + KorvaneConverter::kJstOffsetSeconds;
        for (const auto& e : sc.events()) {
            const qint64 s = e.epgbase().scheduledstarttime().seconds();
            if (s < jstNow + 2 * 3600 || s > jstNow + 3 * 3600) continue;
            auto item = std::make_shared<X_ScheduledRecordingItem>();
            item->set_srsclass(DMS_X_SRS_CLASS_EPG);
            item->set_title(title);
            item->set_inputsource(DMS_X_SRS_SOURCE_DTV);
            item->set_networkid(e.stream().krnetworkid());
            item->set_tsid(e.stream().krtsid());
            item->set_serviceid(e.stream().krserviceid());
            item->set_eventid(e.eventid());
            *item->mutable_starttime() = e.epgbase().scheduledstarttime();
            item->set_duration(static_cast<int>(e.epgbase().scheduledendtime().seconds() - s));
            item->set_quality(DMS_X_SRS_QUALITY_TC_MID_RES);
            return item;
        }
        ADD_FAILURE() << "no programme two hours ahead";
        return std::make_shared<X_ScheduledRecordingItem>();
    }
    int storedWith(const X_ScheduledRecordingItem& item) {
        int n = 0;
        const sim::SimScenario sc = sim.scenario();
        for (const auto& r : sc.reservations())
            if (r.serviceid() == item.serviceid() && r.eventid() == item.eventid() &&
                r.starttime().seconds() == item.starttime().seconds())
                ++n;
        return n;
    }
    ReservationList published() { return scope.read(scheduledRecordItemsProvider).value(); }

    ProviderScope scope;
    ScheduleRef ref;
};

}  // namespace

TEST_F(ScheduleTest, CreatesAndUpdates) {
    auto item = futureItem("ニュース");
    const auto created = test::await(createScheduleRecordingFromItem(address, item, {}, ref));
    EXPECT_EQ(created.result, 0);
    ASSERT_NE(created.item.id(), 0u);
    EXPECT_EQ(item->id(), created.item.id());
    // The title's length goes as its UTF-8 bytes: 4 characters, 12 bytes.
    const auto calls = sim.callsTo(kCreate);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].request.contains("titleLength: 12")) << calls[0].request.toStdString();
    // Whoever prepared it, a reservation the app makes follows the guide.
    EXPECT_TRUE(calls[0].request.contains("tracksEpg: 1")) << calls[0].request.toStdString();
    EXPECT_EQ(storedWith(*item), 1);
    // A reservation for later is no recording in progress.
    EXPECT_FALSE(scope.read(oneRecordItemProvider).value().has_value());

    // The same id updates the stored reservation.
    item->set_quality(DMS_X_SRS_QUALITY_TC_LOW_RES);
    item->set_repeat(127);
    const auto updated = test::await(createScheduleRecordingFromItem(address, item, {}, ref));
    EXPECT_EQ(updated.result, 0);
    EXPECT_EQ(item->id(), created.item.id());
    EXPECT_EQ(storedWith(*item), 1);
    EXPECT_EQ(updated.item.quality(), DMS_X_SRS_QUALITY_TC_LOW_RES);

    // A refusal passes the tuner's raw result on and changes nothing.
    sim.mutateScenario([](sim::SimScenario& s) { s.set_refusecreaterawresult(0x80020001); });
    auto refused = futureItem("ドラマ");
    refused->set_eventid(refused->eventid() + 5000);
    const auto answer = test::await(createScheduleRecordingFromItem(address, refused, {}, ref));
    EXPECT_NE(answer.result, 0);
    EXPECT_EQ(answer.rawResult, 0x80020001);
    EXPECT_EQ(refused->id(), 0u);
}

// A recording stopped from a recording's screen (the store's stop) goes through the schedule
// operations: the reservation leaves the published list and the recording in progress.
TEST_F(ScheduleTest, AStopFromTheRecordingsGoesThroughTheScheduleOperations) {
    ASSERT_TRUE(test::await(reloadRecordScheduleList(address, ref)));
    ASSERT_FALSE(published().isEmpty());
    const X_ScheduledRecordingItem running = published().first();
    scope.read(oneRecordItemProvider).set(running);
    test::ScriptedUi ui;
    store::ContentActionEnv env;
    env.ui = &ui;
    env.scope = &scope;
    env.reader = reader;
    env.deleteReservation = &deleteForStore;
    EXPECT_TRUE(test::await(store::stopRecording(env, running, address)));
    EXPECT_EQ(sim.callsTo("FuncXSRDeleteRecordSchedule").size(), 1);
    for (const auto& r : published()) EXPECT_NE(r.id(), running.id());
    EXPECT_FALSE(scope.read(oneRecordItemProvider).value().has_value());
}

TEST_F(ScheduleTest, ALostCreateAnswerIsOneReservation) {
    // The tuner stores it, but its answer misses the deadline: the list read again says so.
    sim.setFault(kCreate,
                 sim::SimFault::appliesButAnswersAfter(kDefaultCallDeadline + 2s).onlyTimes(1));
    auto item = futureItem("ニュース");
    const auto r = test::await(createScheduleRecordingFromItem(address, item, {}, ref), 20s);
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(item->id(), 0u);
    EXPECT_EQ(storedWith(*item), 1);
    EXPECT_EQ(sim.callsTo(kCreate).size(), 1);

    // Nothing reached the tuner: a failure with the entry of 0x80020008, not the blank one.
    sim.setFault(kCreate, sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    auto lost = futureItem("ニュース");
    lost->set_eventid(lost->eventid() + 1);
    lost->mutable_starttime()->set_seconds(lost->starttime().seconds() + 60);
    const auto failed = test::await(createScheduleRecordingFromItem(address, lost, {}, ref));
    EXPECT_EQ(failed.result, kFailureResultCode);
    EXPECT_EQ(failed.rawResult, 0x80020008);
    EXPECT_EQ(getErr(failed.rawResult).title(), "予約の登録に失敗しました");
    EXPECT_EQ(lost->id(), 0u);
    EXPECT_FALSE(scope.read(oneRecordItemProvider).value().has_value());
}

TEST_F(ScheduleTest, DeleteCodes) {
    ASSERT_TRUE(test::await(reloadRecordScheduleList(address, ref)));
    const ReservationList before = published();
    ASSERT_GE(before.size(), 3);
    struct Case {
        const char* name;
        std::uint32_t tunerAnswer;  // 0: the tuner's own answer
        qint64 code;
        bool droppedLocally;
    };
    const Case cases[] = {
        {"deleted", 0, 0, true},
        {"gone already", 501, 501, true},
        {"refused", 0x80020002, 0x80020002, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const X_ScheduledRecordingItem target = published()[index];
        const X_ScheduledRecordingItem other = published()[index + 1];
        scope.read(oneRecordItemProvider).set(other);
        sim.mutateScenario([&](sim::SimScenario& s) { s.set_deleteresultcode(c.tunerAnswer); });
        EXPECT_EQ(test::await(deleteRecordSchedule(address, target.id(), ref)), c.code);
        bool listed = false;
        for (const auto& r : published()) listed = listed || r.id() == target.id();
        EXPECT_EQ(listed, !c.droppedLocally);
        // The one-touch item is cleared only when it holds that reservation.
        ASSERT_TRUE(scope.read(oneRecordItemProvider).value().has_value());
        EXPECT_EQ(scope.read(oneRecordItemProvider).value()->id(), other.id());
        if (c.droppedLocally) ++index;
    }
    // An empty address sends nothing.
    sim.clearCalls();
    EXPECT_EQ(test::await(deleteRecordSchedule(QString(), 1, ref)), kFailureResultCode);
    test::await(reloadRecordScheduleList(QString(), ref));
    EXPECT_TRUE(sim.calls().isEmpty());
}

TEST_F(ScheduleTest, ReloadPublishesOnlyWhenBothAnswersAreZero) {
    // An id in both lists is listed once.
    sim.mutateScenario([](sim::SimScenario& s) {
        auto* twin = s.add_errorreservations();
        *twin = s.reservations(0);
    });
    sim.setFault("FuncXSRBErrList", sim::SimFault::answerResultCode(1).onlyTimes(1));
    EXPECT_FALSE(test::await(reloadRecordScheduleList(address, ref)));
    EXPECT_TRUE(published().isEmpty());
    sim.setFault(kList, sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1));
    EXPECT_FALSE(test::await(reloadRecordScheduleList(address, ref)));
    EXPECT_TRUE(published().isEmpty());

    EXPECT_TRUE(test::await(reloadRecordScheduleList(address, ref)));
    const sim::SimScenario sc = sim.scenario();
    EXPECT_EQ(published().size(), sc.reservations_size() + sc.errorreservations_size() - 1);
    QSet<std::uint32_t> ids;
    for (const auto& r : published()) ids.insert(r.id());
    EXPECT_EQ(ids.size(), published().size());

    // An answer that arrives after the app moved to another tuner writes nothing.
    DiscoveredDevice a;
    a.address = QHostAddress::LocalHost;
    scope.read(connectedDevicesProvider).set({a});
    sim.setFault(kList, sim::SimFault::delayBy(500ms).onlyTimes(1));
    const auto late = reloadRecordScheduleList(address, ref);
    DiscoveredDevice b = a;
    b.port = 8001;
    scope.read(connectedDevicesProvider).set({b});
    scope.read(scheduledRecordItemsProvider).set({});
    EXPECT_FALSE(test::await(late));
    EXPECT_TRUE(published().isEmpty());

    // Nonsense from the tuner is no crash.
    scope.read(connectedDevicesProvider).set({});
    sim.setFault(kList, sim::SimFault::answerNonsense(sim::Nonsense::unknownEnums).onlyTimes(1));
    (void)test::await(reloadRecordScheduleList(address, ref));
    sim.setFault(kList, sim::SimFault::answerNonsense(sim::Nonsense::garbageBytes).onlyTimes(1));
    (void)test::await(reloadRecordScheduleList(address, ref));
}

TEST_F(ScheduleTest, OneTouchRecordingFollowsTheTunerUntilItsDelete) {
    const VideoBroadcastProp service = sim.scenario().services(0);
    // From outside, the outside quality.
    AppPreferences::instance().setInt(prefkeys::defaultRecordQuality, 1);
    AppPreferences::instance().setInt(prefkeys::defaultOutsideLiveQuality, 3);
    scope.read(outsideConnectProvider).set(true);
    const auto r = test::await(recordDirect(address, service, ref, DMS_X_SRS_CLASS_DIRECT));
    ASSERT_EQ(r.result, 0);
    const auto calls = sim.callsTo(kCreate);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].request.contains("DMS_X_SRS_QUALITY_TC_LOW_RES"));
    // Sent without a start: the tuner records what is on air, at once.
    EXPECT_FALSE(calls[0].request.contains("startTime"));
    ASSERT_TRUE(
        test::waitUntil([&] { return scope.read(oneRecordItemProvider).value().has_value(); }));
    const auto running = *scope.read(oneRecordItemProvider).value();
    EXPECT_EQ(running.state(), DMS_X_SRS_STATE_RUNNING);
    EXPECT_TRUE(test::await(inRecordingState(ref, address)));

    // A filled one-touch item asks nothing more.
    sim.clearCalls();
    test::awaitVoid(updateOneRecordItem(address, ref));
    EXPECT_TRUE(sim.calls().isEmpty());

    // Deleting it stops the recording.
    EXPECT_EQ(test::await(deleteRecord(address, running.id(), ref)), 0);
    EXPECT_FALSE(scope.read(oneRecordItemProvider).value().has_value());
    EXPECT_FALSE(test::await(inRecordingState(ref, address)));
    EXPECT_FALSE(sim.scenario().has_runningrecording());

    // An empty item is filled from the tuner's one-touch recording.
    sim.mutateScenario([&](sim::SimScenario& s) { *s.mutable_runningrecording() = running; });
    scope.read(scheduledRecordItemsProvider).set({});
    test::awaitVoid(updateOneRecordItem(address, ref));
    ASSERT_TRUE(scope.read(oneRecordItemProvider).value().has_value());
    EXPECT_EQ(sim.callsTo("FuncXSRBGetOtrInfo").size(), 1);
}

// A screen's delete whose answer comes after the screen's scope was disposed or destroyed (a
// closed page, the app's reset): the tuner deletes, and the late answer touches no scope.
TEST_F(ScheduleTest, ADeleteAnsweredAfterItsScopeIsGoneLeavesItAlone) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "disposed");
        auto item = futureItem("ニュース");
        ASSERT_EQ(test::await(createScheduleRecordingFromItem(address, item, {}, ref)).result, 0);
        auto closing = std::make_unique<ProviderScope>();
        const ScheduleRef late{closing.get(), reader};
        ASSERT_TRUE(test::await(reloadRecordScheduleList(address, late)));
        // Answers are taken on a later turn of the loop, after the scope has gone.
        const Future<qint64> deleted = deleteRecord(address, item->id(), late);
        closing->dispose();
        if (destroyed) closing.reset();
        EXPECT_EQ(test::await(deleted), 0);
        EXPECT_EQ(late.live(), nullptr);
        EXPECT_EQ(storedWith(*item), 0);
    }
}

TEST_F(ScheduleTest, StatesFollowTheSimulatedClock) {
    auto item = futureItem("ニュース");
    ASSERT_EQ(test::await(createScheduleRecordingFromItem(address, item, {}, ref)).result, 0);
    // Only this reservation: the scenario's own ones come at fixed times of day, and one of
    // them may be recording too at the moved clock's time, whenever the test runs.
    sim.mutateScenario([&](sim::SimScenario& s) {
        auto* list = s.mutable_reservations();
        for (int i = list->size() - 1; i >= 0; --i)
            if (list->Get(i).id() != item->id()) list->DeleteSubrange(i, 1);
    });
    const qint64 startUtc = item->starttime().seconds() - KorvaneConverter::kJstOffsetSeconds;
    auto stateNow = [&] {
        EXPECT_TRUE(test::await(reloadRecordScheduleList(address, ref)));
        for (const auto& r : published())
            if (r.id() == item->id()) return r.state();
        return DMS_X_SRS_STATE_INDEFINITE_END;
    };
    EXPECT_EQ(stateNow(), DMS_X_SRS_STATE_IDLE);
    sim.setClockOffset(startUtc - QDateTime::currentSecsSinceEpoch() - 30);
    EXPECT_EQ(stateNow(), DMS_X_SRS_STATE_PREPARING);
    sim.advanceClock(60);
    EXPECT_EQ(stateNow(), DMS_X_SRS_STATE_RUNNING);
    ASSERT_TRUE(scope.read(oneRecordItemProvider).value().has_value());
    EXPECT_EQ(scope.read(oneRecordItemProvider).value()->id(), item->id());
    EXPECT_TRUE(test::await(inRecordingState(ref, address)));
    sim.advanceClock(item->duration());
    EXPECT_EQ(stateNow(), DMS_X_SRS_STATE_DONE);
    // Nothing is recording any more.
    const auto& one = scope.read(oneRecordItemProvider).value();
    EXPECT_FALSE(one.has_value()) << one->id() << " " << one->title();
}

TEST_F(ScheduleTest, RecordingTestIsFalseOnADeadline) {
    sim.setFault("FuncXSRGetRecordState", sim::SimFault::hangs());
    EXPECT_FALSE(test::await(inRecordingState(ref, address), 10s));
    sim.clearFaults();
    sim.setFault("FuncXSRGetRecordState", sim::SimFault::answerResultCode(2));
    EXPECT_FALSE(test::await(inRecordingState(ref, address)));
}
