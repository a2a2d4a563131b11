#pragma once

// What the controls bar reads from the playback engine and asks of it, as two small
// interfaces: the player (controller state, play and pause, speed, audio, restarts) and the
// seek positions (the live window, the slider values, the seek gestures, chapters and
// highlights). The session-backed implementations below serve the app; tests give their
// own.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane {

class PlaybackSession;

class ControlsPlayback : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    [[nodiscard]] virtual bool hasController() const = 0;
    [[nodiscard]] virtual bool isInitialized() const = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // The platform player's id, none without one.
    [[nodiscard]] virtual std::optional<int> playerId() const = 0;
    [[nodiscard]] virtual qint64 durationMs() const = 0;
    [[nodiscard]] virtual bool isTuning() const = 0;
    [[nodiscard]] virtual QVariantMap currentItem() const = 0;
    // Pauses and saves the resume point of a recording.
    virtual void pause() = 0;
    // Resumes without restarting a live stream.
    virtual void resume(bool isLive) = 0;
    virtual void setPauseInBackground(bool pause) = 0;
    virtual void setPlaybackSpeed(double speed) = 0;
    // The selected audio track and the native call that changes it (0 when done).
    [[nodiscard]] virtual int audioTrackIndex() const = 0;
    virtual Future<int> setAudioTrack(int playerId, int index) = 0;
    // Starts the stream of `info` again (a quality change; the tune reads the stored
    // preference).
    virtual void restart(const VideoInfoState& info) = 0;

  signals:
    // Anything above changed (a new controller, playing, tuning).
    void changed();
    // A new session put a new player in place (it plays at normal speed).
    void controllerReplaced();
};

// One chapter cue: start and end in microseconds and its text.
struct ChapterCue {
    qint64 startUs = 0;
    qint64 endUs = 0;
    QString text;
};

class SeekPositions : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // ---- live, in ms ----
    [[nodiscard]] virtual qint64 liveWindowStartMs() const = 0;
    [[nodiscard]] virtual qint64 liveWindowEndMs() const = 0;
    [[nodiscard]] virtual qint64 liveTargetMs() const = 0;
    // The slider's value within [0, window].
    [[nodiscard]] virtual double liveDisplayedSliderMs() const = 0;
    [[nodiscard]] virtual std::optional<double> livePendingSliderMs() const = 0;
    [[nodiscard]] virtual double liveSliderMsFromTargetMs(qint64 targetMs) const = 0;
    // Sets the pending slider value (set now, stability cleared) and the jump preview.
    virtual void setLivePending(double sliderMs) = 0;
    virtual void setLiveTarget(qint64 targetMs) = 0;
    virtual void setPositionMs(qint64 ms) = 0;
    // ---- recordings, in s ----
    [[nodiscard]] virtual bool isChaseVod() const = 0;
    [[nodiscard]] virtual double recMaxSec() const = 0;
    [[nodiscard]] virtual qint64 recLenMs() const = 0;
    [[nodiscard]] virtual double vodDisplayedSec() const = 0;
    [[nodiscard]] virtual double vodDisplayedClampedSec() const = 0;
    // ---- gestures ----
    virtual Future<void> ensureBeginSeekPauseStarted() = 0;
    virtual Future<void> endSeekPause() = 0;
    virtual void onChangeStart(bool live, double value) = 0;
    virtual void onChanged(bool live, double value) = 0;
    virtual void onChangeEnd(bool live, double value) = 0;
    virtual Future<void> onKeySeekTo(double value) = 0;
    virtual void onKeyRepeatSeekStart(double value) = 0;
    virtual void onKeyRepeatSeek(double value) = 0;
    virtual void onKeyRepeatSeekEnd(double value) = 0;
    virtual void seekVodFromUi(double seconds) = 0;
    // The native seek on the stream's time line, and the task waiter around it.
    virtual Future<void> nativeSeekTo(int playerId, qint64 ms) = 0;
    virtual void onTaskStart() = 0;
    virtual void onTaskFinish() = 0;
    // The live header's jumps, when the engine makes them itself (true: done).
    virtual bool jumpLiveBack(int seconds) {
        (void)seconds;
        return false;
    }
    virtual bool jumpToLive() { return false; }
    // Highlight playback on or off (the engine then plays only the highlight scenes).
    virtual void setHighlightPlayback(bool on) { (void)on; }
    // The image of the i-th chapter's thumbnail through the engine (signed and mapped the
    // way its navigation files are); none: the bar fetches it beside the playlist itself.
    [[nodiscard]] virtual std::optional<Future<std::optional<QByteArray>>> chapterThumbnail(int i) {
        (void)i;
        return std::nullopt;
    }
    // ---- chapters and highlights ----
    [[nodiscard]] virtual QList<double> chapterStartFractions() const = 0;
    [[nodiscard]] virtual QList<QPair<double, double>> highlightRanges() const = 0;
    [[nodiscard]] virtual QList<ChapterCue> chapters() const = 0;
    [[nodiscard]] virtual QStringList chapterThumbnails() const = 0;

  signals:
    void positionChanged();
    // The drag flag, the window or the chapter lists changed.
    void changed();
};

// Over the screen's PlaybackSession: its controller's state and commands.
class SessionControlsPlayback final : public ControlsPlayback {
    Q_OBJECT
  public:
    SessionControlsPlayback(ProviderScope& scope, PlaybackSession& session,
                            QObject* parent = nullptr);
    [[nodiscard]] bool hasController() const override;
    [[nodiscard]] bool isInitialized() const override;
    [[nodiscard]] bool isPlaying() const override;
    [[nodiscard]] std::optional<int> playerId() const override;
    [[nodiscard]] qint64 durationMs() const override;
    [[nodiscard]] bool isTuning() const override;
    [[nodiscard]] QVariantMap currentItem() const override;
    void pause() override;
    void resume(bool isLive) override;
    void setPauseInBackground(bool pause) override;
    void setPlaybackSpeed(double speed) override;
    [[nodiscard]] int audioTrackIndex() const override;
    Future<int> setAudioTrack(int playerId, int index) override;
    void restart(const VideoInfoState& info) override;

  private:
    void _hook();
    ProviderScope& _scope;
    QPointer<PlaybackSession> _session;
    QMetaObject::Connection _valueConn;
};

// The engine's seek positions: the session's PlayerSeek (window, slider values, gestures,
// jumps) and PlayerNavigation (chapters, highlights, chapter thumbnails).
class EngineSeekPositions final : public SeekPositions {
    Q_OBJECT
  public:
    EngineSeekPositions(ProviderScope& scope, PlaybackSession& session, QObject* parent = nullptr);
    [[nodiscard]] qint64 liveWindowStartMs() const override;
    [[nodiscard]] qint64 liveWindowEndMs() const override;
    [[nodiscard]] qint64 liveTargetMs() const override;
    [[nodiscard]] double liveDisplayedSliderMs() const override;
    [[nodiscard]] std::optional<double> livePendingSliderMs() const override;
    [[nodiscard]] double liveSliderMsFromTargetMs(qint64 targetMs) const override;
    void setLivePending(double) override {}
    void setLiveTarget(qint64) override {}
    void setPositionMs(qint64) override {}
    [[nodiscard]] bool isChaseVod() const override;
    [[nodiscard]] double recMaxSec() const override;
    [[nodiscard]] qint64 recLenMs() const override;
    [[nodiscard]] double vodDisplayedSec() const override;
    [[nodiscard]] double vodDisplayedClampedSec() const override;
    Future<void> ensureBeginSeekPauseStarted() override { return makeReadyFuture(); }
    Future<void> endSeekPause() override;
    void onChangeStart(bool live, double value) override;
    void onChanged(bool live, double value) override;
    void onChangeEnd(bool live, double value) override;
    Future<void> onKeySeekTo(double value) override;
    void onKeyRepeatSeekStart(double value) override;
    void onKeyRepeatSeek(double value) override;
    void onKeyRepeatSeekEnd(double value) override;
    void seekVodFromUi(double seconds) override;
    Future<void> nativeSeekTo(int, qint64) override { return makeReadyFuture(); }
    void onTaskStart() override {}
    void onTaskFinish() override {}
    bool jumpLiveBack(int seconds) override;
    bool jumpToLive() override;
    void setHighlightPlayback(bool on) override;
    [[nodiscard]] std::optional<Future<std::optional<QByteArray>>> chapterThumbnail(int i) override;
    [[nodiscard]] QList<double> chapterStartFractions() const override;
    [[nodiscard]] QList<QPair<double, double>> highlightRanges() const override;
    [[nodiscard]] QList<ChapterCue> chapters() const override;
    [[nodiscard]] QStringList chapterThumbnails() const override;

  private:
    QPointer<PlaybackSession> _session;
    std::optional<Future<void>> _gestureEnd;
};

}  // namespace korvane
