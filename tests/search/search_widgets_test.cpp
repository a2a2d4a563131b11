// The empty-result view's card and keyword buttons, as a person sees and uses them, on the
// desktop and on the TV edition.

#include "app/themes.h"
#include "core/state/provider_scope.h"
#include "search/like_count_bagde.h"
#include "search/result_focus_nodes.h"
#include "search/search_row_helpers.h"
#include "search/suggestion_card.h"
#include "search/vertical_choice_buttons.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::search;

namespace {

// The search page's background with the view centred in a column, as the screens place it.
class Page final : public QWidget {
  public:
    Page(bool limitOver, bool tv, QStringList words, std::function<void(const QString&)> onTap) {
        const int width = tv ? 1920 : 390;
        resize(width, tv ? 1080 : 520);
        const double ratio = tv ? width / 1920.0 : 1.0;
        auto* column = new QVBoxLayout(this);
        const int side = tv ? static_cast<int>(320 * ratio) : 48;
        column->setContentsMargins(side, 40, side, 40);
        column->setSpacing(16);
        card = new SuggestionCard(limitOver, tv, ratio, this);
        // The TV card takes the column's width; the desktop one is at most 294 wide, centred.
        column->addWidget(card, 0, tv ? Qt::Alignment() : Qt::AlignHCenter);
        buttons = new VerticalChoiceButtons(limitOver ? QStringList() : words, onTap, this);
        column->addWidget(buttons);
        column->addStretch();
    }
    SuggestionCard* card = nullptr;
    VerticalChoiceButtons* buttons = nullptr;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
    }
};

void save(QWidget& w, const char* name) {
    const QString path = test::outputDir() + QStringLiteral("/search_%1.png").arg(name);
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

TEST(SearchWidgets, TheCardAndItsButtons) {
    const QStringList words{
        QStringLiteral("天気予報"), QStringLiteral("スポーツ中継"),
        QStringLiteral("とても長い番組の名前が一行に収まらないときは省略される")};
    for (const bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "tv" : "desktop");
        QStringList tapped;
        Page page(false, tv, words, [&](const QString& w) { tapped << w; });
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        ASSERT_EQ(page.buttons->buttons().size(), 3u);
        if (tv) {
            EXPECT_EQ(page.card->width(), page.buttons->width());
        } else {
            EXPECT_LE(page.card->width(), SuggestionCard::kDesktopMaxWidth);
        }
        for (const auto* b : page.buttons->buttons()) {
            EXPECT_EQ(b->height(), ChoicePillButton::kHeight);
            EXPECT_EQ(b->width(), page.buttons->width());
        }
        const auto& bs = page.buttons->buttons();
        EXPECT_EQ(bs[1]->y() - (bs[0]->y() + bs[0]->height()), VerticalChoiceButtons::kGap);
        // A tap, then OK on a focused button: each hands its word on.
        QTest::mouseClick(bs[1], Qt::LeftButton);
        bs[0]->setFocus();
        QTest::keyClick(bs[0], Qt::Key_Return);
        EXPECT_EQ(tapped, (QStringList{words[1], words[0]}));
        // The focused button is drawn white.
        const QImage shot = page.grab().toImage();
        ASSERT_TRUE(bs[0]->hasFocus());
        const QPoint inFocused = bs[0]->mapTo(&page, QPoint(24, bs[0]->height() / 2));
        EXPECT_EQ(shot.pixelColor(inFocused), QColor(Qt::white));
        const QPoint inOther = bs[1]->mapTo(&page, QPoint(24, bs[1]->height() / 2));
        EXPECT_NE(shot.pixelColor(inOther), QColor(Qt::white));
        save(page, tv ? "suggestion_tv" : "suggestion_desktop");
    }
    Page limit(true, false, words, {});
    limit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&limit));
    EXPECT_TRUE(limit.buttons->buttons().empty());
    EXPECT_TRUE(limit.card->limitOver());
    save(limit, "suggestion_limit_desktop");
}

// One node per row, made and disposed with the rows; the row that last had the focus, and
// the way back to it (or to the category, or to the search field) from a filter column.
TEST(SearchWidgets, FocusNodesFollowTheRows) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* field = new QLineEdit(&page);
    auto* category = new QPushButton(QStringLiteral("番組"), &page);
    layout->addWidget(field);
    layout->addWidget(category);
    std::vector<QPushButton*> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(new QPushButton(QStringLiteral("row %1").arg(i), &page));
        layout->addWidget(rows.back());
    }
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    FocusNode fieldNode(QStringLiteral("searchInputField"));
    fieldNode.attach(field);
    FocusNode categoryNode(QStringLiteral("epgButtonNode"));
    categoryNode.attach(category);

    ResultFocusNodes nodes(QStringLiteral("epgResult"));
    std::vector<int> reported;
    nodes.setOnFocused([&](int i) { reported.push_back(i); });
    const auto& list = nodes.sync(3);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->label(), QStringLiteral("epgResult_2"));
    for (int i = 0; i < 3; ++i) list[static_cast<size_t>(i)]->attach(rows[static_cast<size_t>(i)]);
    EXPECT_EQ(&nodes.sync(3), &nodes.nodes());
    FocusNode* first = list[0];
    rows[1]->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(nodes.lastFocused(), 1);
    EXPECT_EQ(reported, std::vector<int>{1});

    // Back from a filter column: the last row while it is on screen, else the category,
    // else the search field.
    field->setFocus();
    EXPECT_EQ(focusLastResultRowOrCategory(nodes.lastFocused(), nodes.nodes(), &categoryNode,
                                           nullptr, &fieldNode),
              nodes.nodes()[1]);
    EXPECT_TRUE(rows[1]->hasFocus());
    rows[1]->hide();
    EXPECT_EQ(focusLastResultRowOrCategory(1, nodes.nodes(), &categoryNode, nullptr, &fieldNode),
              &categoryNode);
    EXPECT_EQ(focusLastResultRowOrCategory(7, nodes.nodes(), nullptr, &categoryNode, &fieldNode),
              &categoryNode);
    category->setEnabled(false);
    EXPECT_EQ(focusLastResultRowOrCategory(std::nullopt, nodes.nodes(), &categoryNode, nullptr,
                                           &fieldNode),
              &fieldNode);

    // The list shrinks: the nodes past it go, with the row that had the focus among them;
    // asked for none, none are left.
    rows[2]->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(nodes.lastFocused(), 2);
    nodes.sync(1);
    EXPECT_EQ(nodes.nodes().size(), 1u);
    EXPECT_EQ(nodes.nodes()[0], first);
    EXPECT_EQ(nodes.lastFocused(), std::nullopt);
    nodes.sync(0);
    EXPECT_TRUE(nodes.nodes().empty());
}

// A result row's detail page opens through the opener with the whole library as its
// zapping list, as a channel programme or as a recording.
TEST(SearchWidgets, DetailPagesOpenThroughTheOpener) {
    struct Opener final : reservations::ItemDetailOpener {
        std::vector<reservations::ItemDetailRequest> requests;
        Future<void> openItemDetail(QWidget*, const reservations::ItemDetailRequest& r) override {
            requests.push_back(r);
            return makeReadyFuture();
        }
    };
    ProviderScope scope;
    Opener* opener = nullptr;
    scope.overrideWith(reservations::itemDetailOpenerProvider, [&](ProviderScope&) {
        auto o = std::make_unique<Opener>();
        opener = o.get();
        return o;
    });
    QWidget from;
    showLiveProgramDetails(scope, &from, {{"key", "live-1"}});
    showRecProgramDetails(scope, &from, {{"key", "12"}});
    auto done = callItemDetailView(scope, &from, reservations::ItemType::channelProgram, {});
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    ASSERT_NE(opener, nullptr);
    ASSERT_EQ(opener->requests.size(), 3u);
    EXPECT_EQ(opener->requests[0].itemType, reservations::ItemType::channelProgram);
    EXPECT_EQ(opener->requests[0].item.value("key").toString(), QStringLiteral("live-1"));
    EXPECT_EQ(opener->requests[1].itemType, reservations::ItemType::recProgram);
    for (const auto& r : opener->requests) {
        EXPECT_EQ(r.surroundingListContext.source, store::SurroundingListSource::all);
        EXPECT_EQ(r.surroundingListContext.key, std::nullopt);
    }
}

// The rows' like badge: "-" with the not-liked icon until the entry has a count; a liked
// entry's count in the theme's primary colour.
TEST(SearchWidgets, TheLikeBadgeOfARow) {
    const ThemeData& theme = defaultTheme();
    struct Case {
        const char* name;
        std::optional<QVariantMap> entry;
        const char* text;
        bool selectedIcon;
        QColor color;
    };
    const QColor grey = ui::LikeBadgeStyle::compact(theme).normalColor;
    const Case cases[] = {
        {"no entry", std::nullopt, "-", false, grey},
        {"an entry without a count", QVariantMap{{"liked", true}}, "-", false, grey},
        {"liked, 12", QVariantMap{{"likes", 12}, {"liked", true}}, "12", true,
         theme.colorScheme.primary},
        {"not liked, 0", QVariantMap{{"likes", 0}, {"liked", false}}, "0", false, grey},
    };
    QWidget row;
    row.resize(240, 32 * 4);
    row.setStyleSheet(QStringLiteral("background: #14121c;"));
    auto* layout = new QVBoxLayout(&row);
    for (const Case& c : cases) {
        auto* badge = new LikeCountBagde(c.entry, &row);
        layout->addWidget(badge);
        const ui::LikeBadgeStyle style = badge->style();
        EXPECT_EQ(ui::LikeCountBadge::countText(badge->state()), QString::fromUtf8(c.text))
            << c.name;
        EXPECT_EQ(ui::LikeCountBadge::iconPath(style, badge->state()),
                  c.selectedIcon ? style.selectedIconPath : style.unselectedIconPath)
            << c.name;
        EXPECT_EQ(ui::LikeCountBadge::countColor(style, badge->state()), c.color) << c.name;
        EXPECT_EQ(style.gap, 2);
        EXPECT_EQ(badge->sizeHint().height(), 16);
    }
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    save(row, "like_badges");
}

}  // namespace
