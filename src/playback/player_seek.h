#pragma once

// Seeking in the three kinds of stream a player shows, and the positions its seek bar reads.
//
//   plain recording  positions in seconds from the controller; seeks go to the controller
//   chase playback   a recording still being recorded: seconds from the start of the
//                    seekable window; seeks go to the native seek in ms on the stream's
//                    time line (VideoPlayerNativeApi)
//   live channel     a slider of liveWindowMs() ms ending at the live edge; native seeks
//
// The seekable window (start, end, position in ms on the stream's time line) comes from
// the native player, refreshed by a 400 ms poll while a live stream is paused or stalled and
// on every value change of a live or chase stream.
//
// How the seek slider uses this (the controls bar):
//   - read `state()` (a SeekBarState, replaced as a whole; `changed` on every difference)
//     for the slider's range and value: live `liveWindowMs` / `liveDisplayedSliderMs`,
//     chase `recMaxSec` / `vodDisplayedClampedSec`, plain `vodMaxSec` / `vodDisplayedSec`;
//     and `positionNotifier()` (ms) for texts that follow the position;
//   - a drag: onChangeStart(value), onChanged(value) per move, onChangeEnd(value);
//     a single arrow key: onKeySeekTo(value); a held key: onKeyRepeatSeekStart, then
//     onKeyRepeatSeek per repeat, onKeyRepeatSeekEnd. Values are ms for live, seconds for
//     recordings;
//   - a tap on the video or a chapter: seekVodFromUi / seekLiveFromUiSliderMs; the live
//     header's buttons: jumpLiveBack(seconds) / jumpToLive().
// A gesture pauses playback while it lasts and resumes it afterwards when it ran; moves go
// out at most once per 150 ms, the final value at once; after a seek the bar shows the
// requested (pending) value until the player has reached it: for a recording, until the
// player reports the seek done, or its position lies between the target and where playback
// has gone on to since (8 s at the most).

#include "core/future.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "host/video_player.h"
#include "playback/video_player_native_api.h"
#include "tuner/dynamic_task_waiter.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// What the seek engine needs of the player it serves (the playback session).
class PlayerSeekHost {
  public:
    virtual ~PlayerSeekHost() = default;
    [[nodiscard]] virtual host::VideoPlayerControllerPtr controller() const = 0;
    [[nodiscard]] virtual bool isMounted() const = 0;
    // A recording still being recorded.
    [[nodiscard]] virtual bool isChaseVod() const = 0;
    // Resumes playback; live and chase streams without reloading.
    virtual Future<void> playNoRestartIfLive(bool isLive) = 0;
};

enum class SeekMode { plain, chase, live };

// Everything the seek bar shows, as one value.
struct SeekBarState {
    SeekMode mode = SeekMode::plain;
    bool isSeeking = false;  // a drag or a key-repeat seek is in progress
    // The seekable window, ms on the stream's time line (live and chase).
    qint64 seekStartMs = 0;
    qint64 seekEndMs = 0;
    qint64 seekPosMs = 0;
    // Recordings, seconds.
    double vodMaxSec = 0;
    double vodDisplayedSec = 0;
    double vodDisplayedClampedSec = 0;
    // Live, slider ms in [0, liveWindowMs]; liveWindowMs is the live edge.
    qint64 liveWindowMs = 600000;
    qint64 liveDisplayedSliderMs = 0;
    qint64 liveRealSliderMs = 0;
    qint64 liveMinSeekableSliderMs = 0;
    std::optional<qint64> livePendingSliderMs;
    // The value last chosen by a tap or a jump button, until it is reached.
    std::optional<qint64> liveJumpPreviewSliderMs;
    friend bool operator==(const SeekBarState&, const SeekBarState&) = default;
};

class PlayerSeek final : public QObject {
    Q_OBJECT
  public:
    // Wall time in ms; tests move it.
    using Clock = std::function<qint64()>;
    // What the engine asks of the screen around a gesture (each may be empty).
    struct Hooks {
        std::function<void()> contentChanged;          // the caption clock and engine restart
        std::function<void()> cancelControlsAutoHide;  // a gesture begins
        std::function<void()> noteControlsActivity;    // a gesture ends
    };

    static constexpr int kThrottleMs = 150;
    static constexpr int kPollMs = 400;
    static constexpr int kSeekLimitMs = 5000;

    PlayerSeek(ProviderScope& scope, PlayerSeekHost& session, QObject* parent = nullptr);
    ~PlayerSeek() override;

    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }
    void setClockForTests(Clock clock);

    // ---- what the seek bar reads ---------------------------------------------------------

    [[nodiscard]] StateNotifier<SeekBarState>& state() { return _state; }
    // The position the bar shows, ms: live and chase on the stream's time line, plain
    // recordings the controller's position.
    [[nodiscard]] StateNotifier<qint64>& positionNotifier() { return _position; }
    // Counts the seeks handed to the player and not finished; a new player waits for it.
    [[nodiscard]] DynamicTaskWaiter& taskWaiter() { return _taskWaiter; }

    [[nodiscard]] SeekMode mode() const;
    [[nodiscard]] bool isSeeking() const { return _isSeeking; }
    [[nodiscard]] bool seekPaused() const { return _seekPaused; }
    [[nodiscard]] qint64 seekStartMs() const { return _seekStartMs; }
    [[nodiscard]] qint64 seekEndMs() const { return _seekEndMs; }
    [[nodiscard]] qint64 seekPosMs() const { return _seekPosMs; }
    [[nodiscard]] std::optional<double> vodDragSec() const { return _vodDragSec; }
    [[nodiscard]] std::optional<double> vodPendingSec() const { return _vodPendingSec; }
    [[nodiscard]] std::optional<qint64> livePendingSliderMs() const { return _livePendingSliderMs; }
    [[nodiscard]] std::optional<qint64> liveJumpPreviewSliderMs() const {
        return _liveJumpPreviewSliderMs;
    }

    // The formulas, each as its name says.
    [[nodiscard]] double recPosSec() const;
    [[nodiscard]] qint64 recLenMs() const;
    [[nodiscard]] double recMaxSec() const { return static_cast<double>(recLenMs()) / 1000.0; }
    [[nodiscard]] double vodReal() const;
    [[nodiscard]] double vodMaxSec() const;
    [[nodiscard]] double vodDisplayed() const;
    [[nodiscard]] double vodDisplayedClamped() const;
    [[nodiscard]] qint64 vodDisplayedDurationMs() const;
    [[nodiscard]] double clampVodUiSec(double value) const;
    // 180 000 from outside the home, else 600 000.
    [[nodiscard]] qint64 liveWindowMs() const;
    [[nodiscard]] qint64 liveSliderMsFromTargetMs(qint64 targetMs) const;
    [[nodiscard]] qint64 liveMinSeekableSliderMs() const;
    [[nodiscard]] qint64 clampLiveSliderMs(qint64 value) const;
    [[nodiscard]] qint64 liveRealSliderMs() const;
    [[nodiscard]] qint64 liveDisplayedSliderMs() const;
    // The stream position of a live slider value.
    [[nodiscard]] qint64 liveTargetMsFromSlider(qint64 sliderMs) const;
    [[nodiscard]] qint64 nowMs() const;

    // ---- seek requests -------------------------------------------------------------------

    void seekVodFromUi(double seconds);
    void seekLiveFromUiSliderMs(double sliderMs);
    void seekVodThrottled(bool isFinal, double seconds);
    void seekLiveThrottled(bool isFinal, double sliderMs);
    // The live header's buttons: back by `seconds` from the live edge, and back to it.
    void jumpLiveBack(int seconds);
    void jumpToLive();

    // ---- gestures ------------------------------------------------------------------------

    // A whole gesture: the start begins the seek pause, the end waits for it to have begun,
    // sends the final value and ends the pause (resolving once playback resumed, when it ran).
    void onChangeStart(double value);
    void onChanged(double value);
    Future<void> onChangeEnd(double value);
    // The gesture's steps without the seek pause, for a slider that runs the pause itself
    // (ensureBeginSeekPauseStarted, waiting for it, endSeekPause around the end).
    void changeStart(double value);
    void changeEnd(double value);
    Future<void> onKeySeekTo(double value);
    void onKeyRepeatSeekStart(double value) { onChangeStart(value); }
    void onKeyRepeatSeek(double value) { onChanged(value); }
    Future<void> onKeyRepeatSeekEnd(double value) { return onChangeEnd(value); }

    // ---- the engine's side (the playback session calls these) ----------------------------

    Future<void> updateSeekableRanges();
    void startSeekablePolling();
    void stopSeekablePolling();
    [[nodiscard]] bool isPolling() const { return _pollTimer.isActive(); }
    // The controller's value changed.
    Future<void> onControllerValue();
    void maybeClearVodPendingSeek(double realSec);
    void maybeClearLivePendingSeek();
    void maybeClearLiveJumpPreview();
    void resetSeekUiStateOnRestore();
    // A player started during a gesture stays paused until the gesture ends.
    Future<void> syncSeekStateToController();
    // A tune start or a switch to a neighbour: the gesture's pause is forgotten.
    void clearSeekPause();
    // The seek pause of the current gesture, begun once however many events it has.
    Future<void> ensureBeginSeekPauseStarted();
    Future<void> beginSeekPause();
    Future<void> endSeekPause();
    // The session started: the position back to zero.
    void resetPosition() { _position.set(0); }
    // The live header's own jumps (a slider that sends them itself): the pending slider
    // value (set now, stability cleared) with the jump preview, the target position, the
    // position shown.
    void setLivePending(qint64 sliderMs);
    void setLiveTarget(qint64 targetMs);
    void setPositionMs(qint64 ms) { _position.set(ms); }

  signals:
    // Each seek handed to the player (ms on its time line, or the controller's ms).
    void seekSent(qint64 targetMs, bool isFinal);
    // A throttle timer found nothing new to send while a gesture held still.
    void throttleRechecked();
    // A pending value was reached (recording or live) and cleared.
    void pendingCleared();

  private:
    enum class Sender { controller, native };
    void _seekThrottledMs(qint64 targetMs, bool isFinal, Sender sender);
    void _armThrottle(bool idle);
    void _onThrottleTimer();
    void _send(qint64 targetMs, Sender sender);
    void _onPollTick();
    void _publish();
    [[nodiscard]] bool _isLive() const;
    [[nodiscard]] std::optional<qint64> _controllerDurationMs() const;
    [[nodiscard]] qint64 _nativeLiveTarget(qint64 targetMs) const;

    ProviderScope& _scope;
    PlayerSeekHost& _session;
    Hooks _hooks;
    Clock _clock;
    StateNotifier<SeekBarState> _state;
    StateNotifier<qint64> _position{0};
    DynamicTaskWaiter _taskWaiter;

    qint64 _seekStartMs = 0;
    qint64 _seekEndMs = 0;
    qint64 _seekPosMs = 0;

    QTimer _pollTimer;
    const void* _polledController = nullptr;
    bool _seekableUpdateBusy = false;
    qint64 _lastPollRefreshMs = 0;

    bool _isSeeking = false;
    std::optional<double> _vodDragSec;
    std::optional<double> _vodPendingSec;
    std::optional<qint64> _vodPendingTimeMs;
    // The player's number of the last final seek, when it tells when its seeks are done.
    std::optional<quint64> _finalSeekNumber;
    std::optional<qint64> _livePendingSliderMs;
    std::optional<qint64> _livePendingTimeMs;
    std::optional<qint64> _livePendingStableSinceMs;
    std::optional<qint64> _liveJumpPreviewSliderMs;

    QTimer _throttleTimer;
    Sender _throttleSender = Sender::controller;
    std::optional<qint64> _seekLatestMs;
    std::optional<qint64> _seekLastSentMs;
    qint64 _seekLastSentTime = 0;

    bool _seekPaused = false;
    bool _resumeAfterSeek = false;
    std::optional<Future<void>> _beginSeekPauseFuture;
};

}  // namespace korvane
