#pragma once

#include "ui/ui_clock.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace korvane::ui {

class TextView;

// The toast's background: the theme's primary colour, or the points programme's yellow.
enum class ToastType { common, dazovare };

// Where a toast stands at a moment of its life.
struct ToastFrame {
    enum class Phase { entering, shown, leaving, gone };
    Phase phase = Phase::entering;
    double controller = 0;  // 0 hidden .. 1 in place
    double curved = 0;      // the eased value that the slide and the fade follow
};

// The toast's timing: in over 300 ms from its creation, out over 250 ms from `sec` seconds
// after its creation (from wherever the entry had got to), then gone.
[[nodiscard]] ToastFrame toastFrameAt(qint64 elapsedMs, int sec);

[[nodiscard]] QColor toastBackground(ToastType type, const QWidget* context);

// One toast: a band across the window at its top edge (the bottom edge on the TV edition)
// that slides and fades in, stays, and leaves by itself. Each toast lives on its own.
class TopOverlayToast final : public QWidget {
    Q_OBJECT
  public:
    TopOverlayToast(QWidget* window, const QString& message, ToastType type, int sec,
                    const UiClock& clock);

    [[nodiscard]] const QString& message() const { return _message; }
    [[nodiscard]] ToastType type() const { return _type; }
    [[nodiscard]] ToastFrame frame() const { return _frame; }
    [[nodiscard]] QColor background() const;
    [[nodiscard]] QColor textColor() const;
    // The band's top edge when in place, and the slide's current displacement.
    [[nodiscard]] int restingY() const;

    // Reads the clock and moves the toast to where it should be now (a timer calls it
    // every frame; tests with a hand-moved clock call it after moving it).
    void tick();

  protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _layout();

    QPointer<QWidget> _window;
    QString _message;
    ToastType _type;
    int _sec;
    const UiClock& _clock;
    qint64 _createdAt;
    ToastFrame _frame;
    TextView* _text;
    QTimer _ticker;
};

// Shows a short message in a toast after the current frame; nothing when `context` is gone
// by then. Returns at once. `clock` is for tests (none: the real clock).
void showTopOverlayToast(QWidget* context, const QString& message, int sec = 3,
                         ToastType type = ToastType::common, const UiClock* clock = nullptr);

// The toasts now on the window of `widget`, oldest first.
[[nodiscard]] QList<TopOverlayToast*> activeToasts(const QWidget* widget);

}  // namespace korvane::ui
