/*
 * Sizes and paints the like badge through the kit's compact style, with an extra scale applied
 * around it. Both functions must get the same state, font and scale for the measured size to fit
 * what is painted.
 */
#include "library/content_list_like_count.h"

#include "app/themes.h"

#include <QPainter>

namespace korvane::library {

QSizeF ContentListLikeCount::size(const ui::LikeBadgeState& state, const QFont& base,
                                  const ThemeData& theme, double scale) {
    return ui::LikeCountBadge::size(ui::LikeBadgeStyle::compact(theme), state, base) * scale;
}

double ContentListLikeCount::paint(QPainter& p, QPointF origin, const ui::LikeBadgeState& state,
                                   const QFont& base, const ThemeData& theme, double maxWidth,
                                   double scale) {
    const ui::LikeBadgeStyle style = ui::LikeBadgeStyle::compact(theme);
    if (scale == 1.0) return ui::LikeCountBadge::paint(p, origin, style, state, base, maxWidth);
    // The badge has its design size: the TV edition scales the painter.
    p.save();
    p.translate(origin);
    p.scale(scale, scale);
    // The width limit goes in and the result comes out in unscaled units: at scale 2, a limit of
    // 200 becomes 100, and a badge 80 wide returns 160.
    const double w =
        ui::LikeCountBadge::paint(p, QPointF(0, 0), style, state, base, maxWidth / scale);
    p.restore();
    return w * scale;
}

}  // namespace korvane::library
