#pragma once

#include <QSizeF>

class QWidget;

namespace korvane::ui {

// The scale of the TV edition's 1920-pixel-wide design: 1 on the desktop and without either
// edition flag; on the TV edition the screen width / 1920, rounded to two decimals.
[[nodiscard]] double sizeRatio(double screenWidth);
[[nodiscard]] double sizeRatio(const QWidget* context);

// With `isTv`: width / 1920, unrounded. Otherwise 1 from 402 pixels on, width / 402 below.
[[nodiscard]] double widthRatio(QSizeF size, bool isTv = false);
// widthRatio of the window of `context`, with the edition's TV flag.
[[nodiscard]] double widthRatio(const QWidget* context);

// 2 on the TV edition, else 1.
[[nodiscard]] int showRatio();
// 2.0 on the TV edition, else 1.0; some texts, icons and spinners scale by it on top.
[[nodiscard]] double exRatio();

}  // namespace korvane::ui
