/*
 * Lets a test drive both sides of the controls: it writes public fields, which the const getters
 * hand back, and then emits the matching signal by hand through poke, replace or moved. No command
 * or setter here emits anything itself, so a signal listener learns of a changed field only after
 * that extra call. Commands and gestures append short texts in call order, which a test can
 * compare as a list. The two classes share no state, so the order between a playback command and a
 * seek gesture is not recorded.
 */
#pragma once

// Stand-ins for the engine behind the controls bar: a player whose state the test sets and
// whose commands it records, and seek positions with settable values that log every
// gesture.

#include "player/controls_engine.h"

#include <QStringList>

namespace korvane::test {

// Starts as an initialized player with id 7, playing an hour of media, so a test sets only what
// differs.
class FakePlayback final : public ControlsPlayback {
  public:
    bool controller = true;
    bool initialized = true;
    bool playing = true;
    bool tuning = false;
    std::optional<int> id = 7;
    qint64 duration = 3'600'000;
    QVariantMap item;
    int audio = 0;
    int audioAnswer = 0;
    std::optional<Promise<int>> heldAudio;  // set: the audio call waits for the test
    QStringList calls;
    // Kept apart from calls, so a restart leaves no entry in that list and its order against the
    // other commands cannot be read from it.
    QList<VideoInfoState> restarts;
    double speed = 1.0;

    [[nodiscard]] bool hasController() const override { return controller; }
    [[nodiscard]] bool isInitialized() const override { return initialized; }
    [[nodiscard]] bool isPlaying() const override { return playing; }
    [[nodiscard]] std::optional<int> playerId() const override { return id; }
    [[nodiscard]] qint64 durationMs() const override { return controller ? duration : 0; }
    [[nodiscard]] bool isTuning() const override { return tuning; }
    [[nodiscard]] QVariantMap currentItem() const override { return item; }
    void pause() override {
        calls << "pause";
        playing = false;
    }
    void resume(bool live) override {
        calls << (live ? "resume live" : "resume");
        playing = true;
    }
    // The flag prints as a number: true gives "background 1", false "background 0".
    void setPauseInBackground(bool p) override { calls << QStringLiteral("background %1").arg(p); }
    void setPlaybackSpeed(double s) override {
        speed = s;
        calls << QStringLiteral("speed %1").arg(s);
    }
    [[nodiscard]] int audioTrackIndex() const override { return audio; }
    // The answer is ready at once. With audioAnswer 0 a request for index 1 makes audioTrackIndex
    // return 1; with another answer the call is still recorded, but the old index stays.
    Future<int> setAudioTrack(int, int index) override {
        calls << QStringLiteral("audio %1").arg(index);
        if (audioAnswer == 0) audio = index;
        return makeReadyFuture(audioAnswer);
    }
    void restart(const VideoInfoState& info) override { restarts << info; }
    void poke() { emit changed(); }
    void replace() { emit controllerReplaced(); }
};

class FakeSeek final : public SeekPositions {
  public:
    // The target sits on the window's end, so playback starts at the live edge.
    qint64 windowStart = 0, windowEnd = 600'000, target = 600'000;
    std::optional<double> pending;
    bool chase = false;
    double maxSec = 0;
    qint64 recLen = 0;
    double vodSec = 0;
    QList<double> chapterFractions;
    QList<QPair<double, double>> highlights;
    QList<ChapterCue> cues;
    QStringList thumbs;
    QStringList log;
    std::optional<Promise<void>> keySeek;  // the key seek in flight, settled by the test
    std::optional<Promise<void>> native;   // the native seek in flight
    // Starts minus finishes: back at 0, they balance.
    int tasks = 0;

    [[nodiscard]] qint64 liveWindowStartMs() const override { return windowStart; }
    [[nodiscard]] qint64 liveWindowEndMs() const override { return windowEnd; }
    [[nodiscard]] qint64 liveTargetMs() const override { return target; }
    // A pending value wins over the target until the test resets pending; no method here clears
    // it.
    [[nodiscard]] double liveDisplayedSliderMs() const override {
        return pending ? *pending : liveSliderMsFromTargetMs(target);
    }
    [[nodiscard]] std::optional<double> livePendingSliderMs() const override { return pending; }
    // Puts the window's end at 600 000 and counts back from there: with windowEnd 1 000 000, a
    // target of 900 000 gives 500 000. A target over 600 s behind the end gives 0, one past the
    // end 600 000. windowStart plays no part.
    [[nodiscard]] double liveSliderMsFromTargetMs(qint64 t) const override {
        return std::clamp(600'000.0 + double(t - windowEnd), 0.0, 600'000.0);
    }
    void setLivePending(double v) override {
        pending = v;
        log << QStringLiteral("pending %1").arg(v);
    }
    void setLiveTarget(qint64 t) override { target = t; }
    void setPositionMs(qint64 ms) override { log << QStringLiteral("position %1").arg(ms); }
    [[nodiscard]] bool isChaseVod() const override { return chase; }
    [[nodiscard]] double recMaxSec() const override { return maxSec; }
    [[nodiscard]] qint64 recLenMs() const override { return recLen; }
    [[nodiscard]] double vodDisplayedSec() const override { return vodSec; }
    // maxSec must not be negative, since std::clamp needs ordered bounds. At its default 0 the
    // result is 0 for any vodSec.
    [[nodiscard]] double vodDisplayedClampedSec() const override {
        return std::clamp(vodSec, 0.0, maxSec);
    }
    Future<void> ensureBeginSeekPauseStarted() override { return makeReadyFuture(); }
    Future<void> endSeekPause() override {
        log << "end pause";
        return makeReadyFuture();
    }
    void onChangeStart(bool live, double v) override {
        log << QStringLiteral("start %1 %2").arg(live).arg(v);
    }
    void onChanged(bool, double v) override { log << QStringLiteral("changed %1").arg(v); }
    void onChangeEnd(bool, double v) override { log << QStringLiteral("end %1").arg(v); }
    // The future stays open until the test settles keySeek, so the state during a seek can be
    // examined. A second call replaces the promise, and the first can then no longer be settled
    // from here.
    Future<void> onKeySeekTo(double v) override {
        log << QStringLiteral("key %1").arg(v);
        keySeek.emplace();
        return keySeek->future();
    }
    void onKeyRepeatSeekStart(double v) override {
        log << QStringLiteral("repeat start %1").arg(v);
    }
    void onKeyRepeatSeek(double v) override { log << QStringLiteral("repeat %1").arg(v); }
    void onKeyRepeatSeekEnd(double v) override { log << QStringLiteral("repeat end %1").arg(v); }
    void seekVodFromUi(double s) override { log << QStringLiteral("seek ui %1").arg(s); }
    Future<void> nativeSeekTo(int id, qint64 ms) override {
        log << QStringLiteral("native %1 %2").arg(id).arg(ms);
        native.emplace();
        return native->future();
    }
    void onTaskStart() override { ++tasks; }
    void onTaskFinish() override { --tasks; }
    [[nodiscard]] QList<double> chapterStartFractions() const override { return chapterFractions; }
    [[nodiscard]] QList<QPair<double, double>> highlightRanges() const override {
        return highlights;
    }
    [[nodiscard]] QList<ChapterCue> chapters() const override { return cues; }
    [[nodiscard]] QStringList chapterThumbnails() const override { return thumbs; }
    void moved() { emit positionChanged(); }
    void poke() { emit changed(); }
};

}  // namespace korvane::test
