// A bare Qt Widgets window: shows itself, prints the milliseconds from main to its first frame
// and the clock at it (microseconds since the epoch, for the time from exec), and quits.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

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
    QApplication app(argc, argv);
    Window w(t);
    w.setText(QStringLiteral("ホーム"));
    w.resize(1280, 800);
    w.show();
    return app.exec();
}
