#pragma once

#include <QList>
#include <QRect>

class QAbstractScrollArea;
class QWidget;

// Directional focus for arrow keys. Qt moves focus along the tab chain only; the TV-style
// screens move it by geometry instead: to the nearest focusable widget in the direction of
// the key, within a focus scope (a page, the left menu).
namespace korvane::focus {

enum class Direction { left, right, up, down };

// Marks a widget as the root of a focus scope: directional moves from inside it stay inside.
void setFocusScope(QWidget* widget, bool isScope = true);
[[nodiscard]] bool isFocusScope(const QWidget* widget);
// The nearest scope at or above `widget`, stopping at (and returning) `outermost` when given.
[[nodiscard]] QWidget* nearestScope(QWidget* widget, QWidget* outermost = nullptr);

// Leaves a widget (and what lies inside it) out of directional traversal.
void setSkipTraversal(QWidget* widget, bool skip = true);
[[nodiscard]] bool skipsTraversal(const QWidget* widget);

// Visible, enabled, accepting keyboard focus.
[[nodiscard]] bool canTakeFocus(const QWidget* widget);
// The widgets of `scope` that directional traversal may land on.
[[nodiscard]] QList<QWidget*> candidates(QWidget* scope);
// The rectangle of `widget` in the coordinates of `reference`.
[[nodiscard]] QRect rectIn(const QWidget* widget, const QWidget* reference);

// The best target in `direction` from `from` among the candidates of `scope`, or null.
// A candidate lies in the direction when its centre is beyond the near edge of `from`;
// those overlapping `from` across the direction come first, nearest edge first; otherwise
// the nearest by distance, counting the offset across the direction double.
[[nodiscard]] QWidget* findInDirection(QWidget* scope, const QWidget* from, Direction direction);
// The first candidate in reading order (top to bottom, then left to right), or null.
[[nodiscard]] QWidget* firstInReadingOrder(QWidget* scope);

// Moves focus from the focused widget one step in `direction` within its scope (see
// nearestScope, bounded by `outermost`); scrolls the target into view. Returns whether it
// moved.
bool moveFocus(QWidget* from, Direction direction, QWidget* outermost = nullptr);
// Scrolls every scroll area around `widget` so that it is in view.
void ensureVisible(QWidget* widget);
// Scrolls the nearest scroll area around `widget` (not above `stopAt`) that can move in
// `direction` by one step; returns whether it moved.
bool scrollToward(QWidget* widget, Direction direction, const QWidget* stopAt = nullptr);

// A widget that edits text takes every key itself.
[[nodiscard]] bool isTextEditing(const QWidget* widget);
// A widget that uses this arrow key itself (sliders, spin boxes, lists, combo boxes).
[[nodiscard]] bool usesArrowKey(const QWidget* widget, int key);
// A widget with this property set to true handles Left itself (the first button of a row
// that hands the focus to the shell's menu), so the shell's arrow handling leaves it alone.
inline constexpr char kHandlesLeftKeyProperty[] = "korvaneHandlesLeftKey";
// A widget with this property set to true moves the focus itself on Up, Down and Right (a
// cell of a grid that keeps its own focus); Left follows kHandlesLeftKeyProperty.
inline constexpr char kHandlesArrowKeysProperty[] = "korvaneHandlesArrowKeys";
// The nearest scroll area around `widget`, not looking above `stopAt`.
[[nodiscard]] QAbstractScrollArea* nearestScrollArea(const QWidget* widget,
                                                     const QWidget* stopAt = nullptr);

}  // namespace korvane::focus
