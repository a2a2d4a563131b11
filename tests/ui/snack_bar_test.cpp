// The snack bar over the app's messenger: shown, replaced by the next one, gone after 4 s on
// a hand-moved clock, cleared; and how it looks on the desktop and the TV edition.

#include "ui/snack_bar.h"
#include "app/navigation/root_navigator_key.h"
#include "ui/text_view.h"
#include "ui_test_util.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using namespace std::chrono_literals;
using test::EditionScope;

namespace {

using Phase = ToastFrame::Phase;

void deferredDeletes() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SnackBarTest : public ::testing::Test {
  protected:
    void TearDown() override {
        clearSnackBars(win.get());
        deferredDeletes();
        scaffoldMessengerKey().attach(nullptr);
        win.reset();
    }
    // A window whose content is the messenger, as the app view attaches it.
    QWidget* makeMessenger(int w, int h) {
        win = test::makeWindow(w, h, true);
        scaffoldMessengerKey().attach(win.get());
        return win.get();
    }
    SnackBar* show(const QString& text) { return showSnackBar(text, {4000ms, nullptr, &clock}); }
    std::unique_ptr<QWidget> win;
    ManualUiClock clock;
};

TEST_F(SnackBarTest, RisesFromTheBottomStaysFourSecondsAndGoes) {
    EditionScope e(EditionScope::desktop());
    QWidget* host = makeMessenger(1280, 720);
    SnackBar* bar = show("コピーされました");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(currentSnackBar(), bar);
    EXPECT_EQ(bar->parentWidget(), host);
    EXPECT_EQ(bar->message(), "コピーされました");
    EXPECT_EQ(bar->width(), 1280);
    EXPECT_EQ(bar->y(), 720);  // one full height below its place
    EXPECT_GE(bar->height(), 48);
    // Light on the dark theme, with the surface colour for its text.
    EXPECT_GT(bar->background().lightness(), 180);
    EXPECT_EQ(bar->textColor(), defaultTheme().colorScheme.surface);

    struct Step {
        qint64 at;
        Phase phase;
        bool inPlace;
    };
    const std::vector<Step> steps = {
        {125, Phase::entering, false}, {250, Phase::shown, true},     {3999, Phase::shown, true},
        {4000, Phase::leaving, true},  {4125, Phase::leaving, false},
    };
    for (const Step& s : steps) {
        clock.set(s.at);
        bar->tick();
        EXPECT_EQ(bar->frame().phase, s.phase) << s.at;
        EXPECT_EQ(bar->y() == bar->restingY(), s.inPlace) << s.at;
        if (s.at == 250) test::saveShot(host, "snack_bar_desktop");
    }
    EXPECT_EQ(bar->restingY(), 720 - bar->height());
    clock.set(4250);
    QPointer<SnackBar> gone(bar);
    bar->tick();
    EXPECT_EQ(currentSnackBar(), nullptr);
    deferredDeletes();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(SnackBarTest, TheRealTimerEndsItAfterItsDuration) {
    EditionScope e(EditionScope::desktop());
    makeMessenger(800, 480);
    QPointer<SnackBar> bar = showSnackBar("短い", {50ms});
    ASSERT_FALSE(bar.isNull());
    // Its own frame timer moves it out and deletes it; the wait ends on that event.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return bar.isNull();
    }));
}

TEST_F(SnackBarTest, ANewOneTakesThePlaceOfTheOneShown) {
    EditionScope e(EditionScope::desktop());
    QWidget* host = makeMessenger(1280, 720);
    QPointer<SnackBar> first = show("一つ目");
    clock.set(1000);
    first->tick();
    SnackBar* second = show("二つ目");
    // At once: never two on the screen.
    EXPECT_TRUE(first.isNull() || first->hasEnded());
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(currentSnackBar(), second);
    EXPECT_EQ(host->findChildren<SnackBar*>().size() - (first.isNull() ? 0 : 1), 1);
    deferredDeletes();
    EXPECT_TRUE(first.isNull());
    // The second keeps its own four seconds from its creation.
    clock.set(4999);
    second->tick();
    EXPECT_EQ(second->frame().phase, Phase::shown);
    clock.set(5000);
    second->tick();
    EXPECT_EQ(second->frame().phase, Phase::leaving);
}

TEST_F(SnackBarTest, ClearingTakesItOffAtOnce) {
    EditionScope e(EditionScope::desktop());
    makeMessenger(1280, 720);
    QPointer<SnackBar> bar = show("消える");
    clearSnackBars();
    EXPECT_EQ(currentSnackBar(), nullptr);
    deferredDeletes();
    EXPECT_TRUE(bar.isNull());
    clearSnackBars();  // nothing left: nothing happens
}

TEST_F(SnackBarTest, WithoutAMessengerNothingIsShown) {
    scaffoldMessengerKey().attach(nullptr);
    EXPECT_EQ(showSnackBar("どこにも出ない"), nullptr);
    EXPECT_EQ(currentSnackBar(), nullptr);
    clearSnackBars();
}

TEST_F(SnackBarTest, FollowsTheWindowsWidthAndIsLargerOnTheTv) {
    EditionScope e(EditionScope::tv());
    QWidget* host = makeMessenger(1920, 1080);
    SnackBar* bar = show("コピーされました");
    clock.set(300);
    bar->tick();
    EXPECT_EQ(bar->y(), 1080 - bar->height());
    EXPECT_GE(bar->height(), 96);  // 48 design pixels, doubled on the TV scale
    test::saveShot(host, "snack_bar_tv");
    host->resize(1280, 720);
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), 1280);
    EXPECT_EQ(bar->y(), 720 - bar->height());
}

}  // namespace
