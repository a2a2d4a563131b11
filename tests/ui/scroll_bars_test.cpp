// The app's scroll bars on its dark pages, drawn by the style the app installs at start-up: a
// thin light handle over a transparent groove, never the toolkit's light-grey default bar.

#include "app/theme_style.h"
#include "pixel_check.h"
#include "ui/desktop_scroll.h"
#include "ui_test_util.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Installs the app's style for each test and puts the earlier one back, because the style belongs
// to the whole application and would otherwise leak into other tests.
class ScrollBarsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name is kept, not the pointer: QApplication owns its style and deletes it when
        // another is set, so TearDown has to create a new one by name. It must be read before the
        // installation replaces it.
        _previous = QApplication::style()->name();
        installThemeStyle();
    }
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(_previous)); }

  private:
    QString _previous;
};

// A page of the app: black, with a tall column of rows in a scroll area.
QWidget* darkPageWithList(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::black);
    // Children without a Window colour of their own inherit this one, so the whole page is black.
    page->setPalette(p);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(page);
    area->setObjectName("list");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* cl = new QVBoxLayout(column);
    // 40 rows of 48 pixels make a column of at least 1920, far taller than the 400 pixel window,
    // so the vertical bar is needed and its handle covers only a small part of the groove.
    for (int i = 0; i < 40; ++i) {
        auto* row = new QLabel(QStringLiteral("予約 %1").arg(i));
        row->setStyleSheet("color: #ECEDEE;");
        row->setFixedHeight(48);
        cl->addWidget(row);
    }
    area->setWidget(column);
    l->addWidget(area);
    return page;
}

// What a bar shows, from the pixels: its brightest colour and its groove (most frequent).
void expectThemedBar(QWidget* win, QScrollBar* bar, const char* what) {
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(bar->isVisible()) << what;
    // The shorter side is the thickness, so one check serves vertical and horizontal bars.
    EXPECT_EQ(bar->width() < bar->height() ? bar->width() : bar->height(),
              ThemeStyle::kScrollBarExtent)
        << what;
    // The window is grabbed, not the bar alone, because a transparent groove shows whatever lies
    // behind it.
    const QImage image = win->grab().toImage();
    const QRect box(bar->mapTo(win, QPoint(0, 0)), bar->size());
    const QColor groove(test::dominantColor(image, box));
    // For a neutral grey this allows levels up to 38 of 255, so black passes and a light groove
    // does not.
    EXPECT_LT(test::luminance(groove), 0.02) << what << ": the page shows through the groove";
    double brightest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            brightest = std::max(brightest, test::luminance(image.pixelColor(x, y)));
    // Together with the next check this keeps the brightest pixel, if grey, between levels 64 and
    // 148: visible on black, yet well below a light-grey bar.
    EXPECT_LT(brightest, 0.3) << what << ": no light-grey bar or arrows";
    EXPECT_GT(brightest, 0.05) << what << ": the handle shows";
}

TEST_F(ScrollBarsTest, AListOnADarkPageHasTheThemesBar) {
    auto win = test::makeWindow(600, 400);
    auto* page = darkPageWithList(win.get());
    page->resize(win->size());
    page->show();
    test::settle();
    auto* area = page->findChild<QScrollArea*>("list");
    test::saveShot(win.get(), "scroll_bar_dark_list");
    expectThemedBar(win.get(), area->verticalScrollBar(), "list");
    // The handle follows the scroll position and still reaches the ends: no arrow buttons.
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    test::settle();
    const QImage image = win->grab().toImage();
    const QRect box(bar->mapTo(win.get(), QPoint(0, 0)), bar->size());
    double lastRow = 0;
    // Scans the full width 3 pixels above the bar's last row, since the handle may be narrower
    // than the bar and end slightly before its edge. An arrow button there would hold the handle
    // back and leave the groove's dark colour.
    for (int x = box.left(); x <= box.right(); ++x)
        lastRow = std::max(lastRow, test::luminance(image.pixelColor(x, box.bottom() - 3)));
    EXPECT_GT(lastRow, 0.05) << "the handle at the end of the bar";
}

TEST_F(ScrollBarsTest, ThePagesInASmallDesktopWindowScrollWithTheThemesBars) {
    // Declared before the window, so the edition is in force while the widgets are built and until
    // they are gone.
    test::EditionScope e(test::EditionScope::desktop());
    auto win = test::makeWindow(800, 500);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::black);
    page->setPalette(p);
    // The page has no content that could overflow, so the need for both bars in an 800 by 500
    // window comes from this wrapper.
    QWidget* scrolled = ui::withDesktopScroll(page);
    scrolled->setParent(win.get());
    scrolled->resize(win->size());
    scrolled->show();
    test::settle();
    // The wrapper is returned as a plain QWidget, and the cast gives access to the two bars; a
    // null result stops the test before they are used.
    auto* view = qobject_cast<ui::DesktopScrollView*>(scrolled);
    ASSERT_NE(view, nullptr);
    test::saveShot(win.get(), "scroll_bar_desktop_scroll");
    expectThemedBar(win.get(), view->verticalBar(), "vertical");
    expectThemedBar(win.get(), view->horizontalBar(), "horizontal");
}

}  // namespace
