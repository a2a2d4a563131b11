/*
 * Passes a controller's notifications on to one callback. The controller is subscribed to in the
 * constructor, so notifications that come before addListener are dropped.
 */
#include "playback/video_player_controller_listner.h"

namespace korvane {

VideoPlayerControllerListner::VideoPlayerControllerListner(
    QString name, host::VideoPlayerControllerPtr controller)
    : _name(std::move(name)), _controller(std::move(controller)) {
    if (_controller) {
        _listenerId = _controller->addListener([this] {
            if (!_disposed && _callback) _callback();
        });
    }
}

void VideoPlayerControllerListner::addListener(std::function<void()> callback) {
    if (!_callback) _callback = std::move(callback);
}

void VideoPlayerControllerListner::dispose() {
    if (_disposed) return;
    // Must come before the reset below, which lets go of the controller; id 0 means nothing was
    // registered.
    if (_controller && _listenerId) _controller->removeListener(_listenerId);
    _disposed = true;
    _callback = {};
    _controller.reset();
}

}  // namespace korvane
