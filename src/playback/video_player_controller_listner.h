#pragma once

#include "host/video_player.h"

#include <QString>

#include <functional>

namespace korvane {

// Holds at most one listener on one controller; after `dispose` it is never called again.
class VideoPlayerControllerListner final {
  public:
    VideoPlayerControllerListner(QString name, host::VideoPlayerControllerPtr controller);
    ~VideoPlayerControllerListner() { dispose(); }
    VideoPlayerControllerListner(const VideoPlayerControllerListner&) = delete;
    VideoPlayerControllerListner& operator=(const VideoPlayerControllerListner&) = delete;

    // The first listener given is kept; later ones are ignored.
    void addListener(std::function<void()> callback);
    void dispose();
    [[nodiscard]] const QString& name() const { return _name; }
    [[nodiscard]] bool isDisposed() const { return _disposed; }

  private:
    QString _name;
    host::VideoPlayerControllerPtr _controller;
    std::function<void()> _callback;
    int _listenerId = 0;
    bool _disposed = false;
};

}  // namespace korvane
