#pragma once

// The playback engine's providers: the player's last event, the native stream-state
// callbacks, the cloud download flow, the tune, buffering and readiness flags, the host's
// player channels, the session heartbeat and the points watch timer as the player drives it.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/video_player_channels.h"
#include "tuner/heartbeat_manager.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// What kind of player error happened (classifyVideoError).
enum class VideoErrorCategory { network, stream, seekError, other };

// The player's last event. An error stays until it is cleared.
struct VideoEvent {
    QString kind;      // "BufferingStarted", "BufferingEnded", "VideoErrorOccurred"
    QVariantMap data;  // an error's "category" (int of VideoErrorCategory) and "message"

    [[nodiscard]] static VideoEvent bufferingStarted() {
        return {QStringLiteral("BufferingStarted"), {}};
    }
    [[nodiscard]] static VideoEvent bufferingEnded() {
        return {QStringLiteral("BufferingEnded"), {}};
    }
    [[nodiscard]] static VideoEvent videoError(VideoErrorCategory category,
                                               std::optional<QString> message = std::nullopt);
    [[nodiscard]] bool isError() const { return kind == QLatin1String("VideoErrorOccurred"); }
    [[nodiscard]] VideoErrorCategory category() const {
        return static_cast<VideoErrorCategory>(
            data.value(QStringLiteral("category"), int(VideoErrorCategory::other)).toInt());
    }
    [[nodiscard]] std::optional<QString> message() const;
    friend bool operator==(const VideoEvent&, const VideoEvent&) = default;
};

class VideoEventNotifier : public StateNotifier<std::optional<VideoEvent>> {
  public:
    void emitEvent(const VideoEvent& event);
    void clear() { set(std::nullopt); }
};

// The host's player channels the engine talks to; the composition root fills them (each may
// be null: the calls then answer as the channel's failure does).
struct PlaybackHost {
    host::DeviceMethods* device = nullptr;  // "reverseProxyUrl", "stopDownloadThread"
    host::StreamControlMethods* streamControl = nullptr;
    host::SeekableRangesMethods* seekableRanges = nullptr;
    host::StreamStateMethods* streamState = nullptr;
    host::VideoInfoMethods* videoInfo = nullptr;  // "notifyDownloadFlowDelta"
    friend bool operator==(const PlaybackHost&, const PlaybackHost&) = default;
};
inline const StateProvider<PlaybackHost> playbackHostProvider{"playbackHostProvider", {}};

// "stream_state_methods": while started, a media segment the host reports as failed
// ("notifyChunkDownloadFinished" with "isNormal" false) becomes a stream error.
class VideoStreamStateNotifier {
  public:
    VideoStreamStateNotifier(host::StreamStateMethods* channel, VideoEventNotifier* events)
        : _channel(channel), _events(events) {}
    VideoStreamStateNotifier() = default;
    virtual ~VideoStreamStateNotifier();
    virtual void start();
    virtual void stop();
    [[nodiscard]] bool started() const { return _started; }
    [[nodiscard]] QString name() const { return QStringLiteral("StreamState"); }
    // The channel's handler (public for the channel's tests).
    void handle(const QString& method, const QVariantMap& arguments);

  private:
    host::StreamStateMethods* _channel = nullptr;
    VideoEventNotifier* _events = nullptr;
    bool _started = false;
};

// The cloud download flow of a recording kept in the cloud store: true while the account
// may download (true at creation), false once its monthly volume is used up. While started
// for a user id it books every amount the host reports on "video_info_methods" to the
// cloud account and asks again whether volume is left.
class DovCloudDownloadFlow : public StateNotifier<bool> {
  public:
    // The cloud account's side; the defaults are the cloud account API's.
    struct Account {
        std::function<Future<bool>(const QString& dovUid, qint64 size)> report;
        std::function<Future<bool>(const QString& dovUid)> check;
    };
    explicit DovCloudDownloadFlow(host::VideoInfoMethods* channel = nullptr, Account account = {});
    ~DovCloudDownloadFlow() override;

    // Listens for `dovUid`; when already listening the earlier id stays.
    void start(const QString& dovUid);
    // Stops listening, forgets the id and publishes true; nothing while idle.
    void stop();
    void dispose();
    [[nodiscard]] bool listening() const { return _listening; }
    // The id reports are booked to while listening.
    [[nodiscard]] std::optional<QString> running() const { return _userId; }
    // The channel's handler (public for the channel's tests).
    void handleNativeCall(const QString& method, const QVariantMap& arguments);

  private:
    static constexpr const char* _tag = "DownloadFlow";
    host::VideoInfoMethods* _channel = nullptr;
    Account _account;
    bool _listening = false;
    std::optional<QString> _userId;
    bool _disposed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The points watch timer as the player drives it: reset and start at each session start,
// stop when the player goes, and the ten-minute mark. The provider gives the points
// programme's timer (vendor/dazovare_watch_timer.h); this base only keeps the mark (tests).
class PlaybackWatchTimer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void resetAccumulated() { _setReached(false); }
    virtual void start() { _running = true; }
    virtual void stop() { _running = false; }
    virtual void startUnlessCompleted() { start(); }
    virtual void consumeThresholdReached() { _setReached(false); }
    [[nodiscard]] virtual bool thresholdReached() const { return _reached; }
    [[nodiscard]] virtual bool isRunning() const { return _running; }

  signals:
    // Raised when the ten-minute mark is reached.
    void thresholdReachedChanged(bool reached);

  protected:
    void _setReached(bool reached) {
        if (reached == _reached) return;
        _reached = reached;
        emit thresholdReachedChanged(reached);
    }

  private:
    bool _running = false;
    bool _reached = false;
};

// Playback.
inline const StateProvider<bool> abortTuneProvider{"abortTuneProvider", false};

inline const StateProvider<bool> bufferingStateProvider{"bufferingStateProvider", false};

// The player's controller plays (false from a tune start or a controller swap until the
// new controller's playback starts).
inline const StateProvider<bool> videoControllerReadyProvider{"videoControllerReadyProvider",
                                                              false};

inline const Provider<VideoEventNotifier> videoEventProvider{
    "videoEventProvider", [](ProviderScope&) { return std::make_unique<VideoEventNotifier>(); }};

inline const Provider<VideoStreamStateNotifier> videoStreamStateNotifyProvider{
    "videoStreamStateNotifyProvider", [](ProviderScope& scope) {
        return std::make_unique<VideoStreamStateNotifier>(
            scope.read(playbackHostProvider).value().streamState, &scope.read(videoEventProvider));
    }};

inline const Provider<DovCloudDownloadFlow> dovCloudDownloadFlowProvider{
    "dovCloudDownloadFlowProvider", [](ProviderScope& scope) {
        return std::make_unique<DovCloudDownloadFlow>(
            scope.read(playbackHostProvider).value().videoInfo);
    }};

// The points programme's watch timer behind the player's interface.
[[nodiscard]] std::unique_ptr<PlaybackWatchTimer> makePlaybackWatchTimer(ProviderScope& scope);
inline const Provider<PlaybackWatchTimer> playbackWatchTimerProvider{"playbackWatchTimerProvider",
                                                                     &makePlaybackWatchTimer};

// The session heartbeat of the stream that plays. The default reports a lost session as a
// tuner notice; the composition root adds the overlay's part.
[[nodiscard]] std::unique_ptr<HeartbeatManager> makeHeartbeatManager(ProviderScope& scope,
                                                                     HeartbeatReporter reporter);
[[nodiscard]] HeartbeatReporter defaultHeartbeatReporter(ProviderScope& scope);
inline const Provider<HeartbeatManager> heartbeatManagerProvider{
    "heartbeatManagerProvider", [](ProviderScope& scope) {
        return makeHeartbeatManager(scope, defaultHeartbeatReporter(scope));
    }};

}  // namespace korvane
