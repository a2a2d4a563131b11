/*
 * Gives scroll bars a rounded handle without arrow buttons and leaves other controls to the
 * underlying style. One helper computes the handle's rectangle for both hit-testing and painting,
 * so the part that can be grabbed matches the part drawn. Colours come from the default theme,
 * whichever theme is selected.
 */
#include "app/theme_style.h"

#include "app/themes.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include <algorithm>

namespace korvane {

namespace {

constexpr int kMinHandle = 24;

// The cast yields null for a null or differently typed option, so callers may dereference the same
// cast once this returns true.
bool isScrollBar(QStyle::ComplexControl control, const QStyleOptionComplex* option) {
    return control == QStyle::CC_ScrollBar &&
           qstyleoption_cast<const QStyleOptionSlider*>(option) != nullptr;
}

// The handle's place along the whole bar: the groove is the bar itself, there are no buttons.
QRect handleRect(const QStyleOptionSlider& o) {
    const bool horizontal = o.orientation == Qt::Horizontal;
    const QRect groove = o.rect;
    const int length = horizontal ? groove.width() : groove.height();
    // 64-bit, since the difference of two ints, and the product below, can overflow an int.
    const qint64 range = qint64(o.maximum) - o.minimum;
    int handle = length;
    if (range > 0) {
        // With a bar of 200, range 0 to 900 and page step 100, this gives 100 * 200 / 1000 = 20,
        // which the clamp raises to 24.
        handle = static_cast<int>(qint64(o.pageStep) * length / (range + o.pageStep));
        // The inner min keeps the lower bound within the upper one on bars shorter than 24, as
        // std::clamp requires.
        handle = std::clamp(handle, std::min(kMinHandle, length), length);
    }
    // The handle travels only the length it leaves free: 176 in the example above, so position 450
    // starts it at 88.
    const int start = QStyle::sliderPositionFromValue(o.minimum, o.maximum, o.sliderPosition,
                                                      length - handle, o.upsideDown);
    return horizontal ? QRect(groove.left() + start, groove.top(), handle, groove.height())
                      : QRect(groove.left(), groove.top() + start, groove.width(), handle);
}

}  // namespace

QColor ThemeStyle::handleColor() {
    QColor c = defaultTheme().colorScheme.onSurface;
    c.setAlpha(90);
    return c;
}

QColor ThemeStyle::activeHandleColor() {
    QColor c = defaultTheme().colorScheme.onSurface;
    c.setAlpha(150);
    return c;
}

ThemeStyle::ThemeStyle() : QProxyStyle(nullptr) {}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const {
    switch (metric) {
        case PM_ScrollBarExtent:
            return kScrollBarExtent;
        case PM_ScrollBarSliderMin:
            return kMinHandle;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl sub, const QWidget* widget) const {
    if (!isScrollBar(control, option))
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const auto& o = *qstyleoption_cast<const QStyleOptionSlider*>(option);
    const QRect handle = handleRect(o);
    const bool horizontal = o.orientation == Qt::Horizontal;
    switch (sub) {
        case SC_ScrollBarGroove:
            return o.rect;
        case SC_ScrollBarSlider:
            return handle;
        case SC_ScrollBarSubPage:
            // QRect's right and bottom are inclusive, so the one-pixel offsets make the page areas
            // meet the handle without overlapping it.
            return horizontal ? QRect(o.rect.topLeft(), QPoint(handle.left() - 1, o.rect.bottom()))
                              : QRect(o.rect.topLeft(), QPoint(o.rect.right(), handle.top() - 1));
        case SC_ScrollBarAddPage:
            return horizontal
                       ? QRect(QPoint(handle.right() + 1, o.rect.top()), o.rect.bottomRight())
                       : QRect(QPoint(o.rect.left(), handle.bottom() + 1), o.rect.bottomRight());
        default:
            return {};  // no arrow buttons, no first and last
    }
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (!isScrollBar(control, option)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto& o = *qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (o.maximum <= o.minimum) return;  // nothing to scroll: the bar shows nothing
    // Hovering over the groove alone keeps the resting colour.
    const bool active = (o.activeSubControls & SC_ScrollBarSlider) != 0 &&
                        (o.state & (State_MouseOver | State_Sunken)) != 0;
    // The inset is only painted: a bar 10 wide shows a handle 6 thick, while its full width still
    // takes the mouse.
    const QRectF handle = QRectF(handleRect(o)).adjusted(2, 2, -2, -2);
    const double radius = std::min(handle.width(), handle.height()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(handle, radius, radius);
    painter->fillPath(path, active ? activeHandleColor() : handleColor());
    painter->restore();
}

// QApplication takes ownership of the style.
void installThemeStyle() { QApplication::setStyle(new ThemeStyle); }

}  // namespace korvane
