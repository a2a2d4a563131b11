#pragma once

// Drawing pieces the library's painted cards share: icons from the assets (rendered once per
// size), the selection check box, the pulsing recording dot, single elided text lines, the
// protection and error marks and the TV tile.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::library::card {

// An asset's picture ("assets/icons/x.svg") drawn into `box`, its proportions kept and
// centred; rendered once per size.
void drawIcon(QPainter& p, const QString& assetPath, const QRectF& box);
// A font of the theme's body family at a pixel size and weight.
[[nodiscard]] QFont font(const QFont& base, double px, int weight);
// One line of text at `topLeft`, cut with an ellipsis to `width`; returns the line's height.
double drawLine(QPainter& p, QPointF topLeft, double width, const QString& text, const QFont& f,
                const QColor& color);
// The height of one line in a font.
[[nodiscard]] double lineHeight(const QFont& f);
// The check box of selection mode, centred in `area`.
void drawCheckBox(QPainter& p, const QRectF& area, bool checked, const ThemeData& theme,
                  double scale);
// The red dot of a recording in progress, centred in `slot`, at `opacity`.
void drawRecordingDot(QPainter& p, const QRectF& slot, double opacity, double scale);
// The vertical three-dot menu button, centred in `box`.
void drawMoreButton(QPainter& p, const QRectF& box);
// The protection and error marks from `x` on a line at `y` of height `h`, each `w` x `mh`:
// the lock when protected, then the error mark, with the gaps asked for. Returns the x after
// them.
double drawStatusMarks(QPainter& p, double x, double y, double h, bool isProtected, bool hasError,
                       bool leadingGap, bool trailingGap, double w, double mh, double gap);
// The TV tile: black with a white border while highlighted.
void drawTvTile(QPainter& p, const QRectF& tile, double radius, bool highlighted, double scale);

}  // namespace korvane::library::card
