/*
 * Turns screen widths into the factors the interface scales by, the edition flags choosing the
 * formula; the desktop flag is tested before the TV one.
 */
#include "ui/size_ratio.h"

#include "ui/ui_env.h"

#include <cmath>

namespace korvane::ui {

double sizeRatio(double screenWidth) {
    const AppEnv e = env();
    if (e.isDesktop) return 1.0;
    // A TV screen 1280 wide gives 66.67, rounded to 67, hence 0.67.
    if (e.isTv) return std::round(screenWidth / 1920.0 * 100.0) / 100.0;
    return 1.0;
}

double sizeRatio(const QWidget* context) { return sizeRatio(screenSizeOf(context).width()); }

double widthRatio(QSizeF size, bool tv) {
    if (tv) return size.width() / 1920.0;
    return size.width() >= 402.0 ? 1.0 : size.width() / 402.0;
}

double widthRatio(const QWidget* context) {
    return widthRatio(QSizeF(screenSizeOf(context)), isTv());
}

int showRatio() { return isTv() ? 2 : 1; }

double exRatio() { return isTv() ? 2.0 : 1.0; }

}  // namespace korvane::ui
