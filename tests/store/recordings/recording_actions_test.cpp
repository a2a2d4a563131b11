// Protect and delete against the simulated tuner over real sockets: the dialogs answered by a
// scripted screen, the tuner's answers (success, refused, status, result code) deciding what
// happens to the list and the stored records.

#include "store/recordings/recording_actions.h"
#include "../scripted_action_ui.h"
#include "../store_fixtures.h"
#include "store/recordings/content.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/tuner_test_support.h"

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;

namespace {

// A recording lives in three places here: on the simulated tuner, in contentListProvider and in
// the database. The helpers add it to all three and then ask about each one separately, since the
// tests are about which of them an action may change.
class ContentActionsTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        test::SimTunerTest::SetUp();
        // The database service is shared between tests, so an open database is closed before a new
        // one is opened in this test's directory.
        DatabaseService::instance().closeForTests();
        DatabaseService::instance().initAt(test::freshDir("actions"));
        env.ui = &ui;
        env.scope = &scope;
        env.reader = reader;
        // Taken only after initAt, because the address must be that of the database just opened.
        env.db = &DatabaseService::instance().database();
    }
    void TearDown() override {
        DatabaseService::instance().closeForTests();
        test::SimTunerTest::TearDown();
    }

    // A recording on the tuner, in the list and in the store.
    QVariantMap addRecording(std::uint32_t shortId, bool isProtected = false,
                             bool recording = false, qint64 sid = 101) {
        // Tests use short ids: 11 becomes content id 7000011. listed and stored add the same base,
        // so they take the short id as well.
        const std::uint32_t id = kBase + shortId;
        VideoItemProp v;
        v.set_contentid(id);
        v.set_title("番組");
        v.set_krprotection(isProtected);
        v.set_krrecordingstate(recording);
        sim.mutateScenario([&](sim::SimScenario& s) { *s.add_recordings() = v; });
        // Start time, network and transport stream are the same for all recordings, so two of them
        // on one service differ only in their key. An action that matched by service and start
        // would hit the wrong one.
        QVariantMap m{{"key", qint64(id)},
                      {"title", "番組"},
                      {"origin", QVariant::fromValue(v)},
                      {"owner_url", address},
                      {"network_id", 32736},
                      {"ts_id", 32736},
                      {"service_id", sid},
                      {"start_time", QDateTime(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc())},
                      {"thumbnail_valid", false},
                      {"target_duration", 1800}};
        scope.read(contentListProvider).mergeList({m});
        ContentCollection(*env.db).putAll({Content::fromMap(m)});
        return m;
    }
    static constexpr std::uint32_t kBase = 7000000;  // clear of the scenario's own recordings
    // The key is compared as a number here, while stored looks it up as text: short id 11 is
    // 7000011 in the list and "7000011" in the database.
    bool listed(qint64 shortKey) {
        const qint64 key = kBase + shortKey;
        for (const auto& m : scope.read(contentListProvider).value())
            if (m.value("key").toLongLong() == key) return true;
        return false;
    }
    bool stored(qint64 key) {
        return ContentCollection(*env.db).findByKey(QString::number(kBase + key)).has_value();
    }
    int tunerRecordings() {
        int n = 0;
        sim.mutateScenario([&](sim::SimScenario& s) { n = s.recordings_size(); });
        return n;
    }

    test::ScriptedUi ui;
    ProviderScope scope;
    ContentActionEnv env;
};

}  // namespace

TEST_F(ContentActionsTest, DeleteRemovesExactlyThatRecording) {
    const auto a = addRecording(11);
    addRecording(12);
    const int before = tunerRecordings();  // same service and start: another record that must stay
    EXPECT_TRUE(test::await(deleteContents(env, a)));
    EXPECT_FALSE(listed(11));
    EXPECT_FALSE(stored(11));
    EXPECT_TRUE(listed(12));
    EXPECT_TRUE(stored(12));
    // The scenario brings recordings of its own, so the count is compared with the one taken
    // before and not with a fixed number.
    EXPECT_EQ(tunerRecordings(), before - 1);
    EXPECT_EQ(ui.dialogs, QStringList{"番組を削除します、よろしいですか？"});
    EXPECT_EQ(ui.toasts, QStringList{"番組を削除しました"});
}

TEST_F(ContentActionsTest, FailedDeleteRemovesNothing) {
    struct Case {
        const char* name;
        sim::SimFault fault;
    };
    const Case cases[] = {
        {"status", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE)},
        {"result code", sim::SimFault::answerResultCode(0x801)},
        {"deadline", sim::SimFault::failWith(grpc::StatusCode::DEADLINE_EXCEEDED)},
    };
    std::uint32_t id = 20;
    for (const auto& c : cases) {
        // The id is raised before use, so the cases run on recordings 21, 22 and 23 and none
        // depends on what an earlier failure left behind.
        const auto m = addRecording(++id);
        sim.setFault("FuncCdsDestroyObjectVideoItem", c.fault);
        ui.toasts.clear();
        EXPECT_FALSE(test::await(deleteContents(env, m))) << c.name;
        EXPECT_TRUE(listed(id)) << c.name;
        EXPECT_TRUE(stored(id)) << c.name;
        ASSERT_EQ(ui.toasts.size(), 1);
        EXPECT_TRUE(ui.toasts[0].startsWith("番組の削除に失敗しました (resultCode:")) << c.name;
        // A transport failure carries no result code from the tuner. The toast must still not show
        // 0, which would read as success.
        EXPECT_FALSE(ui.toasts[0].endsWith("(resultCode:0)"));
        sim.clearFaults();
    }
}

TEST_F(ContentActionsTest, DeleteAsksRecordingProtectionPlaybackInOrder) {
    const auto m = addRecording(31, true, true);
    // The playback question depends on this id being the full content id, base included, of the
    // recording to delete.
    scope.read(playingContentsIdProvider).set(kBase + 31);
    ui.answers = {true, true, true,
                  false};  // stop, unprotect, stop playing, then cancel the delete
    EXPECT_FALSE(test::await(deleteContents(env, m)));
    EXPECT_EQ(ui.dialogs, (QStringList{"録画中のため、削除できません\n録画を停止しますか？",
                                       "保護されているため、削除できません\n保護を解除しますか",
                                       "視聴中のため、削除できません\n視聴を停止しますか",
                                       "番組を削除します、よろしいですか？"}));
    EXPECT_EQ(ui.stops, 1);
    EXPECT_TRUE(listed(31));
    // The map still says recording and protected, so the questions start again from the first one.
    // With cancelAt 1 the answers are yes, no, yes: the second question ends the run and two
    // dialogs are counted. A no must never let a later question through.
    for (int cancelAt = 0; cancelAt < 3; ++cancelAt) {
        ui.dialogs.clear();
        ui.answers = {true, true, true};
        ui.answers[cancelAt] = false;
        EXPECT_FALSE(test::await(deleteContents(env, m)));
        EXPECT_EQ(ui.dialogs.size(), cancelAt + 1);
    }
}

TEST_F(ContentActionsTest, DeleteStopsOnlyTheRecordingOfThatContent) {
    X_ScheduledRecordingItem other;
    other.set_id(5);
    other.set_networkid(32736);
    other.set_tsid(32736);
    // Network and transport stream equal those of the recording below, so only the service id, 999
    // against 101, keeps this reservation from being taken for its own.
    other.set_serviceid(999);  // another channel's recording
    sim.mutateScenario([&](sim::SimScenario& s) { *s.add_reservations() = other; });
    scope.read(oneRecordItemProvider).set(other);
    const auto m = addRecording(41, false, true, 101);
    ui.answers = {true, false};
    EXPECT_FALSE(test::await(deleteContents(env, m)));
    // The stop request is not part of what deleteContents waits for, so a wrong one could arrive
    // after it has finished. The pause gives it time to show up before its absence is checked.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(sim.callsTo("FuncXSRDeleteRecordSchedule").isEmpty());
}

TEST_F(ContentActionsTest, ProtectFlows) {
    const auto m = addRecording(51);
    QVariantMap done;
    // The third argument is the present state, not the wanted one: false asks for protection, true
    // for its removal. The callback receives the updated map, which the next step uses as its
    // starting point.
    test::awaitVoid(protectContents(env, m, false, [&](const QVariantMap& r) { done = r; }));
    EXPECT_TRUE(done.value("isProtected").toBool());
    EXPECT_TRUE(ContentWrapper(scope.read(contentListProvider).value()[0]).isProtected());
    EXPECT_EQ(ui.toasts.last(), "番組を保護しました");

    sim.setFault("FuncCdsUpdateObjectVideoItem", sim::SimFault::answerResultCode(0x10));
    test::awaitVoid(protectContents(env, done, true));
    EXPECT_EQ(ui.toasts.last(), "保護の解除に失敗しました");
    // The list follows the tuner's answer and not the request, so after a refused removal the
    // recording still counts as protected.
    EXPECT_TRUE(ContentWrapper(scope.read(contentListProvider).value()[0]).isProtected());
    sim.clearFaults();

    QVariantMap bare = m;
    bare.remove("origin");
    // Earlier steps have already made update calls, so the count is taken now and must not move:
    // without an origin there is nothing to send, and the failure is told without asking the
    // tuner.
    const int calls = sim.callsTo("FuncCdsUpdateObjectVideoItem").size();
    test::awaitVoid(protectContents(env, bare, false));
    EXPECT_EQ(ui.toasts.last(), "番組の保護に失敗しました");
    EXPECT_EQ(sim.callsTo("FuncCdsUpdateObjectVideoItem").size(), calls);
}

TEST_F(ContentActionsTest, MultipleDeleteStopsAtTheRefusedOne) {
    QList<QVariantMap> maps;
    for (std::uint32_t id = 61; id <= 64; ++id) maps << addRecording(id);
    // Only the tuner's copy becomes protected, after the maps were made. The app therefore sees
    // nothing to ask about, and the refusal comes from the tuner in the middle of the run.
    sim.mutateScenario([](sim::SimScenario& s) {  // the tuner refuses 62
        for (auto& r : *s.mutable_recordings())
            if (r.contentid() == kBase + 62) r.set_krprotection(true);
    });
    EXPECT_FALSE(test::await(deleteMultipleContents(env, maps)));
    EXPECT_FALSE(listed(61));
    EXPECT_TRUE(listed(62) && listed(63) && listed(64));
    // Nothing more went to the tuner, and the user learns what is gone and what is not.
    EXPECT_EQ(ui.toasts, QStringList{"1件 削除しました（3件は削除できませんでした）"});
}

// The recordings a run destroyed leave the list together, in one change, however the run
// ends: all deleted, or stopped by a refusal.
TEST_F(ContentActionsTest, AMultipleDeleteChangesTheListOnce) {
    QList<QVariantMap> maps;
    for (std::uint32_t id = 65; id <= 69; ++id) maps << addRecording(id);
    sim.mutateScenario([](sim::SimScenario& s) {  // the tuner refuses 68
        for (auto& r : *s.mutable_recordings())
            if (r.contentid() == kBase + 68) r.set_krprotection(true);
    });
    // Counting starts after the recordings were added, as adding them changes the list too.
    int changes = 0;
    QObject::connect(&scope.read(contentListProvider), &NotifierBase::changed, [&] { ++changes; });
    EXPECT_FALSE(test::await(deleteMultipleContents(env, maps)));
    // Three recordings go (65 to 67), yet the list reports one change, so its listeners do not
    // rebuild once per deleted recording.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(listed(65) || listed(66) || listed(67));
    EXPECT_TRUE(listed(68) && listed(69));
    EXPECT_FALSE(stored(65) || stored(66) || stored(67));
    EXPECT_TRUE(stored(68));
    EXPECT_EQ(ui.toasts, QStringList{"3件 削除しました（2件は削除できませんでした）"});
    ui.toasts.clear();
    changes = 0;
    // maps[4] is recording 69, which the first run did not reach. Deleting it now covers the run
    // that ends without a refusal.
    EXPECT_TRUE(test::await(deleteMultipleContents(env, {maps[4]})));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(listed(69));
    EXPECT_EQ(ui.toasts, QStringList{"1件 削除しました"});
}

// The recording is marked as running, but no reservation matches it, so there is nothing to stop.
// deleteContents goes on to its next question in that case, as
// DeleteAsksRecordingProtectionPlaybackInOrder shows, whereas the multiple delete gives up with a
// toast that the stop failed.
TEST_F(ContentActionsTest, MultipleDeleteOfARecordingWithoutMatchingItem) {
    const auto m = addRecording(71, false, true);
    EXPECT_FALSE(test::await(deleteMultipleContents(env, {m})));
    EXPECT_EQ(ui.toasts, QStringList{"録画停止に失敗しました"});
    EXPECT_EQ(ui.dialogs.size(), 1);
}

TEST_F(ContentActionsTest, MultipleDeleteWaitsForTheTunerAfterAStop) {
    X_ScheduledRecordingItem item;
    item.set_id(8);
    item.set_networkid(32736);
    item.set_tsid(32736);
    item.set_serviceid(101);
    // The reservation is needed on both sides: the app finds it in the provider by network,
    // transport stream and service, and the tuner must hold it to be able to delete it.
    sim.mutateScenario([&](sim::SimScenario& s) { *s.add_reservations() = item; });
    scope.read(oneRecordItemProvider).set(item);
    const auto m = addRecording(81, false, true);
    EXPECT_TRUE(test::await(deleteMultipleContents(env, {m})));
    EXPECT_EQ(ui.waits, QStringList{"しばらくお待ちください"});
    EXPECT_EQ(ui.toasts.last(), "1件 削除しました");
    EXPECT_FALSE(stored(81));
}

TEST_F(ContentActionsTest, ScreenGoneDuringADialog) {
    const auto m = addRecording(91, true);
    ui.answers = {true};
    // The screen is marked as gone before the action starts, so the yes to the first question
    // already comes back to a missing screen. That yes must not lead to a delete.
    ui.shown = false;
    EXPECT_FALSE(test::await(deleteContents(env, m)));
    EXPECT_TRUE(listed(91));
}

TEST_F(ContentActionsTest, BulkProtectAsksOnceGoesPastAFailureAndToastsOnce) {
    QList<QVariantMap> maps;
    for (std::uint32_t id = 81; id <= 83; ++id) maps << addRecording(id);
    // Cancelled: nothing is sent.
    ui.answers = {false};
    EXPECT_FALSE(test::await(protectMultipleContents(env, maps, true)));
    EXPECT_TRUE(sim.callsTo("FuncCdsUpdateObjectVideoItem").isEmpty());
    EXPECT_EQ(ui.dialogs, QStringList{"すべての番組を保護します\nよろしいですか？"});
    // All three, one toast, one change of the list.
    int changes = 0;
    // The connection is kept so that it can be cut after this run; the later steps change the list
    // as well and are not meant to be counted.
    const auto counting = QObject::connect(&scope.read(contentListProvider), &NotifierBase::changed,
                                           [&] { ++changes; });
    EXPECT_TRUE(test::await(protectMultipleContents(env, maps, true)));
    EXPECT_EQ(sim.callsTo("FuncCdsUpdateObjectVideoItem").size(), 3);
    EXPECT_EQ(ui.toasts, QStringList{"3件 保護しました"});
    EXPECT_EQ(changes, 1);
    QObject::disconnect(counting);
    for (const auto& m : scope.read(contentListProvider).value()) {
        // The wrapper's view and the map's own key are both checked, because a change that updated
        // only one would leave the list contradicting itself.
        EXPECT_TRUE(ContentWrapper(m).isProtected());
        EXPECT_TRUE(m.value("isProtected").toBool());
    }
    // A recording without an origin fails; the others are still sent.
    QList<QVariantMap> some = maps;
    some[1].remove("origin");
    ui.toasts.clear();
    EXPECT_FALSE(test::await(protectMultipleContents(env, some, false)));
    // The call log runs through the whole test: 3 calls from the protection plus 2 from this run,
    // as the recording without an origin is never sent.
    EXPECT_EQ(sim.callsTo("FuncCdsUpdateObjectVideoItem").size(), 5);
    // Two of the three succeeded, but one failure is enough for the failure toast, and no second
    // toast reports the others.
    EXPECT_EQ(ui.toasts, QStringList{"保護の解除に失敗しました"});
    EXPECT_EQ(ui.dialogs.last(), "すべての番組の保護を解除します\nよろしいですか？");
    // An empty list asks nothing.
    const int asked = int(ui.dialogs.size());
    EXPECT_FALSE(test::await(protectMultipleContents(env, {}, true)));
    EXPECT_EQ(ui.dialogs.size(), asked);
    // The screen gone after the question: nothing more is sent and nothing is told.
    ui.shown = false;
    ui.toasts.clear();
    // This returns true although nothing is sent, unlike the cancelled question above, which
    // returns false. The call count therefore stays at 5.
    EXPECT_TRUE(test::await(protectMultipleContents(env, maps, true)));
    EXPECT_EQ(sim.callsTo("FuncCdsUpdateObjectVideoItem").size(), 5);
    EXPECT_TRUE(ui.toasts.isEmpty());
}

// The scope an action changes can go while the tuner answers (the app reset): the answer
// then changes nothing and nothing breaks.
TEST_F(ContentActionsTest, TheScopeGoingAwayMidActionChangesNothing) {
    const auto m = addRecording(95);
    QList<QVariantMap> maps{m, addRecording(96)};
    for (int run = 0; run < 3; ++run) {
        // The action works on a scope of its own, filled with the same list, so destroying it
        // leaves the fixture's scope free to be examined afterwards.
        auto gone = std::make_unique<ProviderScope>();
        gone->read(contentListProvider).set(scope.read(contentListProvider).value());
        ContentActionEnv e = env;
        e.scope = gone.get();
        ui.answers = {true, true};
        // protectContents yields no value; the continuation turns it into a bool so that the three
        // actions share one variable. What the result is does not matter here, only that the
        // future finishes.
        Future<bool> done = run == 0   ? protectContents(e, m, false).then([] { return true; })
                            : run == 1 ? protectMultipleContents(e, maps, true)
                                       : deleteMultipleContents(e, {maps[1]});
        gone.reset();  // before the tuner answered
        (void)test::await(done);
        // The env's scope pointer must become null by itself when the scope is destroyed. That is
        // how an action can notice, once the answer arrives, that there is no list left to change.
        EXPECT_EQ(e.scope, nullptr) << run;
    }
    // The app's own list is untouched.
    EXPECT_TRUE(listed(95) && listed(96));
}

// With two recordings running on two services, deleting the second one stops its own
// reservation, not the one held first.
TEST_F(ContentActionsTest, DeleteStopsTheSecondOfTwoRunningRecordings) {
    auto running = [](std::uint32_t id, qint64 sid) {
        X_ScheduledRecordingItem r;
        r.set_id(id);
        r.set_state(DMS_X_SRS_STATE_RUNNING);
        r.set_networkid(32736);
        r.set_tsid(32736);
        r.set_serviceid(static_cast<std::uint32_t>(sid));
        return r;
    };
    sim.mutateScenario([&](sim::SimScenario& s) {
        *s.add_reservations() = running(11, 101);
        *s.add_reservations() = running(12, 102);
    });
    scope.read(oneRecordItemProvider).set(running(11, 101));
    // The provider for one item can hold just the first reservation, on service 101. The recording
    // to delete is on 102, so its reservation can be found only through this full list.
    scope.read(scheduledRecordItemsProvider).set({running(11, 101), running(12, 102)});
    const auto m = addRecording(91, false, true, 102);
    ui.answers = {true, false};  // stop, then no delete
    EXPECT_FALSE(test::await(deleteContents(env, m)));
    // The delete was declined and has already returned, but the agreed stop is sent independently
    // of it, so the call has to be waited for.
    ASSERT_TRUE(
        test::waitUntil([&] { return !sim.callsTo("FuncXSRDeleteRecordSchedule").isEmpty(); }));
    const auto calls = sim.callsTo("FuncXSRDeleteRecordSchedule");
    ASSERT_EQ(calls.size(), 1);
    // The request names the second recording's reservation.
    EXPECT_TRUE(calls[0].request.contains("12")) << calls[0].request.toStdString();
    EXPECT_FALSE(calls[0].request.contains("11")) << calls[0].request.toStdString();
}
