/*
 * Reduces a programme title to a short key for loose matching: symbols, markers, numbering and
 * quoted parts are cut out, then at most five visible characters are kept. toFuzzySearchTitle
 * chains the steps in a fixed order, each working on the previous result. The steps share no state
 * and return new strings, and each can also be used alone.
 */
#include "store/guide/fuzzy_search_filter.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace korvane::store {

namespace {

// Accepts ASCII digits and the full-width digits U+FF10 to U+FF19.
bool isDigit09(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0xFF10 && u <= 0xFF19);
}
bool isNumeral(QChar c) {
    return isDigit09(c) || QStringView(u"一二三四五六七八九十百千").contains(c);
}

// Drops the code points `drop` selects; a lone surrogate is a code point of its own and kept.
template <class Drop>
QString filterCodePoints(const QString& s, Drop drop) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        // A surrogate pair is judged as one code point and kept or dropped whole. The sets passed
        // in below all lie under U+10000, so pairs currently always stay.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            if (!drop(cp)) out.append(s.mid(i, 2));
            i += 2;
            continue;
        }
        if (c.isSurrogate() || !drop(c.unicode())) out += c;
        ++i;
    }
    return out;
}

// Removes every match of "<lead>[class]+" (lead may be empty: then "[class]+<tail>").
template <class IsRun>
QString removeRuns(const QString& s, const QString& lead, IsRun inRun, QChar tail = QChar()) {
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        if (!lead.isEmpty()) {
            // The lead goes only if a run character follows: "#12" vanishes, while "#a" is copied
            // unchanged.
            if (lead.contains(s[i]) && i + 1 < s.size() && inRun(s[i + 1])) {
                i += 1;
                while (i < s.size() && inRun(s[i])) ++i;
                continue;
            }
        } else if (inRun(s[i])) {
            qsizetype e = i;
            while (e < s.size() && inRun(s[e])) ++e;
            // A run without the tail is copied whole and not rescanned, since every suffix of it
            // ends at the same character. With tail 話, "2024年3話" keeps 2024 and loses "3話", giving
            // "2024年".
            if (e < s.size() && s[e] == tail) {
                i = e + 1;
                continue;
            }
            out.append(s.mid(i, e - i));
            i = e;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// Must stay in ascending order for the binary search. The declared size must match too: missing
// entries would become zeros at the end and break that order.
constexpr std::array<char32_t, 111> kGaiji = {
    0x00A9, 0x00AE, 0x203C, 0x2113, 0x25B6, 0x25C0, 0x2660, 0x2663, 0x266C, 0x3036, 0x3239, 0x3371,
    0x33CA, 0x4EFD, 0x4EFF, 0x4F9A, 0x4FC9, 0x509C, 0x511E, 0x51BC, 0x5307, 0x5361, 0x536C, 0x544D,
    0x5496, 0x549C, 0x54A9, 0x550E, 0x554A, 0x5672, 0x56E4, 0x585A, 0x5880, 0x59E4, 0x5A23, 0x5A55,
    0x5BEC, 0x5EAC, 0x5F34, 0x5F45, 0x5FB7, 0x6017, 0x6130, 0x6624, 0x66C8, 0x66D9, 0x6911, 0x693B,
    0x6A45, 0x6A91, 0x6ADB, 0x6BF1, 0x6CE0, 0x6D2E, 0x6D77, 0x6DBF, 0x6DCA, 0x6DF8, 0x6E1A, 0x6F5E,
    0x6FF9, 0x7064, 0x7147, 0x71C1, 0x7200, 0x739F, 0x7575, 0x7581, 0x7772, 0x78C8, 0x78E0, 0x7947,
    0x79AE, 0x79DA, 0x7A1E, 0x7B7F, 0x7C31, 0x7D8B, 0x7FA1, 0x8118, 0x813A, 0x82AE, 0x845B, 0x84DC,
    0x84EC, 0x8559, 0x85CE, 0x8755, 0x87EC, 0x880B, 0x88F5, 0x89D2, 0x8AF6, 0x8DCE, 0x8FBB, 0x8FF6,
    0x90DD, 0x9127, 0x912D, 0x91B2, 0x9233, 0x9288, 0x9321, 0x9348, 0x9592, 0x96DE, 0x9903, 0x9940,
    0x9AD9, 0x9BD6, 0x9DD7};
// Both ends are inclusive. The ranges are scanned one by one, so their order does not matter.
constexpr std::array<std::pair<char32_t, char32_t>, 24> kGaijiRanges = {{
    {0x00BC, 0x00BE}, {0x2153, 0x215B}, {0x2160, 0x216B}, {0x2460, 0x247F}, {0x2488, 0x2490},
    {0x2600, 0x2602}, {0x2665, 0x2666}, {0x2776, 0x277F}, {0x3016, 0x3017}, {0x322A, 0x3233},
    {0x3236, 0x3237}, {0x337B, 0x337E}, {0x338F, 0x3390}, {0x339D, 0x339E}, {0x33A0, 0x33A2},
    {0x33A4, 0x33A5}, {0x5733, 0x5734}, {0x66FA, 0x66FB}, {0x9EB4, 0x9EB5}, {0xE080, 0xE08E},
    {0xE090, 0xE0FF}, {0xE180, 0xE1FF}, {0xE280, 0xE2FF}, {0xE380, 0xE3A6},
}};

}  // namespace

bool FuzzySearchFilter::_isAribGaiji(char32_t cp) {
    if (std::binary_search(kGaiji.begin(), kGaiji.end(), cp)) return true;
    return std::any_of(kGaijiRanges.begin(), kGaijiRanges.end(),
                       [cp](const auto& r) { return cp >= r.first && cp <= r.second; });
}

QString FuzzySearchFilter::removeAribGaiji(const QString& text) {
    return filterCodePoints(text, [](char32_t cp) { return _isAribGaiji(cp); });
}

// Overlaps the gaiji ranges. After removeAribGaiji, what is left for the first range is U+E05E to
// U+E07F and U+E08F.
QString FuzzySearchFilter::removeSpecialUnicode(const QString& text) {
    return filterCodePoints(text, [](char32_t cp) {
        return (cp >= 0xE05E && cp <= 0xE0E6) || (cp >= 0xE234 && cp <= 0xE408);
    });
}

// Matches exact marker texts only, so 無料 within ordinary wording stays.
QString FuzzySearchFilter::removeFreeMarkers(const QString& text) {
    QString s = text;
    for (const char16_t* m :
         {u"[無料]", u"[無]", u"［無料］", u"［無］", u"【無料】", u"（無料）", u"無料≫"})
        s.remove(QString::fromUtf16(m));
    return s;
}

// Maps three dash look-alikes to the long vowel mark, so that spellings differing only there give
// the same key. The length does not change.
QString FuzzySearchFilter::normalizeChouon(const QString& text) {
    QString s = text;
    for (QChar& c : s)
        if (c == u'\u2015' || c == u'\uFF0D' || c == u'\u2500') c = u'ー';
    return s;
}

QString FuzzySearchFilter::removeSharpNumber(const QString& text) {
    return removeRuns(text, QStringLiteral("＃#"), isDigit09);
}
QString FuzzySearchFilter::removeEpisodeNumber(const QString& text) {
    return removeRuns(text, QString(), isNumeral, u'話');
}
// Text after the numeral stays: "第3回" becomes "回".
QString FuzzySearchFilter::removeDaiNumber(const QString& text) {
    return removeRuns(text, QStringLiteral("第"), isNumeral);
}
QString FuzzySearchFilter::removeKagiKakkoContent(const QString& text) {
    // One pass over both forms, left to right, as one alternation would.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        const QChar close = c == u'「' ? u'」' : c == u'『' ? u'』' : QChar();
        if (!close.isNull()) {
            // Takes the nearest closing bracket of the same form, so nesting is not tracked:
            // "「a「b」c」" leaves "c」". An opening bracket that is never closed is copied as text.
            const qsizetype b = text.indexOf(close, i + 1);
            if (b >= 0) {
                i = b + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}
QString FuzzySearchFilter::removeNewEndMarkers(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (i + 2 < text.size() && (text[i + 1] == u'新' || text[i + 1] == u'終')) {
            const QChar a = text[i], b = text[i + 2];
            // Both brackets must be of the same form: "[新]" is removed, "[新】" is kept.
            if ((a == u'［' && b == u'］') || (a == u'【' && b == u'】') ||
                (a == u'[' && b == u']')) {
                i += 3;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Counts grapheme clusters, so a base letter with its combining mark is one character and is never
// split. Text with fewer than five clusters comes back unchanged.
QString FuzzySearchFilter::_trimToFive(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype pos = 0;
    while (clusters < 5) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        pos = next;
        ++clusters;
    }
    return pos >= text.size() ? text : text.left(pos);
}

// Symbols go first because they can split a pattern: "#①3" becomes "#3", which removeSharpNumber
// then drops. Trimming comes last so that the five characters are counted on what remains:
// "[新]#3あいうえおか" gives "あいうえお". A title made up only of removed parts gives an empty key.
QString FuzzySearchFilter::toFuzzySearchTitle(const QString& title) {
    QString s = removeAribGaiji(title);
    s = removeSpecialUnicode(s);
    s = removeFreeMarkers(s);
    s = normalizeChouon(s);
    s = removeSharpNumber(s);
    s = removeEpisodeNumber(s);
    s = removeDaiNumber(s);
    s = removeKagiKakkoContent(s);
    s = removeNewEndMarkers(s);
    // A cluster takes at least one UTF-16 unit, so five units or fewer cannot exceed five clusters
    // and the boundary search is skipped.
    if (s.size() <= 5) return s;
    return _trimToFive(s);
}

}  // namespace korvane::store
