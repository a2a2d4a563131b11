/*
 * Keeps the badge state derived from a likes entry and leaves measuring and painting to
 * ui::LikeCountBadge. sizeHint and paintEvent pass it the same style, state and font, so the
 * reserved space matches what is drawn.
 */
#include "search/like_count_bagde.h"

#include "app/my_app.h"

#include <QPainter>

#include <cmath>

namespace korvane::search {

LikeCountBagde::LikeCountBagde(std::optional<QVariantMap> entry, QWidget* parent)
    : QWidget(parent), _state(ui::LikeBadgeState::fromEntry(entry)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LikeCountBagde::setEntry(std::optional<QVariantMap> entry) {
    const ui::LikeBadgeState next = ui::LikeBadgeState::fromEntry(entry);
    // An entry that leads to an equal state costs neither a layout pass nor a repaint.
    if (next == _state) return;
    _state = next;
    updateGeometry();
    update();
}

ui::LikeBadgeStyle LikeCountBagde::style() const {
    return ui::LikeBadgeStyle::compact(currentTheme(this));
}

QSize LikeCountBagde::sizeHint() const {
    // Rounded up so that a fractional size such as 20.2 gets 21 pixels and is not cut off.
    const QSizeF s = ui::LikeCountBadge::size(style(), _state, font());
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

void LikeCountBagde::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ui::LikeCountBadge::paint(p, QPointF(0, 0), style(), _state, font(), width());
}

}  // namespace korvane::search
