#include "host/video_view.h"

#include "host/mpv_player_controller.h"

#include <mpv/render_gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace korvane::host {

namespace {

void* procAddress(void*, const char* name) {
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

}  // namespace

MpvVideoView::MpvVideoView(QWidget* parent) : QOpenGLWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (_render) mpv_render_context_report_swap(_render);
    });
}

MpvVideoView::~MpvVideoView() {
    if (_controller) releaseRenderContext(_controller);
    // The GL context goes after this part of the view.
    if (context()) disconnect(context(), nullptr, this, nullptr);
}

void MpvVideoView::setController(VideoPlayerController* controller) {
    auto* mpv = qobject_cast<MpvPlayerController*>(controller);
    if (mpv == _controller) return;
    if (_controller) {
        MpvPlayerController* old = _controller;
        releaseRenderContext(old);
        old->attachView(nullptr);
    }
    _controller = nullptr;
    if (mpv && mpv->options().video) mpv->attachView(this);
    update();
}

void MpvVideoView::showController(MpvPlayerController* controller) {
    if (_controller && _controller != controller) releaseRenderContext(_controller);
    _controller = controller;
    if (context() && context()->isValid()) {
        makeCurrent();
        _createRenderContext();
        doneCurrent();
    }
    update();
}

void MpvVideoView::releaseRenderContext(MpvPlayerController* controller) {
    if (controller != _controller) return;
    _freeRenderContext();
    _controller = nullptr;
    update();
}

void MpvVideoView::_freeRenderContext() {
    if (!_render) return;
    // The controller notes its video track before the picture goes.
    if (_controller) _controller->renderContextFreed(this);
    if (context()) makeCurrent();
    mpv_render_context_set_update_callback(_render, nullptr, nullptr);
    mpv_render_context_free(_render);
    _render = nullptr;
    if (context()) doneCurrent();
}

void MpvVideoView::_createRenderContext() {
    if (_render || !_controller || !_controller->handle()) return;
    mpv_opengl_init_params gl{&procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&_render, _controller->handle(), params) < 0) {
        _render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(_render, &MpvVideoView::_onUpdate, this);
    _controller->renderContextCreated(this);
}

void MpvVideoView::_onUpdate(void* context) {
    // mpv's thread; cleared before the render context is freed.
    auto* self = static_cast<MpvVideoView*>(context);
    QMetaObject::invokeMethod(
        self,
        [self] {
            if (self->_render &&
                (mpv_render_context_update(self->_render) & MPV_RENDER_UPDATE_FRAME)) {
                self->update();
            }
        },
        Qt::QueuedConnection);
}

void MpvVideoView::initializeGL() {
    // Qt makes the widget a new GL context when it moves to another window: the render
    // context goes with the old one (still current when this is emitted) and is made again
    // on the new one in the next initializeGL. Within one window the context stays, so the
    // view can move between parents without the picture stopping.
    connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { _freeRenderContext(); },
        Qt::DirectConnection);
    _createRenderContext();
}

void MpvVideoView::paintGL() {
    QOpenGLFunctions* f = context()->functions();
    if (!_render) {
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()),
                       static_cast<int>(width() * ratio), static_cast<int>(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(_render, params);
    ++_frames;
    if (_controller) _controller->frameShown();
    emit frameRendered();
}

void prepareWindowForVideo(QWidget* window) {
    if (window == nullptr || !window->isWindow()) return;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    // A shown OpenGL child makes the window compose GL children from its first frame on, so
    // its native window is an OpenGL one from the start. It is a pixel under everything else
    // and never draws.
    auto* gl = new QOpenGLWidget(window);
    gl->setObjectName(QStringLiteral("videoReadyView"));
    gl->setAttribute(Qt::WA_TransparentForMouseEvents);
    gl->setFocusPolicy(Qt::NoFocus);
    gl->setGeometry(0, 0, 1, 1);
    gl->lower();
    gl->show();
}

}  // namespace korvane::host
