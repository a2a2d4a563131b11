#pragma once

#include <QColor>
#include <QFont>

#include <optional>

namespace korvane::ui {

// How a run of text looks: font, colour, a line height as a multiple of the font size
// (none: the font's natural height) and an optional shadow.
struct TextLook {
    QFont font;
    QColor color;  // invalid: the widget's palette (WindowText), so a parent can colour it
    std::optional<double> lineHeight;
    std::optional<QColor> shadowColor;
    double shadowBlur = 0;
};

}  // namespace korvane::ui
