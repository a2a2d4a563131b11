/*
 * Finds the recording or guide programme that belongs to a ranking title or a featured name.
 * Titles from different sources are first brought to a comparable form through a character table,
 * then judged by shared words and by a similarity score. The two ranking searches use that
 * judgement on each candidate and keep one best match by duration or start time. The search for a
 * featured name leaves the title test to the database query instead.
 */
#include "store/channels/program_tool.h"

#include "store/db/text_util.h"
#include "store/guide/epg_collection.h"
#include "store/recordings/content_wrapper.h"

#include <algorithm>

namespace korvane::store {

namespace {

// ASCII only, so Japanese letters do not count as word characters and a space between two of them
// survives the stripping below.
bool isWordChar(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_';
}

// Every match of /\s+\b|\b\s/ (no Unicode mode) removed, matches found in the unchanged text.
QString stripSpacesAtWords(const QString& s) {
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const char16_t u = s[i].unicode();
        if (!isSearchWhitespace(u)) {
            out += s[i++];
            continue;
        }
        qsizetype e = i;
        while (e < s.size() && isSearchWhitespace(s[e].unicode())) ++e;
        // The whole run goes when a word character follows: "ab  cd" becomes "abcd".
        if (e < s.size() && isWordChar(s[e].unicode())) {  // \s+\b
            i = e;
            continue;
        }
        // After a word, one space goes. In "ab  い" the first is dropped, but the second follows a
        // space in the unchanged text and is kept.
        if (i > 0 && isWordChar(s[i - 1].unicode())) {  // \b\s
            ++i;
            continue;
        }
        out += s[i++];
    }
    return out;
}

}  // namespace

// Built once, by whichever thread asks first (the look-ups also compare titles off the
// loop); read-only afterwards.
static const QHash<char32_t, QString>& table() {
    static const QHash<char32_t, QString> t = [] {
        QHash<char32_t, QString> built;
        // Full-width forms lie 0xFEE0 above ASCII: 0xFF21 becomes 0x41, "A".
        for (char32_t c = 0xFF00; c <= 0xFF5E; ++c)
            built.insert(c, QString(QChar(static_cast<char16_t>(c - 0xFEE0))));
        // Characters of the Unicode private use area have no common meaning and are removed.
        for (char32_t c = 0xE000; c <= 0xF8FF; ++c) built.insert(c, QString());
        // Inserted after the range above because 0xFF0D and 0xFF5E are in both, and the later
        // insert wins. Dashes and tildes become spaces so that they part words.
        const std::pair<char32_t, const char16_t*> fixed[] = {
            {0x203C, u"!!"}, {0x2160, u"I"},  {0x2161, u"II"},  {0x2162, u"III"},  {0x2163, u"IV"},
            {0x2164, u"V"},  {0x2165, u"VI"}, {0x2166, u"VII"}, {0x2167, u"VIII"}, {0x2168, u"IX"},
            {0x2169, u"X"},  {0x301C, u" "},  {0xFF5E, u" "},   {0x007E, u" "},    {0x2014, u" "},
            {0xFF0D, u" "},  {0x002D, u" "},  {0x30FB, u""},    {0x2606, u""}};
        for (const auto& [c, r] : fixed) built.insert(c, QString::fromUtf16(r));
        return built;
    }();
    return t;
}

void ProgramTool::_init() { (void)table(); }

const QHash<char32_t, QString>& ProgramTool::convertTable() {
    _init();
    return table();
}

// Turns "Ⅱ☆ニュース…" into "IIニュース". An ellipsis is removed at the end alone, and upper and lower case
// stay distinct.
QString ProgramTool::convertComparableTitle(const QString& text) {
    if (text.isEmpty()) return text;
    const auto& t = convertTable();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t cp = text[i].unicode();
        qsizetype len = 1;
        // A surrogate pair is looked up and copied as one character; handling its halves apart
        // could split it.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        auto it = t.constFind(cp);
        if (it != t.constEnd())
            out += *it;
        else
            out.append(text.mid(i, len));
        i += len;
    }
    while (out.endsWith(u'…')) out.chop(1);
    return out;
}

bool ProgramTool::containsAllWords(const QString& container, const QString& words) {
    const QStringList pieces = words.split(u' ', Qt::SkipEmptyParts);
    // all_of is true for an empty range, so without this a text of nothing but spaces would match
    // every title.
    if (pieces.isEmpty()) return false;
    return std::all_of(pieces.begin(), pieces.end(),
                       [&](const QString& w) { return container.contains(w, Qt::CaseSensitive); });
}

// Twice the shared pairs of neighbouring characters, divided by the pairs of both texts. "abcd"
// and "abce" share "ab" and "bc" out of three pairs each, which gives 4 / 6, about 0.67.
double ProgramTool::similarity(const QString& a0, const QString& b0) {
    const QString a = stripSpacesAtWords(a0);
    const QString b = stripSpacesAtWords(b0);
    if (a.isEmpty() && b.isEmpty()) return 1;
    if (a.isEmpty() || b.isEmpty()) return 0;
    if (a == b) return 1;
    // One character forms no pair, and two such texts would make the divisor below 0. Equal texts
    // have already returned 1.
    if (a.size() == 1 || b.size() == 1) return 0;
    QHash<quint32, int> pairs;
    for (qsizetype i = 0; i + 1 < a.size(); ++i)
        ++pairs[(quint32(a[i].unicode()) << 16) | a[i + 1].unicode()];
    int matches = 0;
    for (qsizetype i = 0; i + 1 < b.size(); ++i) {
        auto it = pairs.find((quint32(b[i].unicode()) << 16) | b[i + 1].unicode());
        if (it != pairs.end() && *it > 0) {
            // Each pair of the first text can be matched once. "aab" against "aaaa" counts "aa"
            // once, not three times.
            --*it;
            ++matches;
        }
    }
    return 2.0 * matches / double(a.size() + b.size() - 2);
}

bool ProgramTool::compareName(const QString& title, const QString& other) {
    _init();
    const QString a = convertComparableTitle(title);
    const QString b = convertComparableTitle(other);
    // A title made up of removed characters is empty by now. Two of those would score 1 in
    // similarity, so they are turned away first.
    if (a.isEmpty() || b.isEmpty()) return false;
    // Tried both ways, since either title may carry extra words such as a subtitle.
    if (containsAllWords(a, b) || containsAllWords(b, a)) return true;
    if (similarity(a, b) >= 0.9) return true;
    // Titles with the same first ten characters match whatever follows them.
    return similarity(a.left(10), b.left(10)) >= 0.9;
}

std::optional<QVariantMap> ProgramTool::searchRecContentsWithPlayRanking(
    const QList<QVariantMap>& contents, const QString& rankingTitle, const QDateTime& begin,
    const QDateTime& end) {
    std::optional<QVariantMap> best;
    qint64 bestDuration = 0;
    for (const QVariantMap& m : contents) {
        if (!compareName(rankingTitle, m.value(QStringLiteral("title")).toString())) continue;
        if (!ContentWrapper(m).isOverlappingProgramRange(begin.toLocalTime(), end.toLocalTime()))
            continue;
        const qint64 d = m.value(QStringLiteral("target_duration")).toLongLong();
        // The longest recording wins and a tie keeps the earlier one. The test for no match yet
        // lets a duration of 0 be taken.
        if (!best || d > bestDuration) {
            best = m;
            bestDuration = d;
        }
    }
    return best;
}

std::optional<VideoEPGInfoEntity> ProgramTool::searchEpgInfoWithRecRanking(
    SQLite::Database& db, const QString& rankingTitle, WaveSource wave, qint64 genreCode,
    const QDateTime& now) {
    using namespace epg_conditions;
    EpgCollection epg(db);
    // Stored wave types are one above the enum's value. The base record is loaded too, because the
    // start time is read from it below.
    const auto found = epg.findAll(titleIsNotEmpty() && !epgBaseIsNull() &&
                                       waveTypeEqualTo(static_cast<qint64>(wave) + 1) &&
                                       genreMainEqualTo(genreCode),
                                   LoadEpgBase::yes);
    std::optional<VideoEPGInfoEntity> best;
    qint64 bestDelta = 0;
    for (const auto& e : found) {
        if (!e.title || e.title->isEmpty() || !compareName(rankingTitle, *e.title)) continue;
        if (!e.epgBase || !e.epgBase->scheduledStartTime) continue;
        // The difference is signed and the smallest wins: a programme begun ten minutes ago gives
        // -600000 and goes before one starting in five minutes, 300000.
        const qint64 delta = now.msecsTo(*e.epgBase->scheduledStartTime);
        if (!best || delta < bestDelta) {
            best = e;
            bestDelta = delta;
        }
    }
    return best;
}

std::optional<VideoEPGInfoEntity> ProgramTool::searchEpgInfoWithSpecial(
    SQLite::Database& db, const QString& name, const QString& nameShort,
    const QList<qint64>& genreCodes, const QDateTime& now) {
    using namespace epg_conditions;
    // The first genre alone narrows the search; -1 stands for no genre condition.
    const qint64 genre = genreCodes.isEmpty() ? -1 : genreCodes.first();
    const QString searchName = toHalfWidth(nameShort.isEmpty() ? name : nameShort);
    EpgCondition where = titleIsNotEmpty() && !epgBaseIsNull();
    if (genre != -1) where = where && genreMainEqualTo(genre);
    // With no name at all the title condition is left out, and any titled programme of the genre
    // can match.
    if (!searchName.isEmpty()) where = where && titleHalfWidthContains(searchName, true);
    EpgCollection epg(db);
    std::optional<VideoEPGInfoEntity> best;
    for (auto& e : epg.findAll(where, LoadEpgBase::yes)) {
        if (!e.epgBase) continue;
        // A programme ending exactly at `now` counts as over. One without an end time is kept.
        if (e.epgBase->scheduledEndTime && !(*e.epgBase->scheduledEndTime > now)) continue;
        const QDateTime start = e.epgBase->scheduledStartTime.value_or(QDateTime());
        // `best` is set just from entries that passed the epgBase check, so it can be read here
        // without another test.
        if (!best || start < best->epgBase->scheduledStartTime.value_or(QDateTime()))
            best = std::move(e);
    }
    return best;
}

}  // namespace korvane::store
