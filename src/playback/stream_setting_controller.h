#pragma once

#include "core/future.h"
#include "core/state/provider_scope.h"

#include <QString>

namespace korvane {

// The index of the chosen audio track (0 the first audio, 1 the second).
inline const StateProvider<int> selectedAudioProvider{"selectedAudioProvider", 0};

// The audio track of the platform player, through "video_player/stream_control_methods".
class StreamControllerService final {
  public:
    explicit StreamControllerService(ProviderScope& scope) : _scope(scope) {}
    void initSetting();
    // "set_audio_track"; the answer is the host's result code, 0 when done (then the index
    // becomes the selection).
    Future<int> setAudioTrack(int playerId, int trackIndex);
    void commitCurrentSetting(int playerId);
    [[nodiscard]] QString getCurrentAudioName() const;
    [[nodiscard]] int getCurrentAudioTrackIndex() const;

  private:
    ProviderScope& _scope;
};

inline const Provider<StreamControllerService> streamControllServiceProvider{
    "streamControllServiceProvider",
    [](ProviderScope& scope) { return std::make_unique<StreamControllerService>(scope); }};

}  // namespace korvane
