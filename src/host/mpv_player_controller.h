#pragma once

#include "host/video_player.h"

#include <QElapsedTimer>
#include <QPointer>

#include <QString>
#include <cstdint>

#include <optional>

struct mpv_handle;
struct mpv_node;
struct mpv_event;

namespace korvane::host {

class MpvVideoView;

// How a controller plays: with a picture (mpv's render API into an MpvVideoView) or
// without one (vo=null), with sound or without (ao=null).
struct MpvPlayerOptions {
    bool video = true;
    bool audio = true;
    // The most a stream may read ahead, in seconds.
    int readAheadSeconds = 30;
};

// The video player on libmpv: one mpv handle per controller. mpv's wakeup callback only
// posts to the Qt event loop, where the events are read, so every value change and every
// listener runs on the loop. With a picture the stream is loaded only once a view has made
// its render context (a libmpv picture needs it before `loadfile`); a view that goes away
// takes its render context along, and the next view makes a new one, so the controller
// moves between views without reopening the stream.
class MpvPlayerController final : public VideoPlayerController {
    Q_OBJECT
  public:
    MpvPlayerController(const QString& url, MpvPlayerOptions options, VideoPlayerRegistry* registry,
                        QObject* parent = nullptr);
    ~MpvPlayerController() override;

    Future<void> initialize() override;
    Future<void> play() override;
    Future<void> pause() override;
    Future<void> seekTo(qint64 positionMs) override;
    Future<std::optional<qint64>> position() override;
    Future<void> setVolume(double volume) override;
    Future<void> setPlaybackSpeed(double speed) override;
    Future<void> setLooping(bool looping) override;
    Future<void> dispose() override;
    [[nodiscard]] bool isDisposed() const override { return _handle == nullptr; }

    void setLiveWindow(int seconds, qint64 bytes) override;
    void resumeWithoutReload() override;
    [[nodiscard]] int setAudioTrackId(int aid) override;
    [[nodiscard]] QList<SeekableRange> seekableRanges() const override;

    [[nodiscard]] const MpvPlayerOptions& options() const { return _options; }
    // The address to open, for a controller made ahead of it: before `initialize`.
    void setSource(const QString& url);
    // The audio tracks the stream has (0 before it is loaded).
    [[nodiscard]] int audioTrackCount() const;
    // The view that shows the picture; null detaches. A controller without a picture
    // ignores views.
    void attachView(MpvVideoView* view);
    [[nodiscard]] MpvVideoView* view() const { return _viewAlive ? _view : nullptr; }
    // Frames shown by the views so far.
    [[nodiscard]] qint64 framesShown() const { return _framesShown; }

    // For MpvVideoView: the handle its render context is made on, and when it was made
    // and freed.
    [[nodiscard]] mpv_handle* handle() const { return _handle; }
    void renderContextCreated(MpvVideoView* view);
    void renderContextFreed(MpvVideoView* view);
    void frameShown() { ++_framesShown; }
    // Asks the core to drop its video track, so that the render context `view` retires can
    // be freed without waiting for the video output; the answer goes to the view.
    void takeVideoDown(MpvVideoView* view);
    // The reply number of that request.
    static constexpr quint64 kVideoDownReply = 0x5649444f;  // "VIDO"

  private:
    static void _wakeup(void* context);
    void _drain();
    void _onEvent(const mpv_event& event);
    void _load();
    void _fail(const QString& text);
    void _setProperty(const char* name, const QString& value);
    [[nodiscard]] QString _errorText(int error) const;

    MpvPlayerOptions _options;
    mpv_handle* _handle = nullptr;
    MpvVideoView* _view = nullptr;
    QPointer<QObject> _viewAlive;        // the same object, to know when it is gone
    QPointer<MpvVideoView> _retiringIn;  // a view that takes this core's picture down
    bool _renderReady = false;
    bool _loadRequested = false;
    bool _loaded = false;
    bool _live = false;  // a live window was set: the stream has no start to loop back to
    std::optional<Promise<void>> _init;
    QString _lastLogError;
    QString _savedVideoTrack;
    // What the core last told of its tracks, options and cache. The loop is the render
    // thread of the picture: a blocking read of the core from it can wait for a video output
    // that itself waits for the loop to draw, until libmpv gives up (about 200 ms). So the
    // values are observed, never read while playing.
    void _takeTrackList(const mpv_node& list);
    void _takeCacheState(const mpv_node& state);
    void _applyAudioTrack(int aid);
    bool _tracksKnown = false;
    int _audioTracks = 0;
    std::int64_t _selectedAudio = -1;  // the id of the audio track that plays, -1 for none
    QByteArray _aidOption;             // the "aid" option as the core last told it
    QByteArray _vidOption;             // the same for "vid"
    std::optional<int> _wantedAudio;   // asked for before the tracks were known
    QList<SeekableRange> _seekable;
    qint64 _framesShown = 0;
    // Sends a seek; its number comes back with mpv's reply, and the playback restart after
    // that reply is the seek done.
    void _issueSeek(qint64 positionMs, quint64 number);
    void _seekReplied(quint64 number);
    void _seekDone();
    quint64 _seekReplyNumber = 0;  // the last seek mpv has taken up
    bool _seeking = false;
    // Some HLS streams stall when mpv seeks before playback has begun: such a seek waits
    // until playback runs, and the value shows its target meanwhile.
    bool _begun = false;
    std::optional<qint64> _pendingSeekMs;
    quint64 _pendingSeekNumber = 0;
    bool _landing = false;
    bool _pausedForCache = false;
};

}  // namespace korvane::host
