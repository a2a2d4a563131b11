/*
 * Drives the tab bar and the scroll buttons with synthetic mouse, key and enter events and reads
 * the outcome from their state. The selection lives in a TabController, which a bar listens to and
 * changes when a tab is clicked. The scroll buttons wrap a scroll area, and the step they take is
 * also tested alone as a pure function. An EditionScope comes before the widgets in each test that
 * builds them, since sizes and even the presence of buttons depend on it. Colours and positions
 * that fade or slide are awaited before they are compared; targets are read at once.
 */
#include "ui/custom_tab_bar.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/size_ratio.h"
#include "ui_test_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

// Handling one event may post another, such as a layout request after a show, so a single pass may
// not be enough.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

class TabBarTest : public ::testing::Test {
  protected:
    // Runs before any bar is built, so that labels are measured and drawn with the theme's fonts.
    void SetUp() override { registerThemeFonts(); }
};

TEST_F(TabBarTest, DisabledTabIsHalfOpaqueAndCannotBeSelected) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(900, 200);
    TabController c(3);
    auto* bar = new CustomTabBar(&c, {"地上", "BS", "CS"}, {true, false, true}, defaultTheme(), {},
                                 win.get());
    bar->setGeometry(0, 0, 900, bar->height());
    bar->show();
    settle();
    EXPECT_EQ(bar->height(), 48 + 3 + 1);
    // The three tabs share the 900 pixels equally, the disabled one included.
    EXPECT_EQ(bar->tab(0)->width(), 300);
    EXPECT_DOUBLE_EQ(bar->tab(1)->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(bar->tab(0)->opacity(), 1.0);
    // Tries the mouse and both activation keys on the disabled tab. The click on tab 2 further
    // down shows that events do arrive, so the index staying 0 is a real refusal.
    QTest::mouseClick(bar->tab(1), Qt::LeftButton);
    bar->tab(1)->setFocus();
    QTest::keyClick(bar->tab(1), Qt::Key_Return);
    QTest::keyClick(bar->tab(1), Qt::Key_Space);
    EXPECT_EQ(c.index(), 0);
    QTest::mouseClick(bar->tab(2), Qt::LeftButton);
    EXPECT_EQ(c.index(), 2);
    EXPECT_EQ(bar->tab(2)->labelColor(), defaultTheme().colorScheme.primary);
    // The underline fades to its colour. The result of the wait is dropped on purpose: after a
    // timeout the comparison below fails and prints both colours.
    test::waitUntil([&] { return bar->underlineColor(2) == defaultTheme().colorScheme.primary; });
    EXPECT_EQ(bar->underlineColor(2), defaultTheme().colorScheme.primary);
    // Just the alpha is compared, as the other channels do not matter in a fully transparent
    // colour.
    EXPECT_EQ(bar->underlineColor(0).alpha(), 0);
}

TEST_F(TabBarTest, FocusMovesAndLeaves) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(900, 200);
    auto* outside = new QLabel("外", win.get());
    // A QLabel takes no focus by default. This one gives the focus somewhere to go outside the
    // bar.
    outside->setFocusPolicy(Qt::StrongFocus);
    outside->move(0, 150);
    outside->show();
    TabController c(3);
    auto* bar = new CustomTabBar(&c, {"お知らせ", "メッセージ", "メール"}, {true, true, true},
                                 defaultTheme(), {}, win.get());
    bar->setGeometry(0, 0, 900, bar->height());
    bar->show();
    win->activateWindow();
    bar->tab(1)->setFocus();
    EXPECT_EQ(bar->focusedIndex(), 1);
    // Tab 0 is the selected one, so this label colour comes from the focus alone. It changes at
    // once, while the background is waited for below.
    EXPECT_EQ(bar->tab(1)->labelColor(), defaultTheme().colorScheme.surface);
    bar->tab(2)->setFocus();
    EXPECT_EQ(bar->focusedIndex(), 2);
    test::waitUntil([&] { return bar->tab(2)->currentBackground() == QColor(Qt::white); });
    EXPECT_EQ(bar->tab(2)->currentBackground(), QColor(Qt::white));
    outside->setFocus();
    // -1 stands for no tab of this bar having the focus.
    EXPECT_EQ(bar->focusedIndex(), -1);
}

TEST_F(TabBarTest, UnreadMarks) {
    EditionScope e(EditionScope::desktop());
    TabController c(3);
    // The unread list may be shorter than the tabs; tabs past its end count as read.
    CustomTabBar shortList(&c, {"a", "b", "c"}, {true, true, true}, defaultTheme(),
                           std::vector<bool>{true});
    EXPECT_TRUE(shortList.tab(0)->hasUnreadMark());
    EXPECT_FALSE(shortList.tab(1)->hasUnreadMark());
    EXPECT_FALSE(shortList.tab(2)->hasUnreadMark());
    // With the list left out altogether, no tab is marked.
    CustomTabBar none(&c, {"a", "b", "c"}, {true, true, true}, defaultTheme());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(none.tab(i)->hasUnreadMark());
}

TEST_F(TabBarTest, ControllerSwapMovesTheListener) {
    EditionScope e(EditionScope::desktop());
    // Declared before the bar, so both controllers outlive it.
    TabController a(2), b(2);
    CustomTabBar bar(&a, {"x", "y"}, {true, true}, defaultTheme());
    bar.setController(&b);
    // After the swap this must not show: if the bar still followed the old controller, tab 1 would
    // take the primary colour. It keeps the unselected one, because the new controller is still at
    // 0.
    a.animateTo(1);
    EXPECT_EQ(bar.tab(1)->labelColor(), QColor::fromRgba(0xFFA2A4AA));
    b.animateTo(1);
    EXPECT_EQ(bar.tab(1)->labelColor(), defaultTheme().colorScheme.primary);
}

// The braces end the desktop edition and its window before the TV one begins. The desktop half has
// no expectations and just produces an image.
TEST_F(TabBarTest, ScreenshotsDesktopAndTv) {
    {
        EditionScope e(EditionScope::desktop());
        auto win = test::makeWindow(720, 120);
        TabController c(3, 1);
        auto* bar = new CustomTabBar(&c, {"お知らせ", "チューナーからのメッセージ", "メール"},
                                     {true, true, false}, defaultTheme(),
                                     std::vector<bool>{true, false, true}, win.get());
        bar->setGeometry(0, 20, 720, bar->height());
        bar->show();
        // Hovers the tab without moving the real pointer, so the picture does not depend on where
        // the mouse is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(bar->tab(0), &enter);
        test::spin(std::chrono::milliseconds(200));
        test::saveShot(win.get(), "tab_bar_desktop");
    }
    {
        EditionScope e(EditionScope::tv());
        auto win = test::makeWindow(1920, 240);
        TabController c(3);
        auto* bar = new CustomTabBar(&c, {"地上", "BS", "CS"}, {true, true, true}, defaultTheme(),
                                     std::vector<bool>{false, true}, win.get());
        EXPECT_EQ(bar->tabHeight(), 72);
        EXPECT_EQ(bar->underlineHeight(), 6);
        bar->setGeometry(0, 40, 1920, bar->height());
        bar->show();
        win->activateWindow();
        bar->tab(1)->setFocus();
        // Time for the focus colours to finish fading before the picture is taken.
        test::spin(std::chrono::milliseconds(200));
        test::saveShot(win.get(), "tab_bar_tv");
    }
}

// ---------------------------------------------------------------------------------------------

TEST(ScrollStep, WholeItemsOrEightTenths) {
    struct Case {
        double offset, viewport, max;
        // The distance from one item to the next; empty when it is not known, and the step is then
        // 0.8 of the viewport.
        std::optional<double> extent;
        bool right;
        double target;
    };
    // With a known extent the step counts from the first item in view, rounded down: 600 / 272
    // gives 2, and 1000 / 272 gives 3 whole items to move by. At 300 with items of 368 the first
    // item is 0 and the step is at least one, so 368. Without an extent, 100 + 800 = 900 to the
    // right, 100 - 800 is raised to 0, and 4500 + 800 is cut to 5000.
    const std::vector<Case> cases = {
        {600, 1000, 5000, 272.0, true, 1360},  // (2 + 3) x 272
        {600, 1000, 5000, 272.0, false, 0},    // (2 - 3) x 272, clamped
        {600, 1000, 1200, 272.0, true, 1200},  // the maximum extent is smaller
        {300, 200, 5000, 368.0, true, 368},    // an item wider than the view: one item
        {736, 200, 5000, 368.0, false, 368},       {100, 1000, 5000, std::nullopt, true, 900},
        {100, 1000, 5000, std::nullopt, false, 0}, {4500, 1000, 5000, std::nullopt, true, 5000},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(scrollStepTarget(c.offset, c.viewport, c.max, c.extent, c.right), c.target)
            << c.offset << " " << c.viewport << " " << c.right;
    }
}

// Items lie cardWidth + 16 apart, the spacing included. The area is returned without a parent; the
// tests hand it to the HorizontalScrollButtons around it.
QScrollArea* makeRow(int cards, int cardWidth) {
    auto* area = new QScrollArea;
    // Hiding the bars does not disable them: their range and value still describe the scroll
    // position, which the tests read and set.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 0, 16, 0);
    h->setSpacing(16);
    for (int i = 0; i < cards; ++i) {
        auto* card = new QLabel(QStringLiteral("番組 %1").arg(i + 1));
        card->setFixedSize(cardWidth, 150);
        card->setAlignment(Qt::AlignCenter);
        card->setStyleSheet(
            QStringLiteral("background: #292929; color: #ECEDEE; font-size: 18px;"));
        h->addWidget(card);
    }
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, Qt::black);
    row->setPalette(pal);
    // The area takes ownership and sizes the row from its layout's hint, so the cards have to be
    // in place before this call.
    area->setWidget(row);
    return area;
}

TEST(HorizontalScrollButtonsTest, OnlyTheDesktopGetsButtons) {
    // These tests do not use the fixture above, so they register the fonts themselves.
    registerThemeFonts();
    {
        EditionScope e(EditionScope::tv());
        HorizontalScrollButtons tv(makeRow(3, 200));
        EXPECT_FALSE(tv.hasButtons());
    }
    {
        EditionScope e(EditionScope::neither());
        HorizontalScrollButtons phone(makeRow(3, 200));
        EXPECT_FALSE(phone.hasButtons());
    }
}

TEST(HorizontalScrollButtonsTest, ButtonsAtTheEndsAndSteps) {
    registerThemeFonts();
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1000, 200);
    // The content is 16 + 12 × 256 + 11 × 16 + 16 = 3280 wide, so a view of 1000 leaves 2280 to
    // scroll.
    QScrollArea* area = makeRow(12, 256);  // items 272 apart
    auto* wrap = new HorizontalScrollButtons(area, 272.0, std::nullopt, win.get());
    wrap->setGeometry(0, 20, 1000, 160);
    wrap->show();
    settle();
    EXPECT_EQ(wrap->leftButton()->geometry(), QRect(0, 0, 46, 160));
    EXPECT_EQ(wrap->rightButton()->geometry(), QRect(1000 - 56, 0, 56, 160));
    // At offset 0 the left button lets clicks through and stays invisible.
    EXPECT_FALSE(wrap->canScrollLeft());
    EXPECT_TRUE(wrap->canScrollRight());
    EXPECT_TRUE(wrap->leftButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(wrap->rightButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(wrap->leftButton()->targetOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(wrap->rightButton()->targetOpacity(), 0.0);  // the mouse is elsewhere
    QEnterEvent enter(QPointF(500, 50), QPointF(500, 50), QPointF(500, 50));
    // Sent to the wrapper itself: being anywhere over the row is enough to reveal a button,
    // provided there is something to scroll to on its side. The right one goes to 1 while the left
    // stays at 0.
    QApplication::sendEvent(wrap, &enter);
    EXPECT_TRUE(wrap->areaHovered());
    EXPECT_DOUBLE_EQ(wrap->rightButton()->targetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(wrap->leftButton()->targetOpacity(), 0.0);

    // From 600 the first item is 2 and three fit, so the click aims at (2 + 3) × 272 = 1360.
    area->horizontalScrollBar()->setValue(600);
    QTest::mouseClick(wrap->rightButton(), Qt::LeftButton);
    const int max = area->horizontalScrollBar()->maximum();
    EXPECT_EQ(wrap->scrollTarget(), std::min(1360, max));
    // The target is set by the click, but the bar slides there, so its value has to be awaited.
    test::waitUntil([&] { return area->horizontalScrollBar()->value() == std::min(1360, max); });
    EXPECT_EQ(area->horizontalScrollBar()->value(), std::min(1360, max));
    EXPECT_TRUE(wrap->canScrollLeft());
    QEnterEvent enterButton(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(wrap->rightButton(), &enterButton);
    // The chevron grows over time after the pointer enters, and its scale is the current value
    // rather than a target.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(wrap->rightButton()->chevronScale(), 1.4);
    test::saveShot(win.get(), "scroll_buttons_desktop");

    area->horizontalScrollBar()->setValue(max);
    settle();
    EXPECT_FALSE(wrap->canScrollRight());
    EXPECT_TRUE(wrap->rightButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(wrap->leftButton(), Qt::LeftButton);
    // The first item in view at the far end. With a maximum of 2280 it is 8, so one step back aims
    // at (8 - 3) × 272 = 1360; the lower bound of 0 matters just for short rows.
    const int k = max / 272;
    EXPECT_EQ(wrap->scrollTarget(), std::max(0, (k - 3) * 272));
}

}  // namespace
