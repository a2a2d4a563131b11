// The settings page frame as a person uses it: on the TV edition Escape and Backspace close
// exactly the current page (not a covered one, not on a repeat or a release); a page closed
// while it is still deciding pops nothing; on the desktop the app's Back closes a page that
// allows it, and the header's back button closes it whatever the page answers.

#include "app/navigation/navigator.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/setting_page_base.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui_test_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to sit in QString's
// own namespace. The macros open that namespace when Qt was built with one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// A settings page whose answer to "may I leave?" the test gives: at once, or later through
// the promise it keeps.
class TestPage final : public SettingPageBase {
  public:
    // An answer of std::nullopt leaves the page undecided: the future it returns stays open until
    // the test resolves the promise.
    explicit TestPage(const QString& title, std::optional<bool> answer = true)
        : SettingPageBase(title), _answer(answer) {
        // The title doubles as the object name, which is what names() reads back from the routes.
        setObjectName(title);
        auto* list = new SettingList;
        SettingNextView next;
        next.onTap = [] {};
        // The row gives the tests something inside the page to focus, so that a key starts there
        // and can travel up to the page.
        row = list->add(new SettingNextViewButton(title + QStringLiteral("の行"), next));
        list->addStretch();
        setBody(list);
    }
    // Counted outside the page, which goes once it is closed.
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    // Set when an undecided page is asked. A test copies it out before it does anything that may
    // destroy the page.
    Promise<bool> pending;
    SettingNextViewButton* row = nullptr;

  protected:
    // Counts the question before answering, so a test can tell "asked and refused" from "not asked
    // at all".
    Future<bool> onBackPressed() override {
        ++*asked;
        if (_answer) return makeReadyFuture(*_answer);
        // A fresh promise for each question keeps a second one from being answered by an earlier
        // result.
        pending = Promise<bool>();
        return pending.future();
    }

  private:
    std::optional<bool> _answer;
};

// An ordinary page that is no settings page, with a text field to hold the focus. It is returned
// without a parent, for the navigator to be given.
QWidget* plainPage(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* field = new QLineEdit(w);
    field->setObjectName(name + QStringLiteral("Field"));
    return w;
}

// Page names from the bottom of the stack to the top, so one comparison covers both the count and
// the order.
QStringList names(const Navigator& nav) {
    QStringList out;
    for (Route* r : nav.routes()) out << r->page()->objectName();
    return out;
}

class SettingPageTest : public ::testing::Test {
  protected:
    // Call this first in a test: push() and sendKey() need the window and navigator made here. The
    // edition is put in force before any widget is built. The ASSERT at the end returns from this
    // helper alone and does not stop the calling test by itself.
    void open(AppEnv env, QSize size = {1280, 800}) {
        edition.emplace(env);
        Navigator::setAnimationsEnabled(false);
        window = test::makeWindow(size.width(), size.height());
        nav = new Navigator(window.get());
        nav->resize(size);
        nav->show();
        nav->push(plainPage(QStringLiteral("home")));
        window->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and sendKey() would miss
        // the widget the test focused.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The widgets go first, while their edition is still in force. Resetting an empty holder does
    // nothing, so this may run twice, as it does in the test that calls it by hand.
    void TearDown() override {
        window.reset();
        edition.reset();
    }
    template <class P>
    P* push(P* page) {
        nav->push(page);
        test::settle();
        return page;
    }
    // A key as the remote sends it, to whatever has the focus.
    void sendKey(QEvent::Type type, int key, bool repeat = false) {
        // Qt offers a key that the focused widget ignores to its parents in turn, which is how a
        // key sent to a row can reach the page around it.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = window.get();
        QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &e);
        test::settle();
    }

    std::optional<EditionScope> edition;
    std::unique_ptr<QWidget> window;
    // Not owned here: it is a child of the window and dangles once the window is reset, until
    // open() runs again.
    Navigator* nav = nullptr;
};

// Two settings pages lie on top of each other, so a key that closed both, or that asked the lower
// one, would show. For "escape" the stack goes from three pages to two with one question asked;
// for "escape repeat" it stays at three with none.
TEST_F(SettingPageTest, OnTvTheBackKeysCloseExactlyTheCurrentPage) {
    struct Case {
        const char* name;
        QEvent::Type type;
        int key;
        bool repeat;
        bool closes;
    };
    const Case cases[] = {
        {"escape", QEvent::KeyPress, Qt::Key_Escape, false, true},
        {"backspace", QEvent::KeyPress, Qt::Key_Backspace, false, true},
        {"escape repeat", QEvent::KeyPress, Qt::Key_Escape, true, false},
        {"backspace repeat", QEvent::KeyPress, Qt::Key_Backspace, true, false},
        {"escape release", QEvent::KeyRelease, Qt::Key_Escape, false, false},
        {"backspace release", QEvent::KeyRelease, Qt::Key_Backspace, false, false},
        {"another key", QEvent::KeyPress, Qt::Key_Left, false, false},
    };
    open(EditionScope::tv(), {1920, 1080});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* below = push(new TestPage(QStringLiteral("下")));
        auto* top = push(new TestPage(QStringLiteral("上")));
        // Holds the counter itself, since the top page may be gone by the time it is read.
        const std::shared_ptr<int> topAsked = top->asked;
        top->row->setFocus();
        sendKey(c.type, c.key, c.repeat);
        if (c.closes) {
            EXPECT_EQ(names(*nav), QStringList({"home", "下"}));
            EXPECT_EQ(*topAsked, 1);
        } else {
            EXPECT_EQ(names(*nav), QStringList({"home", "下", "上"}));
            EXPECT_EQ(*topAsked, 0);
        }
        EXPECT_EQ(*below->asked, 0);
        // Leaves just "home", so that each case starts from the same stack whether or not its key
        // closed a page.
        nav->popToFirst();
        test::settle();
    }
}

TEST_F(SettingPageTest, OnTvACoveredPageOrOneUnderADialogLeavesTheKeysAlone) {
    open(EditionScope::tv(), {1920, 1080});
    auto* settings = push(new TestPage(QStringLiteral("設定ページ")));
    nav->push(plainPage(QStringLiteral("上のページ")));
    test::settle();
    // The focus is in the covering page's field, so both keys start there while the settings page
    // still exists underneath.
    nav->currentPage()->findChild<QLineEdit*>()->setFocus();
    sendKey(QEvent::KeyPress, Qt::Key_Escape);
    sendKey(QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_EQ(*settings->asked, 0);
    EXPECT_EQ(names(*nav), QStringList({"home", "設定ページ", "上のページ"}));

    // Back on top with a dialog over it: Escape closes the dialog, not the page.
    nav->pop();
    test::settle();
    settings->row->setFocus();
    bool closed = false;
    // The callback only records the end of the dialog, which is awaited below because it need not
    // come within the key event.
    dialogMessage1Text(settings, QStringLiteral("本文"), QStringLiteral("題"))
        .whenDone(nullptr, [&](const Future<void>&) { closed = true; });
    test::settle();
    ASSERT_NE(topDialog(settings), nullptr);
    // Checked before the key is sent: the page is the current route here, so it is the dialog
    // alone that takes the back keys from it.
    EXPECT_FALSE(SettingBackKeys::takesBackKeys(settings));
    sendKey(QEvent::KeyPress, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_EQ(*settings->asked, 0);
    EXPECT_EQ(names(*nav).size(), 2);
    // Polled, since the page may get its keys back slightly later than the dialog's future
    // completes.
    EXPECT_TRUE(test::waitUntil([&] { return SettingBackKeys::takesBackKeys(settings); }));
}

// The page is asked, the stack changes, and then the answer "yes" arrives. A late pop would show:
// in the first case it would take "下" as well and leave "home" alone, in the second it would
// remove "別".
TEST_F(SettingPageTest, APageClosedWhileItIsStillDecidingPopsNothing) {
    struct Case {
        const char* name;
        std::function<void(Navigator&)> meanwhile;
        QStringList left;
    };
    const Case cases[] = {
        {"popped by other means", [](Navigator& n) { n.pop(); }, {"home", "下"}},
        {"covered by another page",
         [](Navigator& n) { n.push(plainPage(QStringLiteral("別"))); },
         {"home", "下", "決めかね", "別"}},
    };
    open(EditionScope::tv(), {1920, 1080});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push(new TestPage(QStringLiteral("下")));
        auto* page = push(new TestPage(QStringLiteral("決めかね"), std::nullopt));
        page->row->setFocus();
        sendKey(QEvent::KeyPress, Qt::Key_Escape);
        ASSERT_EQ(*page->asked, 1);
        // Copied out of the page because the first case closes that page before the answer is
        // given.
        Promise<bool> answer = page->pending;
        c.meanwhile(*nav);
        test::settle();
        answer.resolve(true);
        test::settle();
        EXPECT_EQ(names(*nav), c.left);
        nav->popToFirst();
        test::settle();
    }
}

// The "direct pop" case answers false and still closes with zero questions, which shows that the
// answer is not consulted when the property is set.
TEST_F(SettingPageTest, OnTheDesktopBackFollowsTheDirectPopPropertyAndTheHeaderButtonAlwaysPops) {
    open(EditionScope::desktop());
    struct Case {
        const char* name;
        bool directPop;
        std::optional<bool> answer;
        bool backCloses;
        int asked;
    };
    const Case cases[] = {
        {"direct pop", true, false, true, 0},
        {"asks and may leave", false, true, true, 1},
        {"asks and stays", false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* page = push(new TestPage(QStringLiteral("サブ"), c.answer));
        const std::shared_ptr<int> asked = page->asked;
        page->setDirectPop(c.directPop);
        EXPECT_EQ(nav->top()->refusesPop(), !c.directPop);
        // The app's Back is the navigator's pop request.
        nav->maybePop();
        test::settle();
        // One route is "home" alone, two means that the page is still open.
        EXPECT_EQ(nav->routes().size(), c.backCloses ? 1 : 2);
        EXPECT_EQ(*asked, c.asked);
        if (!c.backCloses) {
            // The header's button closes it without asking.
            ASSERT_NE(page->backButton(), nullptr);
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
            test::settle();
            EXPECT_EQ(nav->routes().size(), 1);
            EXPECT_EQ(*asked, c.asked);
        }
    }
    // No key handler on the desktop: Escape reaches the app's own Back, not the page.
    auto* page = push(new TestPage(QStringLiteral("キー"), false));
    // The page would have to ask before leaving, so a count of zero below proves that Escape never
    // got as far as the question.
    page->setDirectPop(false);
    page->row->setFocus();
    sendKey(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(*page->asked, 0);
    EXPECT_EQ(nav->routes().size(), 2);
}

// The column is 810 wide times the ratio, but no wider than the page: 700 in the narrow window,
// and 810 × 0.67 = 542.7, so 543, on the small TV.
TEST_F(SettingPageTest, TheFrameDrawsTheHeaderAndTheColumn) {
    struct Case {
        const char* name;
        AppEnv env;
        QSize size;
        QString title;
        bool topGap;
        // -1 means no fixed number, as the height then depends on the title's font and is worked
        // out from its metrics below.
        int headerHeight;
        int columnWidth;
        bool backButton;
    };
    // TV at 1280 wide: ratio 0.67, title 26 × ratio, margins 48 × ratio (15 when empty).
    const Case cases[] = {
        {"desktop", EditionScope::desktop(), {1600, 900}, "アプリ設定", false, 56, 810, true},
        {"desktop narrow", EditionScope::desktop(), {700, 600}, "アプリ設定", false, 56, 700, true},
        {"desktop empty title", EditionScope::desktop(), {1280, 800}, "", false, 56, 810, true},
        {"tv", EditionScope::tv(), {1920, 1080}, "アプリ設定", false, -1, 810, false},
        {"tv empty title with top gap", EditionScope::tv(), {1280, 720}, "", true, 20, 543, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.env, c.size);
        auto* page = push(new TestPage(c.title));
        page->setTvTopGap(c.topGap);
        test::settle();
        EXPECT_EQ(page->column()->width(), c.columnWidth);
        // One pixel of slack for whole-pixel centring: 1280 - 543 leaves an odd 737 to split
        // between the two sides.
        EXPECT_NEAR(page->column()->geometry().center().x(), page->rect().center().x(), 1);
        EXPECT_EQ(page->backButton() != nullptr, c.backButton);
        QWidget* header = page->findChild<QWidget*>(QStringLiteral("settingHeader"));
        ASSERT_NE(header, nullptr);
        if (c.headerHeight > 0) {
            EXPECT_EQ(header->height(), c.headerHeight);
        }
        if (c.env.isTv && !c.title.isEmpty()) {
            // 96 is the 48 margin above and below the title, scaled together and rounded once
            // before the line height is added.
            EXPECT_EQ(header->height(), qRound(96 * page->ratio()) +
                                            QFontMetrics(page->titleView()->look().font).height());
        }
        if (c.topGap) {
            // At 1280 wide this is 80 × 0.67 = 53.6, so 54.
            EXPECT_EQ(header->y(), qRound(80 * page->ratio()));
        }
        EXPECT_EQ(page->ratio(), c.env.isTv ? ui::sizeRatio(double(c.size.width())) : 1.0);
        test::saveShot(window.get(), QStringLiteral("setting_page_") +
                                         QString::fromLatin1(c.name).replace(' ', '_'));
        // Each case needs its own edition and window size, so the fixture is emptied by hand
        // before the next open().
        TearDown();
    }
}

TEST_F(SettingPageTest, BackspaceInATextFieldStaysTheFields) {
    open(EditionScope::tv(), {1920, 1080});
    auto* page = push(new TestPage(QStringLiteral("入力")));
    auto* field = new QLineEdit(QStringLiteral("abc"), page->body());
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden field cannot take the focus.
    field->show();
    field->setFocus();
    // Cursor after the "c" with nothing selected, so that Backspace removes one character.
    field->end(false);
    sendKey(QEvent::KeyPress, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(nav->routes().size(), 2);
    // The field has no use for Escape, so with the same focus this key does reach the page, which
    // answers yes.
    sendKey(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(nav->routes().size(), 1);
}

}  // namespace
