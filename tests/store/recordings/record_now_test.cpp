// Record now against the simulated tuner: the checks before the dialog, the dialog, and that
// an attempt whose answer was lost is not repeated into a second recording.

#include "../scripted_action_ui.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "reservations/record_helper.h"
#include "store/recordings/recording_actions.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_test_support.h"

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;

namespace {

// Faults and call counts both go by this method name, so a test that breaks the create call and
// then counts it is sure to mean the same call.
const QString kCreate = QStringLiteral("FuncXSRCreateRecordSchedule");

// The tests drive startRecording through env and look at the outcome from three sides: what the
// scripted screen was asked to show (ui), which calls and reservations the simulator holds (sim),
// and what the app's providers now say (scope).
class RecordNowTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        test::SimTunerTest::SetUp();
        // AppPreferences is one shared instance, and ChecksBeforeTheDialog switches cloud storage
        // on in it. Initialising it from the test's own directory keeps that setting away from the
        // other tests.
        AppPreferences::instance().init(nullptr,
                                        test::freshDir("record-prefs") + "/preferences.ini");
        env.ui = &ui;
        env.scope = &scope;
        env.reader = reader;
        // The schedule operations publish the reservations, as the app installs them.
        env.reloadReservations = &reservations::reloadForStore;
        const sim::SimScenario sc = sim.scenario();
        ASSERT_GT(sc.services_size(), 0);
        service = sc.services(0);
        // The tuner's clock stands in the middle of the programme on air: started on the hour
        // or the half hour, a test would otherwise see that programme end, and its recording
        // done, between an attempt and the next.
        const qint64 jstNow = sim.nowUtc() + sim::kJstOffsetSeconds;
        for (const auto& e : sc.events()) {
            if (e.stream().krserviceid() != service.stream().krserviceid() ||
                e.stream().krtsid() != service.stream().krtsid())
                continue;
            // Event times are compared with the UTC clock plus kJstOffsetSeconds, so these seconds
            // count Japanese local time. Comparing them with plain nowUtc() would pick the wrong
            // programme or none.
            const qint64 start = e.epgbase().scheduledstarttime().seconds();
            const qint64 end = e.epgbase().scheduledendtime().seconds();
            // The range is half open: at the very second where one programme ends and the next
            // starts, only the next one matches.
            if (start <= jstNow && jstNow < end) {
                // The shift is added to the offset already in force. With start 36000, end 37800
                // and jstNow 37790, the middle is 36900, so the offset changes by -890 and the
                // programme has 900 seconds left instead of 10.
                sim.setClockOffset(sim.clockOffset() + (start + end) / 2 - jstNow);
                break;
            }
        }
        channel = {{"key", "svc"},
                   {"title", QString::fromStdString(service.title())},
                   {"origin", QVariant::fromValue(service)},
                   {"channel_name", QString::fromStdString(service.servicename())},
                   {"channel_id", "011"},
                   {"direct_selection_number", 11},
                   {"branch_number", 0}};
    }
    // Counts in the tuner's own state, not in the app's providers, so a duplicate the app never
    // heard of still shows up as 2. The event id is that of the programme on air when SetUp copied
    // the service.
    int recordingsOfService() {
        int n = 0;
        const sim::SimScenario sc = sim.scenario();
        for (const auto& r : sc.reservations())
            if (r.serviceid() == service.stream().krserviceid() &&
                r.eventid() == service.stream().krpresenteventid())
                ++n;
        return n;
    }

    // env keeps the addresses of ui and scope. Members are destroyed in reverse order, so
    // declaring env after both means it goes first.
    test::ScriptedUi ui;
    ProviderScope scope;
    ContentActionEnv env;
    VideoBroadcastProp service;
    QVariantMap channel;
};

}  // namespace

TEST_F(RecordNowTest, ChecksBeforeTheDialog) {
    using S = CdPropertyTunerInfoStorageState;
    constexpr S detecting = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_DETECTING,
                ready = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY,
                unconnected = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED,
                uninitialized = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED,
                invalid = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_INVALID;
    struct Case {
        const char* name;
        std::vector<S> states;
        bool failCall;
        std::int64_t error;  // 0: the dialog is shown
    };
    // One usable storage among the two is enough, and a storage still being detected does not
    // block a ready one. With none ready, an uninitialized one gives 0x20002 and the other pairs
    // give 0x20001. A list of fewer than two states, or a failed call, says nothing about the
    // storages and gives 0x2FFFF.
    const Case cases[] = {
        {"detecting, ready", {detecting, ready}, false, 0},
        {"ready, unconnected", {ready, unconnected}, false, 0},
        {"unconnected, uninitialized", {unconnected, uninitialized}, false, 0x20002},
        {"unconnected, unconnected", {unconnected, unconnected}, false, 0x20001},
        {"invalid, detecting", {invalid, detecting}, false, 0x20001},
        {"one state only", {ready}, false, 0x2FFFF},
        {"result code", {ready, ready}, true, 0x2FFFF},
    };
    for (const auto& c : cases) {
        sim.mutateScenario([&](sim::SimScenario& s) {
            // The field is repeated, so without the clear the second case would run with four
            // states, two of them left from the first.
            s.mutable_tunerinfo()->clear_krstoragestate();
            for (auto st : c.states) s.mutable_tunerinfo()->add_krstoragestate(st);
        });
        // Both storages are ready in this case, so the error can only come from the result code of
        // the call.
        if (c.failCall)
            sim.setFault("FuncCdsGetTunerInfoProperty", sim::SimFault::answerResultCode(0x801));
        ui.dialogs.clear();
        ui.errors.clear();
        ui.answers = {false};  // cancel the dialog where it comes
        // The result is false for all cases, refused or cancelled alike. What tells them apart is
        // whether a dialog or an error reached the screen.
        EXPECT_FALSE(test::await(startRecording(env, channel, address, false))) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(ui.dialogs, QStringList{"録画を開始します"}) << c.name;
            EXPECT_TRUE(ui.errors.isEmpty()) << c.name;  // cancelled: neither error nor success
        } else {
            EXPECT_TRUE(ui.dialogs.isEmpty()) << c.name;
            EXPECT_EQ(ui.errors, QList<std::int64_t>{c.error}) << c.name;
        }
        sim.clearFaults();
    }
    // Cloud destination without a cloud user: no tuner call at all.
    AppPreferences::instance().setInt(prefkeys::useCloudStorage, 1);
    // The cases above have filled the call log, so it has to be emptied before it can prove
    // anything about this attempt.
    sim.clearCalls();
    ui.errors.clear();
    EXPECT_FALSE(test::await(startRecording(env, channel, address, false)));
    EXPECT_EQ(ui.errors, QList<std::int64_t>{0x20001});
    // 0x20001 is also the error for missing storage. The empty call log shows that the refusal
    // came from the cloud check and not from the tuner's storage states.
    EXPECT_TRUE(sim.calls().isEmpty());
}

TEST_F(RecordNowTest, StartsOnceAndSaysSo) {
    EXPECT_TRUE(test::await(startRecording(
        env, channel, address, false, QString("見ている番組を録画する"), DMS_X_SRS_CLASS_DIRECT)));
    EXPECT_EQ(ui.dialogs, (QStringList{"録画を開始します", "録画を開始しました"}));
    EXPECT_EQ(ui.labels, QStringList{"見ている番組を録画する"});
    // Two dialogs appear, but only one body and one label are recorded for them.
    ASSERT_EQ(ui.bodies.size(), 1);
    EXPECT_TRUE(ui.bodies[0].startsWith(QString::fromStdString(service.title()) + "\n"));
    EXPECT_TRUE(ui.bodies[0].endsWith("\n番組が終了すると録画は自動で停止します。"));
    EXPECT_EQ(recordingsOfService(), 1);
    const auto running = scope.read(oneRecordItemProvider).value();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->serviceid(), service.stream().krserviceid());
    EXPECT_EQ(running->srsclass(), DMS_X_SRS_CLASS_DIRECT);
}

TEST_F(RecordNowTest, LostReplyIsNotRecordedTwice) {
    // The tuner creates the reservation but its answer misses the call's deadline.
    sim.setFault(kCreate, sim::SimFault::appliesButAnswersAfter(kDefaultCallDeadline +
                                                                std::chrono::seconds(2))
                              .onlyTimes(1));
    // The attempt first has to sit out the whole call deadline before it can look for the
    // reservation, hence the longer wait.
    EXPECT_TRUE(test::await(
        startRecording(env, channel, address, false, std::nullopt, DMS_X_SRS_CLASS_DIRECT),
        std::chrono::seconds(20)));
    EXPECT_EQ(sim.callsTo(kCreate).size(), 1);
    EXPECT_EQ(recordingsOfService(), 1);
    EXPECT_EQ(ui.dialogs.last(), "録画を開始しました");
    ASSERT_TRUE(scope.read(oneRecordItemProvider).value().has_value());
}

TEST_F(RecordNowTest, RefusedAttemptsAndUnreadableList) {
    // A full reservation list refuses every attempt: three attempts, then the error of the
    // last raw result.
    sim.mutateScenario([](sim::SimScenario& s) {
        // The loop starts at the present size, so a scenario with 3 reservations gains 97, with
        // ids 10003 to 10099. Service 9999 keeps them apart from the service under test.
        for (int i = s.reservations_size(); i < 100; ++i) {
            auto* r = s.add_reservations();
            r->set_id(10000 + i);
            r->set_serviceid(9999);
        }
    });
    EXPECT_FALSE(test::await(
        startRecording(env, channel, address, false, std::nullopt, DMS_X_SRS_CLASS_DIRECT)));
    // A refusal is an answer: the tuner has said that it created nothing, so trying again cannot
    // record twice.
    EXPECT_EQ(sim.callsTo(kCreate).size(), 3);
    EXPECT_EQ(ui.errors, QList<std::int64_t>{0x80020001});

    // A lost answer whose reservations cannot be read is not tried blind.
    sim.clearCalls();
    ui.errors.clear();
    sim.setFault(kCreate, sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    sim.setFault("FuncXSRGetScheduledRecordingItemList",
                 sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    EXPECT_FALSE(test::await(startRecording(env, channel, address, false)));
    // With the list unreadable too, the app cannot tell whether the create took effect. One call,
    // not three, shows that this is handled differently from a refusal.
    EXPECT_EQ(sim.callsTo(kCreate).size(), 1);
    ASSERT_EQ(ui.errors.size(), 1);
}

TEST_F(RecordNowTest, ALikedProgrammesRecordingEarnsTheDefaultReward) {
    int rewards = 0;
    defaultLikedProgrammeRecorded() = [&](ProviderScope&, UiContext) { ++rewards; };
    EXPECT_TRUE(test::await(startRecording(env, channel, address, true)));
    EXPECT_EQ(rewards, 1);
    // The hook outlives the test while its lambda refers to the local counter, so it must be
    // emptied before the function returns.
    defaultLikedProgrammeRecorded() = {};
}

TEST_F(RecordNowTest, TheEnvsOwnRewardTakesThePlaceOfTheDefault) {
    int rewards = 0;
    int own = 0;
    defaultLikedProgrammeRecorded() = [&](ProviderScope&, UiContext) { ++rewards; };
    // A copy keeps the override out of the fixture's env, while both still share the same screen,
    // scope and tuner.
    ContentActionEnv mine = env;
    mine.onLikedProgrammeRecorded = [&] { ++own; };
    EXPECT_TRUE(test::await(startRecording(mine, channel, address, true)));
    EXPECT_EQ(own, 1);
    // Both hooks are counted because the env's own must replace the default; running the two
    // together would reward the user twice.
    EXPECT_EQ(rewards, 0);
    defaultLikedProgrammeRecorded() = {};
}
