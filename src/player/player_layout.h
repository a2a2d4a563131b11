#pragma once

// The player screen's geometry as plain functions of the screen's size, so the layout can
// be checked without a window: the largest 16:9 box, the auto-message label's measures,
// the picture's rectangle, the tuning box, the mini view's clamping and the help layout.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace korvane::player_layout {

inline constexpr double kDefaultAspect = 16.0 / 9.0;

// The aspect the picture is laid out at: a player reporting 0 (or nothing sensible) is 16:9.
[[nodiscard]] double effectiveAspect(double aspect);
// Width / height below 1 (a ratio that is not a number counts as landscape).
[[nodiscard]] bool isPortrait(QSizeF screen);
// b x c: the largest 16:9 rectangle that fits the screen.
[[nodiscard]] QSizeF largest16x9(QSizeF screen);
// r: a third of b in 19 parts, rounded.
[[nodiscard]] int labelUnit(QSizeF screen);

struct AutoMessageMetrics {
    int fontSize = 0;
    int margin = 0;
    double padding = 0;
    double minWidth = 0;
    double maxWidth = 0;
};
[[nodiscard]] AutoMessageMetrics autoMessageMetrics(QSizeF screen);

// The picture in `area` at `aspect`: as large as the area allows (fit screen on) or inside a
// box 70 % of the area's width (off); centred.
[[nodiscard]] QRectF videoRect(QSizeF area, double aspect, bool fitScreen);
// The picture of the TV edition: W x (W x 9 / 16), centred.
[[nodiscard]] QRectF tvVideoRect(QSizeF area);
// The tuning indicator's picture box: half of b, at most 720, at 16:9.
[[nodiscard]] QSizeF tuningBox(QSizeF screen);

// The mini view: the smaller of W / 2 and 300, at 16:9.
[[nodiscard]] QSizeF miniSize(double screenWidth);
// A position moved by `delta` and kept inside `margins` of the screen.
[[nodiscard]] QPointF updateOffset(QPointF position, QPointF delta, QSizeF size, QMarginsF margins,
                                   QSizeF screen);

// How the help overlay's three groups stand.
enum class HelpLayout { column, oneRow, twoRows };
[[nodiscard]] HelpLayout helpLayout(double width, bool desktop, bool portrait);

// The volume icon of an effective volume ("vol_0.svg" .. "vol_3.svg").
[[nodiscard]] QString volumeIcon(double effectiveVolume);

}  // namespace korvane::player_layout
