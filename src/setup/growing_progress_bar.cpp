/*
 * Paints a progress bar from one stored fraction: setValue() clamps it and requests a repaint, and
 * paintEvent() draws track, glow and filled part in that order, so the bar lies on top of its
 * glow.
 */
#include "setup/growing_progress_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane::setup {

GlowingProgressBar::GlowingProgressBar(QColor background, QColor bar, QColor glow, QWidget* parent)
    : QWidget(parent), _background(background), _bar(bar), _glow(glow) {
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double GlowingProgressBar::clampValue(double value) { return std::clamp(value, 0.0, 1.0); }

void GlowingProgressBar::setValue(double value) {
    _value = clampValue(value);
    update();
}

double GlowingProgressBar::filledWidth() const { return _value * width(); }

void GlowingProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the 4-pixel track: a height of 20 puts its top at 8.
    const double top = (height() - 4) / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(0, top, width(), 4), 2, 2);
    p.fillPath(track, _background);
    const double w = filledWidth();
    // At zero the glow would still surround an empty bar, so the track stands alone.
    if (w <= 0) return;
    // The glow: blur 12 and spread 4 around the filled part, drawn as fading rings.
    QColor glow = _glow;
    const double alpha = glow.alphaF() * 0.6;
    // Goes from the widest ring (10 pixels out, 1/27 of `alpha`) to the narrowest (4.75 pixels,
    // 8/27); the overlapping layers add up towards the bar.
    for (int i = 8; i >= 1; --i) {
        const double grow = 4.0 + 6.0 * i / 8.0;
        QColor ring = glow;
        ring.setAlphaF(alpha * (1.0 - i / 9.0) / 3.0);
        QPainterPath halo;
        halo.addRoundedRect(QRectF(-grow, top - grow, w + 2 * grow, 4 + 2 * grow), 2 + grow,
                            2 + grow);
        p.fillPath(halo, ring);
    }
    QPainterPath fill;
    fill.addRoundedRect(QRectF(0, top, w, 4), 2, 2);
    p.fillPath(fill, _bar);
}

}  // namespace korvane::setup
