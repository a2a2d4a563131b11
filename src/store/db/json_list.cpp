/*
 * Turns lists of texts, integers and integer pairs into compact JSON array text and back. The
 * writers build the text by hand, while the readers share one parser that accepts nothing but a
 * top-level array. An empty list is written as "[]", and the readers return early on exactly that
 * text, so it never reaches the JSON parser. Text that cannot be parsed gives no value from
 * toTexts, but an empty list from the integer and pair readers, where a caller cannot tell it from
 * a stored empty list.
 */
#include "store/db/json_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace korvane::store::json_list {

namespace {

// The isArray check is needed besides the error check: an object such as {} parses without an
// error, yet is no list.
std::optional<QJsonArray> parse(const QString& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

}  // namespace

QString fromTexts(const QStringList& texts) {
    if (texts.isEmpty()) return QStringLiteral("[]");
    // Written by hand, character for character as QJsonDocument writes a compact array: a
    // guide save writes tens of thousands of these, and the document model cost more
    // than the rest of the row.
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    // Two brackets, then for each text its two quotes and a comma: "a" and "bc" give 2 + 4 + 5 =
    // 11 for the 10 characters of ["a","bc"]. Escapes are not counted, so a text with many of them
    // can still make the string grow.
    qsizetype size = 2;
    for (const QString& t : texts) size += t.size() + 3;
    QString out;
    out.reserve(size);
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QLatin1Char('"');
        const QString& text = texts[i];
        const qsizetype n = text.size();
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t u = text[k].unicode();
            if (u >= 0x20 && u != u'"' && u != u'\\' && !QChar::isSurrogate(u)) {
                out += QChar(u);
                continue;
            }
            // A complete surrogate pair is copied as it stands, and ++k steps over its second
            // half. The k + 1 < n test keeps the look-ahead inside the text when a high surrogate
            // comes last.
            if (QChar::isHighSurrogate(u) && k + 1 < n && text[k + 1].isLowSurrogate()) {
                out += QChar(u);
                out += text[++k];
                continue;
            }
            out += QLatin1Char('\\');
            switch (u) {
                case u'"':
                    out += QLatin1Char('"');
                    break;
                case u'\\':
                    out += QLatin1Char('\\');
                    break;
                case u'\b':
                    out += QLatin1Char('b');
                    break;
                case u'\f':
                    out += QLatin1Char('f');
                    break;
                case u'\n':
                    out += QLatin1Char('n');
                    break;
                case u'\r':
                    out += QLatin1Char('r');
                    break;
                case u'\t':
                    out += QLatin1Char('t');
                    break;
                default:
                    // Other control characters, and a surrogate without its pair.
                    out += QLatin1Char('u');
                    for (int shift = 12; shift >= 0; shift -= 4)
                        out += QChar(kHex[(u >> shift) & 0xF]);
            }
        }
        out += QLatin1Char('"');
    }
    out += QLatin1Char(']');
    return out;
}

// An element that is not a string becomes an empty text instead of being dropped, so positions
// hold: ["a",1,"b"] gives "a", "", "b".
std::optional<QStringList> toTexts(const QString& json) {
    if (json == QLatin1String("[]")) return QStringList();
    const auto array = parse(json);
    if (!array) return std::nullopt;
    QStringList out;
    out.reserve(array->size());
    for (const QJsonValue& v : *array) out.append(v.toString());
    return out;
}

QString fromIntegers(const QList<qint64>& values) {
    if (values.isEmpty()) return QStringLiteral("[]");
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QString::number(values[i]);
    }
    return out + QLatin1Char(']');
}

QList<qint64> toIntegers(const QString& json) {
    QList<qint64> out;
    if (json == QLatin1String("[]")) return out;
    const auto array = parse(json);
    if (!array) return out;
    // An element that is no integer reads as 0, so [7,"x"] gives 7 and 0. toInteger also keeps
    // large 64-bit values exact, where a detour through double would round them.
    for (const QJsonValue& v : *array) out.append(v.toInteger());
    return out;
}

QString fromPairs(const QList<std::pair<qint64, qint64>>& values) {
    if (values.isEmpty()) return QStringLiteral("[]");
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += QLatin1Char('[');
        out += QString::number(values[i].first);
        out += QLatin1Char(',');
        out += QString::number(values[i].second);
        out += QLatin1Char(']');
    }
    return out + QLatin1Char(']');
}

QList<std::pair<qint64, qint64>> toPairs(const QString& json) {
    QList<std::pair<qint64, qint64>> out;
    if (json == QLatin1String("[]")) return out;
    const auto array = parse(json);
    if (!array) return out;
    for (const QJsonValue& v : *array) {
        // Missing parts read as 0: [5] gives (5, 0), and an element that is no array gives (0, 0).
        // Elements after the second are ignored.
        const QJsonArray pair = v.toArray();
        out.append({pair.at(0).toInteger(), pair.at(1).toInteger()});
    }
    return out;
}

}  // namespace korvane::store::json_list
