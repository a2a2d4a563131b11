/*
 * Joins one PlaybackSession to the two interfaces the controls bar works with. Commands go down to
 * the session, its controller, its seek part or its navigation part; changes come back as Qt
 * signals without values, and a listener reads the new state through the getters. The session is
 * held in a QPointer, which turns null when the session is destroyed, so calls that use it test it
 * first. Little is stored here: one connection to the current controller and the future of the
 * last slider gesture.
 */
#include "player/controls_engine.h"

#include "core/logger.h"
#include "playback/playback_session.h"
#include "playback/player_navigation.h"
#include "playback/player_seek.h"
#include "playback/stream_setting_controller.h"
#include "playback/video_info_state.h"
#include "player/controls_model.h"
#include "store/recordings/content_wrapper.h"
#include "tuner/tuner_providers.h"

#include <algorithm>
#include <cmath>

namespace korvane {

// ---- SessionControlsPlayback -------------------------------------------------------------

SessionControlsPlayback::SessionControlsPlayback(ProviderScope& scope, PlaybackSession& session,
                                                 QObject* parent)
    : ControlsPlayback(parent), _scope(scope), _session(&session) {
    // The order matters: _hook() moves the value subscription to the new controller before
    // listeners hear of it. controllerReplaced is sent just when a controller exists, while
    // changed also goes out when it was taken away, so that the bar redraws in both cases.
    connect(&session, &PlaybackSession::controllerChanged, this, [this] {
        _hook();
        if (_session && _session->controller()) emit controllerReplaced();
        emit changed();
    });
    connect(&session, &PlaybackSession::tuningChanged, this, [this] { emit changed(); });
    connect(&session, &PlaybackSession::changed, this, [this] { emit changed(); });
    // The session may already have a controller at this point, and controllerChanged would not
    // fire again for it.
    _hook();
}

// Drops the old connection first, so a replaced controller can no longer trigger changed and
// repeated calls never stack up subscriptions. Disconnecting an empty or already broken connection
// does no harm, which covers the first call and a session without a controller.
void SessionControlsPlayback::_hook() {
    disconnect(_valueConn);
    if (!_session || !_session->controller()) return;
    _valueConn = connect(_session->controller().get(), &host::VideoPlayerController::valueChanged,
                         this, [this] { emit changed(); });
}

// The guard for the controller accesses below: it tests the session pointer before asking for its
// controller, so callers may dereference both once it returns true.
bool SessionControlsPlayback::hasController() const { return _session && _session->controller(); }
bool SessionControlsPlayback::isInitialized() const {
    return hasController() && _session->controller()->value().isInitialized;
}
bool SessionControlsPlayback::isPlaying() const {
    return hasController() && _session->controller()->value().isPlaying;
}
std::optional<int> SessionControlsPlayback::playerId() const {
    // A negative id means that the controller has no platform player yet. It becomes nullopt, so
    // callers never pass such an id to a native call.
    if (!hasController() || _session->controller()->playerId() < 0) return std::nullopt;
    return _session->controller()->playerId();
}
qint64 SessionControlsPlayback::durationMs() const {
    return hasController() ? _session->controller()->duration() : 0;
}
bool SessionControlsPlayback::isTuning() const { return _session && _session->isTuning(); }
QVariantMap SessionControlsPlayback::currentItem() const {
    return _session ? _session->currentItem() : QVariantMap{};
}

// Stops playback first and then has the session save the resume point. Neither result is waited
// for, so a caller learns nothing of a failure.
void SessionControlsPlayback::pause() {
    if (!hasController()) return;
    (void)_session->controller()->pause();
    (void)_session->updateResumeOffset();
}

// Goes through the session and not the controller as pause() does, because the session decides how
// to resume a live stream without restarting it.
void SessionControlsPlayback::resume(bool isLive) {
    if (_session) (void)_session->playNoRestartIfLive(isLive);
}

void SessionControlsPlayback::setPauseInBackground(bool pause) {
    if (hasController()) _session->controller()->setPauseInBackground(pause);
}

// A speed set while there is no controller is dropped, not kept for the next one.
void SessionControlsPlayback::setPlaybackSpeed(double speed) {
    if (hasController()) (void)_session->controller()->setPlaybackSpeed(speed);
}

// Both audio calls use the stream controller service from the provider scope, so they do not
// depend on the session or its controller; setAudioTrack needs the player id from the caller.
int SessionControlsPlayback::audioTrackIndex() const {
    return _scope.read(streamControllServiceProvider).getCurrentAudioTrackIndex();
}

Future<int> SessionControlsPlayback::setAudioTrack(int playerId, int index) {
    return _scope.read(streamControllServiceProvider).setAudioTrack(playerId, index);
}

// VideoInfoState marks missing ids with plain values: a negative contentId and an empty liveId.
// Both turn into nullopt here, while a contentId of 0 counts as a real id.
void SessionControlsPlayback::restart(const VideoInfoState& info) {
    if (!_session) return;
    (void)_session->initializeVideoPlayer(
        info.videoUrl, info.contentId >= 0 ? std::optional<qint64>(info.contentId) : std::nullopt,
        info.liveId.isEmpty() ? std::nullopt : std::optional<QString>(info.liveId), info.liveUrl);
}

// ---- EngineSeekPositions -----------------------------------------------------------------

EngineSeekPositions::EngineSeekPositions(ProviderScope&, PlaybackSession& session, QObject* parent)
    : SeekPositions(parent), _session(&session) {
    // Slider values and the live window share the seek state, so a moved window is reported as
    // positionChanged; changed comes just from the navigation state, which holds the chapters.
    session.seek().state().listen(this, [this](const SeekBarState&) { emit positionChanged(); });
    session.seek().positionNotifier().listen(this, [this](qint64) { emit positionChanged(); });
    session.navigation().state().listen(this, [this](const NavigationState&) { emit changed(); });
}

qint64 EngineSeekPositions::liveWindowStartMs() const {
    return _session ? _session->seek().state().value().seekStartMs : 0;
}
qint64 EngineSeekPositions::liveWindowEndMs() const {
    return _session ? _session->seek().state().value().seekEndMs : 0;
}
// Works back from the slider value on display to a stream time, so the target agrees with the
// thumb the viewer sees.
qint64 EngineSeekPositions::liveTargetMs() const {
    if (!_session) return 0;
    auto& seek = _session->seek();
    return seek.liveTargetMsFromSlider(seek.state().value().liveDisplayedSliderMs);
}
double EngineSeekPositions::liveDisplayedSliderMs() const {
    return _session ? double(_session->seek().state().value().liveDisplayedSliderMs) : 0;
}
std::optional<double> EngineSeekPositions::livePendingSliderMs() const {
    if (!_session) return std::nullopt;
    const auto v = _session->seek().state().value().livePendingSliderMs;
    return v ? std::optional<double>(double(*v)) : std::nullopt;
}
double EngineSeekPositions::liveSliderMsFromTargetMs(qint64 targetMs) const {
    return _session ? double(_session->seek().liveSliderMsFromTargetMs(targetMs)) : 0;
}
bool EngineSeekPositions::isChaseVod() const {
    return _session && _session->seek().state().value().mode == SeekMode::chase;
}
double EngineSeekPositions::recMaxSec() const {
    return _session ? _session->seek().recMaxSec() : 0;
}
qint64 EngineSeekPositions::recLenMs() const { return _session ? _session->seek().recLenMs() : 0; }
double EngineSeekPositions::vodDisplayedSec() const {
    return _session ? _session->seek().state().value().vodDisplayedSec : 0;
}
double EngineSeekPositions::vodDisplayedClampedSec() const {
    return _session ? _session->seek().state().value().vodDisplayedClampedSec : 0;
}

// Hands out the future that onChangeEnd stored, once per gesture. A further call, or one without a
// finished gesture, gets a ready future and does not wait.
Future<void> EngineSeekPositions::endSeekPause() {
    // The engine ends the gesture's pause itself once the last position went out.
    if (!_gestureEnd) return makeReadyFuture();
    // Copied before the reset, which destroys the stored one.
    Future<void> f = *_gestureEnd;
    _gestureEnd.reset();
    return f;
}
// The live flag is ignored in the three drag calls; PlayerSeek gets the value alone.
void EngineSeekPositions::onChangeStart(bool, double value) {
    if (_session) _session->seek().onChangeStart(value);
}
void EngineSeekPositions::onChanged(bool, double value) {
    if (_session) _session->seek().onChanged(value);
}
// Keeps the engine's future for endSeekPause(), so that must be called after this. A newer gesture
// replaces a future nobody collected.
void EngineSeekPositions::onChangeEnd(bool, double value) {
    if (_session) _gestureEnd = _session->seek().onChangeEnd(value);
}
Future<void> EngineSeekPositions::onKeySeekTo(double value) {
    return _session ? _session->seek().onKeySeekTo(value) : makeReadyFuture();
}
void EngineSeekPositions::onKeyRepeatSeekStart(double value) {
    if (_session) _session->seek().onKeyRepeatSeekStart(value);
}
void EngineSeekPositions::onKeyRepeatSeek(double value) {
    if (_session) _session->seek().onKeyRepeatSeek(value);
}
// The result is dropped, so endSeekPause() does not wait for the end of a held key as it does for
// a drag.
void EngineSeekPositions::onKeyRepeatSeekEnd(double value) {
    if (_session) (void)_session->seek().onKeyRepeatSeekEnd(value);
}
void EngineSeekPositions::seekVodFromUi(double seconds) {
    if (_session) _session->seek().seekVodFromUi(seconds);
}
// The true result keeps the caller from making the jump itself; setLiveTarget, setPositionMs and
// nativeSeekTo are empty in this class, so such a jump would move nothing.
bool EngineSeekPositions::jumpLiveBack(int seconds) {
    if (_session) _session->seek().jumpLiveBack(seconds);
    return true;
}
bool EngineSeekPositions::jumpToLive() {
    if (_session) _session->seek().jumpToLive();
    return true;
}
void EngineSeekPositions::setHighlightPlayback(bool on) {
    if (_session) _session->navigation().setHighlightPlayback(on);
}
std::optional<Future<std::optional<QByteArray>>> EngineSeekPositions::chapterThumbnail(int i) {
    if (!_session) return std::nullopt;
    return _session->navigation().fetchChapterThumbnail(i);
}
QList<double> EngineSeekPositions::chapterStartFractions() const {
    return _session ? _session->navigation().chapterStartPositions() : QList<double>{};
}
QList<QPair<double, double>> EngineSeekPositions::highlightRanges() const {
    QList<QPair<double, double>> out;
    if (!_session) return out;
    for (const auto& [a, b] : _session->navigation().highlightRanges()) out.append({a, b});
    return out;
}
QList<ChapterCue> EngineSeekPositions::chapters() const {
    QList<ChapterCue> out;
    if (!_session) return out;
    const auto& cues = _session->navigation().state().value().chapters;
    if (!cues) return out;
    // Cues come in milliseconds and ChapterCue holds microseconds: a start of 1500 becomes
    // 1500000.
    for (const VttCue& c : *cues) out.append({c.startMs * 1000, c.endMs * 1000, c.text});
    return out;
}
QStringList EngineSeekPositions::chapterThumbnails() const {
    return _session ? _session->navigation().state().value().chapterThumbnails : QStringList{};
}

}  // namespace korvane
