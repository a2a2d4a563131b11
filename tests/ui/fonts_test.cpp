// The broadcast's extra symbols in titles (squared and enclosed marks, ARIB's weather and
// sport symbols) have a glyph in one of the fonts the theme's texts are drawn with, looked up
// character by character, in the regular and the bold weight; and a title drawn with them.

#include "app/themes.h"
#include "support/test_env.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QFontDatabase>
#include <QRawFont>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The family of `font`'s list that draws `c`, or empty: what Qt's font merging picks.
QString familyDrawing(const QFont& font, char32_t c) {
    for (const QString& family : font.families()) {
        QFont one(font);
        one.setFamilies({family});
        const QRawFont raw = QRawFont::fromFont(one);
        if (raw.isValid() && raw.familyName() == family && raw.supportsCharacter(c)) return family;
    }
    return {};
}

const char32_t kTitle[] = U"ニュース🈑🈞🈓🅊🄿㊙①⛄⛅⛈⛔⛪⛽⬛⭕";

TEST(ThemeFonts, BroadcastSymbolsInTitlesHaveAGlyph) {
    registerThemeFonts();
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK JP")))
        GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/install-deps installs it)";
    for (int weight : {400, 700}) {
        const QFont font = ui::styleFont(defaultTheme().textTheme.bodyMedium, 16, weight);
        for (const char32_t* p = kTitle; *p != 0; ++p) {
            EXPECT_FALSE(familyDrawing(font, *p).isEmpty())
                << "no glyph for U+" << std::hex << std::uppercase << static_cast<unsigned>(*p)
                << " in " << font.families().join(", ").toStdString() << " (weight " << std::dec
                << weight << ")";
        }
    }
    // The title as a card draws it.
    QWidget w;
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, Qt::black);
    w.setPalette(pal);
    w.resize(520, 48);
    ui::TextLook look;
    look.font = ui::styleFont(defaultTheme().textTheme.bodyMedium, 24, 600);
    look.color = Qt::white;
    auto* t = new ui::TextView(QString::fromUcs4(kTitle), look, &w);
    t->setSingleLine(true);
    t->setGeometry(8, 4, 504, 40);
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(w.grab().save(test::outputDir() + "/theme_font_broadcast_symbols.png"));
}

}  // namespace
