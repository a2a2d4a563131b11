/*
 * Fills one rectangle in two adjoining parts, split at a clamped ratio, either as a widget that
 * repaints when its ratio changes or through a static painter that also serves callers drawing
 * into their own box.
 */
#include "library/contents_progess.h"

#include "app/themes.h"
#include "ui/ui_env.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvane::library {

namespace {
// NaN and both infinities give 0, since std::clamp would pass NaN on into the widths; 1.7 becomes
// 1.0 and -0.2 becomes 0.0.
double held(double ratio) { return std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0; }
}  // namespace

ContentsProgressBar::ContentsProgressBar(QSize size, double ratio,
                                         std::optional<double> unplayedOpacity, QWidget* parent)
    : QWidget(parent), _size(size), _ratio(held(ratio)), _unplayedOpacity(unplayedOpacity) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ContentsProgressBar::setRatio(double ratio) {
    const double r = held(ratio);
    // The comparison follows the clamp, so a change from 1.2 to 3.0 repaints nothing.
    if (r == _ratio) return;
    _ratio = r;
    update();
}

void ContentsProgressBar::paint(QPainter& p, const QRectF& box, double ratio,
                                std::optional<double> unplayedOpacity, const ThemeData& theme) {
    const double r = held(ratio);
    const double played = box.width() * r;
    p.save();
    const double base = p.opacity();
    if (played < box.width()) {
        // Scales the painter's current opacity instead of replacing it: a card drawn at 0.5 with
        // 0.4 here gives 0.2.
        p.setOpacity(base * std::clamp(unplayedOpacity.value_or(1.0), 0.0, 1.0));
        p.fillRect(QRectF(box.left() + played, box.top(), box.width() - played, box.height()),
                   MyAppTheme::mainBackColor(theme));
        p.setOpacity(base);
    }
    if (played > 0)
        p.fillRect(QRectF(box.left(), box.top(), played, box.height()), theme.colorScheme.primary);
    p.restore();
}

void ContentsProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), _ratio, _unplayedOpacity, ui::themeOf(this));
}

}  // namespace korvane::library
