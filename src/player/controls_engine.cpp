#include "player/controls_engine.h"

#include "core/logger.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback/stream_setting_controller.h"
#include "playback/video_info_state.h"
#include "playback/video_player_native_api.h"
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
    connect(&session, &PlaybackSession::controllerChanged, this, [this] {
        _hook();
        if (_session && _session->controller()) emit controllerReplaced();
        emit changed();
    });
    connect(&session, &PlaybackSession::tuningChanged, this, [this] { emit changed(); });
    connect(&session, &PlaybackSession::changed, this, [this] { emit changed(); });
    _hook();
}

void SessionControlsPlayback::_hook() {
    disconnect(_valueConn);
    if (!_session || !_session->controller()) return;
    _valueConn = connect(_session->controller().get(), &host::VideoPlayerController::valueChanged,
                         this, [this] { emit changed(); });
}

bool SessionControlsPlayback::hasController() const { return _session && _session->controller(); }
bool SessionControlsPlayback::isInitialized() const {
    return hasController() && _session->controller()->value().isInitialized;
}
bool SessionControlsPlayback::isPlaying() const {
    return hasController() && _session->controller()->value().isPlaying;
}
std::optional<int> SessionControlsPlayback::playerId() const {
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

void SessionControlsPlayback::pause() {
    if (!hasController()) return;
    (void)_session->controller()->pause();
    (void)_session->updateResumeOffset();
}

void SessionControlsPlayback::resume(bool isLive) {
    if (_session) (void)_session->playNoRestartIfLive(isLive);
}

void SessionControlsPlayback::setPauseInBackground(bool pause) {
    if (hasController()) _session->controller()->setPauseInBackground(pause);
}

void SessionControlsPlayback::setPlaybackSpeed(double speed) {
    if (hasController()) (void)_session->controller()->setPlaybackSpeed(speed);
}

int SessionControlsPlayback::audioTrackIndex() const {
    return _scope.read(streamControllServiceProvider).getCurrentAudioTrackIndex();
}

Future<int> SessionControlsPlayback::setAudioTrack(int playerId, int index) {
    return _scope.read(streamControllServiceProvider).setAudioTrack(playerId, index);
}

void SessionControlsPlayback::restart(const VideoInfoState& info) {
    if (!_session) return;
    (void)_session->initializeVideoPlayer(
        info.videoUrl, info.contentId >= 0 ? std::optional<qint64>(info.contentId) : std::nullopt,
        info.liveId.isEmpty() ? std::nullopt : std::optional<QString>(info.liveId), info.liveUrl);
}

// ---- SessionSeekPositions ----------------------------------------------------------------

SessionSeekPositions::SessionSeekPositions(ProviderScope& scope, PlaybackSession& session,
                                           QObject* parent)
    : SeekPositions(parent), _scope(scope), _session(&session) {
    PlayerSeek& seek = session.seek();
    connect(&seek.positionNotifier(), &NotifierBase::changed, this,
            [this] { emit positionChanged(); });
    connect(&seek.state(), &NotifierBase::changed, this, [this] {
        emit positionChanged();
        emit changed();
    });
    connect(&session.navigation().state(), &NotifierBase::changed, this,
            [this] { emit changed(); });
    connect(&session, &PlaybackSession::controllerChanged, this, [this] { emit changed(); });
}

qint64 SessionSeekPositions::liveWindowStartMs() const {
    return _session ? _session->seek().seekStartMs() : 0;
}
qint64 SessionSeekPositions::liveWindowEndMs() const {
    return _session ? _session->seek().seekEndMs() : 0;
}
qint64 SessionSeekPositions::liveTargetMs() const {
    return _session ? _session->seek().seekPosMs() : 0;
}
double SessionSeekPositions::liveDisplayedSliderMs() const {
    return _session ? double(_session->seek().liveDisplayedSliderMs()) : 0.0;
}
std::optional<double> SessionSeekPositions::livePendingSliderMs() const {
    if (!_session || !_session->seek().livePendingSliderMs()) return std::nullopt;
    return double(*_session->seek().livePendingSliderMs());
}
double SessionSeekPositions::liveSliderMsFromTargetMs(qint64 targetMs) const {
    return _session ? double(_session->seek().liveSliderMsFromTargetMs(targetMs)) : 0.0;
}
void SessionSeekPositions::setLivePending(double sliderMs) {
    if (_session) _session->seek().setLivePending(qint64(sliderMs));
}
void SessionSeekPositions::setLiveTarget(qint64 targetMs) {
    if (_session) _session->seek().setLiveTarget(targetMs);
}
void SessionSeekPositions::setPositionMs(qint64 ms) {
    if (_session) _session->seek().setPositionMs(ms);
}
bool SessionSeekPositions::isChaseVod() const { return _session && _session->isChaseVod(); }
double SessionSeekPositions::recMaxSec() const {
    return _session ? _session->seek().recMaxSec() : 0.0;
}
qint64 SessionSeekPositions::recLenMs() const { return _session ? _session->seek().recLenMs() : 0; }
double SessionSeekPositions::vodDisplayedSec() const {
    return _session ? _session->seek().vodDisplayed() : 0.0;
}
double SessionSeekPositions::vodDisplayedClampedSec() const {
    return _session ? _session->seek().vodDisplayedClamped() : 0.0;
}
Future<void> SessionSeekPositions::ensureBeginSeekPauseStarted() {
    return _session ? _session->seek().ensureBeginSeekPauseStarted() : makeReadyFuture();
}
Future<void> SessionSeekPositions::endSeekPause() {
    if (!_session) return makeReadyFuture();
    PlayerSeek& seek = _session->seek();
    return seek.endSeekPause();
}
// The slider runs the seek pause around these itself.
void SessionSeekPositions::onChangeStart(bool, double value) {
    if (_session) _session->seek().changeStart(value);
}
void SessionSeekPositions::onChanged(bool, double value) {
    if (_session) _session->seek().onChanged(value);
}
void SessionSeekPositions::onChangeEnd(bool, double value) {
    if (_session) _session->seek().changeEnd(value);
}
Future<void> SessionSeekPositions::onKeySeekTo(double value) {
    return _session ? _session->seek().onKeySeekTo(value) : makeReadyFuture();
}
void SessionSeekPositions::onKeyRepeatSeekStart(double value) {
    if (_session) _session->seek().onKeyRepeatSeekStart(value);
}
void SessionSeekPositions::onKeyRepeatSeek(double value) {
    if (_session) _session->seek().onKeyRepeatSeek(value);
}
void SessionSeekPositions::onKeyRepeatSeekEnd(double value) {
    if (_session) (void)_session->seek().onKeyRepeatSeekEnd(value);
}
void SessionSeekPositions::seekVodFromUi(double seconds) {
    if (_session) _session->seek().seekVodFromUi(seconds);
}
Future<void> SessionSeekPositions::nativeSeekTo(int playerId, qint64 ms) {
    return VideoPlayerNativeApi(_scope.read(playbackHostProvider).value().seekableRanges)
        .seekTo(playerId, ms);
}
void SessionSeekPositions::onTaskStart() {
    if (_session) _session->seek().taskWaiter().onTaskStart();
}
void SessionSeekPositions::onTaskFinish() {
    if (_session) _session->seek().taskWaiter().onTaskFinish();
}
QList<double> SessionSeekPositions::chapterStartFractions() const {
    return _session ? _session->navigation().chapterStartPositions() : QList<double>();
}
QList<QPair<double, double>> SessionSeekPositions::highlightRanges() const {
    QList<QPair<double, double>> out;
    if (!_session) return out;
    for (const auto& [a, b] : _session->navigation().highlightRanges()) out.append({a, b});
    return out;
}
QList<ChapterCue> SessionSeekPositions::chapters() const {
    QList<ChapterCue> out;
    if (!_session) return out;
    for (const VttCue& c :
         _session->navigation().state().value().chapters.value_or(QList<VttCue>()))
        out.append({c.startMs * 1000, c.endMs * 1000, c.text});
    return out;
}
QStringList SessionSeekPositions::chapterThumbnails() const {
    return _session ? _session->navigation().state().value().chapterThumbnails : QStringList();
}

}  // namespace korvane
