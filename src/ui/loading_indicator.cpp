/*
 * Draws a spinner as a 270-degree arc that a timer turns, and builds one scaled by the size ratios
 * and coloured from the theme. The timer runs from the show event to the hide event, so a hidden
 * spinner causes no repaints.
 */
#include "ui/loading_indicator.h"

#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPainter>

namespace korvane::ui {

Spinner::Spinner(int box, double strokeWidth, const QColor& color, QWidget* parent)
    : QWidget(parent), _box(box), _stroke(strokeWidth), _color(color) {
    setFixedSize(box, box);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Thirty steps of 12 degrees at 33 ms make a turn of about 990 ms.
    _timer.setInterval(33);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _phase = (_phase + 12) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so half the stroke would be clipped without this inset.
    const double inset = _stroke / 2.0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(_color, _stroke, Qt::SolidLine, Qt::FlatCap));
    // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
    p.drawArc(r, (90 - _phase) * 16, -270 * 16);
}

void Spinner::showEvent(QShowEvent*) { _timer.start(); }
void Spinner::hideEvent(QHideEvent*) { _timer.stop(); }

Spinner* loadingIndicator(QWidget* context, QWidget* parent) {
    const double k = sizeRatio(context) * exRatio();
    return new Spinner(qRound(24 * k), 1.33 * k, themeOf(context).colorScheme.primary, parent);
}

}  // namespace korvane::ui
