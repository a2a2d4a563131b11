// The engine's parts that need no stream: error sorting, notices, events, the stream-state
// channel, the player entry, addresses, the parental level, the overlay state.

#include "core/app_preferences.h"
#include "playback/playback_providers.h"
#include "playback/player_helpers.h"
#include "playback/stream_address.h"
#include "playback/tuner_state_manager.h"
#include "playback/video_error.h"
#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"

#include "dovur/v1/dovur.pb.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Case does not matter, and the order of the categories does: "Source error: decoder gave up"
// names a decoder, yet the source error is matched first and makes it a network error.
TEST(ClassifyVideoError, SortsByTheFirstMatchingWord) {
    const QList<std::pair<std::optional<QString>, VideoErrorCategory>> cases = {
        {QString("Error Domain=NSURLErrorDomain Code=-1001"), VideoErrorCategory::network},
        {QString("source error: loading failed"), VideoErrorCategory::network},
        {QString("Source error: decoder gave up"), VideoErrorCategory::network},
        {QString("HttpDataSource: response code 404"), VideoErrorCategory::network},
        {QString("Cannot Seek to 12"), VideoErrorCategory::seekError},
        {QString("decoder error: nothing to play"), VideoErrorCategory::stream},
        {QString("unsupported FORMAT"), VideoErrorCategory::stream},
        {QString(""), VideoErrorCategory::other},
        {std::nullopt, VideoErrorCategory::other},
    };
    // A missing text and an empty one both fall to other, so the caller needs no check of its own.
    for (const auto& [text, category] : cases) {
        EXPECT_EQ(classifyVideoError(text), category) << text.value_or("(none)").toStdString();
    }
}

// The first error is latched. Later buffering events and even a second error are ignored until
// clear(), so the cause shown is the one that came first.
TEST(VideoEventNotifier, AnErrorStaysUntilCleared) {
    VideoEventNotifier n;
    n.emitEvent(VideoEvent::bufferingStarted());
    n.emitEvent(VideoEvent::videoError(VideoErrorCategory::stream));
    n.emitEvent(VideoEvent::bufferingEnded());
    n.emitEvent(VideoEvent::videoError(VideoErrorCategory::network, QString("second")));
    ASSERT_TRUE(n.value() && n.value()->isError());
    EXPECT_EQ(n.value()->category(), VideoErrorCategory::stream);
    n.clear();
    n.emitEvent(VideoEvent::bufferingEnded());
    EXPECT_EQ(n.value()->kind, "BufferingEnded");
}

// The notifier listens on the host's channel and turns a failed chunk into a stream error in the
// event notifier. It does so between start() and stop(), which install and remove the channel's
// handler.
TEST(VideoStreamState, OnlyAFailedChunkWhileStartedIsAStreamError) {
    host::StreamStateMethods channel;
    VideoEventNotifier events;
    VideoStreamStateNotifier n(&channel, &events);
    // This failure is lost, not kept for later: after start() there is still no event.
    channel.invokeMethod("notifyChunkDownloadFinished", {{"isNormal", false}});
    EXPECT_FALSE(events.value());  // not started
    n.start();
    EXPECT_TRUE(channel.hasHandler());
    channel.invokeMethod("notifyChunkDownloadFinished", {{"type", "video"}, {"isNormal", true}});
    // An unknown method name is ignored even though its argument says a chunk failed.
    channel.invokeMethod("somethingElse", {{"isNormal", false}});
    EXPECT_FALSE(events.value());
    // A report without isNormal counts as a failure.
    channel.invokeMethod("notifyChunkDownloadFinished", {{"type", "video"}});  // absent: false
    ASSERT_TRUE(events.value());
    EXPECT_EQ(events.value()->category(), VideoErrorCategory::stream);
    n.stop();
    EXPECT_FALSE(channel.hasHandler());
}

// notify returns whether the kept list changed, which tells a caller if there is something new to
// show. Notices are told apart by their error, and the list is sorted by priority.
TEST(TunerStateManager, KeepsEachNoticeOnceHighestPriorityFirst) {
    TunerStateManager m;
    // The "no error" entry is not a notice and is not stored.
    EXPECT_FALSE(m.notify({&errNone(), true}));
    EXPECT_TRUE(m.notify({&getErr(0x9000000E), true}));
    EXPECT_FALSE(m.notify({&getErr(0x9000000E), true}));
    EXPECT_TRUE(m.notify({&getErr(0x90000001), true}));
    EXPECT_EQ(m.states().size(), 2);
    const int p0 = m.states()[0].error->priority(), p1 = m.states()[1].error->priority();
    // Both priorities come from the error table, so the test compares them instead of fixing which
    // of the two codes leads.
    EXPECT_GE(p0, p1);
    EXPECT_EQ(m.getCurrent().error->priority(),
              std::max(getErr(0x9000000E).priority(), getErr(0x90000001).priority()));
    // Withdrawing a notice that was not raised changes nothing and returns false; withdrawing a
    // raised one returns true and lets the next one become current.
    EXPECT_FALSE(m.notify({&getErr(0x90000004), false}));
    EXPECT_TRUE(m.notify({&getErr(0x9000000E), false}));
    EXPECT_EQ(m.getCurrent().error->code(), 0x90000001);
    // The entry is found by its error: clearState removes it although occurred is true here.
    m.clearState({&getErr(0x90000001), true});
    // With an empty list the current state still points to an error, the one with code 0, so it
    // can be read without a null check.
    EXPECT_EQ(m.getCurrent().error->code(), 0);
}

// An address stored for a tuner elsewhere is pointed at the connected one by replacing host and
// port; path and query stay. Host names are left alone.
TEST(StreamAddress, ConvertsOnlyNumericHostsOfAnotherTuner) {
    DiscoveredDevice tuner;
    tuner.address = QHostAddress("127.0.0.1");
    tuner.port = 39000;
    const QList<DiscoveredDevice> devices{tuner};
    EXPECT_EQ(convertToConnectedKrUrl(devices, std::nullopt), "");
    EXPECT_EQ(convertToConnectedKrUrl(devices, QString("http://tuner.local:8000/x.m3u8")),
              "http://tuner.local:8000/x.m3u8");
    // For an address already at the tuner the only change is that a question mark with nothing
    // after it goes.
    EXPECT_EQ(convertToConnectedKrUrl(devices, QString("http://127.0.0.1:39000/x.m3u8?")),
              "http://127.0.0.1:39000/x.m3u8");
    // Replacing the host leaves a question mark behind even without a query. A second conversion
    // takes the branch above and removes it, so the two results differ in text but not in target.
    const QString once =
        convertToConnectedKrUrl(devices, QString("http://192.168.1.5:8000/x.m3u8"));
    EXPECT_EQ(once, "http://127.0.0.1:39000/x.m3u8?");
    EXPECT_EQ(convertToConnectedKrUrl(devices, once), "http://127.0.0.1:39000/x.m3u8");
    EXPECT_EQ(convertToConnectedKrUrl(devices, QString("http://192.168.1.5:8000/x?a=1&b=2")),
              "http://127.0.0.1:39000/x?a=1&b=2");
    EXPECT_EQ(getCurrentTunerUri(devices), "http://127.0.0.1:39000");
    EXPECT_EQ(extractOriginUrl("http://127.0.0.1:1/x?__hls_origin_url=http%3A%2F%2Fa%3A2%2Fy"),
              std::optional<QString>("http://a:2/y"));
    EXPECT_FALSE(extractOriginUrl("http://127.0.0.1:1/x?a=b"));
}

// The hooks replace the event log and the screen: they note the event's name with its id, and the
// flag each fullscreen call carried.
class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hooks.sendEvent = [this](const QString& name, WaveSource, const QList<QVariantMap>&,
                                 const QString& id) { events.append(name + ":" + id); };
        hooks.openFullscreen = [this](bool changeContents) { fullscreens.append(changeContents); };
    }
    ProviderScope scope;
    PlayerEntryHooks hooks;
    QStringList events;
    QList<bool> fullscreens;
};

// Live requests are carried out each time, even for the same channel. A recording whose address is
// already open returns true but sends no event and does not raise the counter.
TEST_F(EntryTest, OpensLiveChannelsEveryTimeAndARecordingOnce) {
    scope.read(channelListProviderBS).set({{{"key", "bs1"}}, {{"key", "bs2"}}});
    OpenPlayerRequest live;
    live.isLive = true;
    live.url = "http://10.0.0.2:8000/live/bs2";
    live.liveId = "bs2";
    live.streamingUrl = "http://10.0.0.2:8000/static/default_live/master.m3u8";
    live.waveSource = WaveSource::BS;
    // The list lacks bs2 on purpose. The wave source BS decides which channel list it is fetched
    // from, and after that the list has two entries.
    live.urlList = {{{"key", "bs1"}}};
    EXPECT_TRUE(openVideoPlayer(scope, live, hooks));
    EXPECT_TRUE(openVideoPlayer(scope, live, hooks));
    EXPECT_EQ(events, QStringList({"live_play:bs2", "live_play:bs2"}));
    const VideoInfoState& info = scope.read(videoInfoProvider).value();
    EXPECT_EQ(info.programList.size(), 2);  // the channel joined from its wave's list
    EXPECT_EQ(info.programList.last().value("key"), "bs2");
    EXPECT_EQ(info.contentId, 0);
    EXPECT_TRUE(info.isFullscreen);
    // A counter, not a flag: its change tells listeners of a new open even when the same channel
    // is asked for again.
    EXPECT_EQ(scope.read(openVideoPlayerProvider).value(), 2);
    EXPECT_EQ(fullscreens, QList<bool>({true, true}));

    OpenPlayerRequest rec;
    rec.url = "http://10.0.0.2:8000/rec/7/index.m3u8";
    EXPECT_TRUE(openVideoPlayer(scope, rec, hooks));
    EXPECT_EQ(events.last(), "file_play:0");  // no key: id 0
    EXPECT_EQ(scope.read(videoInfoProvider).value().contentId, 0);
    EXPECT_TRUE(openVideoPlayer(scope, rec, hooks));  // already open: nothing
    EXPECT_EQ(events.size(), 3);
    EXPECT_EQ(scope.read(openVideoPlayerProvider).value(), 3);

    // The TV edition shows the player itself.
    hooks.tvEdition = true;
    rec.url = "http://10.0.0.2:8000/rec/8/index.m3u8";
    EXPECT_TRUE(openVideoPlayer(scope, rec, hooks));
    EXPECT_EQ(fullscreens.size(), 3);
    EXPECT_EQ(scope.read(openVideoPlayerProvider).value(), 4);
}

// No key, a key already in the list and a key the source does not know all return the list
// unchanged, so nothing is added twice and no empty item appears.
TEST(EnsureCurrentItemIncluded, AppendsOnlyWhatTheSourceKnows) {
    const QList<QVariantMap> list{{{"key", "a"}}};
    const QList<QVariantMap> source{{{"key", "b"}}};
    EXPECT_EQ(ensureCurrentItemIncluded(std::nullopt, list, source), list);
    EXPECT_EQ(ensureCurrentItemIncluded(QString("a"), list, source), list);
    EXPECT_EQ(ensureCurrentItemIncluded(QString("c"), list, source), list);
    EXPECT_EQ(ensureCurrentItemIncluded(QString("b"), list, source).size(), 2);
}

// Level 12 lets ratings up to 9 play, and 9 is also what a tune sends as prtllvl at that level. A
// rating of 10 needs the PIN; a rating of 0 plays at this level.
TEST(ParentalLock, RatingsAboveTheLevelNeedThePin) {
    AppPreferences::instance().init(nullptr, test::freshDir("prefs") + "/preferences.ini");
    auto& lock = ParentalLockHelper::instance();
    lock.reset();
    auto rated = [](int r) {
        dovur::v1::VideoItemProp p;
        p.mutable_epgbase()->set_rating(r);
        return QVariantMap{{"origin", QVariant::fromValue(p)}};
    };
    // With no level stored in the new preferences file, a rating of 10 plays.
    EXPECT_EQ(lock.canPlayThisContents(rated(10)), ParentalLockCheck::canPlayContents);
    lock.setParentalLoclLevel(ParentalLevel::parentalLevel_12);
    EXPECT_EQ(lock.canPlayThisContents(rated(9)), ParentalLockCheck::canPlayContents);
    EXPECT_EQ(lock.canPlayThisContents(rated(10)), ParentalLockCheck::needToConfirmPIN);
    EXPECT_EQ(lock.canPlayThisContents(rated(0)), ParentalLockCheck::canPlayContents);
    // A stored number that matches no level falls back to no limit.
    for (int v : {17, -1}) EXPECT_EQ(parentalLevelFromValue(v), ParentalLevel::unlimit);
    EXPECT_EQ(parentalLevelLabel(ParentalLevel::parentalLevel_12), QStringLiteral("１２歳"));
    // The reset drops the level held in memory; the value read next comes from the preferences,
    // where the setter had written it.
    lock.reset();
    EXPECT_EQ(lock.getParentalLockLevel(), ParentalLevel::parentalLevel_12);  // stored
}

class OverlayTest : public ::testing::Test {
  protected:
    // The hooks just capture this here. The counters are declared after overlay and initialised
    // after it, so a hook called within the overlay's constructor would touch them too early.
    OverlayTest()
        : overlay([this] {
              PlayerOverlayHooks h;
              h.abortTune = [this] { ++aborts; };
              h.clearPlaying = [this] { ++cleared; };
              h.stopHeartbeat = [this] { ++heartbeatStops; };
              h.stopDownloadThread = [this] {
                  ++downloadStops;
                  return makeReadyFuture();
              };
              return h;
          }()) {}
    PlayerOverlayNotifier overlay;
    int aborts = 0, cleared = 0, heartbeatStops = 0, downloadStops = 0;
};

// A controller without a player: each step finishes at once, and pauses and disposals are counted.
// Position has no value, as for a player that does not know it yet.
class CountingController final : public host::VideoPlayerController {
  public:
    CountingController() : host::VideoPlayerController(nullptr) {}
    Future<void> initialize() override { return makeReadyFuture(); }
    Future<void> play() override { return makeReadyFuture(); }
    Future<void> pause() override {
        ++pauses;
        return makeReadyFuture();
    }
    Future<void> seekTo(qint64) override { return makeReadyFuture(); }
    Future<std::optional<qint64>> position() override {
        return makeReadyFuture(std::optional<qint64>());
    }
    Future<void> setVolume(double) override { return makeReadyFuture(); }
    Future<void> setPlaybackSpeed(double) override { return makeReadyFuture(); }
    Future<void> setLooping(bool) override { return makeReadyFuture(); }
    Future<void> dispose() override {
        // Only the call that really changes the state counts, so a repeated dispose of the same
        // controller does not raise the number.
        if (!_disposed) ++disposes;
        _disposed = true;
        return makeReadyFuture();
    }
    bool isDisposed() const override { return _disposed; }
    void resumeWithoutReload() override {}
    int setAudioTrackId(int) override { return 0; }
    QList<host::SeekableRange> seekableRanges() const override { return {}; }
    int pauses = 0, disposes = 0;

  private:
    bool _disposed = false;
};

// Follows one player through the modes. Opening fullscreen from hidden has no controller, the mini
// player brings one with its session id, and going back to fullscreen keeps both.
TEST_F(OverlayTest, FullscreenMiniAndCloseFollowTheirTable) {
    overlay.openFullscreen();
    EXPECT_EQ(overlay.value().mode, VideoPlayerMode::fullscreen);
    EXPECT_FALSE(overlay.value().controller);
    EXPECT_FALSE(overlay.value().sessionId);

    auto c = std::make_shared<CountingController>();
    overlay.openMini(
        c, "s1", [] {}, PlayerSession{});
    // The error is set without leaving the mini player; opening fullscreen clears it again.
    overlay.setHeartbeatError();
    EXPECT_EQ(overlay.value().errCode, 0x90000006);
    EXPECT_EQ(overlay.value().mode, VideoPlayerMode::pip);
    overlay.openFullscreen();
    EXPECT_EQ(overlay.value().controller, c);
    EXPECT_EQ(overlay.value().sessionId, std::optional<QString>("s1"));
    EXPECT_EQ(overlay.value().errCode, 0);

    // The mode changes and the tune is aborted within the call. Pausing, disposing and stopping
    // the download finish later through the future, which is why the test waits.
    const auto closing = overlay.closeAndDispose();
    EXPECT_EQ(overlay.value().mode, VideoPlayerMode::hidden);  // at once
    EXPECT_EQ(aborts, 1);
    ASSERT_TRUE(test::waitUntil([&] { return closing.isFinished(); }));
    EXPECT_EQ(c->pauses, 1);
    EXPECT_EQ(c->disposes, 1);
    EXPECT_EQ(heartbeatStops, 1);
    EXPECT_EQ(downloadStops, 1);
    // Closing again with nothing kept: hidden, nothing disposed.
    const auto again = overlay.closeAndDispose();
    ASSERT_TRUE(test::waitUntil([&] { return again.isFinished(); }));
    // The first close let the controller go, so it is not disposed again. The playing state is
    // cleared on each close, hence two calls.
    EXPECT_EQ(c->disposes, 1);
    EXPECT_EQ(cleared, 2);
}

// The arguments are the old and the new counter value: 2 to 1 is ignored, 1 to 2 closes the
// player. While hidden even a rise does nothing, so no tune is aborted.
TEST_F(OverlayTest, OnlyARisingSleepCounterClosesAShownPlayer) {
    overlay.onSleepSignal(0, 1);
    EXPECT_EQ(aborts, 0);  // hidden: nothing
    overlay.openFullscreen(true);
    overlay.onSleepSignal(2, 1);
    EXPECT_EQ(overlay.value().mode, VideoPlayerMode::fullscreen);
    overlay.onSleepSignal(1, 2);
    EXPECT_EQ(overlay.value().mode, VideoPlayerMode::hidden);
}

}  // namespace
