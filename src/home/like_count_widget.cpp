/*
 * Wraps the shared like badge in a widget that lets mouse events through to what lies beneath it;
 * the same badge code measures and paints it, so the size hint follows the drawing.
 */
#include "home/like_count_widget.h"

#include <QPainter>

#include <cmath>

namespace korvane::home {

LikeCountWidget::LikeCountWidget(Style style, QWidget* parent)
    : QWidget(parent), _style(std::move(style)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LikeCountWidget::setState(const LikeState& state) {
    if (state == _state) return;
    _state = state;
    updateGeometry();
    update();
}

QSize LikeCountWidget::sizeHint() const {
    const QSizeF s = ui::LikeCountBadge::size(_style, _state, font());
    // Rounded up: a badge 40.2 wide asks for 41 pixels.
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

void LikeCountWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::LikeCountBadge::paint(p, QPointF(0, (height() - ui::LikeCountBadge::kIconSize) / 2.0),
                              _style, _state, font());
}

}  // namespace korvane::home
