/*
 * Turns sizes, aspects and offsets into rectangles and measures without stored state, so calls can
 * come in any order. largest16x9 is the common base of labelUnit, autoMessageMetrics and
 * tuningBox. The picture, the mini view and the volume icon depend on their own arguments alone.
 */
#include "player/player_layout.h"

#include <algorithm>
#include <cmath>

namespace korvane::player_layout {

double effectiveAspect(double aspect) {
    if (!std::isfinite(aspect) || aspect <= 0) return kDefaultAspect;
    return aspect;
}

bool isPortrait(QSizeF screen) {
    const double ratio = screen.width() / screen.height();
    // A 0 x 0 screen gives 0 / 0, which is NaN.
    if (std::isnan(ratio)) return false;
    return ratio < 1;
}

QSizeF largest16x9(QSizeF screen) {
    const double w = screen.width(), h = screen.height();
    return {std::min(w, h * 16 / 9), std::min(h, w * 9 / 16)};
}

int labelUnit(QSizeF screen) {
    // For 1920 x 1080: 1920 / 3 / 19 = 33.7, so r is 34.
    return static_cast<int>(std::lround(largest16x9(screen).width() / 3 / 19));
}

AutoMessageMetrics autoMessageMetrics(QSizeF screen) {
    const int r = labelUnit(screen);
    const double b = largest16x9(screen).width();
    return {r, 2 * r, r / 2.0, b / 4, 18.0 * r};
}

QRectF videoRect(QSizeF area, double aspect, bool fitScreen) {
    const double a = effectiveAspect(aspect);
    const double boxW = fitScreen ? area.width() : area.width() * 0.7;
    const double boxH = area.height();
    double w = boxW, h = boxW / a;
    // Width is fitted first. A 1000 x 500 area at 16:9 would need a height of 562.5, so the height
    // rules and w becomes 888.9.
    if (h > boxH) {
        h = boxH;
        w = boxH * a;
    }
    return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

QRectF tvVideoRect(QSizeF area) {
    // An area wider than 16:9 gets a negative top: 2000 x 1000 makes h 1125 and y -62.5.
    const double h = area.width() * 9 / 16;
    return {0, (area.height() - h) / 2, area.width(), h};
}

QSizeF tuningBox(QSizeF screen) {
    const double w = std::min(largest16x9(screen).width() / 2, 720.0);
    return {w, w * 9 / 16};
}

QSizeF miniSize(double screenWidth) {
    const double w = std::min(screenWidth / 2, 300.0);
    return {w, w * 9 / 16};
}

QPointF updateOffset(QPointF position, QPointF delta, QSizeF size, QMarginsF margins,
                     QSizeF screen) {
    // Held at 0 or more because std::clamp needs an upper bound not below the lower one; a view
    // too large for the screen rests at the left margin.
    const double freeW =
        std::max(0.0, screen.width() - margins.left() - margins.right() - size.width());
    const double freeH =
        std::max(0.0, screen.height() - margins.top() - margins.bottom() - size.height());
    const double x = std::clamp(position.x() + delta.x(), margins.left(), margins.left() + freeW);
    const double y = std::clamp(position.y() + delta.y(), margins.top(), margins.top() + freeH);
    return {x, y};
}

HelpLayout helpLayout(double width, bool desktop, bool portrait) {
    if (!desktop && portrait) return HelpLayout::column;
    return width >= 976 ? HelpLayout::oneRow : HelpLayout::twoRows;
}

QString volumeIcon(double v) {
    if (v <= 0) return QStringLiteral("vol_0.svg");
    if (v < 0.2) return QStringLiteral("vol_1.svg");
    if (v < 0.5) return QStringLiteral("vol_2.svg");
    return QStringLiteral("vol_3.svg");
}

}  // namespace korvane::player_layout
