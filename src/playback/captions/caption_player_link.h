#pragma once

// What the caption pipeline needs to hear from the player: its position on the stream's
// time line (which releases the caption packets held for it), buffering, speed, and the
// moments the content changes or a seek begins. The player calls a `CaptionPlayerListener`;
// `CaptionPlayerLink` passes each call on to the packet gate and the caption clock.

#include "core/state/provider_scope.h"
#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "host/video_player.h"

#include <QPointer>

#include <memory>

namespace korvane {

class SubtitleMetadataBridge;

class CaptionPlayerListener {
  public:
    virtual ~CaptionPlayerListener() = default;
    // The player's position in ms on the stream's time line (0 at the first segment it
    // played).
    virtual void onPlayerPosition(qint64 positionMs) = 0;
    virtual void onPlayerBuffering(bool buffering) = 0;
    virtual void onPlayerSpeed(double speed) = 0;
    // A new stream (`newStream`: a session start) or the start of a seek.
    virtual void onContentChanged(bool newStream) = 0;
};

class CaptionPlayerLink final : public CaptionPlayerListener {
  public:
    CaptionPlayerLink(host::CaptionPacketGate* gate, SubtitleMetadataBridge* bridge);
    void setBridge(SubtitleMetadataBridge* bridge);
    void onPlayerPosition(qint64 positionMs) override;
    void onPlayerBuffering(bool buffering) override;
    void onPlayerSpeed(double speed) override;
    void onContentChanged(bool newStream) override;

  private:
    QPointer<host::CaptionPacketGate> _gate;
    QPointer<SubtitleMetadataBridge> _bridge;
};

// Feeds a player controller's clock, buffering and speed to a caption listener. The
// caption packets themselves come through the proxy's gate, not with the controller.
class ControllerCaptionFeed final : public host::MediaPacketListener {
  public:
    ControllerCaptionFeed(host::VideoPlayerController* controller, CaptionPlayerListener* listener);
    ~ControllerCaptionFeed() override;
    ControllerCaptionFeed(const ControllerCaptionFeed&) = delete;
    ControllerCaptionFeed& operator=(const ControllerCaptionFeed&) = delete;

    void onMediaPacket(const host::MediaPacket&) override {}
    void onMediaClock(qint64 positionMs, bool playing) override;

  private:
    QPointer<host::VideoPlayerController> _controller;
    CaptionPlayerListener* _listener;
    int _valueListener = 0;
    bool _buffering = false;
    double _speed = 1.0;
};

// The host's caption channels, one each for the process, installed by the composition
// root: the gate the proxy hands caption PES to ("subtitle_metadata") and the built-in
// sound player ("subtitle_internal_sound"). Null where the host has none.
struct CaptionHostChannels {
    host::CaptionPacketGate* metadata = nullptr;
    host::InternalSoundChannel* sounds = nullptr;
};

inline const Provider<CaptionHostChannels> captionHostChannelsProvider{
    "captionHostChannelsProvider",
    [](ProviderScope&) { return std::make_unique<CaptionHostChannels>(); }};

}  // namespace korvane
