/*
 * Drives a Navigator, a stack of page widgets in a real window, and checks the stack, the focus
 * and what observers are told. The fixture switches animations off, registers the recorder and
 * pushes home before each test, so its event list starts with that push. Pages are plain widgets
 * with two buttons, told apart by object name. Stack changes show at once, while completions and
 * the first report of RootNavObserver come on a later turn of the event loop, for which settle is
 * called.
 */
#include "app/navigation/navigator.h"
#include "app/navigation/root_nav_observer.h"
#include "app/navigation/route_observer.h"
#include "support/test_env.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;

// googletest looks PrintTo up in the namespace of the printed type, so this one has to stand where
// QString is declared, which the Qt macros arrange even when Qt is built inside a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

QWidget* page(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(name + QString::number(i), w);
        b->setObjectName(name + QString::number(i));
        layout->addWidget(b);
    }
    return w;
}

QStringList names(const Navigator& nav) {
    QStringList out;
    for (Route* r : nav.routes()) out << r->page()->objectName();
    return out;
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct Recorder final : NavigatorObserver {
    QStringList events;
    void didPush(Route* r, Route* p) override {
        events << "push " + r->page()->objectName() +
                      (p ? " over " + p->page()->objectName() : QString());
    }
    void didPop(Route* r, Route* p) override {
        events << "pop " + r->page()->objectName() +
                      (p ? " to " + p->page()->objectName() : QString());
    }
    void didRemove(Route* r, Route*) override { events << "remove " + r->page()->objectName(); }
};

struct Aware final : RouteAware {
    QStringList events;
    void didPush() override { events << "didPush"; }
    void didPopNext() override { events << "didPopNext"; }
    void didPushNext() override { events << "didPushNext"; }
    void didPop() override { events << "didPop"; }
};

class NavigatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Navigator::setAnimationsEnabled(false);
        window.resize(600, 400);
        // The window is the parent and so deletes the navigator; the fixture must not.
        nav = new Navigator(&window);
        nav->resize(600, 400);
        nav->addObserver(&recorder);
        nav->push(page("home"));
        window.show();
        // Keyboard focus is only given in an active window, so the focus test depends on this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    Navigator* nav = nullptr;
    Recorder recorder;
};

}  // namespace

TEST_F(NavigatorTest, PushPopAndPopUntil) {
    EXPECT_FALSE(nav->canPop());
    EXPECT_FALSE(nav->pop());  // the first route stays
    nav->push(page("a"));
    nav->push(page("b"), RouteSettings{"/b", {}});
    nav->push(page("c"));
    EXPECT_EQ(names(*nav), (QStringList{"home", "a", "b", "c"}));
    EXPECT_EQ(nav->currentPage()->objectName(), "c");
    EXPECT_TRUE(nav->currentPage()->isVisible());
    // The matching route stays: c is popped, then /b stops the loop.
    nav->popUntil([](Route* r) { return r->settings().name == "/b"; });
    EXPECT_EQ(names(*nav), (QStringList{"home", "a", "b"}));
    nav->popToFirst();
    EXPECT_EQ(names(*nav), (QStringList{"home"}));
    EXPECT_EQ(recorder.events,
              (QStringList{"push home", "push a over home", "push b over a", "push c over b",
                           "pop c to b", "pop b to a", "pop a to home"}));
}

TEST_F(NavigatorTest, CompletionsRunAfterThePopInOrder) {
    QStringList done;
    Route* a = nav->push(page("a"));
    Route* b = nav->push(page("b"));
    // a registered first, but the order of the pops decides: b goes first and completes first,
    // with the value given to pop.
    a->whenPopped(&window, [&](const QVariant&) { done << "a"; });
    b->whenPopped(&window, [&](const QVariant& result) { done << "b:" + result.toString(); });
    nav->pop(QStringLiteral("ok"));
    nav->pop();
    EXPECT_TRUE(done.isEmpty());  // not yet: on the next turn of the loop
    settle();
    EXPECT_EQ(done, (QStringList{"b:ok", "a"}));
}

TEST_F(NavigatorTest, APopHandlerRefusesBackButNotAnExplicitPop) {
    int refused = 0;
    Route* a = nav->push(page("a"));
    a->setPopHandler([&refused] { ++refused; });
    // True means the back request was dealt with, not that a route went: the handler ran and both
    // routes remain. pop itself does not ask the handler.
    EXPECT_TRUE(nav->maybePop());
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(nav->routes().size(), 2);
    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(nav->routes().size(), 1);
    EXPECT_FALSE(nav->maybePop());  // nothing to pop, no handler
}

TEST_F(NavigatorTest, PushAndRemoveUntilLeavesOnlyTheNewRoute) {
    nav->push(page("a"));
    nav->push(page("b"));
    // The predicate never matches, so the old routes go down to and including home, which is
    // reported as removed, not popped.
    nav->pushAndRemoveUntil(page("root"), [](Route*) { return false; });
    EXPECT_EQ(names(*nav), (QStringList{"root"}));
    EXPECT_TRUE(recorder.events.contains("remove home"));
}

TEST_F(NavigatorTest, FocusReturnsToWhereItWasOnThePageBelow) {
    // Uses the second button, since home0 could get the focus by default and hide a lost position.
    nav->currentPage()->findChild<QWidget*>("home1")->setFocus();
    settle();
    nav->push(page("a"));
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "a0");
    nav->pop();
    settle();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "home1");
}

TEST_F(NavigatorTest, RouteObserversTellCoveredAndUncoveredPages) {
    RouteObserver pages(RouteObserver::Accepts::pageRoutes);
    nav->addObserver(&pages);
    Aware homeAware;
    // Subscribing gives didPush at once for a route that is already there, which is why the list
    // below starts with it.
    pages.subscribe(&homeAware, nav->top());
    nav->push(page("a"));
    nav->push(page("popup"), {}, RouteTransition::none, RouteKind::popup);
    nav->pop();  // a popup is not a page route: the page below hears nothing
    nav->pop();
    EXPECT_EQ(homeAware.events, (QStringList{"didPush", "didPushNext", "didPopNext"}));
    // Both local objects are taken out before the scope ends, because the navigator outlives them.
    pages.unsubscribe(&homeAware);
    EXPECT_EQ(pages.subscriberCount(), 0);
    nav->removeObserver(&pages);
}

TEST_F(NavigatorTest, RootNavObserverReportsChangesOnly) {
    QList<bool> reports;
    RootNavObserver observer([&reports](bool top) { reports << top; });
    nav->addObserver(&observer);
    EXPECT_TRUE(reports.isEmpty());
    settle();
    EXPECT_EQ(reports, (QList<bool>{true}));  // once, after the frame
    nav->push(page("a"));
    nav->push(page("b"));  // still not on the first page: nothing new
    nav->pop();
    nav->pop();
    EXPECT_EQ(reports, (QList<bool>{true, false, true}));
    nav->removeObserver(&observer);
}

TEST_F(NavigatorTest, APageDeletedFromOutsideLeavesTheStack) {
    QWidget* a = nav->push(page("a"))->page();
    delete a;
    EXPECT_EQ(names(*nav), (QStringList{"home"}));
    EXPECT_TRUE(nav->currentPage()->isVisible());
}
