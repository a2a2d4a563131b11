#pragma once

// What watches the mini player once the player screen has gone, and the one way every
// player in the overlay is stopped. While the mini player plays, a recording's video error,
// the tuner going to standby, a refused rating change of a recording still being recorded
// and a used-up cloud download volume each stop it and raise the global error dialog of
// their code (the heartbeat's failure arrives through the overlay state's error code).

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "playback/playback_providers.h"
#include "playback/video_player_controller_listner.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

namespace korvane {

// The error codes of the stops.
inline constexpr quint32 kErrPlayerVideoErrOccurred = 0x90000011;
inline constexpr quint32 kErrTunerDisconnected = 0x9000000d;
inline constexpr quint32 kErrParentalRestricted = 0x8002f023;
inline constexpr quint32 kErrCloudRecDownloadOver = 0x90000000;

// Stops whatever the overlay plays: the tune aborted, the playing flag cleared, a
// recording's resume position saved (not waited for), the video information closed, the
// kept controller paused and disposed, the heartbeat stopped, and then the handing-over
// screen's clean-up run. Works in every mode; raises no dialog.
Future<void> stopPinpPlay(ProviderScope& scope);
// Raises the global error dialog of `code`, then starts stopPinpPlay without waiting.
void stopPinpForErr(ProviderScope& scope, quint32 code);

class MiniPlayerSupervision final : public QObject {
    Q_OBJECT
  public:
    explicit MiniPlayerSupervision(ProviderScope& scope, QObject* parent = nullptr);
    ~MiniPlayerSupervision() override;

    // Begins watching the overlay state's kept controller (the mode has become mini).
    void start();
    // Closes every listener (the mode has left mini); nothing is raised afterwards.
    void stop();
    [[nodiscard]] bool isActive() const { return _active; }

  private:
    void _onControllerValue();
    void _onVideoEvent(const std::optional<VideoEvent>& next);
    void _onContentList(const QList<QVariantMap>& previous, const QList<QVariantMap>& next);

    ProviderScope& _scope;
    bool _active = false;
    QList<QMetaObject::Connection> _connections;
    std::unique_ptr<VideoPlayerControllerListner> _vpc;
};

}  // namespace korvane
