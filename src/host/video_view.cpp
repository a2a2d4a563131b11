#include "host/video_view.h"

#include "host/mpv_player_controller.h"

#include <mpv/render_gl.h>

#include <mpv/client.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <link.h>

namespace korvane::host {

namespace {

void* procAddress(void*, const char* name) {
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

// A core that does not answer that request within this time is ended all the same.
constexpr int kRetireLimitMs = 2000;

// Ending a core waits for its threads (demuxer, decoders, network) to stop: on a worker.
// The global pool is waited for at exit.
void endCore(mpv_handle* core) {
    QThreadPool::globalInstance()->start([core] { mpv_terminate_destroy(core); });
}

void loadOpenGlLibraries() {
    // A GLX vendor other than Mesa's, named for this process, does not use these.
    const char* vendorName = std::getenv("__GLX_VENDOR_LIBRARY_NAME");
    if (vendorName != nullptr && *vendorName != '\0' && std::strcmp(vendorName, "mesa") != 0)
        return;
    // Opened as the GLX dispatcher and Mesa's loader open them, and never closed, so their
    // own opens later only count a reference.
    void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (vendor == nullptr) return;
    // Mesa's drivers are one file under every driver's name, in dri/ beside its libraries.
    char dir[4096] = {};
    if (dlinfo(vendor, RTLD_DI_ORIGIN, dir) != 0) return;
    const char* drivers = std::getenv("LIBGL_DRIVERS_PATH");
    std::string driver =
        drivers != nullptr && *drivers != '\0' && std::strchr(drivers, ':') == nullptr
            ? std::string(drivers)
            : std::string(dir) + "/dri";
    driver += "/swrast_dri.so";
    (void)dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

}  // namespace

void startLoadingOpenGlLibraries() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Nothing waits for it: a process that ends first waits for the open in progress only.
    std::thread(loadOpenGlLibraries).detach();
}

MpvVideoView::MpvVideoView(QWidget* parent) : QOpenGLWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (_render) mpv_render_context_report_swap(_render);
    });
}

MpvVideoView::~MpvVideoView() {
    _finishAllRetiring();
    if (_controller) releaseRenderContext(_controller);
    // The GL context goes after this part of the view.
    if (context()) disconnect(context(), nullptr, this, nullptr);
}

void MpvVideoView::setController(VideoPlayerController* controller) {
    auto* mpv = qobject_cast<MpvPlayerController*>(controller);
    if (mpv == _controller) return;
    if (_controller) {
        MpvPlayerController* old = _controller;
        // The old player may still be playing: its picture is taken down without waiting.
        if (_render) {
            _retireRenderContext(old);
        } else {
            releaseRenderContext(old);
        }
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

void MpvVideoView::_retireRenderContext(MpvPlayerController* controller) {
    // The controller notes its video track before the picture goes.
    controller->renderContextFreed(this);
    auto owned = std::make_unique<Retiring>();
    Retiring* r = owned.get();
    r->view = this;
    r->render = std::exchange(_render, nullptr);
    r->owner = controller;
    _controller = nullptr;
    _retiring.push_back(std::move(owned));
    mpv_render_context_set_update_callback(r->render, &MpvVideoView::_onRetiringUpdate, r);
    // The controller reads its core's events: it passes the answer on (videoTakenDown).
    controller->takeVideoDown(this);
    _limitRetiring(r);
    update();
}

void MpvVideoView::_limitRetiring(Retiring* r) {
    QTimer::singleShot(kRetireLimitMs, this, [this, r] {
        if (_isRetiring(r)) _finishRetiring(r);
    });
}

MpvVideoView::Retiring* MpvVideoView::_retiringOf(const MpvPlayerController* controller) const {
    if (!controller) return nullptr;
    const auto it = std::find_if(
        _retiring.begin(), _retiring.end(),
        [controller](const std::unique_ptr<Retiring>& x) { return x->owner == controller; });
    return it == _retiring.end() ? nullptr : it->get();
}

void MpvVideoView::videoTakenDown(MpvPlayerController* controller) {
    if (Retiring* r = _retiringOf(controller); r && !r->core) _finishRetiring(r);
}

void MpvVideoView::finishRetiring(MpvPlayerController* controller) {
    if (Retiring* r = _retiringOf(controller)) _finishRetiring(r);
}

bool MpvVideoView::stayUntilRetired() {
    if (_retiring.empty()) return false;
    QWidget* top = window();
    // A window that closes (or was never shown) takes its views along.
    if (top == this || !top->isVisible()) return false;
    // Within its window the view keeps its GL context, which the render contexts need until
    // they are freed; a reparented widget is hidden.
    setParent(top);
    _deleteWhenRetired = true;
    return true;
}

void MpvVideoView::retire(MpvPlayerController* controller, mpv_handle* core) {
    if (!core) return;
    if (Retiring* r = _retiringOf(controller); r && !r->core) {
        // The render context is on its way down already: its core goes with it, and this view
        // reads its events from now on.
        r->core = core;
        r->owner = nullptr;
        mpv_set_wakeup_callback(core, &MpvVideoView::_onRetiringWakeup, r);
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                if (_isRetiring(r)) _drainRetiring(r);
            },
            Qt::QueuedConnection);
        return;
    }
    if (controller != _controller || !_render) {
        if (controller && controller == _controller) {
            _controller = nullptr;
            update();
        }
        endCore(core);
        return;
    }
    auto owned = std::make_unique<Retiring>();
    Retiring* r = owned.get();
    r->view = this;
    r->core = core;
    r->render = std::exchange(_render, nullptr);
    _controller = nullptr;
    _retiring.push_back(std::move(owned));
    // The video output's last frames are taken without drawing (the view shows black now),
    // and the core's events are read here until it says its video is down.
    mpv_render_context_set_update_callback(r->render, &MpvVideoView::_onRetiringUpdate, r);
    mpv_set_wakeup_callback(core, &MpvVideoView::_onRetiringWakeup, r);
    // Without a video track (and no window forced) libmpv closes its video output.
    const char* none = "no";
    if (mpv_set_property_async(core, MpvPlayerController::kVideoDownReply, "vid", MPV_FORMAT_STRING,
                               &none) < 0) {
        _finishRetiring(r);
        update();
        return;
    }
    _limitRetiring(r);
    // Events that came before the wake-up was set.
    QMetaObject::invokeMethod(
        this,
        [this, r] {
            if (_isRetiring(r)) _drainRetiring(r);
        },
        Qt::QueuedConnection);
    update();
}

bool MpvVideoView::_isRetiring(const Retiring* r) const {
    return std::any_of(_retiring.begin(), _retiring.end(),
                       [r](const std::unique_ptr<Retiring>& x) { return x.get() == r; });
}

void MpvVideoView::_onRetiringWakeup(void* context) {
    // mpv's thread: the callback is cleared before `r` goes, and a call still queued when
    // the view goes is dropped with it.
    auto* r = static_cast<Retiring*>(context);
    MpvVideoView* view = r->view;
    QMetaObject::invokeMethod(
        view,
        [view, r] {
            if (view->_isRetiring(r)) view->_drainRetiring(r);
        },
        Qt::QueuedConnection);
}

void MpvVideoView::_onRetiringUpdate(void* context) {
    auto* r = static_cast<Retiring*>(context);
    MpvVideoView* view = r->view;
    QMetaObject::invokeMethod(
        view,
        [view, r] {
            if (view->_isRetiring(r)) view->_serveRetiring(r);
        },
        Qt::QueuedConnection);
}

void MpvVideoView::_serveRetiring(Retiring* r) {
    if (!(mpv_render_context_update(r->render) & MPV_RENDER_UPDATE_FRAME)) return;
    // The video output waits until its frame is taken and its swap reported.
    const bool gl = context() && context()->isValid();
    if (gl) makeCurrent();
    int skip = 1;
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(r->render, params);
    mpv_render_context_report_swap(r->render);
    if (gl) doneCurrent();
}

void MpvVideoView::_drainRetiring(Retiring* r) {
    bool down = false;
    for (;;) {
        mpv_event* e = mpv_wait_event(r->core, 0);
        if (!e || e->event_id == MPV_EVENT_NONE) break;
        if ((e->event_id == MPV_EVENT_SET_PROPERTY_REPLY &&
             e->reply_userdata == MpvPlayerController::kVideoDownReply) ||
            e->event_id == MPV_EVENT_SHUTDOWN)
            down = true;
    }
    if (down) _finishRetiring(r);
}

void MpvVideoView::_finishRetiring(Retiring* r) {
    const auto it = std::find_if(_retiring.begin(), _retiring.end(),
                                 [r](const std::unique_ptr<Retiring>& x) { return x.get() == r; });
    if (it == _retiring.end()) return;
    std::unique_ptr<Retiring> owned = std::move(*it);
    _retiring.erase(it);
    // No callback after these return (mpv takes its locks for them).
    if (r->core) mpv_set_wakeup_callback(r->core, nullptr, nullptr);
    mpv_render_context_set_update_callback(r->render, nullptr, nullptr);
    const bool gl = context() && context()->isValid();
    if (gl) makeCurrent();
    mpv_render_context_free(r->render);
    if (gl) doneCurrent();
    if (r->core) endCore(r->core);
    if (_deleteWhenRetired && _retiring.empty()) deleteLater();
}

void MpvVideoView::_finishAllRetiring() {
    while (!_retiring.empty()) _finishRetiring(_retiring.front().get());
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
        context(), &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            _finishAllRetiring();
            _freeRenderContext();
        },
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
