#pragma once

// The platform video player as the rest of the app sees it: a controller per opened stream,
// with its current value, the commands of a player and its listeners. The libmpv
// implementation (host/mpv_player_controller.h) and its picture (host/video_view.h) live in
// the host's video library; everything above only sees this header.

#include "core/future.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace korvane::host {

// A snapshot of what the player is doing. Positions are on the stream's own time line.
struct VideoPlayerValue {
    bool isInitialized = false;
    bool isPlaying = false;  // playback was asked for (play) and not paused since
    bool isBuffering = false;
    bool isLooping = false;
    bool isCompleted = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    double volume = 1.0;
    double playbackSpeed = 1.0;
    QSize size;
    // Seeks asked of the player so far, and the number of the last one it has finished
    // (playback restarted at its target); equal when no seek is under way. A player that
    // does not tell when a seek is done leaves both at 0.
    quint64 seeksAsked = 0;
    quint64 seekLanded = 0;
    // "source error: …" for open and network failures, "decoder error: …" for decoding.
    std::optional<QString> errorDescription;
    [[nodiscard]] bool hasError() const { return errorDescription.has_value(); }
    friend bool operator==(const VideoPlayerValue&, const VideoPlayerValue&) = default;
};

// A part of the stream the player can seek to without reloading, in seconds on the stream's
// time line, as the channel "video_player_avfoundation/seekableRanges" answers it.
struct SeekableRange {
    double start = 0;
    double duration = 0;
    friend bool operator==(const SeekableRange&, const SeekableRange&) = default;
};

// A caption or metadata packet that came with the stream, and the clock it is due on.
struct MediaPacket {
    QString kind;  // e.g. "subtitle", "superimpose", "metadata"
    QByteArray data;
    std::optional<qint64> ptsMs;
};

// Where caption and metadata consumers attach to a controller: they get every packet the
// stream brings and the player's clock, on the event loop.
class MediaPacketListener {
  public:
    virtual ~MediaPacketListener() = default;
    virtual void onMediaPacket(const MediaPacket& packet) = 0;
    virtual void onMediaClock(qint64 positionMs, bool playing) = 0;
};

class VideoPlayerRegistry;

// One opened stream. Shared-owned (the player screen, the overlay, the mini player hold
// it through VideoPlayerControllerPtr); `dispose` is idempotent and the destructor runs it.
class VideoPlayerController : public QObject {
    Q_OBJECT
  public:
    // Registers with `registry` (may be null) under a new player id.
    explicit VideoPlayerController(VideoPlayerRegistry* registry, QObject* parent = nullptr);
    ~VideoPlayerController() override;

    // Opens the stream; finishes once it is loaded (paused at its start) or fails with the
    // player's error text.
    virtual Future<void> initialize() = 0;
    virtual Future<void> play() = 0;
    virtual Future<void> pause() = 0;
    virtual Future<void> seekTo(qint64 positionMs) = 0;
    // The current position, none before the stream is loaded.
    [[nodiscard]] virtual Future<std::optional<qint64>> position() = 0;
    virtual Future<void> setVolume(double volume) = 0;  // 0 to 1
    virtual Future<void> setPlaybackSpeed(double speed) = 0;
    virtual Future<void> setLooping(bool looping) = 0;
    // A live stream: the player keeps `seconds` behind it seekable and, while paused, keeps
    // reading the growing stream up to as far ahead, within `bytes` each way. Called before
    // `initialize`; players without a cache of their own ignore it.
    virtual void setLiveWindow(int seconds, qint64 bytes) {
        (void)seconds;
        (void)bytes;
    }
    // Whether the player pauses itself when the app goes to the background.
    virtual void setPauseInBackground(bool pause) { _pauseInBackground = pause; }
    [[nodiscard]] bool pausesInBackground() const { return _pauseInBackground; }
    // Releases the player. Safe to call again; later commands do nothing.
    virtual Future<void> dispose() = 0;
    [[nodiscard]] virtual bool isDisposed() const = 0;

    // The native channels' side: resume without reloading, the audio track (mpv's `aid`,
    // 1 the first) answering 0 when done, the seekable ranges.
    virtual void resumeWithoutReload() = 0;
    [[nodiscard]] virtual int setAudioTrackId(int aid) = 0;
    [[nodiscard]] virtual QList<SeekableRange> seekableRanges() const = 0;

    [[nodiscard]] const VideoPlayerValue& value() const { return _value; }
    [[nodiscard]] qint64 duration() const { return _value.durationMs; }
    [[nodiscard]] int playerId() const { return _playerId; }
    [[nodiscard]] QString url() const { return _url; }

    // Listeners of every change of the value; the id removes it again.
    int addListener(std::function<void()> listener);
    void removeListener(int id);
    [[nodiscard]] int listenerCount() const { return static_cast<int>(_listeners.size()); }

    // Caption and metadata consumers (not owned; remove before destroying them).
    void addMediaListener(MediaPacketListener* listener);
    void removeMediaListener(MediaPacketListener* listener);
    // Hands a packet the stream brought to every media listener.
    void deliverMediaPacket(const MediaPacket& packet);

  signals:
    void valueChanged();

  protected:
    // Replaces the value and tells the listeners when it changed.
    void setValue(const VideoPlayerValue& next);
    void setUrl(const QString& url) { _url = url; }
    void unregister();

  private:
    VideoPlayerValue _value;
    QPointer<VideoPlayerRegistry> _registry;
    int _playerId = -1;
    QString _url;
    bool _pauseInBackground = true;
    std::map<int, std::function<void()>> _listeners;
    int _nextListener = 1;
    QList<MediaPacketListener*> _mediaListeners;
};

using VideoPlayerControllerPtr = std::shared_ptr<VideoPlayerController>;

// The controllers alive in the process by player id, for the native channels that name a
// player by its id. The composition root owns one.
class VideoPlayerRegistry final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    [[nodiscard]] VideoPlayerController* find(int playerId) const {
        return _players.value(playerId).data();
    }
    [[nodiscard]] int count() const;

  private:
    friend class VideoPlayerController;
    int _add(VideoPlayerController* controller);
    void _remove(int playerId) { _players.remove(playerId); }
    QHash<int, QPointer<VideoPlayerController>> _players;
    int _next = 1;
};

}  // namespace korvane::host
