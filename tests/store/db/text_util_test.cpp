/*
 * Checks the text helpers on literal inputs: width conversion, the reversible guide text scrambler
 * with its key parser, and the case-folding hash. Scrambling is tested as a round trip, since
 * applying the same key twice must restore the text. The hash is tested across its UTF-16 and
 * UTF-8 overloads, which must agree for equal text.
 */
#include "store/db/text_util.h"

#include <gtest/gtest.h>

using namespace korvane::store;

// Full-width ASCII sits 0xFEE0 above plain ASCII, so U+FF21 becomes 0x41, "A". The ideographic
// space, U+3000, lies outside that block and is a case of its own, while Japanese punctuation must
// stay as it is.
TEST(HalfWidthTest, FullWidthAsciiAndIdeographicSpace) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ＡＢＣ　１２３", "ABC 123"},
        {"ｱｲｳ アイウ", "ｱｲｳ アイウ"},  // katakana of both widths stay
        {"＼～！", "\\~!"},
        {"ニュース７", "ニュース7"},
        {"", ""},
        {"「」、。", "「」、。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHalfWidth(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(EpgScramblerTest, IsItsOwnInverseAndKeepsByteLength) {
    const EpgScramblerKey keys[] = {{0, 0, 0}, {0x0F, 0x01, 0x0A}, {0x0F, 0x0F, 0x0F}};
    const char* texts[] = {"", "Hello, world", "ニュース７ 天気予報", "𠮷野家 😀 ÄÖÜ",
                           "\xed\x9f\xbf\xe0\xa0\x80"};
    for (const auto& key : keys) {
        for (const char* t : texts) {
            const QString text = QString::fromUtf8(t);
            const QString once = encryptDecryptEpgString(text, key);
            // Compares UTF-8 bytes, not QString units, because a changed character could keep the
            // unit count and still alter the encoded size.
            EXPECT_EQ(once.toUtf8().size(), text.toUtf8().size());
            EXPECT_EQ(encryptDecryptEpgString(once, key), text) << t;
            if (key == EpgScramblerKey{0, 0, 0}) {
                EXPECT_EQ(once, text);
            }
        }
    }
    // A scrambled ASCII text differs from its input under a non-zero key.
    EXPECT_NE(encryptDecryptEpgString("abc", {1, 2, 3}), QString("abc"));
    // Each byte is XORed with its key part: 0x61^1, 0x62^2 and 0x63^3 all give 0x60, the backtick.
    EXPECT_EQ(encryptDecryptEpgString("abc", {1, 2, 3}), QString("```"));
}

// A key is six hex digits in either case, two for each part, and no part may exceed 0x0F.
TEST(EpgScramblerTest, KeyParsing) {
    EpgScramblerKey key{};
    EXPECT_TRUE(parseEpgScramblerKey("000000", key));
    EXPECT_EQ(key, (EpgScramblerKey{0, 0, 0}));
    EXPECT_TRUE(parseEpgScramblerKey("0f010A", key));
    EXPECT_EQ(key, (EpgScramblerKey{0x0F, 0x01, 0x0A}));
    EXPECT_FALSE(parseEpgScramblerKey("101010", key));  // above 0x0F
    EXPECT_FALSE(parseEpgScramblerKey("0000", key));
    EXPECT_FALSE(parseEpgScramblerKey("zz0000", key));
    EXPECT_EQ(configuredEpgScramblerKey(), (EpgScramblerKey{0, 0, 0}));
}

TEST(FoldedTextHashTest, SameForBothFormsAndFoldsAsciiCaseOnly) {
    const char* texts[] = {"",
                           "Hello, World",
                           "ニュース７ 天気予報",
                           "𠮷野家 😀 ÄÖÜ",
                           "ＡＢＣ abc",
                           "\x7f\xc2\x80",
                           "a\nb\tc"};
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        // A hash computed from a QString must match one computed from the stored UTF-8 bytes of
        // the same text.
        EXPECT_EQ(foldedTextHash(QStringView(text)), foldedTextHash(std::string_view(t))) << t;
    }
    EXPECT_EQ(foldedTextHash(std::string_view("News ABC")),
              foldedTextHash(std::string_view("nEWS abc")));
    // Only ASCII letters fold: full-width and accented letters keep their case.
    EXPECT_NE(foldedTextHash(QStringView(u"Ａ")), foldedTextHash(QStringView(u"ａ")));
    EXPECT_NE(foldedTextHash(QStringView(u"Ä")), foldedTextHash(QStringView(u"ä")));
    EXPECT_NE(foldedTextHash(std::string_view("abc")), foldedTextHash(std::string_view("abd")));
    // An unpaired surrogate hashes as the replacement character the store writes for it.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00);
    // The "x" keeps the two surrogates from forming a pair, so each one is replaced separately by
    // three bytes.
    EXPECT_EQ(foldedTextHash(QStringView(lone)),
              foldedTextHash(std::string_view("\xef\xbf\xbdx\xef\xbf\xbd")));
}
