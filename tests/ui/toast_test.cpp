/*
 * Checks the toast's timing, its slide on both editions and the two connecting indicators.
 * toastFrameAt() is tested alone as a function of milliseconds, and the widget tests then drive
 * real toasts through it with a hand-set ManualUiClock. Such a test shows a toast, runs
 * nextFrame() because the toast appears after the current frame, sets the clock and calls tick()
 * before it reads position or phase. The edition in force decides the edge a toast comes from, so
 * an EditionScope is made before the window. The clock is a local passed by pointer and has to
 * outlive the ticks.
 */
#include "ui/connection_indicators.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "ui_test_util.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

using Phase = ToastFrame::Phase;

// Several rounds are run because one event may post the next. processEvents() called without a
// running event loop leaves deleteLater() objects waiting, so the deferred deletes are sent by
// hand; without that a finished toast would stay alive.
void nextFrame() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The way in takes 300 ms, the way out starts at sec * 1000 and takes 250 ms. With 3 s, 3125 ms is
// 125 of 250 ms into leaving, so the controller is 0.5; with 5 s, 5249 ms gives 1 - 249 / 250 =
// 0.004. The bounds belong to the later phase: 300 is already shown, 3000 already leaving, 3250
// already gone.
TEST(ToastTiming, InStayOut) {
    struct Case {
        qint64 at;
        int sec;
        Phase phase;
        double controller;
    };
    const std::vector<Case> cases = {
        {0, 3, Phase::entering, 0.0},
        {150, 3, Phase::entering, 0.5},
        {300, 3, Phase::shown, 1.0},
        {2999, 3, Phase::shown, 1.0},
        {3000, 3, Phase::leaving, 1.0},
        {3125, 3, Phase::leaving, 0.5},
        {3250, 3, Phase::gone, 0.0},
        {4999, 5, Phase::shown, 1.0},
        {5000, 5, Phase::leaving, 1.0},
        {5249, 5, Phase::leaving, 0.004},
        {5250, 5, Phase::gone, 0.0},
        // A toast told to leave before it is fully in goes back from where it got to.
        {100, 0, Phase::gone, 0.0},
    };
    for (const Case& c : cases) {
        const ToastFrame f = toastFrameAt(c.at, c.sec);
        EXPECT_EQ(f.phase, c.phase) << c.at << " sec " << c.sec;
        // Fractions such as 0.004 have no exact binary form, so the controller gets a tolerance
        // while the phase must match exactly.
        EXPECT_NEAR(f.controller, c.controller, 1e-9) << c.at << " sec " << c.sec;
    }
    // Eased: past the half-way value at half the time, and monotonic.
    EXPECT_GT(toastFrameAt(150, 3).curved, 0.5);
    // Starts below the curve's range so that the first sample passes; equal neighbours are
    // allowed, a step back is not.
    double last = -1;
    for (qint64 t = 0; t <= 300; t += 10) {
        const double v = toastFrameAt(t, 3).curved;
        EXPECT_GE(v, last);
        last = v;
    }
}

class ToastTest : public ::testing::Test {
  protected:
    void SetUp() override { registerThemeFonts(); }
};

TEST_F(ToastTest, SlidesDownFromTheTopStaysAndLeavesOnTheDesktop) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    ManualUiClock clock;
    showTopOverlayToast(win.get(), "接続が不安定になっています", 3, ToastType::common, &clock);
    EXPECT_TRUE(activeToasts(win.get()).isEmpty());  // shown after the current frame
    nextFrame();
    ASSERT_EQ(activeToasts(win.get()).size(), 1);
    TopOverlayToast* t = activeToasts(win.get()).first();
    EXPECT_EQ(t->width(), 1280);
    // The clock still reads 0, so the controller is 0 and the toast lies wholly outside the
    // window.
    EXPECT_EQ(t->y(), -t->height());  // one full height above its place
    EXPECT_EQ(t->background(), defaultTheme().colorScheme.primary);
    EXPECT_EQ(t->textColor(), defaultTheme().colorScheme.surface);
    clock.set(300);
    t->tick();
    EXPECT_EQ(t->y(), 0);
    EXPECT_EQ(t->frame().phase, Phase::shown);
    test::saveShot(win.get(), "toast_desktop");
    clock.set(2999);
    t->tick();
    EXPECT_EQ(t->frame().phase, Phase::shown);
    // 100 ms into the 250 ms way out, so the toast is partly above the top edge again.
    clock.set(3100);
    t->tick();
    EXPECT_EQ(t->frame().phase, Phase::leaving);
    EXPECT_LT(t->y(), 0);
    clock.set(3250);
    // The tick at 3250 ends the toast and may lead to its deletion, so t must not be used after
    // it. The QPointer turns null when the widget is destroyed, which is what the wait looks for.
    QPointer<TopOverlayToast> gone(t);
    t->tick();
    test::waitUntil([&] {
        nextFrame();
        return gone.isNull();
    });
    EXPECT_TRUE(gone.isNull());
}

// On the TV the toast starts with its top at the window's lower edge, y = 1080, and ends one toast
// height above it.
TEST_F(ToastTest, TvSlidesUpFromTheBottom) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1920, 1080);
    ManualUiClock clock;
    showTopOverlayToast(win.get(), "録画を停止できませんでした", 3, ToastType::common, &clock);
    nextFrame();
    // value(0) gives a null pointer for an empty list, so a toast that failed to appear is
    // reported by the assertion instead of crashing the test.
    TopOverlayToast* t = activeToasts(win.get()).value(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->y(), 1080);
    clock.set(300);
    t->tick();
    EXPECT_EQ(t->y(), 1080 - t->height());
}

TEST_F(ToastTest, DazovareIsYellowWithSurfaceText) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(900, 500, true);
    ManualUiClock clock;
    showTopOverlayToast(win.get(), "50ポイント獲得しました！", 3, ToastType::dazovare, &clock);
    nextFrame();
    TopOverlayToast* t = activeToasts(win.get()).value(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->background(), QColor::fromRgba(0xFFDBDB46));
    EXPECT_EQ(t->textColor(), defaultTheme().colorScheme.surface);
    clock.set(400);
    t->tick();
    test::saveShot(win.get(), "toast_dazovare");
}

// The toast is requested for a child widget that is deleted before the deferred show runs. The
// pending show has to notice that its context has gone; the window itself is still there to be
// searched.
TEST_F(ToastTest, ContextClosedBeforeTheNextFrameShowsNothing) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(900, 500, true);
    auto* screen = new QWidget(win.get());
    showTopOverlayToast(screen, "表示されない");
    delete screen;
    nextFrame();
    EXPECT_TRUE(activeToasts(win.get()).isEmpty());
}

// The second toast starts at 1000, so its times are shifted by that: it leaves from 4000 and is
// gone at 4250, while the first is gone at 3250.
TEST_F(ToastTest, TwoToastsOverlapAndLeaveOnTheirOwnSchedules) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    ManualUiClock clock;
    showTopOverlayToast(win.get(), "一つ目", 3, ToastType::common, &clock);
    nextFrame();
    clock.set(1000);
    showTopOverlayToast(win.get(), "二つ目", 3, ToastType::common, &clock);
    nextFrame();
    // These are raw pointers, good only while both toasts live; after the clock reaches 3250 the
    // list is fetched again.
    QList<TopOverlayToast*> both = activeToasts(win.get());
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[1]->message(), "二つ目");  // the newest lies on top
    auto tickAll = [&] {
        for (TopOverlayToast* t : activeToasts(win.get())) t->tick();
        nextFrame();
    };
    clock.set(1500);
    tickAll();
    EXPECT_EQ(activeToasts(win.get()).size(), 2);
    // At 1500 the toasts are 1500 and 500 ms old, both past the 300 ms way in, and they share one
    // place rather than stacking.
    EXPECT_EQ(both[0]->geometry().top(), both[1]->geometry().top());
    clock.set(3250);  // the first has gone
    tickAll();
    test::waitUntil([&] { return activeToasts(win.get()).size() == 1; });
    ASSERT_EQ(activeToasts(win.get()).size(), 1);
    EXPECT_EQ(activeToasts(win.get())[0]->message(), "二つ目");
    clock.set(4200);
    tickAll();
    EXPECT_EQ(activeToasts(win.get()).size(), 1);
    clock.set(4250);
    tickAll();
    test::waitUntil([&] { return activeToasts(win.get()).isEmpty(); });
    EXPECT_TRUE(activeToasts(win.get()).isEmpty());
}

// No clock is passed and nothing calls tick(), so the toast has to run to its end by itself. The
// first wait matters: the list is also empty before the deferred show, and waiting for emptiness
// alone would end at once.
TEST_F(ToastTest, DefaultTimingOnTheRealClockEnds) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(600, 300);
    showTopOverlayToast(win.get(), "通信に時間がかかっています", 0);
    test::waitUntil([&] { return !activeToasts(win.get()).isEmpty(); });
    test::waitUntil([&] { return activeToasts(win.get()).isEmpty(); });
    EXPECT_TRUE(activeToasts(win.get()).isEmpty());
}

// The retry indicator covers the whole window yet lets the mouse through to the page below, and
// its caption has a shadow. The initial one has no shadow and is centred in the area it is given.
TEST_F(ToastTest, ConnectingIndicators) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(640, 360);
    auto* content = new QLabel("録画一覧", win.get());
    content->setStyleSheet("color: #ECEDEE; font-size: 20px; background: #292929;");
    content->setGeometry(0, 0, 640, 360);
    content->setAlignment(Qt::AlignCenter);
    content->show();
    QWidget* retry = retryConnectionLoadingIcon(win.get(), 116, win.get());
    retry->show();
    EXPECT_EQ(retry->geometry(), win->rect());
    EXPECT_TRUE(retry->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* ind = retry->findChild<ConnectingIndicator*>();
    ASSERT_NE(ind, nullptr);
    EXPECT_EQ(ind->y(), 116);
    EXPECT_EQ(ind->caption()->text(), "接続中");
    EXPECT_TRUE(ind->caption()->look().shadowColor.has_value());
    test::saveShot(win.get(), "connecting_retry");

    auto other = test::makeWindow(640, 360);
    QWidget* initial = initialConnetionLoadingIcon(other.get(), other.get());
    initial->setGeometry(other->rect());
    initial->show();
    auto* ind2 = initial->findChild<ConnectingIndicator*>();
    EXPECT_FALSE(ind2->caption()->look().shadowColor.has_value());
    // QRect::center() rounds down: a height of 40 from y = 160 gives 179, not 180, hence the
    // tolerance of 1.
    EXPECT_NEAR(ind2->geometry().center().y(), 180, 1);
    test::saveShot(other.get(), "connecting_initial");
}

}  // namespace
