// The like badge as the home cards, the library cards and the search rows draw it: what it
// shows for each state, and the same pixels from a widget's paint and from an item delegate
// of a model/view list.

#include "ui/like_count_badge.h"
#include "ui_test_util.h"

#include <QListWidget>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;

namespace {

const QString kSelected = QStringLiteral("assets/icons/icon_good_selected_16px.svg");
const QString kUnselected = QStringLiteral("assets/icons/icon_good_unselected_16px.svg");

// Sets the two colours only. The gap keeps its default, which the size test expects to be 4.
LikeBadgeStyle homeStyle() {
    LikeBadgeStyle s;
    s.likedColor = defaultTheme().colorScheme.primary;
    s.normalColor = QColor::fromRgba(0xFF7A7882);
    return s;
}

TEST(LikeCountBadge, ShowsTheCountAndIconOnlyOnceFetched) {
    struct Case {
        LikeBadgeState state;
        QString text;
        QString icon;
        bool likedColour;
    };
    // A state lists isFetched, liked and likes in that order, so {false, true, 5} has a liked flag
    // and a count of 5 but no answer yet, and neither may show.
    const std::vector<Case> cases = {
        // Before the answer: "-" and the not-liked icon, even with the liked flag set.
        {{false, false, 0}, "-", kUnselected, false},
        {{false, true, 5}, "-", kUnselected, false},
        {{true, false, 0}, "0", kUnselected, false},
        {{true, false, 7}, "7", kUnselected, false},
        {{true, true, 12}, "12", kSelected, true},
        {{true, true, 1234567}, "1234567", kSelected, true},
    };
    const LikeBadgeStyle style = homeStyle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LikeCountBadge::countText(c.state), c.text);
        EXPECT_EQ(LikeCountBadge::iconPath(style, c.state), c.icon);
        EXPECT_EQ(LikeCountBadge::countColor(style, c.state),
                  c.likedColour ? style.likedColor : style.normalColor);
    }
}

TEST(LikeCountBadge, ReadsALikesCacheEntry) {
    struct Case {
        const char* name;
        std::optional<QVariantMap> entry;
        LikeBadgeState state;
    };
    // Only a numeric count makes an entry fetched. A missing, null or non-numeric one gives the
    // same state as no entry at all, while 0 is a real answer and shows as "0".
    const std::vector<Case> cases = {
        {"no entry", std::nullopt, {false, false, 0}},
        {"no count", QVariantMap{{"liked", false}}, {false, false, 0}},
        {"null count", QVariantMap{{"likes", QVariant()}, {"liked", false}}, {false, false, 0}},
        {"not a number", QVariantMap{{"likes", "many"}}, {false, false, 0}},
        {"no likes", QVariantMap{{"likes", 0}, {"liked", false}}, {true, false, 0}},
        {"liked", QVariantMap{{"likes", 12}, {"liked", true}}, {true, true, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LikeBadgeState::fromEntry(c.entry), c.state) << c.name;
    }
    // A liked entry of 12 is the selected icon and 12 in the primary colour.
    const LikeBadgeStyle compact = LikeBadgeStyle::compact(defaultTheme());
    const LikeBadgeState liked =
        LikeBadgeState::fromEntry(QVariantMap{{"likes", 12}, {"liked", true}});
    EXPECT_EQ(LikeCountBadge::iconPath(compact, liked), kSelected);
    EXPECT_EQ(LikeCountBadge::countColor(compact, liked), defaultTheme().colorScheme.primary);
    // The empty braces are a default state, not fetched and not liked, so the count takes the
    // normal colour.
    EXPECT_EQ(LikeCountBadge::countColor(compact, {}), QColor::fromRgba(0xFF7A7882));
    EXPECT_EQ(compact.gap, 2);
}

TEST(LikeCountBadge, SizeFollowsTheGapAndTheCount) {
    QFont base;
    base.setFamilies({QStringLiteral("NormalFont")});
    const LikeBadgeStyle home = homeStyle();
    const LikeBadgeStyle compact = LikeBadgeStyle::compact(defaultTheme());
    // Measures with the font the badge really uses, not with `base`, whose size may differ.
    const QFontMetrics fm(LikeCountBadge::countFont(home, base));
    EXPECT_EQ(LikeCountBadge::countFont(home, base).pixelSize(), 12);
    EXPECT_EQ(LikeCountBadge::countFont(home, base).weight(), QFont::Medium);
    const LikeBadgeState s{true, false, 345};
    // Icon 16, then the gap, then the digits; the height is that of the icon. If "345" were 21
    // wide, the home badge would be 41 by 16 and the compact one 39 by 16.
    EXPECT_EQ(LikeCountBadge::size(home, s, base),
              QSizeF(16 + 4 + fm.horizontalAdvance("345"), 16));
    EXPECT_EQ(LikeCountBadge::size(compact, s, base),
              QSizeF(16 + 2 + fm.horizontalAdvance("345"), 16));
}

// Paints a badge on black, as a card would.
QImage paintedAlone(const LikeBadgeStyle& style, const LikeBadgeState& state, QSize size,
                    const QFont& base, double maxWidth = 1e9) {
    // Has the same format that the list's grab is converted to below, so the two images can be
    // compared directly.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The offset (4, 4) and the antialiasing above must match BadgeDelegate::paint(), or the pixel
    // comparison fails. The default limit of 1e9 is far wider than any count, so nothing is cut.
    LikeCountBadge::paint(p, QPointF(4, 4), style, state, base, maxWidth);
    return img;
}

// A library-like list: its rows paint the badge themselves from the model's data.
class BadgeDelegate final : public QStyledItemDelegate {
  public:
    explicit BadgeDelegate(LikeBadgeStyle style) : _style(std::move(style)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view uses one painter for all its rows, so the render hint set here has to be undone
        // before the next row.
        p->save();
        p->fillRect(option.rect, Qt::black);
        p->setRenderHint(QPainter::Antialiasing);
        // Reads the three roles in the order in which the test stores them: fetched, liked, likes.
        const LikeBadgeState state{index.data(Qt::UserRole).toBool(),
                                   index.data(Qt::UserRole + 1).toBool(),
                                   index.data(Qt::UserRole + 2).toLongLong()};
        // Leaves 4 on each side: a row 120 wide allows 112, the same limit the test hands to
        // paintedAlone().
        LikeCountBadge::paint(*p, option.rect.topLeft() + QPointF(4, 4), _style, state, option.font,
                              option.rect.width() - 8);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {120, 24};
    }

  private:
    LikeBadgeStyle _style;
};

TEST(LikeCountBadge, AnItemDelegateDrawsTheSamePixelsAsAPainter) {
    registerThemeFonts();
    const LikeBadgeStyle style = LikeBadgeStyle::compact(defaultTheme());
    const std::vector<LikeBadgeState> states = {
        {false, false, 0}, {true, false, 0}, {true, true, 12}, {true, false, 98765}};
    QListWidget list;
    // Without a frame or scroll bars the viewport is exactly as large as the list, so row i starts
    // at y = i * 24.
    list.setFrameShape(QFrame::NoFrame);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setUniformItemSizes(true);
    list.setItemDelegate(new BadgeDelegate(style));
    QFont font;
    font.setFamilies({QStringLiteral("NormalFont")});
    // The delegate draws with option.font, which comes from the list, and the reference image
    // below uses list.font(), so both sides share one font.
    list.setFont(font);
    for (const LikeBadgeState& s : states) {
        auto* item = new QListWidgetItem(&list);
        item->setData(Qt::UserRole, s.isFetched);
        item->setData(Qt::UserRole + 1, s.liked);
        item->setData(Qt::UserRole + 2, s.likes);
    }
    // Four states at 24 each make the list 96 high, just enough to show every row.
    list.resize(120, 24 * static_cast<int>(states.size()));
    list.show();
    QApplication::processEvents();
    const QImage shot =
        list.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    test::saveShot(list.viewport(), "like_badge_delegate");
    for (int i = 0; i < static_cast<int>(states.size()); ++i) {
        SCOPED_TRACE(i);
        // Cuts out one row: for i = 2 that is y from 48 to 71.
        const QImage row = shot.copy(0, i * 24, 120, 24);
        EXPECT_EQ(row, paintedAlone(style, states[i], QSize(120, 24), list.font(), 112));
    }
}

TEST(LikeCountBadge, AnOverlongCountIsCutWithAnEllipsis) {
    registerThemeFonts();
    QFont base;
    base.setFamilies({QStringLiteral("NormalFont")});
    const LikeBadgeStyle style = LikeBadgeStyle::compact(defaultTheme());
    const LikeBadgeState s{true, false, 123456789012};
    // The full width of twelve digits is the reference: paint() returns the width it used, which
    // must equal size() when nothing limits it.
    const double whole = LikeCountBadge::size(style, s, base).width();
    QImage img(200, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    EXPECT_DOUBLE_EQ(LikeCountBadge::paint(p, QPointF(0, 0), style, s, base), whole);
    const double cut = LikeCountBadge::paint(p, QPointF(0, 0), style, s, base, 50);
    EXPECT_LE(cut, 50);
    // The icon and the compact gap take 16 + 2 = 18, so a larger result means that some text is
    // left after the cut.
    EXPECT_GT(cut, 18);
}

}  // namespace
