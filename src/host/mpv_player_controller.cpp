/*
 * Drives one libmpv core per controller and mirrors what the core reports into a VideoPlayerValue.
 * Commands go out without waiting; mpv's wakeup queues `_drain` on the Qt loop, which passes
 * events one by one to `_onEvent`, where the value is brought up to date. Loading needs
 * `initialize` and, with a picture, a render context too: whichever comes last starts it. Seeks
 * carry rising numbers, so that a caller can compare the last one asked for with the last one
 * landed. A null `_handle` means that creation failed or `dispose` ran, and the public calls then
 * do nothing or fail at once.
 */
#include "host/mpv_player_controller.h"

#include "host/video_view.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <stdexcept>

namespace korvane::host {

namespace {

// Handed to mpv with each observed property and returned as `reply_userdata` in its change events,
// where `_onEvent` switches on them.
enum Observed : quint64 {
    kTimePos = 1,
    kDuration,
    kPause,
    kPausedForCache,
    kSeeking,
    kWidth,
    kHeight,
    kEofReached,
    kTrackList,
    kAid,
    kVid,
    kCacheState,
};

// How long playback runs before a seek asked for earlier is made.
constexpr qint64 kSettleMs = 300;
// The reply numbers of seek commands: the seek's number above this bit.
constexpr quint64 kSeekReply = quint64(1) << 62;

// Rounds to the nearest millisecond instead of cutting off: 2.0006 s gives 2001, not 2000.
qint64 toMs(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

// The result points into `map` and is owned by mpv: use it only while the event that brought the
// map is being handled. Null when the node is no map or lacks the key.
const mpv_node* mapValue(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
    }
    return nullptr;
}

// Takes both number formats, as times come as doubles and track ids as integers. A null node or
// another format gives 0, so the result of `mapValue` can be passed straight in.
double nodeDouble(const mpv_node* n) {
    if (!n) return 0;
    if (n->format == MPV_FORMAT_DOUBLE) return n->u.double_;
    if (n->format == MPV_FORMAT_INT64) return static_cast<double>(n->u.int64);
    return 0;
}

}  // namespace

// A failure here throws nothing: it leaves `_handle` null, `isDisposed` is then true and
// `initialize` returns a failed future.
MpvPlayerController::MpvPlayerController(const QString& url, MpvPlayerOptions options,
                                         VideoPlayerRegistry* registry, QObject* parent)
    : VideoPlayerController(registry, parent), _options(options) {
    setUrl(url);
    // libmpv wants the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");
    // mpv_create returns null when LC_NUMERIC is not "C", so the locale has to be set first.
    _handle = mpv_create();
    if (!_handle) return;
    auto opt = [this](const char* name, const char* value) {
        mpv_set_option_string(_handle, name, value);
    };
    opt("config", "no");
    opt("terminal", "no");
    opt("load-scripts", "no");
    opt("ytdl", "no");
    opt("input-default-bindings", "no");
    opt("input-vo-keyboard", "no");
    opt("osc", "no");
    // `idle` keeps the core running with no file, which it needs between here and `_load`.
    // `keep-open` holds the file at its end instead of unloading it, so the end normally shows as
    // `eof-reached`. `pause` keeps a loaded file still until `play`.
    opt("idle", "yes");
    opt("keep-open", "yes");
    opt("pause", "yes");
    opt("hwdec", "no");
    opt("cache", "yes");
    opt("audio-display", "no");
    opt("hls-bitrate", "max");
    opt("vo", _options.video ? "libmpv" : "null");
    if (!_options.audio) opt("ao", "null");
    opt("demuxer-readahead-secs", QByteArray::number(_options.readAheadSeconds).constData());
    if (mpv_initialize(_handle) < 0) {
        mpv_terminate_destroy(_handle);
        _handle = nullptr;
        return;
    }
    // Error lines only: `_onEvent` keeps the latest one to add detail to a failure text.
    mpv_request_log_messages(_handle, "error");
    mpv_observe_property(_handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(_handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(_handle, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(_handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(_handle, kSeeking, "seeking", MPV_FORMAT_FLAG);
    mpv_observe_property(_handle, kWidth, "width", MPV_FORMAT_INT64);
    mpv_observe_property(_handle, kHeight, "height", MPV_FORMAT_INT64);
    mpv_observe_property(_handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(_handle, kTrackList, "track-list", MPV_FORMAT_NODE);
    mpv_observe_property(_handle, kAid, "aid", MPV_FORMAT_STRING);
    mpv_observe_property(_handle, kVid, "vid", MPV_FORMAT_STRING);
    mpv_observe_property(_handle, kCacheState, "demuxer-cache-state", MPV_FORMAT_NODE);
    mpv_set_wakeup_callback(_handle, &MpvPlayerController::_wakeup, this);
}

// After an explicit `dispose` the handle is already null and this call returns at once.
MpvPlayerController::~MpvPlayerController() { (void)dispose(); }

void MpvPlayerController::_wakeup(void* context) {
    // mpv's own thread: only hand over to the loop. The callback is cleared under mpv's
    // lock before the controller goes, so `self` is alive here; an event still queued when
    // it goes is dropped with it.
    auto* self = static_cast<MpvPlayerController*>(context);
    QMetaObject::invokeMethod(
        self, [self] { self->_drain(); }, Qt::QueuedConnection);
}

// Further calls get the future of the first one. It resolves when the file is loaded and fails on
// a load error or on `dispose`. With a picture and no render context yet, nothing is sent here:
// `renderContextCreated` does the loading later.
Future<void> MpvPlayerController::initialize() {
    if (!_handle) {
        return makeFailedFuture<void>(
            std::make_exception_ptr(std::runtime_error("source error: no player")));
    }
    if (_init) return _init->future();
    _init.emplace();
    const Future<void> f = _init->future();
    _loadRequested = true;
    if (!_options.video || _renderReady) _load();
    return f;
}

// Ignored once `initialize` has been called, even if the load itself still waits for a view.
void MpvPlayerController::setSource(const QString& url) {
    if (!_loadRequested) setUrl(url);
}

// Called by `initialize` and again each time a render context is made. `_loaded` lets one call
// through, so moving to another view does not reopen the stream, and `_loadRequested` keeps a view
// that comes before `initialize` from starting it.
void MpvPlayerController::_load() {
    if (!_handle || _loaded || !_loadRequested) return;
    _loaded = true;
    const QByteArray url = this->url().toUtf8();
    const char* cmd[] = {"loadfile", url.constData(), nullptr};
    mpv_command_async(_handle, 0, cmd);
}

// After a completed playback the core stands at the end of the file, so it is sent back to 0
// before the pause is lifted. That rewind has no seek number and leaves `seeksAsked` as it was.
// The value says playing at once, before mpv has confirmed it.
Future<void> MpvPlayerController::play() {
    if (!_handle) return makeReadyFuture();
    VideoPlayerValue v = value();
    if (v.isCompleted && !v.isLooping) {
        const char* cmd[] = {"seek", "0", "absolute", nullptr};
        mpv_command_async(_handle, 0, cmd);
        v.isCompleted = false;
    }
    _setProperty("pause", QStringLiteral("no"));
    v.isPlaying = true;
    setValue(v);
    return makeReadyFuture();
}

// Takes effect only before the file is loaded and with both limits positive; otherwise the call is
// dropped. `bytes` bounds the data behind the position and the data ahead of it separately, so
// 50,000,000 allows about 100,000,000 in all.
void MpvPlayerController::setLiveWindow(int seconds, qint64 bytes) {
    if (!_handle || _loaded || seconds <= 0 || bytes <= 0) return;
    // A live HLS stream is not seekable for the demuxer: seeks are served from mpv's own
    // cache, which keeps the window behind the position and reads on to the live edge.
    _live = true;
    const QByteArray secs = QByteArray::number(seconds);
    const QByteArray size = QByteArray::number(bytes);
    mpv_set_property_string(_handle, "force-seekable", "yes");
    mpv_set_property_string(_handle, "demuxer-seekable-cache", "yes");
    mpv_set_property_string(_handle, "demuxer-readahead-secs", secs.constData());
    mpv_set_property_string(_handle, "cache-secs", secs.constData());
    mpv_set_property_string(_handle, "demuxer-max-back-bytes", size.constData());
    mpv_set_property_string(_handle, "demuxer-max-bytes", size.constData());
}

// Lifts the pause where the core stands. Unlike `play`, it neither rewinds after the end nor
// clears `isCompleted`.
void MpvPlayerController::resumeWithoutReload() {
    if (!_handle) return;
    _setProperty("pause", QStringLiteral("no"));
    VideoPlayerValue v = value();
    v.isPlaying = true;
    setValue(v);
}

Future<void> MpvPlayerController::pause() {
    if (!_handle) return makeReadyFuture();
    _setProperty("pause", QStringLiteral("yes"));
    VideoPlayerValue v = value();
    v.isPlaying = false;
    setValue(v);
    return makeReadyFuture();
}

// The returned future is ready at once and says only that the seek was taken; it has landed when
// `seekLanded` reaches its number. Before playback has begun only the latest target is kept: seeks
// 1 and 2 to 5000 and 9000 send a single seek to 9000 under number 2, and its landing settles
// both.
Future<void> MpvPlayerController::seekTo(qint64 positionMs) {
    if (!_handle) return makeReadyFuture();
    VideoPlayerValue v = value();
    v.isCompleted = false;
    const quint64 number = ++v.seeksAsked;
    if (!_begun) {
        _pendingSeekMs = positionMs;
        _pendingSeekNumber = number;
        v.positionMs = positionMs;
    } else {
        _issueSeek(positionMs, number);
    }
    setValue(v);
    return makeReadyFuture();
}

// mpv takes seconds: 12345 ms is sent as "12.345". A command that cannot be queued gets no reply,
// so its number is recorded here and the next playback restart can settle it.
void MpvPlayerController::_issueSeek(qint64 positionMs, quint64 number) {
    const QByteArray at = QByteArray::number(static_cast<double>(positionMs) / 1000.0, 'f', 3);
    const char* cmd[] = {"seek", at.constData(), "absolute+exact", nullptr};
    if (mpv_command_async(_handle, kSeekReply | number, cmd) < 0) _seekReplied(number);
}

// Only ever raises the number, so an older seek cannot hide a newer one.
void MpvPlayerController::_seekReplied(quint64 number) {
    _seekReplyNumber = std::max(_seekReplyNumber, number);
}

// Playback also restarts without a numbered seek, at the first start for example; then no newer
// reply is on record and nothing changes. If the replies to seeks 3 and 4 both came before one
// restart, `seekLanded` goes from 2 straight to 4.
void MpvPlayerController::_seekDone() {
    // Events come in order: a restart after a seek's reply is that seek (or a later one
    // mpv merged it with) having landed.
    VideoPlayerValue v = value();
    if (_seekReplyNumber <= v.seekLanded) return;
    v.seekLanded = _seekReplyNumber;
    // The position where it landed, with the news: the time-pos change may come after.
    double at = 0;
    if (!_pendingSeekMs && mpv_get_property(_handle, "time-pos", MPV_FORMAT_DOUBLE, &at) >= 0)
        v.positionMs = std::max<qint64>(0, toMs(at));
    setValue(v);
}

// Answers from the last observed value without asking the core. Empty before the file is loaded
// and after `dispose`.
Future<std::optional<qint64>> MpvPlayerController::position() {
    std::optional<qint64> at;
    if (_handle && value().isInitialized) at = value().positionMs;
    return makeReadyFuture(at);
}

// Volume is 0 to 1 here and a percentage in mpv: 0.35 is sent as "35.0". Values outside the range
// are clamped, and the value shows the clamped one.
Future<void> MpvPlayerController::setVolume(double volume) {
    if (!_handle) return makeReadyFuture();
    volume = std::clamp(volume, 0.0, 1.0);
    _setProperty("volume", QString::number(volume * 100.0, 'f', 1));
    VideoPlayerValue v = value();
    v.volume = volume;
    setValue(v);
    return makeReadyFuture();
}

Future<void> MpvPlayerController::setPlaybackSpeed(double speed) {
    if (!_handle || speed <= 0) return makeReadyFuture();
    _setProperty("speed", QString::number(speed, 'f', 3));
    VideoPlayerValue v = value();
    v.playbackSpeed = speed;
    setValue(v);
    return makeReadyFuture();
}

Future<void> MpvPlayerController::setLooping(bool looping) {
    if (!_handle) return makeReadyFuture();
    // mpv loops a file by going back to its start. A live stream has none: it would replay
    // the few seconds its window holds, over and over, once the stream stops coming. A live
    // stream plays on at its edge or stops where it ended, for the session to restart.
    const bool replay = looping && !_live;
    _setProperty("loop-file", replay ? QStringLiteral("inf") : QStringLiteral("no"));
    VideoPlayerValue v = value();
    // Keeps what the caller asked for, even where a live stream made mpv get "no".
    v.isLooping = looping;
    setValue(v);
    return makeReadyFuture();
}

// The handle is cleared first, so a listener or view that calls back during the teardown finds the
// controller disposed, and a second call does nothing. The core then has one owner: the view that
// shows it, else the view still taking its picture down, else a worker that ends it directly.
Future<void> MpvPlayerController::dispose() {
    if (!_handle) return makeReadyFuture();
    mpv_handle* h = std::exchange(_handle, nullptr);
    // No callback after this returns (mpv takes its lock for both).
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    // The render context must go before the core does: the view that shows this player takes
    // both over and ends them without holding the loop. Ending the core waits for its threads
    // (demuxer, decoders, network) to stop, a tenth of a second and more: on a worker, so that
    // a zap or a close never holds the loop. The global pool is waited for at exit.
    if (MpvVideoView* shown = view()) {
        shown->retire(this, h);
    } else if (MpvVideoView* retiring = std::exchange(_retiringIn, nullptr)) {
        retiring->retire(this, h);
    } else {
        QThreadPool::globalInstance()->start([h] { mpv_terminate_destroy(h); });
    }
    _view = nullptr;
    _viewAlive = nullptr;
    unregister();
    if (_init) {
        _init->rejectWith(std::runtime_error("source error: the player was disposed"));
    }
    VideoPlayerValue v = value();
    v.isPlaying = false;
    v.isBuffering = false;
    setValue(v);
    return makeReadyFuture();
}

int MpvPlayerController::audioTrackCount() const { return _handle ? _audioTracks : 0; }

// Returns 0 when the choice is accepted, -1 without a core and -2 for a track that is not there:
// with two audio tracks, 1 and 2 pass while 0 and 3 give -2. Before the tracks are known any
// number is stored with 0 returned, and its range is checked in `_takeTrackList`.
int MpvPlayerController::setAudioTrackId(int aid) {
    if (!_handle) return -1;
    if (!_tracksKnown) {
        // Chosen once the core has told its tracks.
        _wantedAudio = aid;
        return 0;
    }
    constexpr int kNoTrack = -2;
    if (aid < 1 || aid > _audioTracks) return kNoTrack;
    _applyAudioTrack(aid);
    return 0;
}

void MpvPlayerController::_applyAudioTrack(int aid) {
    // Selecting the track that already plays would make mpv reopen the audio of an HLS
    // stream (and lose its place): nothing to do.
    if (_selectedAudio == aid) return;
    if (_aidOption == QByteArray::number(aid) || (aid == 1 && _aidOption == "auto")) return;
    // Noted before mpv reports it back, so asking for the same track again in the meantime sends
    // nothing.
    _aidOption = QByteArray::number(aid);
    _setProperty("aid", QString::number(aid));
}

// Each report holds the whole list, so count and selection are rebuilt from nothing. Video and
// subtitle tracks are skipped, which makes the count the upper bound for `setAudioTrackId`.
void MpvPlayerController::_takeTrackList(const mpv_node& list) {
    _tracksKnown = true;
    _audioTracks = 0;
    _selectedAudio = -1;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& track = list.u.list->values[i];
            const mpv_node* type = mapValue(track, "type");
            if (!type || type->format != MPV_FORMAT_STRING || qstrcmp(type->u.string, "audio") != 0)
                continue;
            ++_audioTracks;
            const mpv_node* selected = mapValue(track, "selected");
            if (selected && selected->format == MPV_FORMAT_FLAG && selected->u.flag)
                _selectedAudio = static_cast<std::int64_t>(nodeDouble(mapValue(track, "id")));
        }
    }
    // The stored request is taken out whether it fits or not, so it is tried against one list and
    // cannot override a later choice.
    if (const std::optional<int> wanted = std::exchange(_wantedAudio, std::nullopt);
        wanted && *wanted >= 1 && *wanted <= _audioTracks)
        _applyAudioTrack(*wanted);
}

// Replaces the old ranges; a state without any leaves the list empty. mpv gives start and end, the
// list holds start and length: 12 to 42 seconds becomes {12, 30}.
void MpvPlayerController::_takeCacheState(const mpv_node& state) {
    _seekable.clear();
    if (const mpv_node* ranges = mapValue(state, "seekable-ranges");
        ranges && ranges->format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < ranges->u.list->num; ++i) {
            const mpv_node& r = ranges->u.list->values[i];
            const double start = nodeDouble(mapValue(r, "start"));
            _seekable.append({start, nodeDouble(mapValue(r, "end")) - start});
        }
    }
}

QList<SeekableRange> MpvPlayerController::seekableRanges() const {
    return _handle ? _seekable : QList<SeekableRange>();
}

// Passing the current view again does nothing, so its render context is kept. Null lets go of the
// view and leaves the core and its stream in place.
void MpvPlayerController::attachView(MpvVideoView* view) {
    if (!_options.video || (view == this->view() && view)) return;
    // A core has one render context at a time: the one still being taken down goes first.
    if (view && _retiringIn) std::exchange(_retiringIn, nullptr)->finishRetiring(this);
    // The old view lets go while `_view` still names it, because `renderContextFreed` ignores
    // calls from any other view.
    if (this->view()) _view->releaseRenderContext(this);
    _view = view;
    _viewAlive = view;
    if (view && _handle) view->showController(this);
}

// A saved video track marks a move from an earlier view. On the first view nothing is saved and
// only the load is left to do, provided `initialize` has asked for it.
void MpvPlayerController::renderContextCreated(MpvVideoView* view) {
    if (view != this->view() || !_handle) return;
    const bool moved = !_savedVideoTrack.isEmpty();
    _renderReady = true;
    if (moved) {
        // The old view's render context took the picture along: bring the track back.
        _setProperty("vid", QStringLiteral("no"));
        // Going through "no" makes this a real change even when the option already held the saved
        // track.
        _setProperty("vid", _savedVideoTrack);
        _savedVideoTrack.clear();
    }
    _load();
}

// Remembers the track for the next view. "no" or an unknown option is saved as "auto": restoring
// "no" would leave the next view without a picture, and an empty string would not count as a move.
void MpvPlayerController::renderContextFreed(MpvVideoView* view) {
    if (view != this->view() || !_handle) return;
    _renderReady = false;
    _savedVideoTrack =
        !_vidOption.isEmpty() && _vidOption != "no" ? QString::fromUtf8(_vidOption) : "auto";
}

// The reply arrives in `_onEvent`, which tells the view kept in `_retiringIn`. If the request
// cannot be queued no reply will come, so the view is told at once instead of waiting for it.
void MpvPlayerController::takeVideoDown(MpvVideoView* view) {
    if (!_handle) return;
    _retiringIn = view;
    const char* none = "no";
    if (mpv_set_property_async(_handle, kVideoDownReply, "vid", MPV_FORMAT_STRING, &none) < 0)
        std::exchange(_retiringIn, nullptr)->videoTakenDown(this);
}

// Does not wait for the core; mpv copies the value before the call returns, so the local buffer
// may go. For a string mpv expects the address of the pointer, not the pointer itself.
void MpvPlayerController::_setProperty(const char* name, const QString& value) {
    if (!_handle) return;
    const QByteArray v = value.toUtf8();
    const char* data = v.constData();
    mpv_set_property_async(_handle, 0, name, MPV_FORMAT_STRING, &data);
}

// One wakeup can stand for several events, so the queue is read until empty; the timeout of 0
// keeps the loop from blocking. `_handle` is checked each round because a listener reached through
// `_onEvent` may dispose the player.
void MpvPlayerController::_drain() {
    while (_handle) {
        mpv_event* event = mpv_wait_event(_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        _onEvent(*event);
    }
}

QString MpvPlayerController::_errorText(int error) const {
    // Opening and reading the stream are the source's faults; a stream that opens but
    // gives nothing to show is the decoder's.
    const QString detail = QString::fromUtf8(mpv_error_string(error)) +
                           (_lastLogError.isEmpty() ? QString() : " (" + _lastLogError + ")");
    switch (error) {
        case MPV_ERROR_NOTHING_TO_PLAY:
        case MPV_ERROR_VO_INIT_FAILED:
        case MPV_ERROR_AO_INIT_FAILED:
        case MPV_ERROR_UNSUPPORTED:
            return QStringLiteral("decoder error: ") + detail;
        default:
            return QStringLiteral("source error: ") + detail;
    }
}

// Before the file has loaded, the error also fails the future of `initialize`; later it shows in
// the value alone. The promise is copied first, so that after the listeners have run no member is
// needed to reject it.
void MpvPlayerController::_fail(const QString& text) {
    VideoPlayerValue v = value();
    v.errorDescription = text;
    v.isBuffering = false;
    if (_init && !v.isInitialized) {
        Promise<void> p = *_init;
        setValue(v);
        p.rejectWith(std::runtime_error(text.toStdString()));
        return;
    }
    setValue(v);
}

// The event and what it points to belong to mpv and last until the next mpv_wait_event, so
// whatever is kept has to be copied here.
void MpvPlayerController::_onEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* m = static_cast<const mpv_event_log_message*>(event.data);
            _lastLogError =
                QString::fromUtf8(m->prefix) + ": " + QString::fromUtf8(m->text).trimmed();
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            // A seek that mpv refused is over too.
            if ((event.reply_userdata & kSeekReply) != 0) {
                // The high bit tells numbered seeks from commands sent with 0: seek 5 goes out as
                // `kSeekReply | 5`, and clearing the bit gives 5 back.
                const quint64 number = event.reply_userdata & ~kSeekReply;
                _seekReplied(number);
                // A refused seek causes no restart of its own, so its number is settled here;
                // otherwise a caller could go on waiting for it.
                if (event.error < 0) {
                    VideoPlayerValue v = value();
                    v.seekLanded = std::max(v.seekLanded, number);
                    setValue(v);
                }
            }
            break;
        case MPV_EVENT_SET_PROPERTY_REPLY:
            if (event.reply_userdata == kVideoDownReply) {
                if (MpvVideoView* retiring = std::exchange(_retiringIn, nullptr))
                    retiring->videoTakenDown(this);
            }
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            // The first restart after a delayed seek was sent ends the hold on the position, and
            // time updates count again.
            if (_landing && !_pendingSeekMs) _landing = false;
            if (!_landing) _seekDone();
            break;
        case MPV_EVENT_FILE_LOADED: {
            VideoPlayerValue v = value();
            v.isInitialized = true;
            v.errorDescription.reset();
            double d = 0;
            if (mpv_get_property(_handle, "duration", MPV_FORMAT_DOUBLE, &d) >= 0)
                v.durationMs = toMs(d);
            setValue(v);
            // Resolved after the value is set, so code waiting on the future finds the player
            // initialized. A stream that tells no duration keeps the one the value had.
            if (_init) _init->resolve();
            break;
        }
        // Other reasons, such as a stop or the core quitting, change nothing in the value.
        case MPV_EVENT_END_FILE: {
            const auto* e = static_cast<const mpv_event_end_file*>(event.data);
            if (e->reason == MPV_END_FILE_REASON_ERROR) {
                _fail(_errorText(e->error));
            } else if (e->reason == MPV_END_FILE_REASON_EOF) {
                VideoPlayerValue v = value();
                v.isCompleted = true;
                v.isPlaying = false;
                setValue(v);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* p = static_cast<const mpv_event_property*>(event.data);
            // The cases edit this one copy, which is written back at the end. A helper called from
            // a case must not set the value itself: the copy would overwrite it.
            VideoPlayerValue v = value();
            // mpv reports a property that is unavailable at the moment with no format and no data.
            const bool has = p->format != MPV_FORMAT_NONE && p->data != nullptr;
            switch (event.reply_userdata) {
                case kTimePos: {
                    if (!has) break;
                    const qint64 at = std::max<qint64>(0, toMs(*static_cast<double*>(p->data)));
                    // Playback counts as begun past 300 ms while playing. With a seek to 60000
                    // waiting, a time of 250 ms does nothing; at 350 ms the seek is sent, and the
                    // value stays at 60000 until the restart instead of jumping back to 350.
                    if (!_begun && v.isPlaying && at > kSettleMs) {
                        _begun = true;
                        if (_pendingSeekMs) {
                            _issueSeek(*std::exchange(_pendingSeekMs, std::nullopt),
                                       _pendingSeekNumber);
                            _landing = true;
                        }
                    }
                    if (!_pendingSeekMs && !_landing) v.positionMs = at;
                    break;
                }
                case kDuration:
                    v.durationMs = has ? toMs(*static_cast<double*>(p->data)) : 0;
                    break;
                case kPausedForCache:
                    _pausedForCache = has && *static_cast<int*>(p->data) != 0;
                    break;
                case kSeeking:
                    _seeking = has && *static_cast<int*>(p->data) != 0;
                    break;
                case kWidth:
                    // With no width or height reported, the last known size stays.
                    if (has) v.size.setWidth(static_cast<int>(*static_cast<int64_t*>(p->data)));
                    break;
                case kHeight:
                    if (has) v.size.setHeight(static_cast<int>(*static_cast<int64_t*>(p->data)));
                    break;
                case kTrackList:
                    if (has) _takeTrackList(*static_cast<mpv_node*>(p->data));
                    break;
                case kCacheState:
                    if (has) {
                        _takeCacheState(*static_cast<mpv_node*>(p->data));
                    } else {
                        _seekable.clear();
                    }
                    break;
                case kAid:
                case kVid: {
                    // A string property comes as a pointer to mpv's own pointer, and the text is
                    // copied out of it. An unavailable one is kept as empty.
                    const QByteArray text =
                        has ? QByteArray(*static_cast<char**>(p->data)) : QByteArray();
                    (event.reply_userdata == kAid ? _aidOption : _vidOption) = text;
                    break;
                }
                case kEofReached:
                    // Only ever sets the completed state; `play` and `seekTo` clear it. A looping
                    // player is left alone, as its file starts over.
                    if (has && *static_cast<int*>(p->data) != 0 && !v.isLooping) {
                        v.isCompleted = true;
                        v.isPlaying = false;
                    }
                    break;
                default:
                    break;
            }
            // Worked out anew after each property change, so a paused player is not shown as
            // buffering even while its cache fills or a seek runs.
            v.isBuffering = v.isPlaying && (_pausedForCache || _seeking);
            setValue(v);
            break;
        }
        default:
            break;
    }
}

}  // namespace korvane::host
