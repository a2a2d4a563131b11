#pragma once

#include <QEasingCurve>
#include <QPointF>

namespace korvane::ui {

// The kit's animation curves, as cubic Béziers through (0,0) and (1,1).
[[nodiscard]] QEasingCurve easeOut();       // (0.0, 0.0, 0.58, 1.0)
[[nodiscard]] QEasingCurve easeInOut();     // (0.42, 0.0, 0.58, 1.0)
[[nodiscard]] QEasingCurve easeOutCubic();  // (0.215, 0.61, 0.355, 1.0)

}  // namespace korvane::ui
