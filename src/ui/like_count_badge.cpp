/*
 * Computes and paints a small badge of an icon followed by a count. A cache entry is first reduced
 * to a state, from which the text, icon and colour are derived, and both measuring and painting
 * use those same helpers so that their widths agree. Rendered icons are shared through the global
 * pixmap cache.
 */
#include "ui/like_count_badge.h"

#include "app/themes.h"
#include "ui/icons.h"
#include "ui/ui_env.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

namespace {

// Rows of a list repaint often: the two icons are rendered once per size and scale.
QPixmap iconPixmap(const QString& assetPath, qreal dpr) {
    // The scale is part of the key because a picture rendered for one screen would be blurred or
    // oversized in pixels on another. The side is constant and needs no place in it.
    const QString key = QStringLiteral("korvane-like-badge:%1@%2").arg(assetPath).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    const int side = static_cast<int>(LikeCountBadge::kIconSize);
    pm = svgPixmap(assetFile(assetPath), QSize(side, side), dpr);
    if (!pm.isNull()) QPixmapCache::insert(key, pm);
    return pm;
}

}  // namespace

LikeBadgeState LikeBadgeState::fromEntry(const std::optional<QVariantMap>& entry) {
    LikeBadgeState s;
    if (!entry) return s;
    const QVariant likes = entry->value(QStringLiteral("likes"));
    s.liked = entry->value(QStringLiteral("liked")).toBool();
    bool ok = false;
    const qint64 count = likes.toLongLong(&ok);
    // The value must be present and convert to a number. The text "12" counts as 12 likes, while
    // "abc" or a null leaves the state unfetched, so the badge shows "-" even if the liked flag is
    // set.
    if (likes.isValid() && !likes.isNull() && ok) {
        s.isFetched = true;
        s.likes = count;
    }
    return s;
}

LikeBadgeStyle LikeBadgeStyle::compact(const ThemeData& theme) {
    LikeBadgeStyle s;
    s.likedColor = theme.colorScheme.primary;
    s.normalColor = argb(0xFF7A7882);
    s.gap = 2;
    return s;
}

QString LikeCountBadge::countText(const LikeBadgeState& state) {
    return state.isFetched ? QString::number(state.likes) : QStringLiteral("-");
}

QString LikeCountBadge::iconPath(const LikeBadgeStyle& style, const LikeBadgeState& state) {
    return showsLiked(state) ? style.selectedIconPath : style.unselectedIconPath;
}

QColor LikeCountBadge::countColor(const LikeBadgeStyle& style, const LikeBadgeState& state) {
    return showsLiked(state) ? style.likedColor : style.normalColor;
}

QFont LikeCountBadge::countFont(const LikeBadgeStyle& style, const QFont& base) {
    QFont f = base;
    // The size is cut to whole pixels, so 12.9 gives 12.
    f.setPixelSize(static_cast<int>(style.fontSize));
    f.setWeight(QFont::Medium);
    return f;
}

QSizeF LikeCountBadge::size(const LikeBadgeStyle& style, const LikeBadgeState& state,
                            const QFont& base) {
    const QFontMetrics fm(countFont(style, base));
    // With a gap of 4 and a count 20 pixels wide this is 16 + 4 + 20 = 40 wide.
    return {kIconSize + style.gap + fm.horizontalAdvance(countText(state)), kIconSize};
}

double LikeCountBadge::paint(QPainter& p, QPointF origin, const LikeBadgeStyle& style,
                             const LikeBadgeState& state, const QFont& base, double maxWidth) {
    const qreal dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = iconPixmap(iconPath(style, state), dpr);
    if (!pm.isNull()) p.drawPixmap(origin, pm);
    const QFont f = countFont(style, base);
    const QFontMetrics fm(f);
    QString text = countText(state);
    const double textLeft = kIconSize + style.gap;
    int w = fm.horizontalAdvance(text);
    // An infinite maxWidth never gets in here, so the cast to int below sees only finite values.
    if (textLeft + w > maxWidth) {
        // Rounded down so the cut text cannot pass the limit, and never negative: a maxWidth of
        // 30.5 with a gap of 4 leaves 10 pixels for the count.
        const int room = std::max(0, static_cast<int>(std::floor(maxWidth - textLeft)));
        text = fm.elidedText(text, Qt::ElideRight, room);
        w = fm.horizontalAdvance(text);
    }
    p.save();
    p.setFont(f);
    // Multiplies the painter's current opacity, so a badge on a half-faded card fades with it. The
    // icon is drawn before this and is not affected by the count's own opacity.
    p.setOpacity(p.opacity() * style.countTextOpacity.value_or(1.0));
    p.setPen(countColor(style, state));
    // The 2 extra pixels give the glyphs room at the right edge; the returned width leaves them
    // out.
    p.drawText(QRectF(origin.x() + textLeft, origin.y(), w + 2, kIconSize),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
    return textLeft + w;
}

}  // namespace korvane::ui
