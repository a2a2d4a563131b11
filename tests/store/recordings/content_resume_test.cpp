// Resume positions, and stopping a recording, against the simulated tuner.

#include "store/recordings/content_resume.h"
#include "../scripted_action_ui.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"

#include <QTimeZone>

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Builds a list entry whose origin carries the tuner's own item. The start offset of 30 seconds
// matters to the resume rules: a position that is reset goes to 31, one second past it.
QVariantMap recordingMap(qint64 key, qint64 lengthSeconds, bool recording,
                         std::uint32_t startOffset = 30) {
    VideoItemProp v;
    v.set_contentid(static_cast<std::uint32_t>(key));
    v.set_krrecordingstate(recording);
    v.set_krstartoffset(startOffset);
    const QDateTime start(QDate(2026, 12, 20), QTime(21, 0), QTimeZone::utc());
    return {{"key", key},
            {"origin", QVariant::fromValue(v)},
            {"start_time", start},
            {"end_time", start.addSecs(lengthSeconds)}};
}

// Near the end a recording counts as watched and its position goes back to the beginning. With
// 3600 seconds, 55 left is near enough and 100 is not; with 50 seconds, 5 left is enough and 6 is
// not, so the margin shrinks with short recordings.
TEST(ResumeAdjustTest, PositionOrWatchedByTheMargin) {
    const struct {
        qint64 length;
        qint64 position;
        bool recording;
        qint64 offset;
        VideoItemKRViewingState state;
    } cases[] = {
        {3600, 3500, false, 3500, VIDEO_ITEM_KR_VIEWING_STATE_PLAYING},
        {3600, 3545, false, 31, VIDEO_ITEM_KR_VIEWING_STATE_PLAYED},
        {50, 44, false, 44, VIDEO_ITEM_KR_VIEWING_STATE_PLAYING},
        {50, 45, false, 31, VIDEO_ITEM_KR_VIEWING_STATE_PLAYED},
        {3600, 10, true, 31,
         VIDEO_ITEM_KR_VIEWING_STATE_PLAYING},  // still recording, no item known
    };
    for (const auto& c : cases) {
        const auto r = adjustResumeOffsetAndViewingState(recordingMap(1, c.length, c.recording),
                                                         std::nullopt, seconds(c.position));
        EXPECT_EQ(r.resumeOffset, c.offset) << c.length << " " << c.position;
        EXPECT_EQ(r.viewingState, c.state) << c.length << " " << c.position;
    }
    // Without origin and times there is no length to measure against: the result is offset 1 and
    // still playing, not watched.
    EXPECT_EQ(adjustResumeOffsetAndViewingState({}, std::nullopt, seconds(5)),
              (ResumeAdjustResult{1, VIDEO_ITEM_KR_VIEWING_STATE_PLAYING}));
    // Still recording with its item: the length runs from the item's start (tuner time) to now.
    X_ScheduledRecordingItem item;
    const QDateTime now(QDate(2026, 12, 20), QTime(12, 0), QTimeZone::utc());
    // Tuner time runs nine hours ahead of the UTC epoch seconds, so the offset is added before
    // going back 600 seconds. The recorded length is then 600, not the 3600 the map's times give.
    item.mutable_starttime()->set_seconds(now.toSecsSinceEpoch() + 9 * 3600 -
                                          600);  // started 10 min ago
    const auto r =
        adjustResumeOffsetAndViewingState(recordingMap(1, 3600, true), item, seconds(100), now);
    EXPECT_EQ(r, (ResumeAdjustResult{100, VIDEO_ITEM_KR_VIEWING_STATE_PLAYING}));
    // Only 10 of the 600 seconds are left at 590, so it counts as watched; measured against 3600
    // it would still be playing.
    const auto end =
        adjustResumeOffsetAndViewingState(recordingMap(1, 3600, true), item, seconds(590), now);
    EXPECT_EQ(end.viewingState, VIDEO_ITEM_KR_VIEWING_STATE_PLAYED);
}

// The channel id is padded to three digits, "41" to "041". Without a time the channel has the line
// to itself, and without a channel the whole line is left out, leaving no blank one.
TEST(OtherChannelStopTest, BodyLines) {
    const QVariantMap ch{{"channel_id", "41"}, {"channel_name", "東都テレビ"}};
    EXPECT_EQ(otherChannelStopBody("ニュース", QString("10:30 - 11:00"), ch),
              "ニュース\n10:30 - 11:00    041 東都テレビ\nこの番組の録画を停止しますか？");
    EXPECT_EQ(otherChannelStopBody("ニュース", std::nullopt, ch),
              "ニュース\n041 東都テレビ\nこの番組の録画を停止しますか？");
    EXPECT_EQ(otherChannelStopBody("ニュース", std::nullopt, std::nullopt),
              "ニュース\nこの番組の録画を停止しますか？");
}

class ResumeSimTest : public test::SimTunerTest {
  protected:
    // The base must be set up first. The environment only points at ui and scope, which are
    // declared before it and so outlive it.
    void SetUp() override {
        test::SimTunerTest::SetUp();
        env.ui = &ui;
        env.scope = &scope;
        env.reader = reader;
    }
    test::ScriptedUi ui;
    ProviderScope scope;
    ContentActionEnv env;
};

TEST_F(ResumeSimTest, SavesInTheListAtOnceThenOnTheTuner) {
    QVariantMap m = recordingMap(7000101, 3600, false);
    // The recording has to be known to the tuner as well as to the shared list, since saving
    // writes to both.
    sim.mutateScenario([&](sim::SimScenario& s) { *s.add_recordings() = *contentOrigin(m); });
    m.insert("owner_url", address);
    scope.read(contentListProvider).mergeList({m});
    test::awaitVoid(
        saveResumeOffsetFromPos(env, "7000101", std::nullopt, milliseconds(120500), false));
    const QVariantMap saved = scope.read(contentListProvider).value().first();
    // 120500 milliseconds are cut to whole seconds.
    EXPECT_EQ(saved.value("resume_position").toLongLong(), 120);
    EXPECT_GT(saved.value("last_playing_time").toLongLong(), 0);
    EXPECT_EQ(contentOrigin(saved)->krviewingstate(), VIDEO_ITEM_KR_VIEWING_STATE_PLAYING);
    EXPECT_EQ(sim.callsTo("FuncCdsUpdateObjectVideoItem").size(), 2);  // offset, then viewing state
    // Live playback writes nothing; an unknown key neither.
    sim.clearCalls();
    test::awaitVoid(
        saveResumeOffsetFromPos(env, "7000101", std::nullopt, milliseconds(5000), true));
    test::awaitVoid(saveResumeOffsetFromPos(env, "999", std::nullopt, milliseconds(5000), false));
    EXPECT_TRUE(sim.callsTo("FuncCdsUpdateObjectVideoItem").isEmpty());
}

TEST_F(ResumeSimTest, RefusedUpdatesAreTriedThreeTimes) {
    QVariantMap m = recordingMap(7000102, 3600, false);
    m.insert("owner_url", address);
    scope.read(contentListProvider).mergeList({m});
    sim.setFault("FuncCdsUpdateObjectVideoItem", sim::SimFault::answerResultCode(0x80000001));
    test::awaitVoid(
        saveResumeOffsetFromPos(env, "7000102", std::nullopt, milliseconds(60000), false));
    // Two updates, offset and viewing state, with three tries each. The refusal of the first does
    // not keep the second from being sent, and the position in the list stays at 60 although the
    // tuner took neither.
    EXPECT_EQ(sim.callsTo("FuncCdsUpdateObjectVideoItem").size(), 6);
    EXPECT_EQ(scope.read(contentListProvider).value().first().value("resume_position").toLongLong(),
              60);
}

TEST_F(ResumeSimTest, StopRecordingAsksThenStopsOrKeepsTheFlag) {
    // An item without an id is turned down before the user is asked anything.
    X_ScheduledRecordingItem none;
    EXPECT_FALSE(test::await(stopRecording(env, none, address)));
    EXPECT_TRUE(ui.dialogs.isEmpty());

    X_ScheduledRecordingItem item;
    item.set_id(sim.scenario().reservations(0).id());  // one the tuner has
    // The user declines: the result is false, and only the question was shown.
    ui.answers = {false};
    EXPECT_FALSE(test::await(stopRecording(env, item, address)));
    EXPECT_EQ(ui.dialogs, QStringList{"録画を停止します、よろしいですか？"});

    ui.dialogs.clear();
    // No new answer is scripted, and the test relies on the ask then being confirmed. Success adds
    // a closing notice after the question.
    EXPECT_TRUE(test::await(stopRecording(env, item, address)));
    EXPECT_EQ(ui.dialogs,
              (QStringList{"録画を停止します、よろしいですか？", "録画を停止しました"}));
    // Stopping a recording is destructive: both asks confirm in the alert style.
    EXPECT_EQ(ui.alerts, (QList<bool>{true, true}));

    item.set_id(sim.scenario().reservations(0).id());
    // Every call to the tuner fails from here on, so the user's consent is followed by a failed
    // stop: a toast reports it and the result is false. With no title, time or channel given, the
    // question is the general one.
    sim.setFault("*", sim::SimFault::answerResultCode(0x80000001));
    ui.dialogs.clear();
    EXPECT_FALSE(test::await(
        stopOtherChannelRecording(env, item, std::nullopt, std::nullopt, std::nullopt, address)));
    EXPECT_EQ(ui.dialogs, QStringList{"別の番組を録画中です、停止しますか？"});
    EXPECT_EQ(ui.alerts.last(), true);
    EXPECT_TRUE(ui.toasts.contains("録画停止に失敗しました"));
    sim.clearFaults();
}

}  // namespace

namespace {

TEST_F(ResumeSimTest, CloudUploadMessage) {
    auto withEx = [](std::uint32_t ex) {
        VideoItemProp v;
        v.set_krrecordedstateex(ex);
        return QVariantMap{{"key", 1}, {"origin", QVariant::fromValue(v)}};
    };
    int quotaCalls = 0;
    std::pair<qint64, qint64> usage{100, 100};
    // Captures the counter and the usage by reference, so assigning to usage later changes what
    // the next call reports.
    CloudQuotaFetcher quota = [&](const QString&) {
        ++quotaCalls;
        return makeReadyFuture(usage);
    };
    EXPECT_EQ(test::await(recordExMessage(withEx(1), scope, reader, address, quota)),
              RecordExMessage{});
    EXPECT_EQ(quotaCalls, 0);
    // The first message was empty with no user id set and the quota never fetched; the cases below
    // need one.
    scope.read(dovCloudUserIdProvider).set(QString("user-1"));
    const auto full = test::await(recordExMessage(withEx(4), scope, reader, address, quota));
    EXPECT_TRUE(full.isError);
    EXPECT_TRUE(full.text.startsWith("クラウドストレージがいっぱい"));
    // The pair is used and total space: 100 of 100 gave the error, 10 of 100 leaves room and gives
    // the progress text.
    usage = {10, 100};
    const auto uploading = test::await(recordExMessage(withEx(2), scope, reader, address, quota));
    EXPECT_FALSE(uploading.isError);
    EXPECT_TRUE(uploading.text.startsWith("クラウドへアップロード中です。"));
    // The same recording state that just gave the uploading text gives an empty message once the
    // user id is gone.
    scope.read(dovCloudUserIdProvider).set(QString());
    EXPECT_EQ(test::await(recordExMessage(withEx(2), scope, reader, address, quota)),
              RecordExMessage{});
}

}  // namespace
