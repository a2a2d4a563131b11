#include "playback/captions/caption_player_link.h"

#include "playback/captions/subtitle_metadata_bridge.h"

namespace korvane {

CaptionPlayerLink::CaptionPlayerLink(host::CaptionPacketGate* gate, SubtitleMetadataBridge* bridge)
    : _gate(gate), _bridge(bridge) {}

void CaptionPlayerLink::setBridge(SubtitleMetadataBridge* bridge) { _bridge = bridge; }

void CaptionPlayerLink::onPlayerPosition(qint64 positionMs) {
    if (_gate) _gate->setPosition(positionMs);
}

void CaptionPlayerLink::onPlayerBuffering(bool buffering) {
    if (_bridge) _bridge->setBuffering(buffering);
}

void CaptionPlayerLink::onPlayerSpeed(double speed) {
    if (_bridge) _bridge->setPlaybackSpeed(speed);
}

void CaptionPlayerLink::onContentChanged(bool newStream) {
    // A new stream starts a new time line; a seek keeps it, but what was held for the old
    // position is no longer wanted.
    if (_gate) {
        if (newStream) {
            _gate->clear();
        } else {
            _gate->dropHeld();
        }
    }
    if (_bridge) _bridge->notifyContentChanged(newStream);
}

ControllerCaptionFeed::ControllerCaptionFeed(host::VideoPlayerController* controller,
                                             CaptionPlayerListener* listener)
    : _controller(controller), _listener(listener) {
    if (!_controller || !_listener) return;
    _controller->addMediaListener(this);
    _valueListener = _controller->addListener([this] {
        if (!_controller) return;
        const host::VideoPlayerValue& v = _controller->value();
        if (v.isBuffering != _buffering) {
            _buffering = v.isBuffering;
            _listener->onPlayerBuffering(_buffering);
        }
        if (v.playbackSpeed != _speed) {
            _speed = v.playbackSpeed;
            _listener->onPlayerSpeed(_speed);
        }
    });
}

ControllerCaptionFeed::~ControllerCaptionFeed() {
    if (!_controller) return;
    _controller->removeMediaListener(this);
    _controller->removeListener(_valueListener);
}

void ControllerCaptionFeed::onMediaClock(qint64 positionMs, bool playing) {
    Q_UNUSED(playing);
    if (_listener) _listener->onPlayerPosition(positionMs);
}

}  // namespace korvane
