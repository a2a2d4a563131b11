#pragma once

// The playback engine's providers: the player's last event, the native stream-state
// callbacks, the cloud download flow and the tune and buffering flags.

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include "core/state/provider_scope.h"

namespace korvane {

// The player's last event. An error stays until it is cleared.
struct VideoEvent {
    QString kind;  // e.g. "BufferingStarted", "BufferingEnded", "VideoErrorOccurred"
    QVariantMap data;
    [[nodiscard]] bool isError() const { return kind == QLatin1String("VideoErrorOccurred"); }
    friend bool operator==(const VideoEvent&, const VideoEvent&) = default;
};

class VideoEventNotifier : public StateNotifier<std::optional<VideoEvent>> {
  public:
    void emitEvent(const VideoEvent& event);
    void clear() { set(std::nullopt); }
};

// The native stream-state callbacks, started and stopped through the notifier; the
// playback engine puts the real channel behind it.
class VideoStreamStateNotifier {
  public:
    virtual ~VideoStreamStateNotifier() = default;
    virtual void start() { _started = true; }
    virtual void stop() { _started = false; }
    [[nodiscard]] bool started() const { return _started; }

  private:
    bool _started = false;
};

// The cloud download flow of a recording kept in the cloud store (true at creation).
class DovCloudDownloadFlow : public StateNotifier<bool> {
  public:
    DovCloudDownloadFlow() : StateNotifier<bool>(true) {}
};

// Playback.
inline const StateProvider<bool> abortTuneProvider{"abortTuneProvider", false};

inline const StateProvider<bool> bufferingStateProvider{"bufferingStateProvider", false};

inline const Provider<VideoEventNotifier> videoEventProvider{
    "videoEventProvider", [](ProviderScope&) { return std::make_unique<VideoEventNotifier>(); }};

inline const Provider<VideoStreamStateNotifier> videoStreamStateNotifyProvider{
    "videoStreamStateNotifyProvider",
    [](ProviderScope&) { return std::make_unique<VideoStreamStateNotifier>(); }};

inline const Provider<DovCloudDownloadFlow> dovCloudDownloadFlowProvider{
    "dovCloudDownloadFlowProvider",
    [](ProviderScope&) { return std::make_unique<DovCloudDownloadFlow>(); }};

}  // namespace korvane
