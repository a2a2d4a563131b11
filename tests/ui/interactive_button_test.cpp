/*
 * Puts a probe subclass of the shared button base through pointer, key and focus events, and
 * checks the state, signals and clicks that come out. In the fixture tests the probes are children
 * of a key-collecting widget, so a key that a button ignores can be seen arriving at its parent.
 * The screenshot tests build the kit's buttons one at a time, put each into a state, grab it and
 * lay the grabs out in one picture per edition. Those pictures are meant for the eye: the code
 * checks only that the image exists and could be written.
 */
#include "ui/interactive_button.h"

#include "ui/common_button.h"
#include "ui/custom_tab_bar.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui_test_util.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

using test::settle;

void hover(QWidget* w) { test::sendEnter(w); }

// Qt gives keyboard focus only to a widget in the active window, so the window is activated first.
// The result of the 500 ms wait is dropped: a widget that takes no focus is simply pictured
// without it.
void focus(QWidget* w) {
    w->window()->activateWindow();
    w->setFocus(Qt::TabFocusReason);
    test::waitUntil([w] { return w->hasFocus(); }, std::chrono::milliseconds(500));
}

// A bare button that writes down what the base tells it, in order with its signals.
class ProbeButton final : public InteractiveButton {
  public:
    explicit ProbeButton(InteractiveButtonOptions options, QWidget* parent)
        : InteractiveButton(options, parent) {
        resize(120, 40);
        // The bool goes through arg() as a number, so the log reads "hoverChanged 1" or
        // "hoverChanged 0".
        connect(this, &InteractiveButton::hoverChanged, this,
                [this](bool on) { log << QStringLiteral("hoverChanged %1").arg(on); });
        connect(this, &InteractiveButton::focusChanged, this,
                [this](bool on) { log << QStringLiteral("focusChanged %1").arg(on); });
        connect(this, &QAbstractButton::clicked, this, [this] { ++clicks; });
    }
    QStringList log;
    int clicks = 0;

  protected:
    // Writes its entry before calling the base. The tests expect "hover 1" ahead of "hoverChanged
    // 1", so moving the log line below the base call could swap the two. The state is read here
    // too, so the entry also shows that isHovered() and isFocused() are already up to date when
    // the hook runs.
    void interactionChanged(InteractionChange change) override {
        if (change == InteractionChange::hover)
            log << QStringLiteral("hover %1").arg(isHovered());
        else
            log << QStringLiteral("focus %1").arg(isFocused());
        InteractiveButton::interactionChanged(change);
    }
    // Draws nothing, because the tests that use the probe read state and logs, not pixels.
    void paintEvent(QPaintEvent*) override {}
};

// Takes the keys its buttons hand on.
class KeySink final : public QWidget {
  public:
    using QWidget::QWidget;
    QList<int> keys;

  protected:
    // A key press reaches a parent only if the child ignored it. The event stays accepted here, so
    // it goes no further up, and releases are not recorded.
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

class InteractiveButtonTest : public ::testing::Test {
  protected:
    // Focus tests depend on the window being active, so a window that never activates stops the
    // test here instead of failing later in a less obvious place.
    void SetUp() override {
        win = test::makeWindow(400, 300);
        sink = new KeySink(win.get());
        // The sink fills the window, so a pointer position outside a button lands on the sink.
        sink->setGeometry(0, 0, 400, 300);
        sink->show();
        win->activateWindow();
        ASSERT_TRUE(test::waitUntil([this] { return QApplication::activeWindow() == win.get(); }));
    }
    // The button belongs to the sink, which belongs to the window, so tests need not delete it. At
    // 120 by 40, one at the default (50, 50) ends above y = 90, which leaves (50, 150) free for a
    // second button that doesn't overlap it.
    ProbeButton* make(InteractiveButtonOptions options = {}, QPoint at = {50, 50}) {
        auto* b = new ProbeButton(options, sink);
        b->move(at);
        b->show();
        settle();
        return b;
    }
    // QTest's keyPress and keyClick have no parameter for auto-repeat, so the event is built by
    // hand and delivered straight to the widget.
    static void sendKey(QWidget* w, int key, bool autoRepeat) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(w, &press);
    }
    std::unique_ptr<QWidget> win;
    KeySink* sink = nullptr;
};

TEST_F(InteractiveButtonTest, TakesItsFocusPolicyAndThePointingCursor) {
    ProbeButton* strong = make();
    EXPECT_EQ(strong->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(strong->cursor().shape(), Qt::PointingHandCursor);
    ProbeButton* tab = make({.focusPolicy = Qt::TabFocus, .pointingCursor = false});
    EXPECT_EQ(tab->focusPolicy(), Qt::TabFocus);
    // A widget without a cursor of its own reports its parent's shape. The attribute is checked
    // instead, since Qt sets it only when setCursor() was called on the widget itself.
    EXPECT_FALSE(tab->testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(strong->isHovered());
    EXPECT_FALSE(strong->isFocused());
}

TEST_F(InteractiveButtonTest, HoverInAndOutWithThePointer) {
    ProbeButton* b = make();
    QSignalSpy spy(b, &InteractiveButton::hoverChanged);
    // Parks the pointer outside the button first, so that the next move crosses its edge and
    // causes an enter.
    QTest::mouseMove(win.get(), QPoint(10, 10));
    settle();
    // (20, 20) is in the button's own coordinates, which is (70, 70) in the window.
    QTest::mouseMove(b, QPoint(20, 20));
    ASSERT_TRUE(test::waitUntil([b] { return b->isHovered(); }));
    // The whole log is compared, so a repeated hook call or signal for the same hover would fail
    // as well as a missing one.
    EXPECT_EQ(b->log, (QStringList{"hover 1", "hoverChanged 1"}));
    QTest::mouseMove(win.get(), QPoint(300, 250));
    ASSERT_TRUE(test::waitUntil([b] { return !b->isHovered(); }));
    EXPECT_EQ(b->log, (QStringList{"hover 1", "hoverChanged 1", "hover 0", "hoverChanged 0"}));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_EQ(spy[1][0].toBool(), false);
    EXPECT_EQ(b->clicks, 0);
}

// Needs no pointer: the events go directly to the button, and the state has to change before the
// send returns, so there is no wait.
TEST_F(InteractiveButtonTest, HoverFollowsEnterAndLeaveEvents) {
    ProbeButton* b = make();
    hover(b);
    EXPECT_TRUE(b->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->isHovered());
    EXPECT_EQ(b->log, (QStringList{"hover 1", "hoverChanged 1", "hover 0", "hoverChanged 0"}));
}

TEST_F(InteractiveButtonTest, FocusInAndOut) {
    ProbeButton* b = make();
    ProbeButton* other = make({}, {50, 150});
    b->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([b] { return b->isFocused(); }));
    EXPECT_TRUE(b->hasFocus());
    // Moving the focus must give one hook call and one signal in each direction, hook first.
    EXPECT_EQ(b->log, (QStringList{"focus 1", "focusChanged 1"}));
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([b] { return !b->isFocused(); }));
    EXPECT_TRUE(other->isFocused());
    EXPECT_EQ(b->log, (QStringList{"focus 1", "focusChanged 1", "focus 0", "focusChanged 0"}));
    // Here the focus goes away without another button asking for it, and isFocused() has to follow
    // at once.
    other->clearFocus();
    EXPECT_FALSE(other->isFocused());
    EXPECT_EQ(b->clicks + other->clicks, 0);
}

// Qt::TabFocus lacks the click bit of Qt::StrongFocus, so the mouse still clicks the button but
// leaves the focus where it was.
TEST_F(InteractiveButtonTest, TabFocusIsReachedByTabButNotByAClick) {
    ProbeButton* first = make();
    ProbeButton* tabOnly = make({.focusPolicy = Qt::TabFocus}, {50, 150});
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([first] { return first->hasFocus(); }));
    QTest::mouseClick(tabOnly, Qt::LeftButton);
    EXPECT_EQ(tabOnly->clicks, 1);
    EXPECT_TRUE(first->hasFocus());
    // Tab order follows creation order by default, so the button after `first` is `tabOnly`.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(test::waitUntil([tabOnly] { return tabOnly->isFocused(); }));
}

TEST_F(InteractiveButtonTest, PressAndReleaseInsideClicks) {
    ProbeButton* b = make();
    QSignalSpy pressed(b, &QAbstractButton::pressed);
    QSignalSpy released(b, &QAbstractButton::released);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->isDown());
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(b->clicks, 0);
    // Released at a different point from the press but still inside, which must count as a click.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(b->isDown());
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(b->clicks, 1);
}

TEST_F(InteractiveButtonTest, ReleaseOutsideDoesNotClick) {
    ProbeButton* b = make();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->isDown());
    // (-30, -30) lies outside the button, so the release ends the press without a click.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_FALSE(b->isDown());
    EXPECT_EQ(b->clicks, 0);
    // Dragged out while held: the press lets go at once.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    // On a button of 120 by 40, (200, 200) is outside. The pressed state has to go during the
    // drag, before the release arrives.
    QTest::mouseMove(b, QPoint(200, 200));
    EXPECT_TRUE(test::waitUntil([b] { return !b->isDown(); }));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(b->clicks, 0);
}

TEST_F(InteractiveButtonTest, StandardKeysAreQtsOwn) {
    ProbeButton* b = make();
    b->setFocus();
    // With default options Return and Enter are not the button's keys. They are ignored, so both
    // reach the sink in the order they were sent.
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Enter);
    EXPECT_EQ(b->clicks, 0);
    EXPECT_EQ(sink->keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter}));
    // Space holds the button down while pressed and clicks only when it is let go.
    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_TRUE(b->isDown());
    EXPECT_EQ(b->clicks, 0);
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(b->clicks, 1);
}

TEST_F(InteractiveButtonTest, EnterClicksOnKeyDownAndSpaceOnRelease) {
    ProbeButton* b = make({.keys = ActivationKeys::enterClicks});
    b->setFocus();
    // Each of the three keys must click on the press and add nothing on the release, so the count
    // goes 1, 2, 3.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        const int before = b->clicks;
        QTest::keyPress(b, static_cast<Qt::Key>(key));
        EXPECT_EQ(b->clicks, before + 1) << key;
        QTest::keyRelease(b, static_cast<Qt::Key>(key));
        EXPECT_EQ(b->clicks, before + 1) << key;
    }
    QTest::keyPress(b, Qt::Key_Space);
    // Still 3 from the loop: in this mode Space keeps its press-then-release behaviour, and the
    // fourth click comes with the release.
    EXPECT_EQ(b->clicks, 3);
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(b->clicks, 4);
    // Keys the button acts on must not reach the parent as well, or one press could have two
    // effects.
    EXPECT_TRUE(sink->keys.isEmpty());
}

TEST_F(InteractiveButtonTest, AllClickTakesSpaceOnKeyDownToo) {
    ProbeButton* b = make({.keys = ActivationKeys::allClick});
    b->setFocus();
    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_EQ(b->clicks, 1);
    // The click already came with the press, so letting Space go must not add a second one.
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(b->clicks, 1);
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Enter);
    EXPECT_EQ(b->clicks, 3);
    EXPECT_TRUE(sink->keys.isEmpty());
}

TEST_F(InteractiveButtonTest, AllAnimateShowsThePressThenClicks) {
    ProbeButton* b = make({.keys = ActivationKeys::allAnimate});
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    // Straight after the key the button only looks pressed. The click follows later, when the
    // pressed look ends, so the count has to be waited for.
    EXPECT_TRUE(b->isDown());
    EXPECT_EQ(b->clicks, 0);
    EXPECT_TRUE(test::waitUntil([b] { return b->clicks == 1; }));
    EXPECT_FALSE(b->isDown());
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([b] { return b->clicks == 2; }));
}

// Holding a key down must not fire a button over and over, nor fire one that gained the focus
// while the key was already held.
TEST_F(InteractiveButtonTest, AnAutoRepeatedKeyNeverPresses) {
    for (ActivationKeys keys :
         {ActivationKeys::enterClicks, ActivationKeys::allClick, ActivationKeys::allAnimate}) {
        ProbeButton* b = make({.keys = keys});
        b->setFocus();
        sendKey(b, Qt::Key_Return, true);
        sendKey(b, Qt::Key_Space, true);
        // allAnimate clicks with a delay, so a zero count straight after the keys would prove
        // nothing. The 150 ms give a late click time to show up.
        test::spin(std::chrono::milliseconds(150));
        EXPECT_EQ(b->clicks, 0);
        EXPECT_FALSE(b->isDown());
        // Removes the button at once, so the next mode's button stands alone at the same place and
        // takes the focus afresh.
        delete b;
    }
}

TEST_F(InteractiveButtonTest, UpAndDownGoToTheParentOnlyWhenAsked) {
    ProbeButton* plain = make();
    ProbeButton* below = make({}, {50, 150});
    plain->setFocus();
    ASSERT_TRUE(test::waitUntil([plain] { return plain->hasFocus(); }));
    // A plain button hands the focus on.
    QTest::keyClick(plain, Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([below] { return below->hasFocus(); }));
    // Down was used up by moving the focus, so the parent saw nothing. The empty list also means
    // that the keys checked further down come from `entry` alone.
    EXPECT_TRUE(sink->keys.isEmpty());

    ProbeButton* entry =
        make({.keys = ActivationKeys::allClick, .upDownToParent = true}, {200, 50});
    entry->setFocus();
    ASSERT_TRUE(test::waitUntil([entry] { return entry->hasFocus(); }));
    QTest::keyClick(entry, Qt::Key_Down);
    QTest::keyClick(entry, Qt::Key_Up);
    settle();
    // The focus must stay put: the parent receives both arrows and decides what they do.
    EXPECT_TRUE(entry->hasFocus());
    EXPECT_EQ(sink->keys, (QList<int>{Qt::Key_Down, Qt::Key_Up}));
    EXPECT_EQ(entry->clicks, 0);
}

TEST_F(InteractiveButtonTest, NotActionableTakesNoFocusAndDoesNotActivate) {
    ProbeButton* first = make({.keys = ActivationKeys::allClick});
    ProbeButton* off = make({.keys = ActivationKeys::allClick}, {50, 150});
    // Turns off both the enabled flag and the focus policy, so neither Tab, setFocus() nor a click
    // can bring the focus here.
    off->setActionable(false);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->focusPolicy(), Qt::NoFocus);
    off->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_FALSE(off->hasFocus());
    EXPECT_FALSE(off->isFocused());
    first->setFocus();
    ASSERT_TRUE(test::waitUntil([first] { return first->hasFocus(); }));
    // `off` is the only other button, so Tab has nowhere else to go and would land on it if it
    // still took focus.
    QTest::keyClick(first, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(off->hasFocus());
    QTest::mouseClick(off, Qt::LeftButton);
    QTest::keyClick(off, Qt::Key_Return);
    QTest::keyClick(off, Qt::Key_Space);
    EXPECT_EQ(off->clicks, 0);
    // The filter matches "focus" and "focusChanged" entries alike, so neither the hook nor the
    // signal may have fired.
    EXPECT_TRUE(off->log.filter(QStringLiteral("focus")).isEmpty());

    off->setActionable(true);
    EXPECT_TRUE(off->isEnabled());
    // The policy the button was made with comes back, here the default StrongFocus.
    EXPECT_EQ(off->focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(off, Qt::LeftButton);
    EXPECT_EQ(off->clicks, 1);
}

// One picture of every kit button in each state it can be put in: each button is grabbed on
// its own (only one widget holds the focus at a time) and laid into a grid.
class Gallery {
  public:
    explicit Gallery(QWidget* window) : _window(window) {}

    // Places a fresh button made by `make` in the window, puts it into the state `prepare`
    // sets and keeps a picture of it for the next cell of the current row.
    void cell(const std::function<QWidget*(QWidget* parent)>& make,
              const std::function<void(QWidget*)>& prepare = {}) {
        // `make` has to parent the widget to the window it is given, otherwise show() would open
        // it as a window of its own.
        QWidget* w = make(_window);
        w->move(10, 10);
        w->show();
        settle();
        // Runs only after the widget is shown and settled, since a hidden widget can't take the
        // focus.
        if (prepare) prepare(w);
        // Leaves 200 ms for a change of look that takes time, so the grab doesn't catch it
        // halfway.
        test::spin(std::chrono::milliseconds(200));
        settle();
        _rows.back().push_back(w->grab().toImage());
        // deleteLater() frees the widget only later, so it is hidden now to keep it from covering
        // the next one or holding the focus.
        w->hide();
        w->deleteLater();
        settle();
    }
    // Must be called before the first cell(), which appends to the last row and needs one to
    // exist.
    void newRow() { _rows.emplace_back(); }

    // Measures first, then draws with the same steps. Two images of 100 by 40 in a row need 12 +
    // 112 + 112 = 236 across. Rows 40 and 56 high need 52 + 68, plus the closing gap of 12, which
    // makes 132. The widest row sets the width, and the tallest image sets the height of its row.
    [[nodiscard]] QImage image() const {
        int width = 0;
        int height = 0;
        for (const auto& row : _rows) {
            int w = kGap;
            int h = 0;
            for (const QImage& i : row) {
                w += i.width() + kGap;
                h = std::max(h, i.height());
            }
            width = std::max(width, w);
            height += h + kGap;
        }
        QImage out(width, height + kGap, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the gaps and the space beside short rows have to
        // be filled.
        out.fill(QColor(0x30, 0x30, 0x30));
        QPainter p(&out);
        int y = kGap;
        for (const auto& row : _rows) {
            int x = kGap;
            int h = 0;
            for (const QImage& i : row) {
                p.drawImage(x, y, i);
                x += i.width() + kGap;
                h = std::max(h, i.height());
            }
            y += h + kGap;
        }
        return out;
    }

  private:
    static constexpr int kGap = 12;
    QWidget* _window;
    std::vector<std::vector<QImage>> _rows;
};

// Each kit button idle, hovered, focused and disabled, saved as `name`, to compare by eye
// after a change to what they share.
void saveKitButtonStates(const QString& name) {
    registerThemeFonts();
    auto win = test::makeWindow(1280, 400);
    Gallery g(win.get());
    // The empty function stands for idle: cell() skips the prepare step when it gets one.
    const std::vector<std::function<void(QWidget*)>> states = {{}, hover, focus};

    for (CommonButtonState s : {CommonButtonState::prior, CommonButtonState::normal,
                                CommonButtonState::cancel, CommonButtonState::alert}) {
        g.newRow();
        for (const auto& state : states) {
            g.cell(
                [s](QWidget* parent) {
                    CommonButtonOptions o;
                    o.state = s;
                    o.outlined = s == CommonButtonState::normal;
                    o.constraintMaxWidth = 180;
                    return commonButton(
                        parent, "OK", [] {}, o);
                },
                state);
        }
        // The fourth cell of each row differs by its options, isValid = false, and not by a
        // prepare step.
        g.cell([s](QWidget* parent) {
            CommonButtonOptions o;
            o.state = s;
            o.isValid = false;
            o.constraintMaxWidth = 180;
            return commonButton(
                parent, "OK", [] {}, o);
        });
    }

    g.newRow();
    for (const auto& state : states)
        g.cell([](QWidget* parent) { return commonButtonMini1(parent, "もっと見る", [] {}); },
               state);
    g.cell([](QWidget* parent) { return commonButtonMini1(parent, "もっと見る", nullptr); });
    for (const auto& state : states)
        g.cell([](QWidget* parent) { return new CommonBackButton({}, parent); }, state);

    g.newRow();
    for (bool border : {false, true}) {
        for (const auto& state : states)
            g.cell(
                [border](QWidget* parent) {
                    return new TvStyledButton(
                        "録画する", commonTvButtonStyle({}, QSizeF(200, 56), border), [] {},
                        parent);
                },
                state);
    }

    g.newRow();
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                return new MenuItemButton(test::textItem("地上"),
                                          defaultMenuItemStyle(defaultTheme(), 1.0), QSize(180, 52),
                                          true, true, parent);
            },
            state);
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                return new MenuItemButton(test::textItem("BS"), customItemStyle(defaultTheme()),
                                          QSize(180, 52), false, true, parent);
            },
            state);

    g.newRow();
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                const auto d =
                    popupMenuItemData(PopupMenuOption::deleteReservation,
                                      getPopupMenuIconPath(PopupMenuOption::deleteReservation));
                PopupMenuEntry* entry = createPopupMenuItem(d, defaultTheme(), 220);
                // createPopupMenuItem() is given no parent, so the entry is put into the window
                // here before cell() moves and shows it.
                entry->setParent(parent);
                return entry;
            },
            state);
    g.cell([](QWidget* parent) {
        auto d = popupMenuItemData(PopupMenuOption::startRecordingDisable,
                                   getPopupMenuIconPath(PopupMenuOption::startRecordingDisable));
        d.enabled = false;
        PopupMenuEntry* entry = createPopupMenuItem(d, defaultTheme(), 220);
        entry->setParent(parent);
        return entry;
    });

    g.newRow();
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                ActionMenuItem::Params p;
                p.screenSize = {1280, 720};
                p.theme = &defaultTheme();
                p.onPressed = [] {};
                const auto data = popupMenuItemData(PopupMenuOption::like,
                                                    getPopupMenuIconPath(PopupMenuOption::like));
                // `data` is captured by value because the builder is stored in the item's
                // parameters and must not refer to a local of this lambda.
                p.builder = [data, parent](bool highlighted) {
                    return createActionMenuItem(toItemView(data), defaultTheme(), highlighted,
                                                std::nullopt, parent);
                };
                return new ActionMenuItem(p, parent);
            },
            state);
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                CustomMenuAnchorButton::Params p;
                p.menuWidth = 200;
                p.count = 2;
                p.itemBuilder = [](int i) { return test::textItem(QStringList{"地上", "BS"}[i]); };
                p.onSelected = [](int) {};
                p.content = test::textItem("放送波");
                auto* b = new CustomMenuAnchorButton(p, parent);
                b->resize(180, 40);
                return b;
            },
            [state](QWidget* w) {
                // The state goes to the inner button, not to the wrapper. The check is needed
                // because this lambda is never empty, so cell() runs it for idle too, and calling
                // an empty std::function throws.
                if (state) state(static_cast<CustomMenuAnchorButton*>(w)->button());
            });

    g.newRow();
    for (int which = 0; which < 3; ++which)
        g.cell(
            [](QWidget* parent) {
                // Static because the bars keep a pointer to it and are deleted later, after this
                // lambda has returned. All three bars share it.
                static TabController c(3, 1);
                auto* bar =
                    new CustomTabBar(&c, {"お知らせ", "メッセージ", "メール"}, {true, true, false},
                                     defaultTheme(), std::vector<bool>{true, false, false}, parent);
                bar->resize(420, bar->height());
                return bar;
            },
            [which](QWidget* w) {
                // `which` 0 leaves the bar idle, 1 hovers its first tab and 2 focuses it.
                auto* bar = static_cast<CustomTabBar*>(w);
                if (which == 1) hover(bar->tab(0));
                if (which == 2) focus(bar->tab(0));
            });

    const QImage shot = g.image();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(test::outputDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

TEST(InteractiveButtonScreenshot, KitButtonsInTheirStatesOnTheDesktop) {
    // Set before any widget is built, and named so that it lasts until the pictures are saved.
    EditionScope e(EditionScope::desktop());
    saveKitButtonStates(QStringLiteral("interactive_buttons_desktop"));
}

TEST(InteractiveButtonScreenshot, KitButtonsInTheirStatesOnTheTv) {
    EditionScope e(EditionScope::tv());
    saveKitButtonStates(QStringLiteral("interactive_buttons_tv"));
}

}  // namespace
