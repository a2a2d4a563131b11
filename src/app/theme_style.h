#pragma once

#include <QProxyStyle>

namespace korvane {

// The app's widget style: the platform's, with scroll bars drawn the theme's way on every
// page (a thin rounded handle in the theme's light text colour over a transparent groove,
// without arrow buttons) instead of the toolkit's light-grey default, which stands out on the
// dark pages.
class ThemeStyle final : public QProxyStyle {
    Q_OBJECT
  public:
    // The handle's colour at rest, and while hovered or dragged.
    [[nodiscard]] static QColor handleColor();
    [[nodiscard]] static QColor activeHandleColor();
    static constexpr int kScrollBarExtent = 10;

    ThemeStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Sets ThemeStyle as the application's style (the app does it at start-up, before any
// widget is made).
void installThemeStyle();

}  // namespace korvane
