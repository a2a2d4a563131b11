/*
 * Turns slider gestures, jumps and cue seeks into player seeks, and decides what the seek bar
 * shows until the player has caught up. Plain recordings use the controller's position and
 * duration, while chase and live playback work inside a window that updateSeekableRanges refreshes
 * from poll ticks and controller changes. Targets pass through _seekThrottledMs, which spaces out
 * those of a drag and sends a final one at once through _send. Drag and pending values stand in
 * front of the real position until the maybeClear methods drop them. A changed field reaches the
 * bar only with the next _publish.
 */
#include "playback/player_seek.h"

#include "core/logger.h"
#include "core/providers.h"
#include "playback/playback_providers.h"
#include "tuner/dovur_client.h"
#include "tuner/tuner_providers.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

const QString kTag = QStringLiteral("_VideoPlayerScreenState");
constexpr qint64 kMaxRecLenMs = 2147483648LL;
// A pending value younger than this is kept, because the player may still report the position from
// before the seek.
constexpr qint64 kPendingMinAgeMs = 250;
constexpr qint64 kVodPendingMaxAgeMs = 8000;
constexpr double kVodReachedSec = 0.25;
constexpr qint64 kLiveReachedMs = 400;
constexpr qint64 kLiveStableMs = 150;
constexpr qint64 kJumpPreviewReachedMs = 800;
constexpr qint64 kPollRefreshMs = 32;

// Round half away from zero.
qint64 roundMs(double v) { return static_cast<qint64>(std::llround(v)); }

// `f` or, when it has not finished within `ms`, a failure; either way once.
Future<void> withLimit(const Future<void>& f, int ms, const QObject* context) {
    Promise<void> p;
    // The wrapped future is not cancelled by the limit; it may still finish later, when the wait
    // on the returned future is already over.
    f.whenDone(nullptr, [p](const Future<void>& done) {
        if (done.hasError())
            p.reject(done.error());
        else
            p.resolve();
    });
    QTimer::singleShot(ms, context, [p] {
        p.rejectWith(
            std::runtime_error("TimeoutException after 0:00:05.000000: Future not "
                               "completed"));
    });
    return p.future();
}

}  // namespace

PlayerSeek::PlayerSeek(ProviderScope& scope, PlayerSeekHost& session, QObject* parent)
    : QObject(parent), _scope(scope), _session(session) {
    _clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    _pollTimer.setInterval(kPollMs);
    connect(&_pollTimer, &QTimer::timeout, this, &PlayerSeek::_onPollTick);
    // This timer fires once per arming and _onThrottleTimer decides whether to go on, whereas the
    // poll timer repeats until it is stopped.
    _throttleTimer.setSingleShot(true);
    connect(&_throttleTimer, &QTimer::timeout, this, &PlayerSeek::_onThrottleTimer);
    _publish();
}

PlayerSeek::~PlayerSeek() {
    _pollTimer.stop();
    _throttleTimer.stop();
}

void PlayerSeek::setClockForTests(Clock clock) {
    _clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); });
}

qint64 PlayerSeek::nowMs() const { return _clock(); }

bool PlayerSeek::_isLive() const { return _scope.read(videoInfoProvider).value().isLive; }

// Live is tested first, so a live stream is in live mode whatever isChaseVod says.
SeekMode PlayerSeek::mode() const {
    if (_isLive()) return SeekMode::live;
    return _session.isChaseVod() ? SeekMode::chase : SeekMode::plain;
}

std::optional<qint64> PlayerSeek::_controllerDurationMs() const {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c) return std::nullopt;
    return c->value().durationMs;
}

// ---- formulas ------------------------------------------------------------------------------

double PlayerSeek::recPosSec() const {
    // The upper bound is raised to the start because std::clamp is undefined when its bounds are
    // reversed. With a window of 10000 to 70000, position 40000 gives 30.0 seconds.
    const qint64 pos = std::clamp(_seekPosMs, _seekStartMs, std::max(_seekStartMs, _seekEndMs));
    return static_cast<double>(pos - _seekStartMs) / 1000.0;
}

qint64 PlayerSeek::recLenMs() const {
    return std::clamp<qint64>(_seekEndMs - _seekStartMs, 0, kMaxRecLenMs);
}

// In chase mode the seconds count from the start of the window; in plain mode they are the
// controller's own position, or 0 without a controller.
double PlayerSeek::vodReal() const {
    if (mode() == SeekMode::chase) return recPosSec();
    const host::VideoPlayerControllerPtr c = _session.controller();
    return c ? static_cast<double>(c->value().positionMs) / 1000.0 : 0.0;
}

double PlayerSeek::vodMaxSec() const {
    if (mode() == SeekMode::chase) return recMaxSec();
    return static_cast<double>(_controllerDurationMs().value_or(0)) / 1000.0;
}

// The order matters: the thumb follows the finger during a drag, then holds the requested target,
// and only then shows the real position.
double PlayerSeek::vodDisplayed() const {
    if (_vodDragSec) return *_vodDragSec;
    if (_vodPendingSec) return *_vodPendingSec;
    return vodReal();
}

double PlayerSeek::clampVodUiSec(double value) const {
    const double max = vodMaxSec();
    // NaN has to be caught here since std::clamp would hand it through. A length of 0 also ends
    // here, so nothing can be sought before a duration is known.
    if (max <= 0 || std::isnan(value)) return 0;
    return std::clamp(value, 0.0, max);
}

double PlayerSeek::vodDisplayedClamped() const { return clampVodUiSec(vodDisplayed()); }

qint64 PlayerSeek::vodDisplayedDurationMs() const { return roundMs(vodDisplayedClamped() * 1000); }

// The live slider covers three minutes when connected from outside and ten minutes otherwise.
qint64 PlayerSeek::liveWindowMs() const {
    return _scope.read(outsideConnectProvider).value() ? 180000 : 600000;
}

// The right end of the slider is the end of the window. With a slider of 600000 and an end at
// 5000000, the target 4880000 lies 120000 back and gives 480000; a target further back than the
// slider reaches gives 0.
qint64 PlayerSeek::liveSliderMsFromTargetMs(qint64 targetMs) const {
    const qint64 w = liveWindowMs();
    const qint64 t = std::clamp(targetMs, _seekStartMs, std::max(_seekStartMs, _seekEndMs));
    return std::clamp<qint64>(w + t - _seekEndMs, 0, w);
}

// When less can be sought than the slider covers, its left part is out of reach: two minutes of
// window on a ten-minute slider give a minimum of 480000.
qint64 PlayerSeek::liveMinSeekableSliderMs() const {
    return liveSliderMsFromTargetMs(_seekStartMs);
}

qint64 PlayerSeek::clampLiveSliderMs(qint64 value) const {
    return std::clamp(value, liveMinSeekableSliderMs(), liveWindowMs());
}

qint64 PlayerSeek::liveRealSliderMs() const { return liveSliderMsFromTargetMs(_seekPosMs); }

qint64 PlayerSeek::liveDisplayedSliderMs() const {
    return _livePendingSliderMs.value_or(liveRealSliderMs());
}

// The inverse of liveSliderMsFromTargetMs: slider 480000 with an end at 5000000 gives 4880000. The
// clamp holds the result inside the window when the slider reaches back beyond its start.
qint64 PlayerSeek::liveTargetMsFromSlider(qint64 sliderMs) const {
    return std::clamp(_seekEndMs + sliderMs - liveWindowMs(), _seekStartMs,
                      std::max(_seekStartMs, _seekEndMs));
}

// Builds the whole state anew from the fields, so each method that changes one of them has to call
// this, or leave it to its caller, for the bar to follow.
void PlayerSeek::_publish() {
    SeekBarState s;
    s.mode = mode();
    s.isSeeking = _isSeeking;
    s.seekStartMs = _seekStartMs;
    s.seekEndMs = _seekEndMs;
    s.seekPosMs = _seekPosMs;
    s.vodMaxSec = vodMaxSec();
    s.vodDisplayedSec = vodDisplayed();
    s.vodDisplayedClampedSec = vodDisplayedClamped();
    s.liveWindowMs = liveWindowMs();
    s.liveDisplayedSliderMs = liveDisplayedSliderMs();
    s.liveRealSliderMs = liveRealSliderMs();
    s.liveMinSeekableSliderMs = liveMinSeekableSliderMs();
    s.livePendingSliderMs = _livePendingSliderMs;
    s.liveJumpPreviewSliderMs = _liveJumpPreviewSliderMs;
    _state.set(s);
}

// ---- the seekable window -------------------------------------------------------------------

Future<void> PlayerSeek::updateSeekableRanges() {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c || c->playerId() < 0) return makeReadyFuture();
    const VideoPlayerNativeApi api(_scope.read(playbackHostProvider).value().seekableRanges);
    const int id = c->playerId();
    // Both requests go out before either answer is awaited, so the window and the position are
    // asked for at the same time.
    Future<QList<host::SeekableRange>> ranges = api.getSeekableRanges(id);
    Future<qint64> position = api.getPosition(id);
    QPointer<PlayerSeek> self(this);
    Promise<void> done;
    ranges.whenDone(nullptr, [self, position, done](const Future<QList<host::SeekableRange>>& r) {
        position.whenDone(nullptr, [self, r, done](const Future<qint64>& p) {
            // Resolving ahead of the early returns ends the wait on an error or an empty list too;
            // _onPollTick depends on it to clear its busy flag.
            done.resolve();
            // A channel error leaves the window as it was, unreported.
            if (!self || r.hasError() || p.hasError()) return;
            const QList<host::SeekableRange>& list = r.value();
            if (list.isEmpty()) return;
            // Starting from the infinities lets the first range set both ends. Several ranges
            // merge into their outer bounds, gaps included: 0–30 and 40–60 become 0–60.
            double start = std::numeric_limits<double>::infinity();
            double end = -std::numeric_limits<double>::infinity();
            for (const host::SeekableRange& range : list) {
                start = std::min(start, range.start);
                end = std::max(end, range.start + range.duration);
            }
            // A range without a finite start or length leaves the previous window in place, as it
            // cannot be turned into milliseconds.
            if (!std::isfinite(start) || !std::isfinite(end)) return;
            const qint64 startMs = roundMs(start * 1000);
            const qint64 endMs = roundMs(end * 1000);
            // An empty or reversed window is refused, which also keeps the bounds of the clamp
            // below in order.
            if (startMs >= endMs) return;
            self->_seekStartMs = startMs;
            self->_seekEndMs = endMs;
            self->_seekPosMs = std::clamp(p.value(), startMs, endMs);
            self->_position.set(self->_seekPosMs);
            if (!self->_isSeeking) self->maybeClearVodPendingSeek(self->vodReal());
            self->_publish();
        });
    });
    return done.future();
}

void PlayerSeek::startSeekablePolling() {
    // Stopping first also clears the busy flag, so a refresh still open from earlier polling does
    // not hold up the new one.
    stopSeekablePolling();
    _polledController = _session.controller().get();
    _pollTimer.start();
}

void PlayerSeek::stopSeekablePolling() {
    _pollTimer.stop();
    _polledController = nullptr;
    _seekableUpdateBusy = false;
}

void PlayerSeek::_onPollTick() {
    const host::VideoPlayerControllerPtr c = _session.controller();
    // The stored pointer is only compared, not dereferenced. After the controller is replaced,
    // ticks do nothing until startSeekablePolling records the new one.
    if (!_session.isMounted() || !c || c.get() != _polledController) return;
    // While a live stream plays its value changes refresh the window; the poll moves it on
    // while playback is paused or stalled.
    if (_isLive() && c->value().isPlaying) return;
    // During a recording's drag the window stays put, so the scale does not move under the finger.
    // The busy flag keeps a slow answer from being overtaken by further requests.
    if (_vodDragSec || _seekableUpdateBusy) return;
    _seekableUpdateBusy = true;
    QPointer<PlayerSeek> self(this);
    updateSeekableRanges().whenDone(nullptr, [self](const Future<void>&) {
        if (!self) return;
        self->_seekableUpdateBusy = false;
        if (!self->_session.isMounted()) return;
        const qint64 now = self->nowMs();
        if (now - self->_lastPollRefreshMs > kPollRefreshMs) {
            self->_lastPollRefreshMs = now;
            self->_publish();
        }
    });
}

// Live and chase playback refresh the window through the player channel first; plain playback
// takes the position straight from the controller and finishes at once.
Future<void> PlayerSeek::onControllerValue() {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!_session.isMounted()) return makeReadyFuture();
    QPointer<PlayerSeek> self(this);
    if (_isLive()) {
        // Both checks compare with the window of the last refresh; the one requested below counts
        // at the next call.
        maybeClearLiveJumpPreview();
        maybeClearLivePendingSeek();
        return updateSeekableRanges().then(nullptr, [self] {
            if (self) self->_publish();
        });
    }
    if (mode() == SeekMode::chase) {
        // While dragging in chase mode only the bar is redrawn; window and pending value wait for
        // the end of the drag.
        if (_vodDragSec) {
            _publish();
            return makeReadyFuture();
        }
        return updateSeekableRanges().then(nullptr, [self] {
            if (!self || !self->_session.isMounted()) return;
            self->_position.set(self->_seekPosMs);
            if (!self->_vodDragSec) self->maybeClearVodPendingSeek(self->vodReal());
            self->_publish();
        });
    }
    _position.set(c ? c->value().positionMs : 0);
    if (!_vodDragSec) maybeClearVodPendingSeek(vodReal());
    _publish();
    return makeReadyFuture();
}

// ---- pending values ------------------------------------------------------------------------

void PlayerSeek::maybeClearVodPendingSeek(double realSec) {
    if (_vodDragSec || !_vodPendingSec) return;
    const host::VideoPlayerControllerPtr c = _session.controller();
    // The player says the seek is done: the position it reports is the landed one.
    const bool landed = _finalSeekNumber && c && c->value().seekLanded >= *_finalSeekNumber;
    if (!landed) {
        const qint64 age = _vodPendingTimeMs ? nowMs() - *_vodPendingTimeMs : 0;
        if (age < kPendingMinAgeMs) return;
        // A playing stream goes on from the target: anywhere between it and where it has
        // played to since counts as reached.
        const bool playing = c && c->value().isPlaying;
        const double played =
            playing ? static_cast<double>(age) / 1000.0 * std::max(0.0, c->value().playbackSpeed)
                    : 0.0;
        // With a target of 100 s, two seconds of age and speed 1.5, anything from 99.75 to 103.25
        // counts as reached; a paused player must be within 99.75 to 100.25.
        const bool reached = realSec >= *_vodPendingSec - kVodReachedSec &&
                             realSec <= *_vodPendingSec + played + kVodReachedSec;
        // From 8000 ms on the target is given up even if it was not reached, so a lost seek cannot
        // hold the bar for good.
        if (age < kVodPendingMaxAgeMs && !reached) return;
    }
    _finalSeekNumber.reset();
    _vodPendingSec.reset();
    _vodPendingTimeMs.reset();
    emit pendingCleared();
    _publish();
}

void PlayerSeek::maybeClearLivePendingSeek() {
    if (_isSeeking || !_livePendingSliderMs) return;
    const qint64 now = nowMs();
    // A value without a time has age 0 and therefore stays. That is the case during a drag, where
    // changeStart clears the time and changeEnd sets it.
    const qint64 age = _livePendingTimeMs ? now - *_livePendingTimeMs : 0;
    if (age < kPendingMinAgeMs) return;
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (c && c->value().isBuffering) return;
    const qint64 diff = std::abs(liveRealSliderMs() - *_livePendingSliderMs);
    if (diff >= kLiveReachedMs) {
        // Leaving the tolerance starts the wait for stability over, so one position that merely
        // passes the target does not clear it.
        _livePendingStableSinceMs.reset();
        return;
    }
    if (!_livePendingStableSinceMs) _livePendingStableSinceMs = now;
    // The real value must stay within 400 ms of the pending one for 150 ms: close at 1000 and
    // still close at 1150 clears it. The redraw is left to onControllerValue, which publishes
    // after its refresh.
    if (now - *_livePendingStableSinceMs >= kLiveStableMs) {
        _livePendingSliderMs.reset();
        _livePendingTimeMs.reset();
        _livePendingStableSinceMs.reset();
        emit pendingCleared();
    }
}

void PlayerSeek::maybeClearLiveJumpPreview() {
    if (_isSeeking || !_liveJumpPreviewSliderMs) return;
    if (std::abs(liveRealSliderMs() - *_liveJumpPreviewSliderMs) < kJumpPreviewReachedMs)
        _liveJumpPreviewSliderMs.reset();
}

// Clears the gesture and pending values but keeps the window, the last throttle target and the
// seek pause. It does not publish, so the bar changes with the next _publish.
void PlayerSeek::resetSeekUiStateOnRestore() {
    _isSeeking = false;
    _vodDragSec.reset();
    _vodPendingSec.reset();
    _vodPendingTimeMs.reset();
    _finalSeekNumber.reset();
    _livePendingSliderMs.reset();
    _livePendingTimeMs.reset();
    _livePendingStableSinceMs.reset();
    _liveJumpPreviewSliderMs.reset();
}

// ---- the throttle --------------------------------------------------------------------------

void PlayerSeek::_seekThrottledMs(qint64 targetMs, bool isFinal, Sender sender) {
    _seekLatestMs = targetMs;
    _throttleSender = sender;
    if (isFinal) {
        // Stopping the timer keeps an older drag target from being sent after the final one.
        _throttleTimer.stop();
        _seekLastSentTime = nowMs();
        _seekLastSentMs = targetMs;
        const host::VideoPlayerControllerPtr c = _session.controller();
        const quint64 asked = c ? c->value().seeksAsked : 0;
        _send(targetMs, sender);
        _finalSeekNumber.reset();
        // The number is taken only if the controller's count rose during the send. Otherwise it
        // stays empty, and maybeClearVodPendingSeek judges by position and age alone.
        if (c && c->value().seeksAsked > asked) _finalSeekNumber = c->value().seeksAsked;
        emit seekSent(targetMs, true);
        return;
    }
    // A running timer is left alone: further drag values only replace _seekLatestMs, and the next
    // shot sends the newest of them.
    if (!_throttleTimer.isActive()) _armThrottle(false);
}

void PlayerSeek::_armThrottle(bool idle) {
    // A gesture that holds still looks again at the throttle's own pace, not in a loop of
    // timers without delay.
    const qint64 since = nowMs() - _seekLastSentTime;
    const qint64 delay = idle ? kThrottleMs : std::max<qint64>(0, kThrottleMs - since);
    // The upper limit matters when the clock is set back: the time since the last send is then
    // negative and would stretch the delay.
    _throttleTimer.start(static_cast<int>(std::min<qint64>(delay, kThrottleMs)));
}

void PlayerSeek::_onThrottleTimer() {
    if (!_session.isMounted()) return;
    bool sent = false;
    // A target equal to the last one sent is not repeated, so holding the finger still causes no
    // further seeks.
    if (_seekLatestMs && _seekLatestMs != _seekLastSentMs) {
        const qint64 target = *_seekLatestMs;
        _seekLastSentTime = nowMs();
        _seekLastSentMs = target;
        _send(target, _throttleSender);
        emit seekSent(target, false);
        sent = true;
    } else {
        emit throttleRechecked();
    }
    // The chain of shots lives as long as the gesture and ends by itself once changeEnd has
    // cleared _isSeeking.
    if (_isSeeking && _seekLatestMs) _armThrottle(!sent);
}

void PlayerSeek::_send(qint64 targetMs, Sender sender) {
    const host::VideoPlayerControllerPtr c = _session.controller();
    // The early returns come before onTaskStart, so a seek that is not sent leaves no open task
    // behind.
    if (!c || c->isDisposed()) return;
    Future<void> seek;
    if (sender == Sender::native) {
        if (c->playerId() < 0) return;
        seek = VideoPlayerNativeApi(_scope.read(playbackHostProvider).value().seekableRanges)
                   .seekTo(c->playerId(), targetMs);
    } else {
        seek = c->seekTo(targetMs);
    }
    // The start is reported before the completion is attached; a seek that has already finished
    // could otherwise report its finish first.
    _taskWaiter.onTaskStart();
    QPointer<PlayerSeek> self(this);
    withLimit(seek, kSeekLimitMs, this).whenDone(nullptr, [self](const Future<void>& f) {
        if (f.hasError()) Logger::e(errorText(f.error()), kTag);
        if (self) self->_taskWaiter.onTaskFinish();
    });
}

// ---- seek requests -------------------------------------------------------------------------

void PlayerSeek::seekVodThrottled(bool isFinal, double seconds) {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c) return;
    if (mode() == SeekMode::chase) {
        const double s = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, recMaxSec());
        // The seconds are relative to the window, so its start is added: 12.5 seconds with a start
        // of 20000 gives the target 32500.
        const qint64 target = std::clamp(_seekStartMs + roundMs(s * 1000), _seekStartMs,
                                         std::max(_seekStartMs, _seekEndMs));
        _seekThrottledMs(target, isFinal, Sender::native);
        return;
    }
    const double d = static_cast<double>(c->value().durationMs) / 1000.0;
    // Without a known duration, or with NaN, the target is the beginning.
    const double s = d > 0 && !std::isnan(seconds) ? std::clamp(seconds, 0.0, d) : 0.0;
    _seekThrottledMs(roundMs(s * 1000), isFinal, Sender::controller);
}

void PlayerSeek::seekLiveThrottled(bool isFinal, double sliderMs) {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c || c->playerId() < 0) return;
    const qint64 v = static_cast<qint64>(
        std::clamp(std::isnan(sliderMs) ? 0.0 : sliderMs, 0.0, double(liveWindowMs())));
    // Only the value is set here, not its time; the calls that end a gesture or jump stamp the
    // time themselves before the seek is sent.
    _livePendingSliderMs = v;
    _seekThrottledMs(liveTargetMsFromSlider(v), isFinal, Sender::native);
}

void PlayerSeek::seekVodFromUi(double seconds) {
    double v = 0;
    if (mode() == SeekMode::chase) {
        v = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, recMaxSec());
    } else {
        if (!_session.controller()) return;
        v = clampVodUiSec(seconds);
    }
    // The drag value has to go, since vodDisplayed prefers it and would hide the new pending
    // target.
    _vodDragSec.reset();
    _vodPendingSec = v;
    _vodPendingTimeMs = nowMs();
    // Publishing before the seek is sent shows the target right away instead of the old position.
    _publish();
    seekVodThrottled(true, v);
}

void PlayerSeek::seekLiveFromUiSliderMs(double sliderMs) {
    if (!_session.controller()) return;
    const qint64 v = clampLiveSliderMs(static_cast<qint64>(sliderMs));
    _livePendingSliderMs = v;
    _livePendingTimeMs = nowMs();
    _livePendingStableSinceMs.reset();
    _liveJumpPreviewSliderMs = v;
    _publish();
    seekLiveThrottled(true, static_cast<double>(v));
}

qint64 PlayerSeek::_nativeLiveTarget(qint64 targetMs) const {
    return std::clamp(targetMs, _seekStartMs, std::max(_seekStartMs, _seekEndMs));
}

void PlayerSeek::jumpLiveBack(int seconds) {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c || c->playerId() < 0) return;
    if (_hooks.contentChanged) _hooks.contentChanged();
    // The jump counts back from the end of the window, not from the current position, so 30
    // seconds twice lands 30 seconds behind the end, not 60. The clamp stops it at the oldest
    // point that can be sought.
    const qint64 target = _nativeLiveTarget(_seekEndMs - qint64(seconds) * 1000);
    // The slider value is derived from the clamped target, so the bar shows where the jump can
    // really go: 4970000 with an end at 5000000 gives 570000 of 600000.
    _livePendingSliderMs = liveSliderMsFromTargetMs(target);
    _livePendingTimeMs = nowMs();
    _livePendingStableSinceMs.reset();
    _liveJumpPreviewSliderMs = _livePendingSliderMs;
    _publish();
    _seekThrottledMs(target, true, Sender::native);
}

void PlayerSeek::jumpToLive() {
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c || c->playerId() < 0) return;
    if (_hooks.contentChanged) _hooks.contentChanged();
    const qint64 w = liveWindowMs();
    const qint64 target = _seekEndMs;
    _livePendingSliderMs = std::clamp<qint64>(w + target - _seekEndMs, 0, w);
    _livePendingTimeMs = nowMs();
    _livePendingStableSinceMs.reset();
    // Moving the stored position ahead of the player puts the real slider value at the live end
    // too, until the next refresh reports where the player is.
    _seekPosMs = target;
    _publish();
    _position.set(target);
    _seekThrottledMs(target, true, Sender::native);
}

// ---- gestures ------------------------------------------------------------------------------

void PlayerSeek::onChangeStart(double value) {
    (void)ensureBeginSeekPauseStarted();
    // The pause has only been started here; the bar reacts at once, and onChangeEnd is what waits
    // for the pause.
    changeStart(value);
}

void PlayerSeek::changeStart(double value) {
    if (_hooks.cancelControlsAutoHide) _hooks.cancelControlsAutoHide();
    _isSeeking = true;
    if (_isLive()) {
        _livePendingSliderMs =
            clampLiveSliderMs(static_cast<qint64>(std::clamp(value, 0.0, double(liveWindowMs()))));
        // Without a time the pending value cannot expire while the finger is down.
        _livePendingTimeMs.reset();
        _livePendingStableSinceMs.reset();
    } else {
        _vodPendingSec.reset();
        // A recording's drag begins at the real position, not at the value passed in; the bar
        // moves to the finger with the first onChanged.
        _vodDragSec = vodReal();
    }
    _publish();
}

void PlayerSeek::onChanged(double value) {
    if (_isLive()) {
        const qint64 v =
            clampLiveSliderMs(static_cast<qint64>(std::clamp(value, 0.0, double(liveWindowMs()))));
        _livePendingSliderMs = v;
        _publish();
        seekLiveThrottled(false, static_cast<double>(v));
        return;
    }
    const double v = clampVodUiSec(value);
    _vodDragSec = v;
    _publish();
    seekVodThrottled(false, v);
}

void PlayerSeek::changeEnd(double value) {
    if (_isLive()) {
        const qint64 v =
            clampLiveSliderMs(static_cast<qint64>(std::clamp(value, 0.0, double(liveWindowMs()))));
        // Cleared before the final seek, so the throttle does not arm itself again and
        // maybeClearLivePendingSeek may act on the value.
        _isSeeking = false;
        _livePendingSliderMs = v;
        _livePendingTimeMs = nowMs();
        _livePendingStableSinceMs.reset();
        _publish();
        if (_hooks.noteControlsActivity) _hooks.noteControlsActivity();
        seekLiveThrottled(true, static_cast<double>(v));
        return;
    }
    const double v = clampVodUiSec(value);
    _isSeeking = false;
    _vodDragSec.reset();
    // The pending target takes over from the drag value before the publish, so the thumb does not
    // jump back to the old position between release and landing.
    _vodPendingSec = v;
    _vodPendingTimeMs = nowMs();
    _publish();
    if (_hooks.noteControlsActivity) _hooks.noteControlsActivity();
    seekVodThrottled(true, v);
}

Future<void> PlayerSeek::onChangeEnd(double value) {
    // Asking again returns the pause started by onChangeStart, or starts one if the gesture had no
    // start. Its error is swallowed below, so the final seek is sent even when pausing failed.
    const Future<void> begun = ensureBeginSeekPauseStarted();
    QPointer<PlayerSeek> self(this);
    return begun.onError([](std::exception_ptr) {})
        .then(nullptr,
              [self, value]() -> Future<void> {
                  if (!self) return makeReadyFuture();
                  self->changeEnd(value);
                  // Playback resumes only after changeEnd has sent the final seek.
                  return self->endSeekPause();
              })
        .then(nullptr, [self] {
            // The future is dropped once the resume has finished; the next gesture then starts a
            // pause of its own.
            if (self) self->_beginSeekPauseFuture.reset();
        });
}

// Sets only what the bar shows; no seek is sent from here.
void PlayerSeek::setLivePending(qint64 sliderMs) {
    _livePendingSliderMs = sliderMs;
    _livePendingTimeMs = nowMs();
    _livePendingStableSinceMs.reset();
    _liveJumpPreviewSliderMs = sliderMs;
    _publish();
}

void PlayerSeek::setLiveTarget(qint64 targetMs) {
    _seekPosMs = targetMs;
    _publish();
}

Future<void> PlayerSeek::onKeySeekTo(double value) {
    onKeyRepeatSeekStart(value);
    return onKeyRepeatSeekEnd(value);
}

// ---- the seek pause ------------------------------------------------------------------------

Future<void> PlayerSeek::ensureBeginSeekPauseStarted() {
    // The kept future makes repeated calls within one gesture share a single pause.
    if (!_beginSeekPauseFuture) _beginSeekPauseFuture = beginSeekPause();
    return *_beginSeekPauseFuture;
}

Future<void> PlayerSeek::beginSeekPause() {
    if (_seekPaused) return makeReadyFuture();
    _seekPaused = true;
    if (_hooks.contentChanged) _hooks.contentChanged();
    const host::VideoPlayerControllerPtr c = _session.controller();
    if (!c) return makeReadyFuture();
    // Remembers whether playback was running, so a recording that was already paused stays paused
    // after the seek.
    _resumeAfterSeek = c->value().isPlaying;
    if (!_resumeAfterSeek) return makeReadyFuture();
    // A failed pause is swallowed, so the gesture goes on regardless.
    return c->pause().onError([](std::exception_ptr) {});
}

Future<void> PlayerSeek::endSeekPause() {
    if (!_seekPaused) return makeReadyFuture();
    // Reading and clearing in one step means a second end cannot start playback again.
    const bool resume = std::exchange(_resumeAfterSeek, false);
    _seekPaused = false;
    if (!resume || !_session.controller()) return makeReadyFuture();
    return _session.playNoRestartIfLive(_isLive()).onError(
        [](std::exception_ptr e) { Logger::e(errorText(e), kTag); });
}

Future<void> PlayerSeek::syncSeekStateToController() {
    const host::VideoPlayerControllerPtr c = _session.controller();
    // Pauses again only while a seek pause is held. _resumeAfterSeek is not touched, so the end of
    // the gesture still restores what was noted at its start.
    if (!c || !_seekPaused) return makeReadyFuture();
    return c->pause().onError([](std::exception_ptr) {});
}

// Forgets the pause without resuming, which turns a later endSeekPause into a no-op.
void PlayerSeek::clearSeekPause() {
    _seekPaused = false;
    _resumeAfterSeek = false;
}

}  // namespace korvane
