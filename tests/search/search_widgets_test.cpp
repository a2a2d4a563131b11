// The empty-result view's card and keyword buttons, as a person sees and uses them, on the
// desktop and on the TV edition.

#include "app/themes.h"
#include "search/suggestion_card.h"
#include "search/vertical_choice_buttons.h"
#include "support/test_env.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::search;

namespace {

// The search page's background with the view centred in a column, as the screens place it.
class Page final : public QWidget {
  public:
    Page(bool limitOver, bool tv, QStringList words, std::function<void(const QString&)> onTap) {
        const int width = tv ? 1920 : 390;
        resize(width, tv ? 1080 : 520);
        const double ratio = tv ? width / 1920.0 : 1.0;
        auto* column = new QVBoxLayout(this);
        const int side = tv ? static_cast<int>(320 * ratio) : 48;
        column->setContentsMargins(side, 40, side, 40);
        column->setSpacing(16);
        card = new SuggestionCard(limitOver, tv, ratio, this);
        // The TV card takes the column's width; the desktop one is at most 294 wide, centred.
        column->addWidget(card, 0, tv ? Qt::Alignment() : Qt::AlignHCenter);
        buttons = new VerticalChoiceButtons(limitOver ? QStringList() : words, onTap, this);
        column->addWidget(buttons);
        column->addStretch();
    }
    SuggestionCard* card = nullptr;
    VerticalChoiceButtons* buttons = nullptr;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
    }
};

void save(QWidget& w, const char* name) {
    const QString path = test::outputDir() + QStringLiteral("/search_%1.png").arg(name);
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

TEST(SearchWidgets, TheCardAndItsButtons) {
    const QStringList words{
        QStringLiteral("天気予報"), QStringLiteral("スポーツ中継"),
        QStringLiteral("とても長い番組の名前が一行に収まらないときは省略される")};
    for (const bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "tv" : "desktop");
        QStringList tapped;
        Page page(false, tv, words, [&](const QString& w) { tapped << w; });
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        ASSERT_EQ(page.buttons->buttons().size(), 3u);
        if (tv) {
            EXPECT_EQ(page.card->width(), page.buttons->width());
        } else {
            EXPECT_LE(page.card->width(), SuggestionCard::kDesktopMaxWidth);
        }
        for (const auto* b : page.buttons->buttons()) {
            EXPECT_EQ(b->height(), ChoicePillButton::kHeight);
            EXPECT_EQ(b->width(), page.buttons->width());
        }
        const auto& bs = page.buttons->buttons();
        EXPECT_EQ(bs[1]->y() - (bs[0]->y() + bs[0]->height()), VerticalChoiceButtons::kGap);
        // A tap, then OK on a focused button: each hands its word on.
        QTest::mouseClick(bs[1], Qt::LeftButton);
        bs[0]->setFocus();
        QTest::keyClick(bs[0], Qt::Key_Return);
        EXPECT_EQ(tapped, (QStringList{words[1], words[0]}));
        // The focused button is drawn white.
        const QImage shot = page.grab().toImage();
        ASSERT_TRUE(bs[0]->hasFocus());
        const QPoint inFocused = bs[0]->mapTo(&page, QPoint(24, bs[0]->height() / 2));
        EXPECT_EQ(shot.pixelColor(inFocused), QColor(Qt::white));
        const QPoint inOther = bs[1]->mapTo(&page, QPoint(24, bs[1]->height() / 2));
        EXPECT_NE(shot.pixelColor(inOther), QColor(Qt::white));
        save(page, tv ? "suggestion_tv" : "suggestion_desktop");
    }
    Page limit(true, false, words, {});
    limit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&limit));
    EXPECT_TRUE(limit.buttons->buttons().empty());
    EXPECT_TRUE(limit.card->limitOver());
    save(limit, "suggestion_limit_desktop");
}

}  // namespace
