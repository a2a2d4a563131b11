/*
 * Trims and splits search text with one test, store::isSearchWhitespace(), so the characters
 * dropped at the ends are the same ones that part the words.
 */
#include "search/search_text.h"

#include "store/db/text_util.h"

namespace korvane::search {

bool isWhiteSpace(char16_t u) { return store::isSearchWhitespace(u); }

QString trimmedText(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isWhiteSpace(text[from].unicode())) ++from;
    while (to > from && isWhiteSpace(text[to - 1].unicode())) --to;
    return text.mid(from, to - from);
}

bool isBlank(const QString& text) { return trimmedText(text).isEmpty(); }

QStringList splitOnWhiteSpace(const QString& text) {
    QStringList out;
    QString piece;
    for (const QChar c : text) {
        if (isWhiteSpace(c.unicode())) {
            if (!piece.isEmpty()) out.push_back(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    // The last word has no white space behind it to push it out; without this line "a b" would
    // give only "a".
    if (!piece.isEmpty()) out.push_back(piece);
    return out;
}

}  // namespace korvane::search
