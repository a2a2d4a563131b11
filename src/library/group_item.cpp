/*
 * Lays out, measures and paints one recording's row on the group page, and passes its taps and
 * menus to the library's card it holds. Sizing, hit testing and drawing are static and keep no
 * state between calls. The TV flag and the row's width choose one of three layouts: TV, wide or
 * narrow. rowHeight() adds up the same margins that layout() takes off, and paint() and hitTest()
 * work on the geometry from layout(), so a distance changed in one has to change in the others.
 */
#include "library/group_item.h"

#include "app/style.h"
#include "app/themes.h"
#include "library/card_paint.h"
#include "ui/ui_env.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvane::library {

using ui::argb;

namespace {

constexpr double kNarrowMax = 402;
constexpr double kWideThumbnail = 198;

}  // namespace

GroupItem::GroupItem(ProviderScope& scope, QVariantMap item, QString groupKey,
                     PlayCallback onLinkPressed,
                     std::function<void(const QVariantMap&)> onDeleteContents, QWidget* context,
                     std::shared_ptr<ContentListLikeCount> likes,
                     std::function<QList<QVariantMap>()> zappingList)
    : _card(scope, std::move(item), std::move(onLinkPressed), context, std::move(likes)) {
    // The group can only be set once the card exists, hence here and not in the initialiser. The
    // context is of the series kind whatever the key holds, and zappingList may be an empty
    // function, its default.
    ContentCardGroup group;
    group.context =
        store::SurroundingListContext{store::SurroundingListSource::series, std::move(groupKey)};
    group.zappingList = std::move(zappingList);
    group.onDeleteContents = std::move(onDeleteContents);
    _card.setGroup(std::move(group));
}

void GroupItem::tap() {
    // The card's rule: an unplayable recording is explained; outside selection mode a
    // playable one plays.
    _card.tap();
}

// TV counts as wide at any width. rowHeight() and layout() both decide through this, so the height
// reserved and the boxes placed belong to the same layout.
bool GroupItem::isWide(double rowWidth, bool tv) { return tv || Style::isWideLayout(rowWidth); }

// The thumbnail is measured as playable for every recording, since no item is passed in, so rows
// of one width are equally high with or without a resume bar.
int GroupItem::rowHeight(const QFont& base, double rowWidth, bool tv, double s) {
    if (tv) {
        const double content = std::max(GroupItemMetadataWide::height(base, true, s),
                                        GroupItemThumbnail::height(192 * s, true));
        // 88 × s is the padding of 44 × s above and below, 16 × s the gap of 8 × s outside the
        // tile on both sides. At s = 0.5 a content height of 100 gives 100 + 44 + 8 = 152.
        return int(std::ceil(content + 88 * s + 16 * s));
    }
    if (isWide(rowWidth, false)) {
        const double content = std::max(GroupItemMetadataWide::height(base, false, 1),
                                        GroupItemThumbnail::height(kWideThumbnail, true));
        // 24 above, 24 below and 1 for the dividing line that paint() draws at the row's bottom.
        return int(std::ceil(content + 48 + 1));
    }
    const double w = std::min(kNarrowMax, std::max(0.0, rowWidth));
    return int(std::ceil(GroupItemThumbnail::height(w, true) + 12 +
                         GroupItemMetadataNarrow::height(base) + 32));
}

GroupItemGeometry GroupItem::layout(const QRectF& row, bool tv, double s) {
    GroupItemGeometry g;
    g.row = row;
    g.tv = tv;
    g.scale = s;
    g.wide = isWide(row.width(), tv);
    if (tv) {
        const QRectF tile = row.adjusted(0, 8 * s, 0, -8 * s);
        const double pad = 44 * s;
        const double tw = 192 * s;
        g.status = QRectF(tile.left() + pad, tile.top() + pad, 22 * s, 20 * s);
        g.thumbnail =
            QRectF(g.status.right(), tile.top() + pad, tw, GroupItemThumbnail::height(tw, true));
        const double x = g.thumbnail.right() + 24 * s;
        g.text = QRectF(x, tile.top() + pad, std::max(0.0, tile.right() - pad - x),
                        tile.height() - 2 * pad);
        return g;
    }
    if (g.wide) {
        // In a row from 0 to 1000 the inner box runs from 48 to 952: the thumbnail takes 70 to
        // 268, the menu button 894 to 932, and the text 284 to 894.
        const QRectF inner = row.adjusted(32 + 16, 24, -32 - 16, -24 - 1);
        g.status = QRectF(inner.left(), inner.top(), 22, 20);
        g.thumbnail = QRectF(inner.left() + 22, inner.top(), kWideThumbnail,
                             GroupItemThumbnail::height(kWideThumbnail, true));
        g.menuButton = QRectF(inner.right() - 20 - 38, inner.top(), 38, 38);
        const double x = g.thumbnail.right() + 16;
        g.text = QRectF(x, inner.top(), std::max(0.0, g.menuButton.left() - x), inner.height());
        return g;
    }
    // The column is centred and at most kNarrowMax wide. A row 500 wide gives left = 49, a picture
    // from 49 to 451, the button from 413 and 364 for the text. The status cell stays empty, so
    // paint() draws no mark.
    const double w = std::min(kNarrowMax, row.width());
    const double left = row.left() + (row.width() - w) / 2;
    g.thumbnail = QRectF(left, row.top(), w, GroupItemThumbnail::height(w, true));
    const double top = g.thumbnail.bottom() + 12;
    g.menuButton = QRectF(left + w - 38, top, 38, 38);
    g.text = QRectF(left, top, std::max(0.0, w - 38), row.bottom() - 32 - top);
    return g;
}

CardHit GroupItem::hitTest(const GroupItemGeometry& g, QPointF pos) {
    if (!g.row.contains(pos)) return CardHit::none;
    // The button lies inside the row, so it is tested before the card; the other way round its
    // clicks would count as card taps.
    if (!g.menuButton.isEmpty() && g.menuButton.contains(pos)) return CardHit::menuButton;
    return CardHit::card;
}

void GroupItem::paint(QPainter& p, const GroupItemGeometry& g, const QVariantMap& item,
                      const GroupItemState& state, const ContentCardThumbnail& picture,
                      const QMap<QString, QList<RankingInfo>>& ranking, const QFont& base,
                      const ThemeData& theme) {
    const double s = g.scale;
    const GroupItemTexts texts = groupItemTexts(item);
    const GroupItemThumbnail::Look thumb = GroupItemThumbnail::look(item, ranking);
    p.save();
    if (g.tv) {
        // Rows are framed by hairlines: one under every row, and one on top of the first.
        const double line = std::max(1.0, s);
        const QColor hairline = argb(0xFF43454A);
        if (state.first)
            p.fillRect(QRectF(g.row.left(), g.row.top(), g.row.width(), line), hairline);
        p.fillRect(QRectF(g.row.left(), g.row.bottom() - line, g.row.width(), line), hairline);
        card::drawTvTile(p, g.row.adjusted(0, 8 * s, 0, -8 * s), 20 * s, state.highlighted, s);
    } else if (state.hovered) {
        p.fillRect(g.row, argb(0xFF202122));
    }
    if (g.wide && !g.tv)
        p.fillRect(QRectF(g.row.left() + 32, g.row.bottom() - 1, g.row.width() - 64, 1),
                   argb(0xFF2D2E2F));
    if (!g.status.isEmpty()) {
        const double markSize = g.tv ? 20 * s : 20;
        const QRectF mark(g.status.left(), g.status.top(), markSize, markSize);
        switch (texts.card.status) {
            case ContentStatusMark::recording:
                card::drawRecordingDot(p, mark, state.pulse, g.tv ? s : 1);
                break;
            case ContentStatusMark::unplayable:
                card::drawIcon(p, QStringLiteral("assets/icons/icon_unplayable.svg"), mark);
                break;
            case ContentStatusMark::unwatched:
                card::drawIcon(p, QStringLiteral("assets/icons/status_icons=new.svg"), mark);
                break;
            case ContentStatusMark::none:
                break;
        }
    }
    GroupItemThumbnail::paint(p, g.thumbnail, thumb, picture, g.tv, base, theme);
    if (g.wide)
        GroupItemMetadataWide::paint(p, g.text, texts, state.likes, base, theme, g.tv, s);
    else
        GroupItemMetadataNarrow::paint(p, g.text, texts, state.likes, base, theme);
    if (!g.menuButton.isEmpty()) card::drawMoreButton(p, g.menuButton);
    p.restore();
}

}  // namespace korvane::library
