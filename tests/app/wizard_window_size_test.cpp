// The wizard's window sizing: the display it chooses, the minimum and bounds it sets, and
// how moves, resizes and leaving change them.

#include "app/wizard_window_size.h"
#include "app/global_env.h"
#include "app/window_manager.h"
#include "support/test_env.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The frame adds 28 to the height and nothing to the width, which turns 1280 x 720 of content into
// the 1280 x 748 expected below.
const QSizeF kOverhead(0, 28);

DisplayInfo display(QRectF visible, double scale = 1.0) {
    DisplayInfo d;
    // The full size is 40 taller than the visible area, so a calculation that used the wrong one
    // would give 640 instead of 600 on the small display.
    d.size = visible.size() + QSizeF(0, 40);
    d.visiblePosition = visible.topLeft();
    d.visibleSize = visible.size();
    d.scaleFactor = scale;
    return d;
}

TEST(WindowSizingTest, ChoosesTheDisplayAndSetsMinimumAndBounds) {
    struct Case {
        const char* name;
        QRectF window;
        double ratio;
        QList<DisplayInfo> displays;
        QSizeF minimum;
        std::optional<QRectF> bounds;
    };
    // The minimum is the smaller of 1280 x 748 and the display's visible area, taken per axis. In
    // the scale case the window lies wholly on the first display, yet ratio 2.0 sends it to the
    // second at x 3000. In the half-pixel case the height is 747.5 against 748, so a difference of
    // exactly 0.5 is still tolerated. An empty bounds value means the window is not touched.
    const Case cases[] = {
        {"full HD: overhead + 1280 x 720",
         {100, 100, 1000, 700},
         1.0,
         {display({0, 0, 1920, 1080})},
         {1280, 748},
         QRectF(100, 100, 1280, 748)},
        {"a small display: its visible area",
         {0, 0, 800, 500},
         1.0,
         {display({0, 0, 1024, 600})},
         {1024, 600},
         QRectF(0, 0, 1024, 600)},
        {"a matching scale beats a larger overlap",
         {0, 0, 1000, 700},
         2.0,
         {display({0, 0, 3000, 2000}, 1.0), display({3000, 0, 1100, 700}, 2.0)},
         {1100, 700},
         QRectF(3000, 0, 1100, 700)},
        {"equal scores: the first display",
         {5000, 5000, 100, 100},
         1.0,
         {display({0, 0, 1100, 700}), display({2000, 0, 1900, 1000})},
         {1100, 700},
         QRectF(0, 0, 1100, 700)},
        {"0.5 px off in every bound: untouched",
         {9.6, 10.5, 1279.6, 747.5},
         1.0,
         {display({10, 10, 1920, 1080})},
         {1280, 748},
         std::nullopt},
        {"larger than the target: kept, moved back onto the display",
         {-50, 20, 1500, 900},
         1.0,
         {display({0, 0, 1920, 1080})},
         {1280, 748},
         QRectF(0, 20, 1500, 900)},
        {"no displays: the desired size at the origin",
         {0, 0, 1280, 748},
         1.0,
         {},
         {1280, 748},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const WindowSizing s =
            computeWindowSizing(kOverhead, c.window, c.window.size(), c.ratio, c.displays, true);
        EXPECT_EQ(s.minimum, c.minimum) << c.name;
        EXPECT_EQ(s.bounds, c.bounds) << c.name;
    }
}

class WindowSizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setWindowFrameOverhead(QSize(0, 28));
        wm.setDisplays({display({0, 0, 1920, 1080}), display({1920, 0, 1024, 600})});
        wm.placeAt({100, 100, 1000, 700});
    }
    // The frame overhead is global state, so it is reset here to keep it from leaking into other
    // tests.
    void TearDown() override { setWindowFrameOverhead(QSize()); }
    // Declared before owner and so destroyed after it: whatever owner still holds at the end can
    // reach the window manager.
    FakeWindowManager wm;
    QObject owner;
};

TEST_F(WindowSizerTest, FollowsMovesAndResizesAndRestoresOnLeaving) {
    auto* sizer = new WizardWindowSizer(&wm, &owner);
    // The first sizing is checked after a short spin of the event loop, not straight after
    // construction.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(wm.minimumSize(), QSizeF(1280, 748));
    EXPECT_EQ(wm.bounds(), QRectF(100, 100, 1280, 748));
    // Counts the bounds calls so far, so that the move below can be shown to add none, even though
    // the window is wider than the second display.
    const int sets = wm.boundsSets;

    // Onto the small display: only the minimum follows.
    wm.moveTo({1950, 0, 1280, 748});
    EXPECT_EQ(wm.minimumSize(), QSizeF(1024, 600));
    EXPECT_EQ(wm.bounds(), QRectF(1950, 0, 1280, 748));
    EXPECT_EQ(wm.boundsSets, sets);

    // A resize below the target grows back to it; one above is left alone.
    wm.resizeTo({900, 500});
    EXPECT_EQ(wm.bounds().size(), QSizeF(1024, 600));
    const int sizeSets = wm.sizeSets;
    wm.resizeTo({1200, 700});
    EXPECT_EQ(wm.sizeSets, sizeSets);

    // Destroying the sizer is what puts the minimum back to 500 x 309.
    delete sizer;
    EXPECT_EQ(wm.minimumSize(), QSizeF(500, 309));
}

TEST_F(WindowSizerTest, WithoutAPositionSizeAndMinimumOnly) {
    // With no position there is no rectangle to set, so the window grows from 1000 x 700 through
    // its size alone and boundsSets stays at 0.
    wm.setHasPosition(false);
    WizardWindowSizer sizer(&wm, nullptr);
    sizer.updateWindowSize(true);
    EXPECT_EQ(wm.minimumSize(), QSizeF(1280, 748));
    EXPECT_EQ(wm.boundsSets, 0);
    EXPECT_EQ(wm.bounds().size(), QSizeF(1280, 748));
}

}  // namespace
