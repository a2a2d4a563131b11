#pragma once

#include "app/global_env.h"
#include "app/themes.h"

#include <QColor>
#include <QFont>
#include <QSize>

class QWidget;

namespace korvane::ui {

// The edition flags as the kit reads them: before start-up has set them (tests of single
// widgets, the fallback screen) the kit behaves as the desktop edition.
[[nodiscard]] AppEnv env();
[[nodiscard]] inline bool isTv() { return env().isTv; }
[[nodiscard]] inline bool isDesktop() { return env().isDesktop; }

// The theme a widget draws with: the index stored in the window's "korvaneThemeIndex"
// property (the app view sets it), else the default theme.
[[nodiscard]] const ThemeData& themeOf(const QWidget* widget);

// The size of the window that holds `widget` (the "screen" the layouts scale against);
// the widget's own size when it has no window yet.
[[nodiscard]] QSize screenSizeOf(const QWidget* widget);

// ARGB literal.
[[nodiscard]] inline QColor argb(quint32 v) { return QColor::fromRgba(v); }

// `c` with its alpha multiplied by `factor`.
[[nodiscard]] QColor withAlphaFactor(QColor c, double factor);

// A font for a theme text style with a size and weight of the caller's.
[[nodiscard]] QFont styleFont(const TextStyle& base, double pixelSize, int weight,
                              double letterSpacing = 0.0);

}  // namespace korvane::ui
