/*
 * Builds the easing curves for animations, each a single cubic Bézier segment from the implicit
 * start (0,0) to a fixed end at (1,1).
 */
#include "ui/easing.h"

namespace korvane::ui {

namespace {
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return c;
}
}  // namespace

QEasingCurve easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
QEasingCurve easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }
QEasingCurve easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1.0); }

}  // namespace korvane::ui
