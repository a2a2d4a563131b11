#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <limits>
#include <optional>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::ui {

// The like state of one programme as a badge shows it. Until the likes are fetched the
// badge shows "-" and the not-liked icon, whatever the liked flag says.
struct LikeBadgeState {
    bool isFetched = false;
    bool liked = false;
    qint64 likes = 0;

    // A likes cache entry ({"likes", "liked"}) or none: fetched once the entry has a count.
    [[nodiscard]] static LikeBadgeState fromEntry(const std::optional<QVariantMap>& entry);
    friend bool operator==(const LikeBadgeState&, const LikeBadgeState&) = default;
};

// How a badge is drawn: the two icons (16 x 16), the gap before the count and the count's
// look.
struct LikeBadgeStyle {
    QString selectedIconPath = QStringLiteral("assets/icons/icon_good_selected_16px.svg");
    QString unselectedIconPath = QStringLiteral("assets/icons/icon_good_unselected_16px.svg");
    QColor likedColor;
    QColor normalColor;
    double fontSize = 12;
    double gap = 4;
    std::optional<double> countTextOpacity;  // none: fully opaque

    // The library's cards and the search rows: a 2-pixel gap, the theme's primary colour
    // when liked and the grey 0xFF7A7882 otherwise.
    [[nodiscard]] static LikeBadgeStyle compact(const ThemeData& theme);
};

// The "Good" badge: the liked or not-liked icon, a gap and the count. A plain painter, so
// widgets, self-painting cards and item delegates draw the same badge.
class LikeCountBadge final {
  public:
    static constexpr double kIconSize = 16;

    LikeCountBadge() = delete;

    // "-" until fetched, then the count in decimal ("0" for none).
    [[nodiscard]] static QString countText(const LikeBadgeState& state);
    [[nodiscard]] static bool showsLiked(const LikeBadgeState& state) {
        return state.isFetched && state.liked;
    }
    [[nodiscard]] static QString iconPath(const LikeBadgeStyle& style, const LikeBadgeState& state);
    [[nodiscard]] static QColor countColor(const LikeBadgeStyle& style,
                                           const LikeBadgeState& state);
    // The count's font: `base` at the style's size, medium weight.
    [[nodiscard]] static QFont countFont(const LikeBadgeStyle& style, const QFont& base);
    // The badge's width (icon, gap and whole count) and its height (16).
    [[nodiscard]] static QSizeF size(const LikeBadgeStyle& style, const LikeBadgeState& state,
                                     const QFont& base);

    // Draws the badge with its top-left corner at `origin`, the count cut with an ellipsis
    // to keep the whole badge within `maxWidth`; returns the width drawn. The painter's
    // state is kept.
    static double paint(QPainter& p, QPointF origin, const LikeBadgeStyle& style,
                        const LikeBadgeState& state, const QFont& base,
                        double maxWidth = std::numeric_limits<double>::infinity());
};

}  // namespace korvane::ui
