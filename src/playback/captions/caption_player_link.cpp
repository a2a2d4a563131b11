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

}  // namespace korvane
