/*
 * Keeps a player's current value and fans changes out to its listeners, and keeps the table that
 * finds controllers by id. A controller enters the registry on construction and leaves through
 * unregister(). New values come in through setValue(), which drops equal ones, then tells media
 * listeners, the signal and plain listeners in that order.
 */
#include "host/video_player.h"

namespace korvane::host {

VideoPlayerController::VideoPlayerController(VideoPlayerRegistry* registry, QObject* parent)
    : QObject(parent), _registry(registry) {
    // Without a registry the id stays -1, which unregister() takes as nothing to remove.
    if (registry) _playerId = registry->_add(this);
}

VideoPlayerController::~VideoPlayerController() { unregister(); }

void VideoPlayerController::unregister() {
    if (_registry && _playerId >= 0) _registry->_remove(_playerId);
    // Clearing the pointer makes a second call, such as the destructor's, do nothing.
    _registry = nullptr;
}

int VideoPlayerController::addListener(std::function<void()> listener) {
    const int id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void VideoPlayerController::removeListener(int id) { _listeners.erase(id); }

void VideoPlayerController::addMediaListener(MediaPacketListener* listener) {
    if (listener && !_mediaListeners.contains(listener)) _mediaListeners.append(listener);
}

void VideoPlayerController::removeMediaListener(MediaPacketListener* listener) {
    _mediaListeners.removeAll(listener);
}

void VideoPlayerController::deliverMediaPacket(const MediaPacket& packet) {
    const auto listeners = _mediaListeners;
    for (MediaPacketListener* l : listeners) {
        // The loop walks a copy, so a listener removed by an earlier one is skipped, and one added
        // meanwhile waits for the next packet.
        if (_mediaListeners.contains(l)) l->onMediaPacket(packet);
    }
}

void VideoPlayerController::setValue(const VideoPlayerValue& next) {
    if (next == _value) return;
    const bool clock = next.positionMs != _value.positionMs || next.isPlaying != _value.isPlaying;
    _value = next;
    if (clock) {
        const auto media = _mediaListeners;
        for (MediaPacketListener* l : media) {
            if (_mediaListeners.contains(l)) l->onMediaClock(_value.positionMs, _value.isPlaying);
        }
    }
    emit valueChanged();
    // A listener may remove itself or others while being told.
    std::vector<int> ids;
    ids.reserve(_listeners.size());
    for (const auto& [id, _] : _listeners) ids.push_back(id);
    for (int id : ids) {
        auto it = _listeners.find(id);
        if (it == _listeners.end()) continue;
        // The copy keeps the callable alive if it removes its own entry while running.
        auto copy = it->second;
        if (copy) copy();
    }
}

int VideoPlayerRegistry::_add(VideoPlayerController* controller) {
    const int id = _next++;
    _players.insert(id, controller);
    return id;
}

int VideoPlayerRegistry::count() const {
    int n = 0;
    // A QPointer turns null when its controller is destroyed, so such entries are not counted.
    for (const auto& p : _players) n += p ? 1 : 0;
    return n;
}

}  // namespace korvane::host
