#pragma once

#include "host/mpv_player_controller.h"

#include <QOpenGLWidget>
#include <QPointer>

#include <memory>
#include <vector>

struct mpv_render_context;
struct mpv_handle;

namespace korvane::host {

// The picture of an MpvPlayerController: an OpenGL widget that makes the controller's render
// context on its own GL context and draws each new frame. One view shows one controller at a
// time; giving it another retires the old one's render context (see `retire`), so the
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
    // Takes over the render context of `controller`, which is being disposed, with its core
    // (also when the view already retires that render context): the video output is taken
    // down first while this view keeps serving it, then the render context is freed and the
    // core ended on a worker. Freeing it while the video output still waits for its frame to
    // be drawn would hold the loop until libmpv gives up waiting. A controller the view stops
    // showing while it plays on has its render context retired the same way, its core staying
    // its own.
    void retire(MpvPlayerController* controller, mpv_handle* core);
    // Players whose render context is still being taken down.
    [[nodiscard]] int retiringPlayers() const { return static_cast<int>(_retiring.size()); }
    // The answer to the "no video" request `controller` sent for this view.
    void videoTakenDown(MpvPlayerController* controller);
    // Frees the render context of `controller` that this view still retires, at once: the
    // controller is about to show its picture elsewhere.
    void finishRetiring(MpvPlayerController* controller);
    // For a view whose parent goes away while it still retires players: it moves to its
    // window, out of sight, and deletes itself once they are done, so the parent's end does
    // not wait for them. False (nothing done) when there is nothing to wait for, or when the
    // window itself is hidden or going away.
    bool stayUntilRetired();

  signals:
    void frameRendered();

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    struct Retiring {
        MpvVideoView* view = nullptr;
        // Null while the core is still its controller's: the controller reads its events.
        mpv_handle* core = nullptr;
        mpv_render_context* render = nullptr;
        MpvPlayerController* owner = nullptr;
    };
    static void _onUpdate(void* context);
    static void _onRetiringWakeup(void* context);
    static void _onRetiringUpdate(void* context);
    void _createRenderContext();
    void _freeRenderContext();
    void _retireRenderContext(MpvPlayerController* controller);
    void _limitRetiring(Retiring* r);
    [[nodiscard]] Retiring* _retiringOf(const MpvPlayerController* controller) const;
    void _serveRetiring(Retiring* r);
    void _drainRetiring(Retiring* r);
    void _finishRetiring(Retiring* r);
    void _finishAllRetiring();
    [[nodiscard]] bool _isRetiring(const Retiring* r) const;

    QPointer<MpvPlayerController> _controller;
    mpv_render_context* _render = nullptr;
    qint64 _frames = 0;
    std::vector<std::unique_ptr<Retiring>> _retiring;
    bool _deleteWhenRetired = false;
};

// Makes a top-level window ready for video views before its native window exists: the first
// OpenGL view inside a window that was made without one replaces the window's native window,
// which flickers and loses the keyboard focus. Call it before the window is first shown; on a
// platform without OpenGL (offscreen) it does nothing.
void prepareWindowForVideo(QWidget* window);

// Starts loading the X11 OpenGL libraries (the GLX vendor library and the Mesa driver) on a
// worker thread, so that the window's first OpenGL context finds them loaded. Call it right
// after the application object is made, while the other libraries are already loaded (an open
// in progress holds up the others). Off X11 (offscreen, Wayland), or without the libraries, it
// does nothing.
void startLoadingOpenGlLibraries();

}  // namespace korvane::host
