/*
 * Paints a two-pixel strip with a filled share from the left. setValue and setColors only store
 * their input and ask for a repaint; the pixel width is worked out from the current width when
 * needed, so resizing needs no extra step.
 */
#include "search/resume_progress_bar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvane::search {

ResumeProgressBar::ResumeProgressBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(2);
}

void ResumeProgressBar::setValue(double value) {
    // std::clamp would let NaN through, so this is tested first; infinity becomes 0 as well, not
    // 1.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (v == _value) return;
    _value = v;
    update();
}

void ResumeProgressBar::setColors(QColor background, QColor bar) {
    _background = background;
    _bar = bar;
    update();
}

// Rounded down, so the bar fills the strip only at 1: a width of 100 at 0.999 gives 99.
int ResumeProgressBar::barWidth() const { return int(std::floor(width() * _value)); }

void ResumeProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _background);
    if (barWidth() > 0) p.fillRect(QRect(0, 0, barWidth(), height()), _bar);
}

}  // namespace korvane::search
