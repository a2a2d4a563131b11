// A bare Qt Widgets window: shows itself, prints the milliseconds from main to its first frame
// and the clock at it (microseconds since the epoch, for the time from exec), and quits.
// Built a second time with a pixel-sized OpenGL child, as the app's window has, so that the
// window composes through OpenGL from its first frame: the floor for that composition.
// Built a third time linked with the Qt libraries the app links (network, OpenGL widgets, SVG,
// D-Bus, zlib), drawing nothing more: what loading them costs before main() on its own.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#if defined(BARE_WINDOW_WITH_OPENGL) || defined(BARE_WINDOW_WITH_APP_LIBRARIES)
#include <QOpenGLWidget>
#endif
#ifdef BARE_WINDOW_WITH_APP_LIBRARIES
#include <zlib.h>
#include <QDBusConnection>
#include <QSvgRenderer>
#include <QTcpServer>
#endif

#include <chrono>
#include <cstdio>

namespace {

class Window final : public QLabel {
  public:
    explicit Window(QElapsedTimer& t) : _t(t) {}

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint && !_done) {
            _done = true;
            QTimer::singleShot(0, [this] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf(
                    "%lld %lld\n", static_cast<long long>(_t.elapsed()),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QLabel::event(e);
    }

  private:
    QElapsedTimer& _t;
    bool _done = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer t;
    t.start();
#ifdef BARE_WINDOW_WITH_APP_LIBRARIES
    // One use of each library, never taken, keeps it linked however the linker is set up.
    if (argc < 0) {
        std::printf("%p %p %p %p %p\n", static_cast<const void*>(&QTcpServer::staticMetaObject),
                    static_cast<const void*>(&QOpenGLWidget::staticMetaObject),
                    static_cast<const void*>(&QSvgRenderer::staticMetaObject),
                    reinterpret_cast<void*>(&QDBusConnection::sessionBus),
                    reinterpret_cast<void*>(&zlibVersion));
    }
#endif
    QApplication app(argc, argv);
    Window w(t);
    w.setText(QStringLiteral("ホーム"));
    w.resize(1280, 800);
#ifdef BARE_WINDOW_WITH_OPENGL
    auto* gl = new QOpenGLWidget(&w);
    gl->setGeometry(0, 0, 1, 1);
    gl->lower();
    gl->show();
#endif
    w.show();
    return app.exec();
}
