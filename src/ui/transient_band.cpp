/*
 * Runs a message band from creation to deletion as a function of elapsed clock time. tick()
 * computes the frame for the time since creation and applies it to text opacity, position and
 * repaint; a frame in phase gone makes it call end(). No frame builds on the one before, so late
 * or skipped ticks cause no drift.
 */
#include "ui/transient_band.h"

#include "ui/easing.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

ToastFrame transientFrameAt(qint64 elapsedMs, double inMs, double outMs, double dismissAtMs) {
    static const QEasingCurve curve = easeOut();
    const double dismissAt = std::max(0.0, dismissAtMs);
    const double t = static_cast<double>(std::max<qint64>(0, elapsedMs));
    ToastFrame f;
    if (t < dismissAt) {
        f.controller = std::min(1.0, t / inMs);
        f.phase = f.controller < 1.0 ? ToastFrame::Phase::entering : ToastFrame::Phase::shown;
    } else {
        // The reverse run takes its share of the exit time for the distance left to cover.
        const double from = std::min(1.0, dismissAt / inMs);
        // With 300 in, 250 out and dismissal at 150, the entry got to 0.5, so the exit starts from
        // there and reaches 0 after 125 ms, at 275.
        f.controller = std::max(0.0, from - (t - dismissAt) / outMs);
        f.phase = f.controller > 0.0 ? ToastFrame::Phase::leaving : ToastFrame::Phase::gone;
    }
    f.curved = curve.valueForProgress(f.controller);
    return f;
}

TransientBand::TransientBand(QWidget* host, const QString& message, Edge edge, Look look,
                             Timing timing, const UiClock& clock)
    : QWidget(host),
      _host(host),
      _message(message),
      _edge(edge),
      _look(std::move(look)),
      _timing(timing),
      _clock(clock),
      _createdAt(clock.nowMs()) {
    setAttribute(Qt::WA_NoMousePropagation);
    _text = new TextView(message, _look.text, this);
    _text->setAlignment(_look.alignment);
    // A parent's resize is not passed on to its children, so the band watches for it in
    // eventFilter.
    if (_host) _host->installEventFilter(this);
    _ticker.setInterval(16);
    connect(&_ticker, &QTimer::timeout, this, &TransientBand::tick);
    _ticker.start();
    // Run before show() so that the first paint has the opening frame's geometry and opacity.
    tick();
    show();
    raise();
}

int TransientBand::restingY() const {
    if (!_host) return 0;
    return _edge == Edge::bottom ? _host->height() - height() : 0;
}

void TransientBand::end() {
    if (_ended) return;
    _ended = true;
    _ticker.stop();
    hide();
    // Deferred because end() can run inside the ticker's timeout signal, while the timer it owns
    // is still emitting.
    deleteLater();
}

void TransientBand::_layout() {
    if (!_host) return;
    const QMargins& pad = _look.padding;
    const int w = _host->width();
    const int textW = std::max(0, w - pad.left() - pad.right());
    const int h =
        std::max(_look.minimumHeight, _text->heightForWidth(textW) + pad.top() + pad.bottom());
    // Comes before restingY() below, which reads height() for the bottom edge.
    resize(w, h);
    _text->setGeometry(pad.left(), pad.top(), textW, h - pad.top() - pad.bottom());
    // The slide: one full band height beyond its edge at 0, in place at 1.
    const double off = (1.0 - _frame.curved) * h * (_edge == Edge::bottom ? 1.0 : -1.0);
    // For a height of 80 and curved 0.25, a top band sits at -60 and a bottom band 60 below its
    // resting place.
    move(0, restingY() + static_cast<int>(std::lround(off)));
}

void TransientBand::tick() {
    if (_ended) return;
    _frame = transientFrameAt(_clock.nowMs() - _createdAt, _timing.inMs, _timing.outMs,
                              _timing.dismissAtMs);
    if (_frame.phase == ToastFrame::Phase::gone) {
        end();
        return;
    }
    _text->setOpacity(_frame.curved);
    _layout();
    update();
}

void TransientBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_look.fadesBackground) p.setOpacity(_frame.curved);
    p.fillRect(rect(), _look.background);
}

bool TransientBand::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _host && e->type() == QEvent::Resize) _layout();
    return QWidget::eventFilter(watched, e);
}

}  // namespace korvane::ui
