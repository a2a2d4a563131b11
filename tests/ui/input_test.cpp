/*
 * Exercises input widgets and helpers with simulated keys, mouse presses, input method events and
 * resizes. PIN entry is checked first as a plain text function and then through the live widget,
 * and the scroll, focus and orientation helpers are checked for what they do in a given edition or
 * off a phone. The long-press detector and the float menu run on timers and animation, so their
 * tests wait for a state to be reached and then count callbacks. Those counters show that each
 * callback ran as often as it should and no more.
 */
#include "ui/common_enums.h"
#include "ui/desktop_scroll.h"
#include "ui/home_float_menu.h"
#include "ui/long_press_hold_detector.h"
#include "ui/pin_input.h"
#include "ui_test_util.h"

#include <QInputMethodEvent>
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

// Runs several rounds because layout and show events can post more events in turn.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Sends composing text with no commit string, as an input method does before the user confirms.
// sendEvent delivers it at once, so the event can live on the stack.
void sendPreedit(QWidget* w, const QString& preedit) {
    QInputMethodEvent e(preedit, {});
    QApplication::sendEvent(w, &e);
}

TEST(PinFormat, Pipeline) {
    struct Case {
        QString before, after, expected;
    };
    // Full-width digits become ASCII, other characters are dropped, and the rest is cut to four.
    // "１a２b３c４d５" becomes "1a2b3c4d5", then "12345", then "1234". The Arabic-Indic digit is a
    // digit in Unicode, so a plain isDigit filter would wrongly let it through.
    const std::vector<Case> cases = {
        {"", "１２３４", "1234"},   // full-width digits
        {"", "12a3", "123"},        // letters dropped
        {"1234", "12345", "1234"},  // a fifth digit is refused
        {"12", "12345", "1234"},    // a paste beyond four keeps the first four
        {"", "１a２b３c４d５", "1234"},
        {"", "٣", ""},     // other scripts' digits are not ASCII digits
        {"12", "1", "1"},  // deleting
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PINInput::formatEdit(c.before, c.after), c.expected) << c.after.toStdString();
    }
    EXPECT_EQ(PINInput::fullWidthToHalfWidthDigits("０９"), "09");
}

TEST(PinInputTest, TypingAndInputMethod) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(400, 200);
    QStringList changes;
    auto* pin = new PINInput([&](const QString& t) { changes << t; }, win.get());
    pin->move(100, 80);
    pin->show();
    win->activateWindow();
    pin->setFocus();
    EXPECT_EQ(pin->size(), QSize(200, 38));
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    test::saveShot(win.get(), "pin_input_empty");
    QTest::keyClicks(pin, "12a3");
    EXPECT_EQ(pin->text(), "123");
    // The "4" completes the PIN and the "5" is refused, leaving the first four digits as they
    // were.
    QTest::keyClicks(pin, "45");
    EXPECT_EQ(pin->text(), "1234");
    test::saveShot(win.get(), "pin_input_full");
    // The callback must see only filtered text, so every reported value is checked and not just
    // the last.
    for (const QString& c : changes) {
        for (QChar ch : c) EXPECT_TRUE(ch.isDigit());
        EXPECT_LE(c.size(), 4);
    }
    pin->clear();
    // Emptied after clear(), so that whatever clearing reports doesn't count as a change made by
    // the input method.
    changes.clear();
    // An input method composing full-width digits: committed at once, as ASCII.
    sendPreedit(pin, "１２");
    EXPECT_EQ(pin->text(), "12");
    // The first composition is already committed, so this one adds to "12" instead of replacing
    // it.
    sendPreedit(pin, "３４");
    EXPECT_EQ(pin->text(), "1234");
    EXPECT_EQ(changes.last(), "1234");
    QInputMethodQueryEvent q(Qt::ImSurroundingText);
    QApplication::sendEvent(pin, &q);
    // U+FF11 is the full-width 1. QChar::isDigit accepts it too, so it needs a check of its own to
    // show that raw input was never reported.
    for (const QString& c : changes) EXPECT_FALSE(c.contains(QChar(0xFF11)));
}

TEST(DesktopScroll, MinimumPageSizeAndScrollAxes) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        int w, h;
        QSize page;
        bool horizontal, vertical;
    };
    // The page is never smaller than 1224 x 664, and an axis scrolls only when the view is below
    // that minimum. In the first case the page keeps the full height of 700 although the
    // horizontal bar is visible, so the bar takes no room from it.
    const std::vector<Case> cases = {
        {1000, 700, {1224, 700}, true, false},
        {1300, 600, {1300, 664}, false, true},
        {1000, 600, {1224, 664}, true, true},
        {1400, 800, {1400, 800}, false, false},
    };
    for (const Case& c : cases) {
        auto* page = new QLabel("ページ");
        QWidget* wrapped = withDesktopScroll(page);
        auto* view = qobject_cast<DesktopScrollView*>(wrapped);
        ASSERT_NE(view, nullptr);
        view->resize(c.w, c.h);
        view->show();
        settle();
        EXPECT_EQ(page->size(), c.page) << c.w << "x" << c.h;
        EXPECT_EQ(view->scrollsHorizontally(), c.horizontal) << c.w << "x" << c.h;
        EXPECT_EQ(view->scrollsVertically(), c.vertical) << c.w << "x" << c.h;
        EXPECT_EQ(view->horizontalBar()->isVisible(), c.horizontal);
        EXPECT_EQ(view->verticalBar()->isVisible(), c.vertical);
        if (c.horizontal) {
            view->horizontalBar()->setValue(view->horizontalBar()->maximum());
            // Scrolled fully right, the page's right edge meets the view's: at width 1000 its x is
            // 1000 - 1224 = -224.
            EXPECT_EQ(page->x(), c.w - c.page.width());
        }
        delete view;
    }
}

TEST(DesktopScroll, OtherEditionsGetThePageItself) {
    EditionScope e(EditionScope::tv());
    // Can live on the stack because it is returned as it is, with no wrapper around it.
    QLabel page("p");
    EXPECT_EQ(withDesktopScroll(&page), &page);
}

TEST(ReensureFocusVisible, TvScrollsTheFocusedWidgetToTheLeadingEdge) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(600, 300);
    auto* area = new QScrollArea(win.get());
    area->setGeometry(win->rect());
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    QList<QLabel*> items;
    for (int i = 0; i < 20; ++i) {
        auto* l = new QLabel(QStringLiteral("項目 %1").arg(i));
        l->setFixedHeight(60);
        l->setFocusPolicy(Qt::StrongFocus);
        col->addWidget(l);
        items << l;
    }
    area->setWidget(content);
    area->show();
    win->activateWindow();
    settle();
    area->verticalScrollBar()->setValue(0);
    items[10]->setFocus();
    // Moves back to the top after the focus change, so that any scrolling done by setFocus can't
    // be mistaken for the work of reensureFocusVisible.
    area->verticalScrollBar()->setValue(0);
    reensureFocusVisible();
    // The target is the item's top edge, limited to the bar's maximum, since an item near the end
    // can't be brought all the way up.
    const int expected = std::min(items[10]->y(), area->verticalScrollBar()->maximum());
    test::waitUntil([&] { return area->verticalScrollBar()->value() == expected; });
    EXPECT_EQ(area->verticalScrollBar()->value(), expected);
}

TEST(Orientation, HooksChangeNothingOffAPhone) {
    EXPECT_FALSE(isThisPhone());
    lockOrientation();
    unlockOrientation();
    QLabel child("x");
    // Off a phone the child comes back unwrapped, so the stack object is fine here.
    EXPECT_EQ(orientationLockerView(&child), &child);
    // Pins the numeric values, so reordering these enums fails here.
    EXPECT_EQ(static_cast<int>(BroadcastWave::CS), 2);
    EXPECT_EQ(static_cast<int>(FwUpdateState::error), 4);
}

TEST(LongPress, OneStartAndOneEndPerHold) {
    auto win = test::makeWindow(400, 300);
    int starts = 0, ends = 0;
    auto* surface = new QLabel("映像");
    // The last argument is the hold time in milliseconds: 20 makes the hold quick to reach, while
    // the detector further down uses 10000 so that a click can't reach it.
    auto* d = new LongPressHoldDetector([&] { ++starts; }, [&] { ++ends; }, surface, win.get(), 20);
    d->setGeometry(win->rect());
    d->show();
    settle();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
    test::waitUntil([&] { return d->isHolding(); });
    EXPECT_EQ(starts, 1);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(ends, 1);
    // A release without a hold in progress must not report a second end.
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(ends, 1);

    // Cancelled: the end runs once, a second cancel runs nothing.
    QTest::mousePress(d, Qt::LeftButton, {}, QPoint(10, 10));  // empty space counts too
    test::waitUntil([&] { return d->isHolding(); });
    EXPECT_EQ(starts, 2);
    d->cancel();
    EXPECT_EQ(ends, 2);
    d->cancel();
    // The button is still down after cancel, so its later release is sent too and must add no end.
    QTest::mouseRelease(d, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(ends, 2);

    // A short tap starts nothing.
    auto* slow = new LongPressHoldDetector([&] { ++starts; }, [&] { ++ends; }, new QLabel("b"),
                                           win.get(), 10000);
    slow->setGeometry(0, 0, 100, 100);
    slow->show();
    QTest::mouseClick(slow->child(), Qt::LeftButton);
    // Both counters are shared with the first detector, so 2 means that the tap added nothing.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
}

// ---------------------------------------------------------------------------------------------

class FloatMenuTest : public ::testing::Test {
  protected:
    void SetUp() override { registerThemeFonts(); }
    // Builds two enabled entries and a disabled one, set by the last flag. The first entry's
    // action stays unfinished until the caller resolves pending; the others finish at once. The
    // lambdas keep the raw pointers, so both targets must stay alive while an entry can still be
    // pressed.
    QList<MenuItemData> items(int* ran, Promise<void>* pending) {
        return {
            {"検索", "assets/icons/menu_Program.svg",
             [ran, pending] {
                 ++*ran;
                 return pending->future();
             },
             true},
            {"録画", "assets/icons/menu_REC.svg",
             [ran] {
                 ++*ran;
                 return makeReadyFuture();
             },
             true},
            {"予約", "assets/icons/menu_reserve.svg",
             [ran] {
                 ++*ran;
                 return makeReadyFuture();
             },
             false},
        };
    }
};

TEST_F(FloatMenuTest, OpenThenScrimClosesAndReportsNoAction) {
    EditionScope e(EditionScope::neither());
    auto win = test::makeWindow(480, 800);
    int ran = 0, noAction = 0;
    Promise<void> pending;
    auto* m = new HomeFloatMenu(
        items(&ran, &pending), [&] { ++noAction; }, win.get());
    m->show();
    settle();
    ASSERT_TRUE(m->mainButtonOffset().has_value());
    // Centred with 32 below it: x is (480 - 56) / 2 = 212 and y is 800 - 32 - 56 = 712.
    EXPECT_EQ(m->mainButtonRect(), QRect((480 - 56) / 2, 800 - 32 - 56, 56, 56));
    QTest::mouseClick(m, Qt::LeftButton, {}, m->mainButtonRect().center());
    EXPECT_TRUE(m->isOpen());
    // isOpen changes as soon as the button is pressed, while isShown stays true until the closing
    // run has finished. That is why the end of this test waits on isShown.
    EXPECT_TRUE(m->isShown());
    // A second press during the run is ignored.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->mainButtonRect().center());
    EXPECT_TRUE(m->isOpen());
    test::waitUntil([&] { return !m->isRunning(); });
    EXPECT_DOUBLE_EQ(m->value(), 1.0);
    EXPECT_DOUBLE_EQ(m->mainButtonBorderWidth(), 2.0);
    test::saveShot(win.get(), "float_menu_open");
    QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(20, 20));  // the scrim
    EXPECT_FALSE(m->isOpen());
    test::waitUntil([&] { return noAction == 1 && !m->isShown(); });
    EXPECT_EQ(noAction, 1);
    EXPECT_FALSE(m->isShown());
    EXPECT_EQ(ran, 0);
}

TEST_F(FloatMenuTest, EntryActionRunsFirstAndTheMenuTogglesWhenItEnds) {
    EditionScope e(EditionScope::neither());
    auto win = test::makeWindow(480, 800);
    int ran = 0, noAction = 0;
    Promise<void> pending;
    auto* m = new HomeFloatMenu(
        items(&ran, &pending), [&] { ++noAction; }, win.get());
    m->show();
    settle();
    m->open();
    test::waitUntil([&] { return !m->isRunning(); });
    // The disabled entry does nothing and the menu stays open.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->entryCircleRect(2).center().toPoint());
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(m->isOpen());
    QTest::mouseClick(m, Qt::LeftButton, {}, m->entryCircleRect(0).center().toPoint());
    EXPECT_EQ(ran, 1);
    // Gives the menu a chance to close too early; the entry's future is still pending at this
    // point.
    settle();
    EXPECT_TRUE(m->isOpen());  // waits for the action
    pending.resolve();
    test::waitUntil([&] { return !m->isOpen() && !m->isRunning(); });
    EXPECT_FALSE(m->isOpen());
    settle();
    // An entry was chosen, so closing must not also report that nothing was.
    EXPECT_EQ(noAction, 0);
}

TEST_F(FloatMenuTest, HalfWayGeometryAndLayoutChangeCloses) {
    EditionScope e(EditionScope::neither());
    auto win = test::makeWindow(480, 800);
    int ran = 0;
    Promise<void> pending;
    auto* m = new HomeFloatMenu(
        items(&ran, &pending), [] {}, win.get());
    m->show();
    settle();
    m->setValueForTests(0.5);
    // Half way through the run, entry 1 has its top 70 above the main button's offset.
    EXPECT_DOUBLE_EQ(m->entryRect(1).top(), m->mainButtonOffset()->y() - 70.0);
    test::saveShot(win.get(), "float_menu_half");
    // Returns to the closed position first, so that open() starts from there and not from the
    // forced half-way value.
    m->setValueForTests(0);
    m->open();
    test::waitUntil([&] { return !m->isRunning(); });
    // Changing the window size while the menu is fully open must close it without any press.
    win->resize(600, 700);
    settle();
    EXPECT_FALSE(m->isOpen());
}

}  // namespace
