#pragma once

// One row of the group page: a recording of the group with its picture and text block, a
// status mark and (desktop) the three-dot menu, narrow (picture above the text) or wide
// (beside it) by the row's own width. A tap plays it from its resume position with the group
// as the list to zap through, or explains why it cannot be played, as the library's card
// does. Its menus are the card's, with the group as the detail page's list; a delete is told
// to the page.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "library/content_card.h"
#include "library/group_item_metadata.h"
#include "library/group_item_thumbnail.h"

#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace korvane::library {

class ContentListLikeCount;

struct GroupItemGeometry {
    QRectF row;
    QRectF status;     // wide: the status mark's cell
    QRectF thumbnail;  // its width; the height follows
    QRectF text;
    QRectF menuButton;  // empty on TV
    bool wide = false;
    bool tv = false;
    double scale = 1;
};

struct GroupItemState {
    bool hovered = false;
    bool highlighted = false;  // TV: focused or with its menu open
    bool first = false;        // the first row of the list (TV: it has a hairline on top too)
    double pulse = 1;
    ui::LikeBadgeState likes;
};

class GroupItem final {
  public:
    GroupItem(ProviderScope& scope, QVariantMap item, QString groupKey, PlayCallback onLinkPressed,
              std::function<void(const QVariantMap&)> onDeleteContents, QWidget* context,
              std::shared_ptr<ContentListLikeCount> likes,
              std::function<QList<QVariantMap>()> zappingList = {});

    [[nodiscard]] const QVariantMap& item() const { return _card.content(); }
    [[nodiscard]] ContentCard& card() { return _card; }

    // A tap: an unplayable recording is explained, else it plays from its resume position.
    void tap();
    void _resumePlay() { _card._play(false, true); }
    void _playFromStart() { _card._playFromStart(); }
    void _playHighLight() { _card._playHighLight(); }
    void choose(ui::PopupMenuOption option) { _card.choose(option); }

    // Painting: wide when the row's own width is a wide layout's.
    [[nodiscard]] static bool isWide(double rowWidth, bool tv);
    [[nodiscard]] static int rowHeight(const QFont& base, double rowWidth, bool tv, double scale);
    [[nodiscard]] static GroupItemGeometry layout(const QRectF& row, bool tv, double scale);
    [[nodiscard]] static CardHit hitTest(const GroupItemGeometry& g, QPointF pos);
    static void paint(QPainter& p, const GroupItemGeometry& g, const QVariantMap& item,
                      const GroupItemState& state, const ContentCardThumbnail& picture,
                      const QMap<QString, QList<RankingInfo>>& ranking, const QFont& base,
                      const ThemeData& theme);

  private:
    ContentCard _card;
};

}  // namespace korvane::library
