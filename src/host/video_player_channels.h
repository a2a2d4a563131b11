#pragma once

// The host's native channels around the video player, each named after its channel:
//   "video_player/stream_control_methods"      app to host: the audio track
//   "video_player_avfoundation/seekableRanges" app to host: resume, seek, position, ranges
//   "stream_state_methods"                     host to app: each media segment the local
//                                              proxy forwarded
//   "video_info_methods"                       host to app: the bytes of cloud recordings
//                                              the local proxy forwarded
// A player is named by its player id (VideoPlayerController::playerId).

#include "host/video_player.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace korvane::host {

// "video_player/stream_control_methods".
class StreamControlMethods {
  public:
    virtual ~StreamControlMethods() = default;
    // "set_audio_track" {"playerId", "track_index"}: the track with that index (0 the
    // first audio) plays; answers 0 when done, anything else when not (the player or the
    // track is not there).
    virtual void setAudioTrack(int playerId, int trackIndex, std::function<void(int)> done) = 0;
};

// "video_player_avfoundation/seekableRanges".
class SeekableRangesMethods {
  public:
    virtual ~SeekableRangesMethods() = default;
    // "play": resumes without reloading the stream.
    virtual void play(int playerId, std::function<void()> done) = 0;
    // "seekTo": a position on the stream's time line.
    virtual void seekTo(int playerId, qint64 positionMs, std::function<void()> done) = 0;
    // "getPosition": none when the player is not there or not loaded.
    virtual void getPosition(int playerId, std::function<void(std::optional<qint64>)> done) = 0;
    // "getSeekableRanges": empty when the player is not there.
    virtual void getSeekableRanges(int playerId,
                                   std::function<void(QList<SeekableRange>)> done) = 0;
};

// Both app-to-host channels, answered by the controllers of a registry (answers come later,
// on the event loop).
class PlayerChannels final : public QObject,
                             public StreamControlMethods,
                             public SeekableRangesMethods {
    Q_OBJECT
  public:
    explicit PlayerChannels(VideoPlayerRegistry* registry, QObject* parent = nullptr)
        : QObject(parent), _registry(registry) {}

    void setAudioTrack(int playerId, int trackIndex, std::function<void(int)> done) override;
    void play(int playerId, std::function<void()> done) override;
    void seekTo(int playerId, qint64 positionMs, std::function<void()> done) override;
    void getPosition(int playerId, std::function<void(std::optional<qint64>)> done) override;
    void getSeekableRanges(int playerId, std::function<void(QList<SeekableRange>)> done) override;

  private:
    [[nodiscard]] VideoPlayerController* _find(int playerId) const;
    QPointer<VideoPlayerRegistry> _registry;
};

// "stream_state_methods": calls from the host's streaming side to the app. The app installs
// one handler; calls without one are dropped.
class StreamStateMethods final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const QString& method, const QVariantMap& arguments)>;
    using QObject::QObject;

    void setMethodCallHandler(Handler handler) { _handler = std::move(handler); }
    [[nodiscard]] bool hasHandler() const { return static_cast<bool>(_handler); }
    // The host side: "notifyChunkDownloadFinished" {"type", "isNormal"} and any other.
    void invokeMethod(const QString& method, const QVariantMap& arguments);

  private:
    Handler _handler;
};

// "video_info_methods": calls from the host's player side to the app, one handler at a
// time ("notifyDownloadFlowDelta" {"size": bytes since the previous report}); calls without
// a handler are dropped.
class VideoInfoMethods final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const QString& method, const QVariantMap& arguments)>;
    using QObject::QObject;

    void setMethodCallHandler(Handler handler) { _handler = std::move(handler); }
    [[nodiscard]] bool hasHandler() const { return static_cast<bool>(_handler); }
    void invokeMethod(const QString& method, const QVariantMap& arguments) {
        if (_handler) _handler(method, arguments);
    }

  private:
    Handler _handler;
};

}  // namespace korvane::host
