/*
 * Drives a whole playback session against the simulated tuner and judges it by three things: the
 * requests the tuner logged, the notices raised and the state of the player. A live channel goes
 * through a tune, status polls and a shared playlist; a recording opens a session and then its own
 * playlist; both end at the first frame. Most tests set the simulator's faults first, start
 * playback and wait on a condition with an upper limit. Where something must not happen, they wait
 * a fixed time and count again.
 */
#include "playback_fixture.h"

#include "core/logger.h"
#include "core/native_log_channel.h"

#include "connection/connection_providers.h"
#include "playback/stream_setting_controller.h"
#include "playback/video_info_state.h"

#include <mpv/client.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

class PlaybackSessionTest : public PlaybackFixture {};

// The normal course of a live tune: the tune reply brings the session id, the polls carry it until
// the tuner is ready, and then the playlist is fetched with it.
TEST_F(PlaybackSessionTest, LiveChannelTunesPollsAndReachesTheFirstFrame) {
    playLive({channel("tr1"), channel("tr2")}, "tr1");
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    EXPECT_FALSE(session->isTuning());

    // The tune: its three keys in order, through the proxy to the channel's path.
    const auto tunes = sim.requestsTo("/live/tr1");
    ASSERT_EQ(tunes.size(), 1);
    const QString clientId = AppPreferences::instance().getOrCreateId();
    // The whole query is compared, so the order of the keys counts and an extra one would fail.
    // With no parental level set, prtllvl is 0.
    EXPECT_EQ(tunes[0].query, "quality=TC-MID-RES&prtllvl=0&client_id=" + clientId);
    const QString id = session->sessionId();
    ASSERT_FALSE(id.isEmpty());

    // Status polls about 200 ms apart until the tuner is ready (600 ms here).
    const auto polls = withSession("/live_check_status", id);
    ASSERT_GE(polls.size(), 2);
    for (qsizetype i = 1; i < polls.size(); ++i) {
        const qint64 gap = polls[i - 1].time.msecsTo(polls[i].time);
        // The 20 ms below the nominal 200 allow for timer jitter. There is no upper bound, since a
        // loaded machine may poll later.
        EXPECT_GE(gap, 180) << i;
    }
    // The playlist with "nocache" and the session id, in that order.
    const auto playlists = sim.requestsTo("/static/default_live/master.m3u8");
    ASSERT_FALSE(playlists.isEmpty());
    // The player adds nothing after the session id, so the two keys are looked for at the end of
    // the query; the size check above protects the index.
    const QUrlQuery q(playlists[0].query);
    const auto items = q.queryItems();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[items.size() - 2].first, "nocache");
    EXPECT_EQ(items.last(), std::make_pair(QString("session_id"), id));
    // The heartbeat has to keep the same session alive that the playlist was opened with.
    EXPECT_EQ(scope->read(heartbeatManagerProvider).currentSessionId(), id);
    EXPECT_TRUE(scope->read(isVideoPlayingProvider).value());
    EXPECT_TRUE(scope->read(videoControllerReadyProvider).value());
    ASSERT_TRUE(session->controller());
    // Looping is switched on for a live player, and the test pins that.
    EXPECT_TRUE(session->controller()->value().isLooping);
}

// A recording is not tuned: one request opens its session, and the id from it goes into the
// playlist address. The watch timer runs once it plays.
TEST_F(PlaybackSessionTest, RecordingOpensItsSessionAndReachesTheFirstFrame) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    const auto opens = sim.requestsTo("/content/rec.000");
    // Exactly one open. A second one would mean a retry or a restart in an undisturbed start.
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].query, "hls=&client_id=" + AppPreferences::instance().getOrCreateId());
    EXPECT_TRUE(withSession("/rec/1001/index.m3u8", session->sessionId()).size() >= 1);
    EXPECT_EQ(scope->read(playingContentsIdProvider).value(), 1001);
    EXPECT_TRUE(scope->read(playbackWatchTimerProvider).isRunning());
}

// The resume position of 120 s is 120 000 ms, and the check allows one second less. It reads the
// position at the first frame, so a start from 0 with a later seek would show a small value and
// fail.
TEST_F(PlaybackSessionTest, ResumeAtTwoMinutesSeeksBeforePlaying) {
    const QVariantMap rec = recording(1001, "rec", 120);
    playRecording({rec}, rec, true);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    // Playback started at the resume position, never from the start.
    EXPECT_GE(session->controller()->value().positionMs, 119000);
}

// Two tunes overlap. The first is held in its polling loop, then a second channel is asked for,
// and the first must end without a further request or a player of its own.
TEST_F(PlaybackSessionTest, TuningBBeforeACompletesLeavesANothing) {
    sim.setLiveNeverCompletes(true);
    // A poll that still carries the replaced session's id would be told "complete". If the session
    // acted on that answer, it would open the first channel's playlist, which is checked below.
    sim.setStaleSessionReply(200, R"({"status":"complete"})");
    playLive({channel("tr1"), channel("tr2")}, "tr1");
    makeSession();
    (void)session->startNewPlayback();
    // Two polls show that the first tune is in its loop and not still waiting for the tune reply.
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/live_check_status").size() >= 2; }));
    const QString a = session->sessionId();
    sim.setLiveNeverCompletes(false);
    const QDateTime bAsked = QDateTime::currentDateTimeUtc();
    (void)session->initializeVideoPlayer(base() + "/live/tr2", std::nullopt, QString("tr2"),
                                         base() + "/static/default_live/master.m3u8");
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    const QString b = session->sessionId();
    EXPECT_NE(a, b);
    // After B's tune was sent, nothing more carried A's session id, and A never played.
    const auto bTune = sim.requestsTo("/live/tr2");
    ASSERT_EQ(bTune.size(), 1);
    // A request of the first tune may share the millisecond of the second tune's, so equal times
    // are accepted.
    for (const QString& path : {QString("/live_check_status"), QString("/static/")}) {
        for (const auto& r : withSession(path, a))
            EXPECT_LE(r.time, bTune[0].time) << r.path.toStdString();
    }
    EXPECT_TRUE(withSession("/static/default_live/master.m3u8", a).isEmpty());
    EXPECT_FALSE(withSession("/static/default_live/master.m3u8", b).isEmpty());
    // Shows that the second tune went out after it was asked for; 5 ms make up for the precision
    // of the two time stamps.
    EXPECT_LE(bAsked, bTune[0].time.addMSecs(5));
}

// The tuner is kept from getting ready, so the second call for the same channel falls into the
// running tune and is dropped. A confirmed PIN is the exception: it starts a new tune, without the
// level.
TEST_F(PlaybackSessionTest, ARepeatedTuneIsDroppedAndTheTuneAfterAPinOmitsTheLevel) {
    ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::parentalLevel_12);
    sim.setLiveNeverCompletes(true);
    playLive({channel("tr1")}, "tr1");
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/live_check_status").size() >= 1; }));
    const QString tune = base() + "/live/tr1";
    const QString live = base() + "/static/default_live/master.m3u8";
    (void)session->initializeVideoPlayer(tune, std::nullopt, QString("tr1"), live);
    // Time for a second tune to show up, if one had been sent.
    spin(600ms);
    EXPECT_EQ(sim.requestsTo("/live/tr1").size(), 1);
    // Level 12 is sent as 9, the highest rating it lets through.
    EXPECT_TRUE(sim.requestsTo("/live/tr1")[0].query.startsWith("quality=TC-MID-RES&prtllvl=9&"));
    sim.setLiveNeverCompletes(false);
    (void)session->initializeVideoPlayer(tune, std::nullopt, QString("tr1"), live, true);
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/live/tr1").size() == 2; }));
    EXPECT_EQ(sim.requestsTo("/live/tr1")[1].query,
              "quality=TC-MID-RES&client_id=" + AppPreferences::instance().getOrCreateId());
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
}

// The notice depends on the status and the body together. A 403 is sorted by its body, but the
// same "simultaneous" body under a 500 gives 0xFFFFFFFF. Replies that cannot be used, or that do
// not arrive whole, end in 0x9000FFFF with sub code 0xFFFF.
TEST_F(PlaybackSessionTest, TuneFailuresRaiseTheirNotices) {
    struct Case {
        const char* name;
        sim::HttpFault fault;
        std::int64_t code;
        // Left empty where the test does not look at the sub code.
        std::optional<int> sub;
    };
    const QByteArray simultaneous = sim::TunerHttpSim::bodySimultaneous();
    const QList<Case> cases = {
        {"403 simultaneous", {403, simultaneous}, 0x90000004, std::nullopt},
        {"403 unauthorized",
         {403, sim::TunerHttpSim::bodyUnauthorized()},
         0x90000002,
         std::nullopt},
        {"403 prohibited", {403, sim::TunerHttpSim::bodyProhibited()}, 0x90000001, std::nullopt},
        {"409 conflict", {409, sim::TunerHttpSim::bodyConflict()}, 0x9000FFFF, 5},
        {"500 not json", {500, "<html>oops</html>"}, 0x9000FFFF, std::nullopt},
        {"500 simultaneous", {500, simultaneous}, 0xFFFFFFFF, std::nullopt},
        {"200 not json", {200, "nonsense"}, 0x9000FFFF, 0xFFFF},
        {"200 without a session", {200, R"({"result":1})"}, 0x9000FFFF, 0xFFFF},
        {"200 an array", {200, R"([1,2])"}, 0x9000FFFF, 0xFFFF},
        {"connection dropped", {0, {}, 0, false, true}, 0x9000FFFF, 0xFFFF},
        // Cut at the reply cap, however fast it comes, and failed like a dropped connection.
        {"a reply without end", {0, {}, 0, false, false, -1, true}, 0x9000FFFF, 0xFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim.clearFaults();
        // The trailing slash keeps the fault on the tune request; /live_check_status does not
        // start with this prefix.
        sim.setFault("/live/", k.fault);
        // Several cases share a code, so a notice left from the case before would end the wait at
        // once.
        notices.clear();
        playLive({channel("tr1")}, "tr1");
        makeSession();
        (void)session->startNewPlayback();
        ASSERT_TRUE(waitUntil([&] { return hasNotice(k.code, k.sub); }, 10s));
        // The notice may come before the tune has ended, so this waits instead of looking once.
        EXPECT_TRUE(waitUntil([&] { return !session->isTuning(); }));
        EXPECT_FALSE(session->controller());
        session.reset();
    }
}

// With a limit of 1500 ms and a poll about every 200 ms there is room for some seven polls; at
// least four are required, to allow for a slow machine.
TEST_F(PlaybackSessionTest, TheStatusPollGivesUpOnATunerThatNeverGetsReady) {
    sim.setLiveNeverCompletes(true);
    playLive({channel("tr1")}, "tr1");
    makeSession();
    PlaybackSession::Limits limits;
    limits.liveStatusTimeoutMs = 1500;
    session->setLimits(limits);
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000FFFF, 0xFFFF); }, 10s));
    EXPECT_FALSE(session->isTuning());
    const int polls = static_cast<int>(sim.requestsTo("/live_check_status").size());
    EXPECT_GE(polls, 4);
    // Three poll intervals: a loop that went on after giving up would raise the count.
    spin(600ms);
    EXPECT_EQ(sim.requestsTo("/live_check_status").size(), polls);
}

// A live tune makes its player while the status polls wait, and the factory's call at
// "complete" takes that one; a tune that ends without a stream drops it.
TEST_F(PlaybackSessionTest, ALiveTuneMakesItsPlayerWhileTheStatusPollsWait) {
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "the stream gets ready" : "the tuner never gets ready");
        sim.setLiveNeverCompletes(!ready);
        playLive({channel("tr1")}, "tr1");
        std::shared_ptr<host::MpvPlayerController> ahead;
        QList<qsizetype> pollsAtAhead;
        int drops = 0;
        QStringList asked;
        // Built by hand instead of through makeSession, because the factory here makes no player.
        // It hands out the one made ahead, or null if there is none.
        session = std::make_unique<PlaybackSession>(
            *scope, [&](const QString& url) -> host::VideoPlayerControllerPtr {
                asked.append(url);
                // Taking the pointer empties the slot, so a player is handed out once and a later
                // drop cannot reach one that is already in use.
                auto c = std::exchange(ahead, nullptr);
                if (!c) return nullptr;
                // The player was made before the stream's address was known and gets it here.
                c->setSource(url);
                made.append(c);
                return c;
            });
        // True asks for a player to be made ahead, false for an unused one to be thrown away.
        session->setPlayerAhead([&](bool make) {
            if (!make) {
                ++drops;
                if (auto c = std::exchange(ahead, nullptr)) (void)c->dispose();
                return;
            }
            // Notes how many polls the tuner had seen by then; 0 means the player was made before
            // the first one arrived.
            pollsAtAhead.append(sim.requestsTo("/live_check_status").size());
            ahead = std::make_shared<host::MpvPlayerController>(
                QString(), host::MpvPlayerOptions{false, false}, &registry);
        });
        QObject::connect(session.get(), &PlaybackSession::firstFrame, scope.get(),
                         [this] { ++firstFrames; });
        PlaybackSession::Limits limits;
        limits.liveStatusTimeoutMs = 1500;
        session->setLimits(limits);
        firstFrames = 0;
        made.clear();
        (void)session->startNewPlayback();
        if (ready) {
            ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
            // Made once, before the first status look was answered, and taken at "complete".
            EXPECT_EQ(pollsAtAhead, QList<qsizetype>{0});
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked[0].contains("session_id=" + session->sessionId()));
            ASSERT_EQ(made.size(), 1);
            ASSERT_EQ(session->controller(), made[0].lock());
            // The session plays the very player made ahead, and with the address the factory was
            // asked for.
            EXPECT_EQ(session->controller()->url(), asked[0]);
            EXPECT_EQ(drops, 0);
            // One registered player: none was made beside the one taken.
            EXPECT_EQ(registry.count(), 1);
        } else {
            ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000FFFF, 0xFFFF); }, 10s));
            EXPECT_FALSE(session->isTuning());
            EXPECT_EQ(pollsAtAhead.size(), 1);
            // The factory was not called, because no stream came to ask for; the player made ahead
            // was dropped and left the registry.
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(drops, 1);
            EXPECT_FALSE(ahead);
            EXPECT_EQ(registry.count(), 0);
        }
        // The session's callbacks refer to variables of this loop pass, so it has to go before
        // they do. Its player leaves the registry with it.
        session.reset();
        EXPECT_EQ(registry.count(), 0);
        made.clear();
    }
}

// While connected from outside, the session itself refuses an item before the tuner hears of it.
// The first case has a valid registration and is still refused, so the item's own ban does not
// depend on the registration.
TEST_F(PlaybackSessionTest, ChecksThatRefuseBeforeAnyTune) {
    const QString id = AppPreferences::instance().getOrCreateId();
    // The expiry dates are built nine hours ahead of UTC, on Japan's clock. The case that has run
    // out lies a day back, 15 hours before the present UTC time, so it counts as expired on either
    // clock.
    const QDateTime tunerNow = QDateTime::currentDateTimeUtc().addSecs(9 * 3600);
    struct Case {
        const char* name;
        int remoteProhibit;
        QList<PairngDevice> pairing;
        std::int64_t code;
    };
    const QList<Case> cases = {
        {"prohibited outside", 1, {{"me", id, tunerNow.addDays(30)}}, 0x90000001},
        {"not registered", 0, {{"other", "someone-else", tunerNow.addDays(30)}}, 0x90000002},
        {"registration expired", 0, {{"me", id, tunerNow.addDays(-1)}}, 0x90000003},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        notices.clear();
        sim.clearRequests();
        // The tests above leave this unset and tune without filling a pairing list.
        scope->read(outsideConnectProvider).set(true);
        scope->read(pairingListProvider).set(k.pairing);
        playLive({channel("tr1", k.remoteProhibit)}, "tr1");
        makeSession();
        (void)session->startNewPlayback();
        ASSERT_TRUE(waitUntil([&] { return hasNotice(k.code); }));
        // The notice alone does not prove that nothing was sent, so a tune gets time to arrive
        // before the log is read.
        spin(200ms);
        EXPECT_TRUE(sim.requestsTo("/live/").isEmpty());
        session.reset();
    }
}

TEST_F(PlaybackSessionTest, CloudRecordingChecks) {
    // Bit 0x4: not in the cloud store yet; nothing asks for the user id.
    const QVariantMap notUploaded = recording(1002, "cloudrec", std::nullopt, 0x4);
    // This client is registered, so a refusal below comes from the cloud checks and not from the
    // registration.
    scope->read(pairingListProvider)
        .set({{"me", AppPreferences::instance().getOrCreateId(),
               QDateTime::currentDateTimeUtc().addDays(30)}});
    playRecording({notUploaded}, notUploaded, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000000C); }));
    spin(200ms);
    EXPECT_TRUE(sim.requestsTo("/content/").isEmpty());
    // Still without a value: the upload bit is looked at before the user id, which spares a lookup
    // for a recording that cannot play anyway.
    EXPECT_FALSE(scope->read(dovCloudUserIdProvider).value().has_value());
    session.reset();

    // A user id that is empty: the cloud registration is needed.
    notices.clear();
    scope->read(dovCloudUserIdProvider).set(QString());
    // The state bits default to 0, so bit 0x4 is clear and the check goes on to the user id.
    const QVariantMap cloud = recording(1002, "cloudrec");
    playRecording({cloud}, cloud, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000000B); }));
    EXPECT_TRUE(sim.requestsTo("/content/").isEmpty());
}

// A rating of 10 is above the 9 that level 12 lets through. The session raises the notice for the
// PIN and does not open the recording.
TEST_F(PlaybackSessionTest, ParentalRatingAboveTheLevelNeedsThePin) {
    ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::parentalLevel_12);
    const QVariantMap rated = recording(1001, "rec", std::nullopt, 0, 10);
    playRecording({rated}, rated, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x8002F023); }));
    // The refusal comes before the open request, so no session is left behind on the tuner.
    EXPECT_TRUE(sim.requestsTo("/content/").isEmpty());
    // The PIN confirmed: the same recording opens without the check.
    (void)session->initializeVideoPlayer(rated.value("target_uri").toString(), 1001, std::nullopt,
                                         QString(), true);
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
}

// The content request succeeds each time and only the playlist fails, so the failure belongs to
// the player's start and not to the session's opening.
TEST_F(PlaybackSessionTest, FiveFailedAttemptsRaiseTheNoticeOnce) {
    // The session opens, but the recording's playlist is gone.
    sim.setFault("/rec/1001/index.m3u8", {404, R"({"error":"Not found"})"});
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000000E); }, 20s));
    // Every attempt makes a new player; the failed one is not used again.
    EXPECT_EQ(made.size(), 5);
    for (const auto& w : made) {
        const auto c = w.lock();
        // A weak pointer that no longer locks means the player is gone; one that still locks must
        // at least be disposed.
        EXPECT_TRUE(!c || c->isDisposed());
    }
    EXPECT_FALSE(session->controller());
    EXPECT_EQ(noticeCount(0x9000000E), 1);
}

// The first recording keeps failing in the background while the second one plays. A notice from it
// would cover a picture that is fine, so only the newest start may report.
TEST_F(PlaybackSessionTest, AnOlderInitialisationThatFailsSaysNothing) {
    // The first recording's playlist fails slowly; the second one opens meanwhile.
    sim.setFault("/rec/1001/index.m3u8", {404, R"({"error":"Not found"})", 300});
    const QVariantMap first = recording(1001), second = recording(1002);
    playRecording({first, second}, first, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/rec/1001/index.m3u8").size() >= 1; }));
    (void)session->initializeVideoPlayer(second.value("target_uri").toString(), 1002, std::nullopt,
                                         QString());
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    // Five requests match the five attempts of the test above, so by then the older start has run
    // out of tries.
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/rec/1001/index.m3u8").size() >= 5; }, 20s));
    // Leaves time for the late notice, if the older start were to raise one.
    spin(500ms);
    EXPECT_FALSE(hasNotice(0x9000000E));
    ASSERT_TRUE(session->controller());
    // The older start's clean-up must not take the newer player with it.
    EXPECT_FALSE(session->controller()->isDisposed());
}

// Each restart saves the position, opens a new session and makes a new player. Three are allowed
// within the window, so the fourth failure ends in the notice.
TEST_F(PlaybackSessionTest, AChunkFailureRestartsOnceAtTheSavedPositionAndAFourthGivesUp) {
    const QVariantMap rec = recording(1001, "rec", 30);
    playRecording({rec}, rec, true);
    makeSession();
    QList<qint64> saved;
    // Replaces the real saver and keeps the values, so the restart's position can be compared with
    // the new player's.
    session->setResumeSaver([&](const QString&, qint64 ms) {
        saved.append(ms);
        return makeReadyFuture();
    });
    // One segment ahead of the resume point fails once at the tuner: one restart, resumed
    // where playback was.
    sim.setFault("/rec/1001/video/40.m4s", {404, R"({"error":"Not found"})", 0, false, false, 1});
    (void)session->startNewPlayback();
    // One open for the start and one for the restart.
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/content/rec.000").size() == 2; }, 20s));
    ASSERT_EQ(saved.size(), 1);
    // Playback resumed at 30 s; one second is allowed below that.
    EXPECT_GE(saved[0], 29000);
    // The new player starts where the old one was.
    ASSERT_TRUE(waitUntil([&] { return made.size() == 2 && session->controller(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return session->controller()->value().isPlaying; }, 20s));
    // The new player may begin up to 2.5 s before the saved point, but not back at the start.
    EXPECT_GE(session->controller()->value().positionMs, saved[0] - 2500);
    // One failure must not cause two restarts, so the count is read again after a pause.
    spin(500ms);
    EXPECT_EQ(sim.requestsTo("/content/rec.000").size(), 2);

    // The new player's start steps are done: it plays, the stream state is heard again and
    // the last failure is cleared.
    const auto newPlayerTakesAFailure = [&] {
        const auto& event = scope->read(videoEventProvider).value();
        return session->controller() && session->controller()->value().isPlaying &&
               scope->read(videoStreamStateNotifyProvider).started() && streamState.hasHandler() &&
               !(event && event->isError());
    };
    // Two more restarts in the window are allowed; the fourth failure gives the notice.
    for (int i = 0; i < 2; ++i) {
        const int opens = static_cast<int>(sim.requestsTo("/content/rec.000").size());
        // A strong pointer, so the old player stays in memory and a new one cannot appear at the
        // same address and pass for it.
        const auto before = session->controller();
        ASSERT_TRUE(waitUntil(newPlayerTakesAFailure, 20s));
        // Sent straight into the channel instead of through a broken segment, which makes the
        // moment of the failure exact.
        streamState.invokeMethod("notifyChunkDownloadFinished",
                                 {{"type", "video"}, {"isNormal", false}});
        ASSERT_TRUE(
            waitUntil([&] { return sim.requestsTo("/content/rec.000").size() == opens + 1; }, 20s))
            << "started=" << scope->read(videoStreamStateNotifyProvider).started() << " event="
            << (scope->read(videoEventProvider).value()
                    ? scope->read(videoEventProvider).value()->kind.toStdString()
                    : "none")
            << " handler=" << streamState.hasHandler();
        ASSERT_TRUE(waitUntil(
            [&] { return session->controller() && session->controller() != before; }, 20s));
    }
    // The third restart has to be complete as well, or the fourth failure would be dropped and the
    // notice would not come.
    ASSERT_TRUE(waitUntil(newPlayerTakesAFailure, 20s));
    streamState.invokeMethod("notifyChunkDownloadFinished",
                             {{"type", "video"}, {"isNormal", false}});
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000000E); }));
    spin(500ms);
    // One start and three restarts make four opens; the fourth failure adds none.
    EXPECT_EQ(sim.requestsTo("/content/rec.000").size(), 4);
}

// A live stream that breaks without the player saying so (its playlists turn 404 after the
// first frame, its segments decode to nothing) leaves the last picture standing: the stall
// watch takes it for a failed stream, restarts it, and once the stream keeps failing the
// notice says so. A segment that comes late but before the limit is no failure.
TEST_F(PlaybackSessionTest, ALiveStreamThatStopsMovingRestartsThenGivesTheNotice) {
    // A prefix and a fault to break the stream with, whether that counts as a failure, and the
    // stall limit. The harmless case gets a limit of 10 s against a delay of 3 s.
    struct Case {
        const char* name;
        QString prefix;
        sim::HttpFault fault;
        bool fails;
        int stallMs;
    };
    const Case cases[] = {
        {"playlists 404 after the first frame",
         "/static/default_live/",
         {404, R"({"error":"Not found"})"},
         true,
         4000},
        {"segments that decode to nothing",
         "/static/default_live/video/",
         {200, QByteArray(64 * 1024, '\x5a')},
         true,
         4000},
        {"one late segment",
         "/static/default_live/video/",
         {0, {}, 3000, false, false, 1},
         false,
         10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        session.reset();
        // A notice is kept once, so a second one with the same code would not be announced while
        // the first still stands. Withdrawing it records an entry of its own, which is why the
        // list is cleared after this.
        scope->read(tunerStateProvider).notify(0x9000000E, false);  // the last case's notice
        notices.clear();
        playLive({channel("tr1")}, "tr1");
        makeSession();
        // Starts from the configured limits and changes one, so the restart rules stay those of
        // the application.
        PlaybackSession::Limits limits = PlaybackSession::Limits::fromConfig();
        limits.stallTimeoutMs = c.stallMs;
        session->setLimits(limits);
        firstFrames = 0;
        // The simulator's log runs on through all cases, so tunes are counted from here.
        const qsizetype tunesBefore = sim.requestsTo("/live/tr1").size();
        (void)session->startNewPlayback();
        ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 30s));
        // Set after the first frame: the start has to succeed, or the test would see failed
        // attempts instead of a stall.
        sim.setFault(c.prefix, c.fault);
        if (c.fails) {
            // A restart (a new tune), and once the failures exceed what a restart mends, the
            // notice.
            EXPECT_TRUE(waitUntil(
                [&] { return sim.requestsTo("/live/tr1").size() > tunesBefore + 1; }, 60s));
            EXPECT_TRUE(waitUntil([&] { return hasNotice(0x9000000E); }, 120s));
            EXPECT_EQ(noticeCount(0x9000000E), 1);
        } else {
            // Watched for two limits: the position moves again, nothing restarts.
            qint64 longestStill = 0;
            qint64 lastPosition = -1;
            QElapsedTimer still;
            still.start();
            QTimer watch;
            // Looks at the position every 100 ms and keeps the longest time it stood still. While
            // there is no controller it measures nothing.
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!session->controller()) return;
                const qint64 at = session->controller()->value().positionMs;
                if (at != lastPosition) {
                    lastPosition = at;
                    still.restart();
                }
                longestStill = std::max(longestStill, still.elapsed());
            });
            watch.start(100);
            // Twice the limit, here 20 s, so a stall watch that took the late segment for a
            // failure would have had time to act.
            spin(std::chrono::milliseconds(2 * c.stallMs));
            watch.stop();
            // Printed and not checked; it shows how near the late segment came to the limit.
            std::printf("longest still position: %lld ms\n", static_cast<long long>(longestStill));
            EXPECT_EQ(sim.requestsTo("/live/tr1").size(), tunesBefore + 1);
            EXPECT_FALSE(hasNotice(0x9000000E));
            ASSERT_TRUE(session->controller());
            EXPECT_TRUE(session->controller()->value().isPlaying);
        }
    }
}

// The second call reports standby to standby. That is no change of state, so it must not raise the
// notice again. Nothing plays here, and the notice does not depend on it.
TEST_F(PlaybackSessionTest, StandbyPausesAndRaisesTheNoticeOnce) {
    makeSession();
    session->handleTunerConnectionStateChanged(KrConnectionState::connectLan,
                                               KrConnectionState::standby);
    session->handleTunerConnectionStateChanged(KrConnectionState::standby,
                                               KrConnectionState::standby);
    EXPECT_EQ(noticeCount(0x9000000D), 1);
}

// While the app is paused the attempts are used up without a player being made. The tune still
// ends with the notice instead of hanging, and after resuming a new request for the same recording
// starts normally.
TEST_F(PlaybackSessionTest, SuspendedAttemptsEndTheTuneAndResumingPlaysAgain) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    makeSession();
    session->onAppPaused();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x9000000E); }, 10s));
    EXPECT_TRUE(made.isEmpty());
    EXPECT_FALSE(session->isTuning());
    session->onAppResumed();
    (void)session->initializeVideoPlayer(rec.value("target_uri").toString(), 1001, std::nullopt,
                                         QString());
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
}

// The service changes its own index and name only when the host answers 0. A refused track leaves
// both at the last good choice, so the display matches what is heard.
TEST_F(PlaybackSessionTest, AudioTrackSelectionFollowsTheHostsAnswer) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    auto& service = scope->read(streamControllServiceProvider);
    // The service reaches the player through its id, so this has to be the id of the session's
    // present controller.
    const int id = session->controller()->playerId();
    auto one = service.setAudioTrack(id, 1);
    ASSERT_TRUE(waitUntil([&] { return one.isFinished(); }));
    EXPECT_EQ(one.value(), 0);
    EXPECT_EQ(service.getCurrentAudioTrackIndex(), 1);
    EXPECT_EQ(service.getCurrentAudioName(), QStringLiteral("第２音声"));
    // The core takes the track in its own time (the set is asynchronous).
    auto* mpv = static_cast<host::MpvPlayerController*>(session->controller().get());
    // mpv hands over a string that the caller has to free, so it is copied into the byte array
    // first.
    const auto aid = [mpv] {
        char* text = mpv_get_property_string(mpv->handle(), "aid");
        const QByteArray value(text);
        mpv_free(text);
        return value;
    };
    // mpv numbers its audio tracks from 1, so the service's index 1 is track "2".
    EXPECT_TRUE(waitUntil([&] { return aid() == "2"; })) << aid().toStdString();
    // The recording has no such track; the answer is not 0 and index 1 stays.
    auto five = service.setAudioTrack(id, 5);
    ASSERT_TRUE(waitUntil([&] { return five.isFinished(); }));
    EXPECT_NE(five.value(), 0);
    EXPECT_EQ(service.getCurrentAudioTrackIndex(), 1);
}

// The tune's address carries the client id in its query, so tracing the address as it is would
// write the id into the log.
TEST_F(PlaybackSessionTest, TracesLeaveTheClientIdOut) {
    Logger::initAt(freshDir("log"));
    playLive({channel("tr1")}, "tr1");
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    // Lines may still be waiting to be written, and the file is read directly below.
    Logger::flush();
    QFile log(Logger::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // These two lines prove that the tune was logged at all; without them a missing client id
    // would say nothing.
    EXPECT_TRUE(text.contains("[kr] tuning process-> tuneUrl"));
    EXPECT_TRUE(text.contains("videoReady: firstframe (frame presented)"));
    EXPECT_FALSE(text.contains(AppPreferences::instance().getOrCreateId().toUtf8()));
}

// A tune logs no errors of its own: the lookups of the item that plays while the session
// sets up are no failure.
TEST_F(PlaybackSessionTest, ATuneLogsNoErrorsOfItsLookups) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    playLive({channel("tr1"), channel("tr2")}, "tr1");
    makeSession();
    // The screen's parts ask for the item before the tune has chosen it.
    (void)session->currentItem();
    (void)session->startNewPlayback();
    (void)session->currentItem();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    EXPECT_EQ(session->currentItem().value("key").toString(), "tr1");
    Logger::setNativeLog(nullptr);
    QStringList errors;
    // Lines and levels are two parallel lists, so the level at the same index belongs to the line.
    for (qsizetype i = 0; i < native.lines().size(); ++i)
        if (native.levels().value(i) == QLatin1String("E")) errors << native.lines()[i];
    // Only messages about the empty item fail the test; the output lists all errors, to help find
    // the cause.
    EXPECT_TRUE(errors.filter("item is empty").isEmpty()) << errors.join('\n').toStdString();
}

// A controller handed in from outside still belongs to whoever made it. The session may play it
// and let it go but not dispose of it, while a player it made itself is its own to dispose.
TEST_F(PlaybackSessionTest, AHandedInControllerIsNotTheScreensAndLaterOnesAre) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    auto kept = std::make_shared<host::MpvPlayerController>(
        base() + "/rec/1001/index.m3u8", host::MpvPlayerOptions{false, false}, &registry);
    makeSession();
    (void)session->attachController(kept, "kept-session", false);
    ASSERT_EQ(session->controller(), kept);
    // A new item on the same screen: the kept controller is left to its owner.
    (void)session->initializeVideoPlayer(rec.value("target_uri").toString(), 1001, std::nullopt,
                                         QString());
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    // The new item has replaced the kept controller in the session, yet it must remain usable for
    // its owner.
    EXPECT_FALSE(kept->isDisposed());
    const auto own = session->controller();
    // The request for a new item went to the factory and did not load the new source into the kept
    // player.
    ASSERT_NE(own, kept);
    // Disposing the session ends the player it made and still leaves the other alone, although
    // that one was attached earlier.
    session->dispose();
    EXPECT_TRUE(own->isDisposed());
    EXPECT_FALSE(kept->isDisposed());
    (void)kept->dispose();
    (void)kept->dispose();
}

}  // namespace
