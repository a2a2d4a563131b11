#pragma once

#include "ui/text_view.h"
#include "ui/ui_clock.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace korvane::ui {

// Where a transient message stands at a moment of its life.
struct ToastFrame {
    enum class Phase { entering, shown, leaving, gone };
    Phase phase = Phase::entering;
    double controller = 0;  // 0 hidden .. 1 in place
    double curved = 0;      // the eased value that the slide and the fade follow
};

// The life of a transient message: in over `inMs` from its creation, out over `outMs` from
// `dismissAtMs` after its creation (from wherever the entry had got to), then gone; eased
// with the kit's ease-out.
[[nodiscard]] ToastFrame transientFrameAt(qint64 elapsedMs, double inMs, double outMs,
                                          double dismissAtMs);

// A short message in a band across the whole width of its host, along its top or bottom
// edge: it slides in from beyond that edge while its text fades in, stays, goes back the
// same way and deletes itself. A clock drives it, so tests move time by hand. The toasts
// and the snack bar are such bands.
class TransientBand : public QWidget {
    Q_OBJECT
  public:
    enum class Edge { top, bottom };
    struct Look {
        TextLook text;
        Qt::Alignment alignment = Qt::AlignCenter;
        QColor background;
        QMargins padding;
        int minimumHeight = 0;
        bool fadesBackground = false;  // the background fades with the text
    };
    struct Timing {
        double inMs = 0;
        double outMs = 0;
        double dismissAtMs = 0;
    };

    [[nodiscard]] const QString& message() const { return _message; }
    [[nodiscard]] ToastFrame frame() const { return _frame; }
    [[nodiscard]] QColor background() const { return _look.background; }
    [[nodiscard]] QColor textColor() const { return _look.text.color; }
    // The band's top edge when in place.
    [[nodiscard]] int restingY() const;
    // Whether it has gone or been taken off.
    [[nodiscard]] bool hasEnded() const { return _ended; }

    // Reads the clock and moves the band to where it should be now (a timer calls it every
    // frame; tests with a hand-moved clock call it after moving it).
    void tick();

  protected:
    TransientBand(QWidget* host, const QString& message, Edge edge, Look look, Timing timing,
                  const UiClock& clock);

    // Hides it and deletes it later; the band is over.
    void end();

    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _layout();

    QPointer<QWidget> _host;
    QString _message;
    Edge _edge;
    Look _look;
    Timing _timing;
    const UiClock& _clock;
    qint64 _createdAt;
    ToastFrame _frame;
    TextView* _text;
    QTimer _ticker;
    bool _ended = false;
};

}  // namespace korvane::ui
