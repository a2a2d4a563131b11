// Seeking and the seek bar's positions, with the numbers of their rules: the seekable window
// from the native ranges, the live slider, the throttle, the seek pause and the pending
// values. The player here is a small stand-in that records what it is asked; the same
// engine against the simulated tuner and libmpv is in seek_stream_test.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "host/video_player_channels.h"
#include "playback/playback_providers.h"
#include "playback/player_seek.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace korvane;
using test::spin;
using test::waitUntil;

namespace {

// A player that does what it is told at once and keeps a log of it.
class RecordingController final : public host::VideoPlayerController {
  public:
    using host::VideoPlayerController::VideoPlayerController;
    Future<void> initialize() override { return makeReadyFuture(); }
    Future<void> play() override {
        ++plays;
        host::VideoPlayerValue v = value();
        v.isPlaying = true;
        setValue(v);
        return makeReadyFuture();
    }
    Future<void> pause() override {
        ++pauses;
        host::VideoPlayerValue v = value();
        v.isPlaying = false;
        setValue(v);
        return makeReadyFuture();
    }
    Future<void> seekTo(qint64 ms) override {
        seeks.append(ms);
        if (tellsSeeks) {
            host::VideoPlayerValue v = value();
            ++v.seeksAsked;
            setValue(v);
        }
        return makeReadyFuture();
    }
    // The seeks asked so far are done, playback restarted at `positionMs`.
    void land(qint64 positionMs) {
        host::VideoPlayerValue v = value();
        v.seekLanded = v.seeksAsked;
        v.positionMs = positionMs;
        setValue(v);
    }
    Future<std::optional<qint64>> position() override {
        return makeReadyFuture(std::optional<qint64>(value().positionMs));
    }
    Future<void> setVolume(double) override { return makeReadyFuture(); }
    Future<void> setPlaybackSpeed(double) override { return makeReadyFuture(); }
    Future<void> setLooping(bool) override { return makeReadyFuture(); }
    Future<void> dispose() override {
        _disposed = true;
        return makeReadyFuture();
    }
    bool isDisposed() const override { return _disposed; }
    void resumeWithoutReload() override { (void)play(); }
    int setAudioTrackId(int) override { return 0; }
    QList<host::SeekableRange> seekableRanges() const override { return ranges; }

    void setState(qint64 positionMs, qint64 durationMs, bool playing) {
        host::VideoPlayerValue v = value();
        v.isInitialized = true;
        v.positionMs = positionMs;
        v.durationMs = durationMs;
        v.isPlaying = playing;
        setValue(v);
    }

    QList<qint64> seeks;
    QList<host::SeekableRange> ranges;
    int plays = 0, pauses = 0;
    bool tellsSeeks = false;  // counts its seeks and tells when they are done

  private:
    bool _disposed = false;
};

// The native channel as the host answers it, with a count of its calls.
class CountingChannel final : public host::SeekableRangesMethods {
  public:
    explicit CountingChannel(host::VideoPlayerRegistry* registry) : _real(registry) {}
    void play(int id, std::function<void()> done) override {
        ++plays;
        _real.play(id, std::move(done));
    }
    void seekTo(int id, qint64 ms, std::function<void()> done) override {
        nativeSeeks.append(ms);
        _real.seekTo(id, ms, std::move(done));
    }
    void getPosition(int id, std::function<void(std::optional<qint64>)> done) override {
        ++positionCalls;
        _real.getPosition(id, std::move(done));
    }
    void getSeekableRanges(int id, std::function<void(QList<host::SeekableRange>)> done) override {
        ++rangeCalls;
        _real.getSeekableRanges(id, std::move(done));
    }
    int plays = 0, positionCalls = 0, rangeCalls = 0;
    QList<qint64> nativeSeeks;

  private:
    host::PlayerChannels _real;
};

class Host final : public PlayerSeekHost {
  public:
    host::VideoPlayerControllerPtr controller() const override { return c; }
    bool isMounted() const override { return true; }
    bool isChaseVod() const override { return chase; }
    Future<void> playNoRestartIfLive(bool) override {
        ++resumes;
        return c ? c->play() : makeReadyFuture();
    }
    std::shared_ptr<RecordingController> c;
    bool chase = false;
    int resumes = 0;
};

class SeekTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scope.read(playbackHostProvider).set({nullptr, nullptr, &channel, nullptr});
        host.c = std::make_shared<RecordingController>(&registry);
        seek = std::make_unique<PlayerSeek>(scope, host);
        seek->setClockForTests([this] { return now; });
    }
    void setLive(bool live) {
        VideoInfoState info;
        info.isLive = live;
        scope.read(videoInfoProvider).set(info);
    }
    void window(QList<host::SeekableRange> ranges, qint64 positionMs) {
        host.c->ranges = std::move(ranges);
        host.c->setState(positionMs, 0, host.c->value().isPlaying);
        auto f = seek->updateSeekableRanges();
        ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
    }

    ProviderScope scope;
    host::VideoPlayerRegistry registry;
    CountingChannel channel{&registry};
    Host host;
    std::unique_ptr<PlayerSeek> seek;
    qint64 now = 1'000'000;
};

TEST_F(SeekTest, TheWindowSpansFromTheFirstRangeToTheLastAndKeepsItsPositionInside) {
    setLive(true);
    window({{10.0, 50.0}, {70.0, 20.0}}, 100000);
    EXPECT_EQ(seek->seekStartMs(), 10000);
    EXPECT_EQ(seek->seekEndMs(), 90000);
    EXPECT_EQ(seek->seekPosMs(), 90000);
    EXPECT_EQ(seek->positionNotifier().value(), 90000);
    EXPECT_EQ(seek->state().value().seekEndMs, 90000);

    window({{12.3456, 30.0}}, 20000);
    EXPECT_EQ(seek->seekStartMs(), 12346);

    // An empty answer, an infinite range or a window of no length keeps the last window.
    const QList<QList<host::SeekableRange>> keep = {
        {}, {{0.0, std::numeric_limits<double>::infinity()}}, {{5.0, 0.0}}, {{qQNaN(), 3.0}}};
    for (const auto& ranges : keep) {
        window(ranges, 30000);
        EXPECT_EQ(seek->seekStartMs(), 12346);
        EXPECT_EQ(seek->seekEndMs(), 42346);
    }
}

TEST_F(SeekTest, WithoutAPlayerIdNothingIsAsked) {
    host.c = std::make_shared<RecordingController>(nullptr);  // no registry: no id
    auto f = seek->updateSeekableRanges();
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
    EXPECT_EQ(channel.rangeCalls + channel.positionCalls, 0);
}

TEST_F(SeekTest, LiveOnTheLanFiveMinutesAfterTuning) {
    setLive(true);
    window({{0.0, 300.0}}, 300000);
    EXPECT_EQ(seek->liveWindowMs(), 600000);
    EXPECT_EQ(seek->liveMinSeekableSliderMs(), 300000);
    EXPECT_EQ(seek->clampLiveSliderMs(100000), 300000);

    // A drag to 100 000 is held at 300 000, the oldest point the window serves.
    seek->onChangeStart(600000);
    seek->onChanged(100000);
    EXPECT_EQ(seek->state().value().liveDisplayedSliderMs, 300000);
    auto end = seek->onChangeEnd(100000);
    ASSERT_TRUE(waitUntil([&] { return end.isFinished(); }));
    ASSERT_FALSE(channel.nativeSeeks.isEmpty());
    EXPECT_EQ(channel.nativeSeeks.last(), 0);

    seek->seekLiveFromUiSliderMs(450000);
    EXPECT_EQ(channel.nativeSeeks.last(), 150000);
    EXPECT_EQ(seek->liveJumpPreviewSliderMs(), 450000);
}

TEST_F(SeekTest, TheLiveHeadersJumpsLandInsideTheWindow) {
    setLive(true);
    int resets = 0;
    seek->setHooks({[&] { ++resets; }, {}, {}});
    window({{100.0, 200.0}}, 300000);  // 100 000 to 300 000
    seek->jumpLiveBack(300);           // further back than the window: its start
    EXPECT_EQ(channel.nativeSeeks.last(), 100000);
    EXPECT_EQ(seek->livePendingSliderMs(), 400000);
    seek->jumpToLive();
    EXPECT_EQ(channel.nativeSeeks.last(), 300000);
    EXPECT_EQ(seek->livePendingSliderMs(), 600000);
    EXPECT_EQ(seek->positionNotifier().value(), 300000);
    EXPECT_EQ(resets, 2);  // the captions start again with each jump
}

TEST_F(SeekTest, FromOutsideTheSliderSpansThreeMinutes) {
    setLive(true);
    scope.read(outsideConnectProvider).set(true);
    window({{0.0, 600.0}}, 600000);
    EXPECT_EQ(seek->liveWindowMs(), 180000);
    EXPECT_EQ(seek->liveMinSeekableSliderMs(), 0);
    // Only the last 180 s of a longer window are reachable.
    seek->seekLiveFromUiSliderMs(0);
    EXPECT_EQ(channel.nativeSeeks.last(), 420000);
}

TEST_F(SeekTest, ChasePlaybackSeeksNativelyOnTheStreamsTimeLine) {
    setLive(false);
    host.chase = true;
    window({{0.0, 3600.0}}, 0);
    EXPECT_EQ(seek->state().value().mode, SeekMode::chase);
    EXPECT_DOUBLE_EQ(seek->recMaxSec(), 3600.0);
    seek->seekVodFromUi(1800);
    EXPECT_EQ(channel.nativeSeeks, QList<qint64>{1800000});
    EXPECT_TRUE(host.c->seeks.isEmpty() || host.c->seeks.last() == 1800000);  // via the host
}

TEST_F(SeekTest, ATapPastTheEndOfAPlainRecordingSeeksToItsEnd) {
    setLive(false);
    host.c->setState(5000, 30000, true);
    seek->seekVodFromUi(42.5);
    EXPECT_EQ(host.c->seeks, QList<qint64>{30000});
    EXPECT_DOUBLE_EQ(seek->state().value().vodDisplayedSec, 30.0);
    EXPECT_TRUE(channel.nativeSeeks.isEmpty());
}

TEST_F(SeekTest, PendingRecordingValuesClearWhenReachedOrAfterEightSeconds) {
    setLive(false);
    host.c->setState(100000, 600000, true);
    struct Case {
        double target;
        double real;
        qint64 clearedAfterMs;
    };
    for (const Case& c : {Case{100.2, 100.0, 250}, Case{105.0, 100.0, 8000}}) {
        seek->seekVodFromUi(c.target);
        const qint64 since = now;
        for (qint64 at : {qint64(0), qint64(249), c.clearedAfterMs - 1}) {
            now = since + at;
            seek->maybeClearVodPendingSeek(c.real);
            EXPECT_TRUE(seek->vodPendingSec()) << c.target << " at " << at;
            EXPECT_DOUBLE_EQ(seek->state().value().vodDisplayedSec, c.target);
        }
        now = since + c.clearedAfterMs;
        seek->maybeClearVodPendingSeek(c.real);
        EXPECT_FALSE(seek->vodPendingSec()) << c.target;
    }
}

// A recording plays on from where a seek landed: its position never stays within 0.25 s of
// the target, so the pending value clears at the player's own report of the seek's end, or
// once the position lies between the target and where playback has gone on to since.
TEST_F(SeekTest, APendingRecordingValueClearsWhenTheSeekLandsOnAPlayingStream) {
    setLive(false);
    struct Case {
        const char* name;
        bool tellsSeeks;
        bool playing;
        bool reported;      // the player has reported the seek done
        qint64 checkAtMs;   // when the position below is read
        double real;        // the position then
        bool pendingAfter;  // the pending value at that moment
    };
    const Case cases[] = {
        {"reported at once, played on", true, true, true, 100, 105.6, false},
        {"not yet reported", true, true, false, 100, 100.0, true},
        {"no report, played on 1.9 s in 2 s", false, true, false, 2000, 106.9, false},
        {"no report, paused past the target", false, false, false, 2000, 106.9, true},
        {"no report, still before the target", false, true, false, 2000, 104.0, true},
    };
    for (const Case& c : cases) {
        host.c->tellsSeeks = c.tellsSeeks;
        host.c->setState(100000, 600000, c.playing);
        seek->seekVodFromUi(105.0);
        ASSERT_TRUE(seek->vodPendingSec()) << c.name;
        const qint64 since = now;
        now = since + c.checkAtMs;
        if (c.reported)
            host.c->land(qint64(c.real * 1000));
        else
            host.c->setState(qint64(c.real * 1000), 600000, c.playing);
        seek->maybeClearVodPendingSeek(c.real);
        EXPECT_EQ(seek->vodPendingSec().has_value(), c.pendingAfter) << c.name;
        if (!c.pendingAfter) {
            EXPECT_DOUBLE_EQ(seek->state().value().vodDisplayedSec, c.real);
        }
        // Whatever it was, the cap ends it.
        now = since + 8000;
        seek->maybeClearVodPendingSeek(c.real);
        EXPECT_FALSE(seek->vodPendingSec()) << c.name;
    }
}

TEST_F(SeekTest, APendingLiveValueClearsOnceThePositionStaysNearItFor150ms) {
    setLive(true);
    window({{0.0, 600.0}}, 600000);
    seek->seekLiveFromUiSliderMs(300000);  // the target is 300 000 on the stream
    const qint64 since = now;
    auto at = [&](qint64 t, qint64 positionMs) {
        now = since + t;
        window({{0.0, 600.0}}, positionMs);
        seek->maybeClearLivePendingSeek();
        return seek->livePendingSliderMs().has_value();
    };
    EXPECT_TRUE(at(100, 300000));   // too young
    EXPECT_TRUE(at(300, 300100));   // near: stable from now on
    EXPECT_TRUE(at(400, 300900));   // jitters away: stability forgotten
    EXPECT_TRUE(at(500, 300200));   // near again
    EXPECT_TRUE(at(640, 300200));   // 140 ms
    EXPECT_FALSE(at(650, 300200));  // 150 ms
}

TEST_F(SeekTest, ADragSendsOneSeekPer150msWithTheValueOfItsMomentAndAFinalOne) {
    seek->setClockForTests({});
    setLive(false);
    host.c->setState(100000, 600000, true);
    struct Sent {
        qint64 at;
        qint64 ms;
        bool final;
        qint64 dragged;  // where the drag was at that moment
    };
    QList<Sent> sent;
    double value = 100;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(seek.get(), &PlayerSeek::seekSent, seek.get(), [&](qint64 ms, bool final) {
        sent.append({clock.elapsed(), ms, final, qint64(std::llround(value * 1000))});
    });
    seek->onChangeStart(value);
    while (value < 200) {
        value = std::min(200.0, value + 1.0);
        seek->onChanged(value);
        spin(std::chrono::milliseconds(16));
    }
    // Held at the end long enough for the throttle to send it, then released there.
    spin(std::chrono::milliseconds(400));
    const qint64 dragMs = clock.elapsed();
    auto end = seek->onChangeEnd(value);
    ASSERT_TRUE(waitUntil([&] { return end.isFinished(); }));

    ASSERT_GE(sent.size(), 4);
    for (qsizetype i = 0; i + 1 < sent.size(); ++i) {
        EXPECT_FALSE(sent[i].final);
        EXPECT_EQ(sent[i].ms, sent[i].dragged) << "send " << i;
        if (i > 0) {
            EXPECT_GE(sent[i].at - sent[i - 1].at, PlayerSeek::kThrottleMs - 10) << i;
        }
    }
    EXPECT_LE(sent.size() - 1, dragMs / PlayerSeek::kThrottleMs + 1);
    // The last move already sent 200 s; the release sends it again, at once.
    EXPECT_EQ(sent[sent.size() - 2].ms, 200000);
    EXPECT_TRUE(sent.last().final);
    EXPECT_EQ(sent.last().ms, 200000);
    EXPECT_EQ(host.c->seeks.last(), 200000);
    EXPECT_EQ(host.c->pauses, 1);  // one pause for the whole gesture
    EXPECT_EQ(host.resumes, 1);
}

TEST_F(SeekTest, AGestureHoldingStillSendsNothingAndLooksAgainAtTheThrottlesPace) {
    seek->setClockForTests({});
    setLive(false);
    host.c->setState(100000, 600000, true);
    int sends = 0, rechecks = 0;
    QObject::connect(seek.get(), &PlayerSeek::seekSent, seek.get(), [&] { ++sends; });
    QObject::connect(seek.get(), &PlayerSeek::throttleRechecked, seek.get(), [&] { ++rechecks; });
    seek->onChangeStart(100);
    seek->onChanged(120);
    ASSERT_TRUE(waitUntil([&] { return sends == 1; }));
    QElapsedTimer held;
    held.start();
    spin(std::chrono::milliseconds(1200));
    const qint64 ms = held.elapsed();
    EXPECT_EQ(sends, 1);
    EXPECT_GE(rechecks, 2);
    EXPECT_LE(rechecks, ms / PlayerSeek::kThrottleMs + 1);
    auto end = seek->onChangeEnd(120);
    ASSERT_TRUE(waitUntil([&] { return end.isFinished(); }));
    const int after = rechecks;
    spin(std::chrono::milliseconds(400));
    EXPECT_EQ(rechecks, after);  // the gesture is over: no more looks
}

TEST_F(SeekTest, ASingleKeyPausesAndResumesAPlayingStreamButLeavesAPausedOnePaused) {
    setLive(false);
    for (bool playing : {true, false}) {
        host.c->setState(100000, 600000, playing);
        host.resumes = 0;
        const int pauses = host.c->pauses;
        auto done = seek->onKeySeekTo(115);
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
        EXPECT_EQ(host.c->seeks.last(), 115000);
        EXPECT_EQ(host.c->pauses - pauses, playing ? 1 : 0);
        EXPECT_EQ(host.resumes, playing ? 1 : 0);
        EXPECT_EQ(host.c->value().isPlaying, playing);
        EXPECT_FALSE(seek->seekPaused());
        EXPECT_FALSE(seek->isSeeking());
    }
}

TEST_F(SeekTest, SeeksInFlightHoldTheTaskWaiterAndAFailedOneIsNotRetried) {
    setLive(true);
    window({{0.0, 600.0}}, 600000);
    // A native channel that never answers: the seek ends at its 5 s limit.
    struct Silent final : host::SeekableRangesMethods {
        void play(int, std::function<void()>) override {}
        void seekTo(int, qint64, std::function<void()>) override { ++seeks; }
        void getPosition(int, std::function<void(std::optional<qint64>)>) override {}
        void getSeekableRanges(int, std::function<void(QList<host::SeekableRange>)>) override {}
        int seeks = 0;
    } silent;
    scope.read(playbackHostProvider).set({nullptr, nullptr, &silent, nullptr});
    seek->seekLiveFromUiSliderMs(500000);
    EXPECT_EQ(seek->taskWaiter().inFlight(), 1);
    auto all = seek->taskWaiter().waitAll();
    ASSERT_TRUE(waitUntil([&] { return all.isFinished(); }, std::chrono::seconds(8)));
    EXPECT_EQ(silent.seeks, 1);
    EXPECT_EQ(seek->taskWaiter().inFlight(), 0);
    // A disposed player is never asked.
    (void)host.c->dispose();
    seek->seekLiveFromUiSliderMs(400000);
    EXPECT_EQ(silent.seeks, 1);
}

}  // namespace
