// Texts measured and drawn ahead on a worker thread: a view that shows them lays out as it
// would in place and paints the same pixels, and measures and draws in place whenever what
// was prepared no longer holds (another width, another colour under it).

#include "ui/prepared_text.h"
#include "app/themes.h"
#include "support/test_env.h"
#include "ui/text_preparer.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;
using ui::PreparedText;
using ui::TextView;

namespace {

// A parent that paints one solid colour under its text view.
class Backdrop final : public QWidget {
  public:
    explicit Backdrop(QColor color) : _color(color) {}

  protected:
    // Paints the same colour that the view is told through setBackdrop, so a text drawn ahead over
    // that colour matches what really lies under it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color); }

  private:
    QColor _color;
};

// One text with everything that shapes its layout and its pixels; the same values feed the
// prepared text and the view, so any difference between the two comes from the path taken.
struct Case {
    const char* name;
    QString text;
    int pixelSize;
    int weight;
    bool underline;
    QColor color;
    std::optional<double> lineHeight;
    bool single;
    Qt::Alignment alignment;
    QColor page;
    std::optional<QColor> fill;  // drawn over the page under the text, as a button's fill is
};

// Used for both the worker's text and the view's, so the two looks are equal and a prepared text
// is not turned down for a differing look.
ui::TextLook lookOf(const Case& c) {
    ui::TextLook look;
    look.font =
        fixedTextFont(ui::styleFont(defaultTheme().textTheme.bodyMedium, c.pixelSize, c.weight));
    look.font.setUnderline(c.underline);
    look.color = c.color;
    look.lineHeight = c.lineHeight;
    return look;
}

// Reduces page and fill to one colour, since the backdrop widget and the prepared text each take a
// single colour.
QColor under(const Case& c) { return c.fill ? PreparedText::over(c.page, *c.fill) : c.page; }

// The view is a child of parent and dies with it, so the raw pointer is valid as long as this
// struct keeps parent.
struct Shown {
    std::unique_ptr<Backdrop> parent;
    TextView* view = nullptr;
};

// Builds and shows one view; a null prepared text gives the in-place reference. Every property is
// set before the parent is shown, so the first paint already has what it needs to decide between
// the prepared and the in-place path.
Shown show(const Case& c, std::shared_ptr<const PreparedText> prepared, QSize size) {
    Shown s{std::make_unique<Backdrop>(under(c)), nullptr};
    s.parent->resize(size);
    s.view = new TextView(c.text, lookOf(c), s.parent.get());
    s.view->setSingleLine(c.single);
    s.view->setAlignment(c.alignment);
    s.view->setBackdrop(under(c));
    if (prepared) s.view->setPrepared(std::move(prepared));
    // Leaves 3 pixels at each side and 2 above and below: a size of 400 by 160 gives a view of 394
    // by 156, which is why the tests ask for the height at 394.
    s.view->setGeometry(QRect(QPoint(3, 2), size - QSize(6, 4)));
    s.parent->show();
    // Lets the first paint happen before the caller reads paintedPrepared().
    QApplication::processEvents();
    return s;
}

// The static list keeps references to its entries valid. The first entry must stay a multi-line
// text at 12 pixels on plain black without a fill, because the second test wraps it, restores
// black as its backdrop and enlarges it to 14.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"centred_lines",
         QStringLiteral("Zel（ゼル）はテレビを楽しみながら\nポイントもためられる\n\n今すぐはじめて"
                        "、プラスαを。"),
         12, 600, false, QColor(0xEC, 0xED, 0xEE), 1.5, false, Qt::AlignHCenter | Qt::AlignTop,
         Qt::black, std::nullopt},
        {"headline", QStringLiteral("テレビを楽しみながら\nポイントもたまる新体験"), 24, 600, false,
         QColor(0xEC, 0xED, 0xEE), 1.5, false, Qt::AlignHCenter | Qt::AlignTop, Qt::black,
         std::nullopt},
        {"underlined_link", QStringLiteral("利用規約"), 12, 600, true, QColor(0xBB, 0xAD, 0xFF),
         std::nullopt, true, Qt::AlignCenter, Qt::black, std::nullopt},
        {"faint_label_on_a_faint_fill", QStringLiteral("はじめる"), 14, 700, false,
         QColor(0, 0, 0, 0x80), 1.0, true, Qt::AlignCenter, Qt::black,
         QColor(0xBB, 0xAD, 0xFF, 0x80)},
    };
    return list;
}

// Runs the preparer and blocks on its result. The case is captured by copy, so the work does not
// depend on the caller's reference, and the shared pointer keeps the text alive after the preparer
// is gone.
std::shared_ptr<const PreparedText> preparedOnAWorker(const Case& c) {
    const ui::TextPreparer preparer([c] {
        return ui::TextPreparer::Texts{std::make_shared<PreparedText>(
            c.text, lookOf(c), c.single, under(c), qApp->devicePixelRatio())};
    });
    const auto texts = preparer.texts().get();
    return texts.empty() ? nullptr : texts.front();
}

class PreparedTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerThemeFonts();
        // An unchanged style strategy is taken as the sign that the fixed font is not available.
        // Skipping in SetUp also keeps the test body from running.
        if (fixedTextFont(QFont()).styleStrategy() == QFont().styleStrategy())
            GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/install-deps installs it)";
    }
};

TEST_F(PreparedTextTest, AViewShowingAPreparedTextLaysOutAndPaintsAsInPlace) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto prepared = preparedOnAWorker(c);
        ASSERT_NE(prepared, nullptr);
        ASSERT_NE(prepared->measures(), nullptr);
        ASSERT_NE(prepared->ink(), nullptr);
        // Wide enough for every line: the view's natural width, and more.
        const Shown inPlace = show(c, nullptr, QSize(400, 160));
        const Shown ahead = show(c, prepared, QSize(400, 160));
        EXPECT_EQ(ahead.view->sizeHint(), inPlace.view->sizeHint());
        EXPECT_EQ(ahead.view->heightForWidth(394), inPlace.view->heightForWidth(394));
        // These two flags give the image comparison its meaning: if both views had painted in
        // place, equal pixels would say nothing about the prepared text.
        EXPECT_FALSE(inPlace.view->paintedPrepared());
        EXPECT_TRUE(ahead.view->paintedPrepared());
        const QImage a = inPlace.parent->grab().toImage();
        const QImage b = ahead.parent->grab().toImage();
        // Both images are saved before they are compared, so they can be looked at when the
        // comparison fails.
        a.save(test::outputDir() + "/prepared_text_" + c.name + "_in_place.png");
        b.save(test::outputDir() + "/prepared_text_" + c.name + "_prepared.png");
        EXPECT_TRUE(a == b);
    }
}

TEST_F(PreparedTextTest, WhatNoLongerHoldsIsMeasuredAndDrawnInPlace) {
    const Case& c = cases().front();
    const auto prepared = preparedOnAWorker(c);
    ASSERT_NE(prepared, nullptr);
    const int natural = prepared->measures()->naturalWidth;
    // Narrower than the text: its lines wrap as they do in place.
    {
        // Half the natural width, less the 6 pixels of margin, cannot hold the longest line, so
        // the prepared lines do not apply.
        const Shown inPlace = show(c, nullptr, QSize(natural / 2, 200));
        const Shown ahead = show(c, prepared, QSize(natural / 2, 200));
        EXPECT_GT(ahead.view->heightForWidth(natural / 2), ahead.view->heightForWidth(natural));
        EXPECT_EQ(ahead.view->heightForWidth(natural / 2),
                  inPlace.view->heightForWidth(natural / 2));
        EXPECT_FALSE(ahead.view->paintedPrepared());
        EXPECT_TRUE(ahead.parent->grab().toImage() == inPlace.parent->grab().toImage());
    }
    // Another colour under it, none known, another look or half opacity.
    const Shown ahead = show(c, prepared, QSize(400, 160));
    // The starting point has to be a prepared paint, or the refusals below would pass without
    // testing anything.
    ASSERT_TRUE(ahead.view->paintedPrepared());
    auto repaintedPrepared = [&ahead] {
        // repaint() paints at once, unlike update(), so the flag read next belongs to this very
        // paint.
        ahead.view->repaint();
        return ahead.view->paintedPrepared();
    };
    ahead.view->setBackdrop(QColor(0x33, 0x33, 0x33));
    EXPECT_FALSE(repaintedPrepared());
    ahead.view->setBackdrop(std::nullopt);
    EXPECT_FALSE(repaintedPrepared());
    // Going back to the right colour brings the prepared paint back: a mismatch sets the prepared
    // text aside without discarding it.
    ahead.view->setBackdrop(Qt::black);
    EXPECT_TRUE(repaintedPrepared());
    ahead.view->setColor(Qt::red);
    EXPECT_FALSE(repaintedPrepared());
    // The original colour is restored first, so that opacity is the only difference left; the same
    // is done with opacity before the look changes.
    ahead.view->setColor(c.color);
    ahead.view->setOpacity(0.5);
    EXPECT_FALSE(repaintedPrepared());
    ahead.view->setOpacity(1.0);
    ui::TextLook bigger = lookOf(c);
    bigger.font.setPixelSize(14);
    ahead.view->setLook(bigger);
    EXPECT_FALSE(repaintedPrepared());
    // The text has grown from 12 to 14 pixels, so the prepared width must no longer be reported
    // either.
    EXPECT_NE(ahead.view->naturalWidth(), natural);
}

}  // namespace
