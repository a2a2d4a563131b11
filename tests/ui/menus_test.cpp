/*
 * Opens the kit's drop-down, action and pop-up menus in real windows and checks their size,
 * colours, focus, closing and the choice they report. An anchor builder receives a MenuController,
 * and the tests open, close and inspect the menu through that controller and its popup. Menus
 * owned by an anchor button, a card or a dots button also register in one shared slot, which lets
 * opening one close another, so the fixture clears the slot before each test. Tests whose result
 * depends on the edition set an EditionScope before they build any widget.
 */
#include "pixel_check.h"
#include "ui/active_menu.h"
#include "ui/common_button.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "ui_test_util.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

// Handling one event can post others, such as a layout after a show, so the queue is run four
// times rather than once.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Returns the item without a parent; the menu or button that receives it has to take it in.
QWidget* textItem(const QString& text) {
    TextLook look;
    look.font = styleFont(defaultTheme().textTheme.bodyMedium, 14, 500);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    auto* t = new TextView(text, look, holder);
    t->setSingleLine(true);
    t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(t);
    return holder;
}

// An anchor: a button that toggles its controller's menu.
MenuAnchorBuilder anchorButton(const QString& label) {
    return [label](QWidget* ctx, MenuController* c) -> QWidget* {
        // The button may outlive the controller. The QPointer turns null when the controller is
        // deleted, and a click then does nothing.
        QPointer<MenuController> ctrl(c);
        CommonButtonOptions o;
        o.constraintMaxWidth = 200;
        return commonButton(
            ctx, label,
            [ctrl] {
                if (!ctrl) return;
                if (ctrl->isOpen())
                    ctrl->close();
                else
                    ctrl->open();
            },
            o);
    };
}

class MenuTest : public ::testing::Test {
  protected:
    // The slot is shared by the whole process, so a menu left registered by an earlier test could
    // appear as the owner in this one.
    void SetUp() override {
        registerThemeFonts();
        setActiveMenuSlot(nullptr);
        closeActiveMenu();
    }
};

// The last argument is true for the TV. An index outside the items becomes 0 there, since a remote
// needs something focused, and -1 for no item on the desktop. A negative index counts as outside
// too, while a valid one such as 2 of 3 is kept.
TEST(AutofocusIndex, OutOfRangeFallsBackPerEdition) {
    EXPECT_EQ(effectiveAutofocusIndex(5, 3, true), 0);
    EXPECT_EQ(effectiveAutofocusIndex(5, 3, false), -1);
    EXPECT_EQ(effectiveAutofocusIndex(std::nullopt, 3, false), -1);
    EXPECT_EQ(effectiveAutofocusIndex(2, 3, false), 2);
    EXPECT_EQ(effectiveAutofocusIndex(-1, 3, true), 0);
}

TEST_F(MenuTest, LongMenuIsAThirdOfTheWindowHighAndScrolls) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 900);
    // The window is the controller's parent and deletes it, so the test doesn't.
    auto* c = new MenuController(win.get());
    QWidget* anchor = customMenuAnchor(
        anchorButton("チャンネル"), win.get(),
        [](int i) { return textItem(QStringLiteral("項目 %1").arg(i)); }, 30, [](int) {}, c, 240);
    anchor->setParent(win.get());
    anchor->move(20, 20);
    anchor->show();
    c->open();
    settle();
    MenuPopup* p = c->popup();
    // A third of the window's 900. Thirty items need more than that, so the scroll bar must have a
    // range.
    EXPECT_EQ(p->height(), 300);
    EXPECT_EQ(p->width(), 240);
    EXPECT_GT(p->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(p->items().size(), 30);
}

TEST_F(MenuTest, DesktopAutofocusScrollsToTheMiddleWithoutFocusing) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 600);  // 200 high: about four items visible
    auto* c = new MenuController(win.get());
    CustomMenuAnchorOptions o;
    o.autofocusIndex = 8;
    QWidget* anchor = customMenuAnchor(
        anchorButton("日付"), win.get(),
        [](int i) { return textItem(QStringLiteral("%1日").arg(i + 1)); }, 12, [](int) {}, c, 200,
        {}, {}, o);
    anchor->setParent(win.get());
    anchor->show();
    c->open();
    // The scrolling happens some time after open() returns, so the test waits for the bar to leave
    // 0 before it measures.
    test::waitUntil([&] { return c->popup()->scrollArea()->verticalScrollBar()->value() > 0; });
    QWidget* item = c->popup()->items()[8];
    const int visible = c->popup()->scrollArea()->viewport()->height();
    // Works in the coordinates of the scrolled content. With the bar at 300 and a viewport 200
    // high, the middle is 400, and an item 48 high at y = 376 has its centre there.
    const int middle = c->popup()->scrollArea()->verticalScrollBar()->value() + visible / 2;
    // Halving whole numbers can lose a pixel, hence the tolerance of 1.
    EXPECT_NEAR(item->y() + item->height() / 2, middle, 1);
    EXPECT_FALSE(item->hasFocus());
}

TEST_F(MenuTest, TvAutofocusOutOfRangeFocusesTheFirstItem) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1920, 1080);
    auto* c = new MenuController(win.get());
    CustomMenuAnchorOptions o;
    // Index 5 doesn't exist among three items, so on the TV it falls back to 0 and the first item
    // gets the focus.
    o.autofocusIndex = 5;
    o.customMenuStyle = customItemStyle(defaultTheme());
    QWidget* anchor = customMenuAnchor(
        anchorButton("地上"), win.get(),
        [](int i) {
            return textItem(QStringList{"地上", "BS", "CS"}[i]);
        },
        3, [](int) {}, c, 308, {}, {}, o);
    anchor->setParent(win.get());
    anchor->show();
    c->open();
    settle();
    auto* first = qobject_cast<MenuItemButton*>(c->popup()->items()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->hasFocus());
    // The focused item swaps to the focus fill with text in the surface colour, while the others
    // keep the grey of the custom style.
    EXPECT_EQ(first->currentBackground(), MyAppTheme::cmnColorAtvButtonAFocusedFill());
    EXPECT_EQ(first->currentForeground(), defaultTheme().colorScheme.surface);
    auto* second = qobject_cast<MenuItemButton*>(c->popup()->items()[1]);
    EXPECT_EQ(second->currentForeground(), QColor::fromRgba(0xFFA2A4AA));
    // Down moves the focus inside the menu.
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->hasFocus());
}

// Neither menu is opened: the popup and its items already exist once the anchor has been built. A
// single item is first and last at once and rounds both ends, while a middle one rounds neither.
TEST_F(MenuTest, CornersOfFirstAndLastItems) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(800, 600);
    auto* one = new MenuController(win.get());
    customMenuAnchor(
        anchorButton("1"), win.get(), [](int) { return textItem("a"); }, 1, [](int) {}, one, 200)
        ->setParent(win.get());
    auto* only = qobject_cast<MenuItemButton*>(one->popup()->items()[0]);
    EXPECT_TRUE(only->roundsTop());
    EXPECT_TRUE(only->roundsBottom());
    auto* three = new MenuController(win.get());
    customMenuAnchor(
        anchorButton("3"), win.get(), [](int) { return textItem("a"); }, 3, [](int) {}, three, 200)
        ->setParent(win.get());
    auto* mid = qobject_cast<MenuItemButton*>(three->popup()->items()[1]);
    EXPECT_FALSE(mid->roundsTop());
    EXPECT_FALSE(mid->roundsBottom());
    EXPECT_TRUE(qobject_cast<MenuItemButton*>(three->popup()->items()[0])->roundsTop());
    EXPECT_TRUE(qobject_cast<MenuItemButton*>(three->popup()->items()[2])->roundsBottom());
}

TEST_F(MenuTest, SelectingRunsTheActionAndClosesAndAnOutsidePressCloses) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(800, 600);
    auto* behind = new QLabel("背景", win.get());
    // Placed well away from the anchor in the top left corner, so that a click on it falls outside
    // the menu.
    behind->setGeometry(500, 400, 100, 40);
    behind->show();
    auto* c = new MenuController(win.get());
    int chosen = -1;
    int closes = 0;
    QWidget* anchor = customMenuAnchor(
        anchorButton("ジャンル"), win.get(),
        [](int i) { return textItem(QStringLiteral("ジャンル %1").arg(i)); }, 4,
        [&](int i) { chosen = i; }, c, 220, [&] { ++closes; });
    anchor->setParent(win.get());
    anchor->show();
    c->open();
    settle();
    // Index 2 is the third item, and the callback must receive that index. One click both reports
    // the choice and closes the menu, with one call of the close callback.
    QTest::mouseClick(c->popup()->items()[2], Qt::LeftButton);
    EXPECT_EQ(chosen, 2);
    EXPECT_FALSE(c->isOpen());
    EXPECT_EQ(closes, 1);
    c->open();
    settle();
    QTest::mouseClick(behind, Qt::LeftButton);
    settle();
    EXPECT_FALSE(c->isOpen());
    c->open();
    settle();
    // The key goes to the popup itself, which has to handle Escape.
    QTest::keyClick(c->popup(), Qt::Key_Escape);
    EXPECT_FALSE(c->isOpen());
}

TEST_F(MenuTest, OnlyOneAnchorButtonMenuIsOpen) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1000, 700);
    // The two buttons stand at x = 20 and x = 300, each 200 wide like its menu, so the first menu
    // doesn't cover the second button.
    auto make = [&](const QString& face, int x) {
        CustomMenuAnchorButton::Params p;
        p.menuWidth = 200;
        p.count = 3;
        p.itemBuilder = [](int i) { return textItem(QStringList{"地上", "BS", "CS"}[i]); };
        p.onSelected = [](int) {};
        p.content = textItem(face);
        auto* b = new CustomMenuAnchorButton(p, win.get());
        b->setGeometry(x, 20, 200, 40);
        b->show();
        return b;
    };
    CustomMenuAnchorButton* first = make("放送波", 20);
    CustomMenuAnchorButton* second = make("並び順", 300);
    settle();
    // The inner button, which takes the clicks, has to fill the whole wrapper.
    EXPECT_EQ(first->button()->size(), QSize(200, 40));
    QTest::mouseClick(first->button(), Qt::LeftButton);
    EXPECT_TRUE(first->controller()->isOpen());
    // The slot names the anchor button as owner, not its controller or popup.
    EXPECT_EQ(activeMenuSlot().current().owner, first);
    test::saveShot(win.get(), "menu_anchor_button");
    // One click on the other button has to close the open menu and open its own.
    QTest::mouseClick(second->button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(first->controller()->isOpen());
    EXPECT_TRUE(second->controller()->isOpen());
    EXPECT_EQ(activeMenuSlot().current().owner, second);
    // The shell's Back closes it through the slot.
    EXPECT_TRUE(closeActiveMenu());
    EXPECT_FALSE(second->controller()->isOpen());
    EXPECT_FALSE(activeMenuSlot().current());
}

TEST_F(MenuTest, TvLeftOnTheFirstButtonClosesItsMenuAndHandsOff) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1920, 1080);
    int handoffs = 0;
    // The handler is global and refers to a local of this test, so it is cleared at the end and
    // must not stay set after the count is gone.
    setHandoffToLeftHandler([&] { ++handoffs; });
    auto* c = new MenuController(win.get());
    QWidget* anchor = customMenuAnchor(
        anchorButton("カード"), win.get(), [](int) { return textItem("a"); }, 2, [](int) {}, c,
        300);
    anchor->setParent(win.get());
    anchor->show();
    // The same widget comes back: the handling of Left is added to the anchor itself rather than
    // to a new widget around it.
    QWidget* wrapped = wrapIfFirstForTv(true, c, anchor);
    EXPECT_EQ(wrapped, anchor);
    c->open();
    anchor->setFocus();
    QTest::keyClick(anchor, Qt::Key_Left);
    EXPECT_FALSE(c->isOpen());
    EXPECT_EQ(handoffs, 1);
    // With the menu already closed, a Left repeated by holding the key still hands off, so the
    // count goes to 2.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(anchor, &repeat);
    EXPECT_EQ(handoffs, 2);
    // Left with Shift held is not a hand-off, so the count stays at 2.
    QTest::keyClick(anchor, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(handoffs, 2);
    setHandoffToLeftHandler({});
}

TEST_F(MenuTest, OptionVocabulary) {
    // Has to be raised together with the list whenever an option is added.
    EXPECT_EQ(allPopupMenuOptions().size(), 18u);
    EXPECT_EQ(optionLabel(PopupMenuOption::like), "Good!!");
    EXPECT_EQ(optionLabel(PopupMenuOption::unlike), "Good!!");
    // Like and unlike share their label, so the icon is what tells them apart.
    EXPECT_NE(getPopupMenuIconPath(PopupMenuOption::like),
              getPopupMenuIconPath(PopupMenuOption::unlike));
    EXPECT_EQ(optionLabel(PopupMenuOption::checkOverlapped), "予約重複を確認");
    EXPECT_EQ(getPopupMenuIconPath(PopupMenuOption::showLive),
              getPopupMenuIconPath(PopupMenuOption::showContent));
    EXPECT_EQ(getPopupMenuIconPath(PopupMenuOption::startRecordingDisable),
              "assets/icons/menu_REC_disable.svg");
    // Every icon ships and draws.
    for (PopupMenuOption o : allPopupMenuOptions()) {
        // Three separate checks for each option: the file exists, Qt can parse it as SVG, and
        // tinting it gives a picture.
        const QString file = assetFile(getPopupMenuIconPath(o));
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_TRUE(QSvgRenderer(file).isValid()) << file.toStdString();
        EXPECT_FALSE(tintedSvg(file, QSize(24, 24), Qt::white).isNull());
    }
    EXPECT_TRUE(QSvgRenderer(assetFile("assets/icons/status_icons=new.svg")).isValid());
}

// Makes one action row. A null onPressed gives a disabled row. `accent` takes effect only with
// `useAccent`, and without a `width` the row has its default width. `parent` is captured by the
// builder as well as given to the row, so it must live as long as the row.
ActionMenuItem* row(QWidget* parent, PopupMenuOption option, bool divider,
                    std::function<void()> onPressed, std::optional<QColor> accent = {},
                    bool useAccent = true, std::optional<int> width = {},
                    QSize screen = {1280, 720}) {
    ActionMenuItem::Params p;
    p.screenSize = screen;
    p.theme = &defaultTheme();
    p.width = width;
    p.onPressed = std::move(onPressed);
    p.accentColor = accent;
    p.useAccent = useAccent;
    const auto data = popupMenuItemData(option, getPopupMenuIconPath(option), divider);
    // The builder receives the highlighted flag, so the row's content can be made for either look.
    // It holds its own copy of `data`, because the local is gone once row() returns.
    p.builder = [data, parent](bool highlighted) {
        return createActionMenuItem(toItemView(data), defaultTheme(), highlighted, std::nullopt,
                                    parent);
    };
    return new ActionMenuItem(p, parent);
}

TEST_F(MenuTest, ActionRowSizesAndColours) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720);
    // The asked width of 500 is more than the screen's 400, so the row is limited to 400. The next
    // check gives no width and gets 182.
    EXPECT_EQ(
        row(win.get(), PopupMenuOption::like, false, [] {}, {}, true, 500, {400, 800})->size(),
        QSize(400, 42));
    EXPECT_EQ(row(win.get(), PopupMenuOption::like, false, [] {})->size(), QSize(182, 42));
    // No action means a disabled row; no separate flag is passed.
    ActionMenuItem* disabled =
        row(win.get(), PopupMenuOption::startRecordingDisable, false, nullptr);
    EXPECT_FALSE(disabled->isEnabled());

    const QColor primary = defaultTheme().colorScheme.primary;
    // The accent colour is given but switched off, so text and icon stay grey.
    ActionMenuItem* notLiked = row(
        win.get(), PopupMenuOption::like, true, [] {}, primary, false);
    EXPECT_EQ(notLiked->currentText(), QColor::fromRgba(0xFFA2A4AA));
    EXPECT_EQ(notLiked->currentIcon(), QColor::fromRgba(0xFFA2A4AA));
    EXPECT_EQ(notLiked->currentBackground(), QColor::fromRgba(0xFF1B1B1C));
    ActionMenuItem* liked = row(
        win.get(), PopupMenuOption::unlike, true, [] {}, primary, true);
    EXPECT_EQ(liked->currentText(), primary);
    liked->show();
    // The row is shown first because a hidden widget can't take the focus.
    liked->setFocus();
    EXPECT_TRUE(liked->isFocusedRow());
    // Focus turns the colours round: the accent becomes the fill, and the text takes the dark tone
    // that an unfocused row has as its background.
    EXPECT_EQ(liked->currentBackground(), primary);
    EXPECT_EQ(liked->currentText(), QColor::fromRgba(0xFF1B1B1C));
}

TEST_F(MenuTest, OnlyOneActionMenuIsOpen) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1920, 1080);
    // Builds a card with five rows, the last one without a divider. The rows start as children of
    // the window and are then passed to the card's menu.
    auto makeCard = [&](const QString& title, int x) {
        QList<QWidget*> rows;
        auto* menuParent = win.get();
        rows << row(
            menuParent, PopupMenuOption::unlike, true, [] {}, defaultTheme().colorScheme.primary,
            true, 260);
        rows << row(
            menuParent, PopupMenuOption::showProgramDetails, true, [] {}, {}, true, 260);
        rows << row(
            menuParent, PopupMenuOption::playFromStart, true, [] {}, {}, true, 260);
        rows << row(
            menuParent, PopupMenuOption::protectContents, true, [] {}, {}, true, 260);
        rows << row(
            menuParent, PopupMenuOption::deleteContents, false, [] {}, {}, true, 260);
        auto* card = new PopActionMenu(
            rows,
            [title](QWidget* ctx, MenuController* c) -> QWidget* {
                QPointer<MenuController> ctrl(c);
                CommonButtonOptions o;
                o.constraintMaxWidth = 260;
                o.state = CommonButtonState::control;
                return commonButton(
                    ctx, title,
                    [ctrl] {
                        // The controller is checked first, since the card's button could be
                        // clicked after the controller is gone.
                        if (ctrl) ctrl->isOpen() ? ctrl->close() : ctrl->open();
                    },
                    o);
            },
            win.get());
        card->setGeometry(x, 60, 260, 72);
        card->show();
        return card;
    };
    PopActionMenu* a = makeCard("ニュース7", 60);
    PopActionMenu* b = makeCard("ドラマ10", 700);
    a->controller()->open();
    settle();
    EXPECT_TRUE(a->isOpen());
    EXPECT_EQ(activeMenuSlot().current().owner, a);
    test::saveShot(win.get(), "action_menu_tv");
    // Nothing closes `a` directly: opening `b` takes over the slot, and that has to close the menu
    // that held it. Both the card and its controller must then report closed.
    b->controller()->open();
    settle();
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(a->controller()->isOpen());
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(activeMenuSlot().current().owner, b);
    // Closing a menu that no longer owns the slot leaves the slot alone.
    unregisterOpenMenu(a);
    EXPECT_EQ(activeMenuSlot().current().owner, b);
    // menuClose on a closed menu does nothing.
    a->menuClose();
    EXPECT_EQ(activeMenuSlot().current().owner, b);
    // `b` still owns the slot, so closing it empties the slot too.
    b->menuClose();
    EXPECT_FALSE(b->controller()->isOpen());
    EXPECT_FALSE(activeMenuSlot().current());
}

TEST_F(MenuTest, ActionMenuOnTheDesktopScreenshot) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(900, 720, true);
    const QColor primary = defaultTheme().colorScheme.primary;
    QList<QWidget*> rows;
    const std::vector<PopupMenuOption> opts = {
        PopupMenuOption::like, PopupMenuOption::showProgramDetails, PopupMenuOption::startRecording,
        PopupMenuOption::createReservation, PopupMenuOption::checkOverlapped};
    // A divider follows each row but the last: with five options, i = 0 to 3 get one and i = 4
    // doesn't. The like row is given the accent with useAccent off, so it is drawn in the plain
    // colours.
    for (size_t i = 0; i < opts.size(); ++i)
        rows << row(
            win.get(), opts[i], i + 1 < opts.size(), [] {},
            opts[i] == PopupMenuOption::like ? std::optional<QColor>(primary) : std::nullopt,
            false);
    auto* card = new PopActionMenu(
        rows,
        [](QWidget* ctx, MenuController* c) -> QWidget* {
            QPointer<MenuController> ctrl(c);
            CommonButtonOptions o;
            o.constraintMaxWidth = 182;
            o.state = CommonButtonState::control;
            return commonButton(
                ctx, "番組カード",
                [ctrl] {
                    if (ctrl) ctrl->open();
                },
                o);
        },
        win.get());
    card->setGeometry(40, 40, 182, 46);
    card->show();
    card->controller()->open();
    settle();
    auto* second = qobject_cast<ActionMenuItem*>(rows[1]);
    // Focuses one row so that the picture shows a highlighted row among plain ones.
    second->setFocus();
    settle();
    test::saveShot(win.get(), "action_menu_desktop");
    for (QWidget* r : rows) {
        // Finds the label by object name after the menu was opened and a row highlighted, so the
        // name has to survive both.
        auto* label = r->findChild<TextView*>(QStringLiteral("actionMenuItemLabel"));
        ASSERT_NE(label, nullptr);
    }
}

TEST_F(MenuTest, PopupMenuEntries) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(900, 600, true);
    // Stays empty until a choice is reported, which lets the test tell no choice from a choice.
    std::optional<PopupMenuOption> chosen;
    PopupMenuButton* dots = cmnPopupMenuButton<PopupMenuOption>(
        win.get(),
        [] {
            const std::vector<std::pair<PopupMenuOption, bool>> entries = {
                {PopupMenuOption::like, true},
                {PopupMenuOption::showProgramDetails, true},
                {PopupMenuOption::startRecordingDisable, false},
                {PopupMenuOption::deleteReservation, true}};
            QList<PopupMenuEntry*> out;
            for (size_t i = 0; i < entries.size(); ++i) {
                // The divider flag is true for each entry but the last, so of the four only
                // deleteReservation goes without.
                auto d = popupMenuItemData(entries[i].first, getPopupMenuIconPath(entries[i].first),
                                           i + 1 < entries.size());
                d.enabled = entries[i].second;
                if (d.option == PopupMenuOption::deleteReservation)
                    d.color = QColor::fromRgba(0xFFFF5662);
                out << createPopupMenuItem(d, defaultTheme(), 220);
            }
            return out;
        },
        [&](PopupMenuOption o) { chosen = o; });
    dots->move(400, 30);
    dots->show();
    EXPECT_EQ(dots->size(), QSize(30, 80));
    QTest::mouseClick(dots, Qt::LeftButton);
    settle();
    // Stops here if the menu didn't open, since the items read below belong to the popup.
    ASSERT_TRUE(dots->controller()->isOpen());
    EXPECT_EQ(activeMenuSlot().current().owner, dots);
    const QList<QWidget*> items = dots->controller()->popup()->items();
    ASSERT_EQ(items.size(), 4);
    auto* disabled = qobject_cast<PopupMenuEntry*>(items[2]);
    EXPECT_DOUBLE_EQ(disabled->contentOpacity(), 0.6);
    EXPECT_FALSE(disabled->isEnabled());
    // A click on a disabled entry must report nothing.
    QTest::mouseClick(disabled, Qt::LeftButton);
    EXPECT_FALSE(chosen.has_value());
    auto* hoverMe = qobject_cast<PopupMenuEntry*>(items[1]);
    // Sent by hand, so the hover look can be checked without moving a real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hoverMe, &enter);
    EXPECT_EQ(hoverMe->currentBackground(), QColor::fromRgba(0xFF2D2E2F));
    EXPECT_EQ(hoverMe->currentColor(), QColor(Qt::white));
    // Only the hovered entry turns white; the first one keeps the normal text colour.
    EXPECT_EQ(qobject_cast<PopupMenuEntry*>(items[0])->currentColor(),
              QColor::fromRgba(0xFFECEDEE));
    test::saveShot(win.get(), "popup_menu_desktop");
    // An enabled entry reports its option, closes the menu and empties the slot.
    QTest::mouseClick(items[3], Qt::LeftButton);
    EXPECT_EQ(chosen, PopupMenuOption::deleteReservation);
    EXPECT_FALSE(dots->controller()->isOpen());
    EXPECT_FALSE(activeMenuSlot().current());
}

}  // namespace

// The pop-up menus are drawn in the window the app's root sits in, whose palette is Qt's
// light default: the rows' light text must still stand on the menu's dark panel.
TEST_F(MenuTest, PopupMenuTextIsReadableOverALightWindow) {
    EditionScope e(EditionScope::desktop());
    auto win = std::make_unique<QWidget>();
    QPalette light = win->palette();
    // Sets the light colour explicitly, so the result doesn't depend on the palette of the desktop
    // the test runs on.
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));  // the desktop's usual default
    win->setPalette(light);
    win->resize(700, 500);
    // A black page covers the light window, and the dots button sits on this page while the grab
    // is taken from the window.
    auto* page = new QWidget(win.get());
    page->setAutoFillBackground(true);
    QPalette dark = page->palette();
    dark.setColor(QPalette::Window, Qt::black);
    page->setPalette(dark);
    page->resize(700, 500);
    PopupMenuButton* dots = cmnPopupMenuButton<PopupMenuOption>(
        page,
        [] {
            QList<PopupMenuEntry*> out;
            for (PopupMenuOption o :
                 {PopupMenuOption::showProgramDetails, PopupMenuOption::createReservation,
                  PopupMenuOption::showLive}) {
                out << createPopupMenuItem(popupMenuItemData(o, getPopupMenuIconPath(o), false),
                                           defaultTheme(), 220);
            }
            return out;
        },
        [](PopupMenuOption) {});
    dots->move(300, 30);
    win->show();
    settle();
    QTest::mouseClick(dots, Qt::LeftButton);
    settle();
    ASSERT_TRUE(dots->controller()->isOpen());
    MenuPopup* popup = dots->controller()->popup();
    test::saveShot(win.get(), "popup_menu_over_light_window");
    // Grabs the whole window, so the popup is measured over what really lies behind it.
    const QImage image = win->grab().toImage();
    for (QWidget* item : popup->items()) {
        // Converts the item's place inside the popup to window coordinates, which the grabbed
        // image uses.
        const QRect r(item->mapTo(win.get(), QPoint(0, 0)), item->size());
        // Each row must reach a contrast of 4.5 between its text and what it is drawn on; the
        // object name tells which row failed.
        EXPECT_GE(test::rowContrast(image, r), 4.5) << item->objectName().toStdString();
    }
    dots->controller()->close();
}

// A menu closed by its choice gives the focus back to what opened it, not to the next
// focusable widget of the window (the shell's first tile), so that a dialog opened from the
// choice returns it there too.
TEST_F(MenuTest, AChoiceGivesTheFocusBackToTheMenusAnchor) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(700, 500, true);
    CommonButtonOptions o;
    o.constraintMaxWidth = 120;
    // Created before the dots button, so it is a focusable widget the focus could wrongly fall to
    // when the menu goes away.
    auto* tile = commonButton(
        win.get(), "ホーム", [] {}, o);
    tile->move(20, 20);
    tile->show();
    int chosen = 0;
    PopupMenuButton* dots = cmnPopupMenuButton<PopupMenuOption>(
        win.get(),
        [] {
            QList<PopupMenuEntry*> out;
            for (PopupMenuOption opt :
                 {PopupMenuOption::showProgramDetails, PopupMenuOption::createReservation})
                out << createPopupMenuItem(popupMenuItemData(opt, getPopupMenuIconPath(opt), false),
                                           defaultTheme(), 220);
            return out;
        },
        [&](PopupMenuOption) { ++chosen; });
    dots->move(300, 30);
    dots->show();
    settle();
    QTest::mouseClick(dots, Qt::LeftButton);
    settle();
    ASSERT_TRUE(dots->controller()->isOpen());
    // Opening the menu moves the focus into it. The checks make sure that the key below is sent to
    // one of the menu's own widgets.
    QWidget* entry = QApplication::focusWidget();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(dots->controller()->popup()->isAncestorOf(entry));
    // Chooses by key rather than by mouse, so no click on another widget can move the focus.
    QTest::keyClick(entry, Qt::Key_Return);
    settle();
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(dots->controller()->isOpen());
    // The focus must be on the dots button itself, not on the tile and not lost.
    EXPECT_EQ(QApplication::focusWidget(), dots);
}
