/*
 * Checks that the json_list writers give an exact JSON text and that the readers take it back.
 * Text lists are compared with Qt's own compact output from qtCompact, pairs and integers with
 * literal strings, so a change in spacing, escaping or number form fails.
 */
#include "store/db/json_list.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace korvane::store;

namespace {

QString qtCompact(const QStringList& texts) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

}  // namespace

// The stored lists read the same whichever writer made them: the hand-written one writes
// what Qt's document writer wrote before it, character for character.
TEST(JsonListTest, TextsAreWrittenAsQtWritesThemAndReadBack) {
    // The letter between the two surrogates keeps them from forming a pair, so neither stands for
    // a character.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00);
    const QStringList cases[] = {
        {QStringLiteral("")},
        {QStringLiteral("港町の一日"), QStringLiteral("ニュース７　天気"),
         QString::fromUtf8("𠮷 😀")},
        {QStringLiteral("quote \" backslash \\ slash /")},
        {QStringLiteral("\n\r\t\b\f"), QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F)},
        {QString(QChar(0x2028)) + QChar(0xFEFF) + QChar(0xFFFF)},
        {lone},
        {QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")},
    };
    for (const QStringList& texts : cases) {
        const QString json = json_list::fromTexts(texts);
        EXPECT_EQ(json, qtCompact(texts)) << json.toStdString();
        // An unpaired surrogate has no UTF-8 form, so for this list only the written text is
        // compared.
        if (!texts.contains(lone)) {
            EXPECT_EQ(json_list::toTexts(json), texts) << json.toStdString();
        }
    }
    EXPECT_EQ(json_list::fromTexts({}), QStringLiteral("[]"));
}

TEST(JsonListTest, PairsAndIntegers) {
    // The largest qint64 has no exact double, so a writer that went through one would change its
    // digits.
    const QList<std::pair<qint64, qint64>> pairs = {{3, 0}, {-1, 9223372036854775807LL}};
    EXPECT_EQ(json_list::fromPairs(pairs), QStringLiteral("[[3,0],[-1,9223372036854775807]]"));
    EXPECT_EQ(json_list::toPairs(json_list::fromPairs(pairs)).first(), pairs.first());
    EXPECT_EQ(json_list::fromPairs({}), QStringLiteral("[]"));
    EXPECT_EQ(json_list::fromIntegers({179, 0}), QStringLiteral("[179,0]"));
}
