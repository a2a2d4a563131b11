#pragma once

#include "host/mpv_player_controller.h"

#include <QOpenGLWidget>
#include <QPointer>

struct mpv_render_context;

namespace korvane::host {

// The picture of an MpvPlayerController: an OpenGL widget that makes the controller's render
// context on its own GL context and draws each new frame. One view shows one controller at a
// time; giving it another (or destroying the view) frees the render context first, so the
// controller can go on in another view without reopening its stream. Moving a render context
// to another view makes libmpv drop and reselect the video track, which shows nothing until
// the decoder reaches the next keyframe; moving the view itself to another parent in the same
// window keeps its GL context and render context, and the picture goes on (the mini player's
// hand-over does that: `MpvPlayerController::view()` is the view the picture travels with).
class MpvVideoView final : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit MpvVideoView(QWidget* parent = nullptr);
    ~MpvVideoView() override;

    // Shows `controller` (null: nothing). A controller without a picture shows nothing.
    void setController(VideoPlayerController* controller);
    [[nodiscard]] MpvPlayerController* controller() const { return _controller; }
    [[nodiscard]] bool hasRenderContext() const { return _render != nullptr; }
    [[nodiscard]] qint64 framesRendered() const { return _frames; }

    // For MpvPlayerController.
    void showController(MpvPlayerController* controller);
    void releaseRenderContext(MpvPlayerController* controller);

  signals:
    void frameRendered();

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    static void _onUpdate(void* context);
    void _createRenderContext();
    void _freeRenderContext();

    QPointer<MpvPlayerController> _controller;
    mpv_render_context* _render = nullptr;
    qint64 _frames = 0;
};

// Makes a top-level window ready for video views before its native window exists: the first
// OpenGL view inside a window that was made without one replaces the window's native window,
// which flickers and loses the keyboard focus. Call it before the window is first shown; on a
// platform without OpenGL (offscreen) it does nothing.
void prepareWindowForVideo(QWidget* window);

}  // namespace korvane::host
