/*
 * Draws a focusable panel inside a taller button whose extra height forms the list's outer
 * margins.
 */
#include "points/focusable_list_row.h"

#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>

namespace korvane::points {

FocusableListRow::FocusableListRow(int height, bool isFirst, bool isLast, double r, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick, true, false}, parent),
      _height(height),
      _top(isFirst ? static_cast<int>(48 * r) : 0),
      _bottom(isLast ? static_cast<int>(112 * r) : 0) {
    _row = new QHBoxLayout(this);
    // The layout gets the same margins as the panel, so content stays on it. The given height
    // isn't scaled here, unlike the margins: a first row of 62 with r at 1.5 is 72 + 62 = 134
    // high.
    _row->setContentsMargins(static_cast<int>(24 * r), _top, static_cast<int>(24 * r), _bottom);
    setFixedHeight(_top + _height + _bottom);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) _onTap();
    });
}

QSize FocusableListRow::sizeHint() const { return {400, _top + _height + _bottom}; }

void FocusableListRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect panel(0, _top, width(), _height);
    p.fillRect(panel, isFocused() ? ui::argb(0xFF3C3E43) : ui::argb(0xFF202122));
}

}  // namespace korvane::points
