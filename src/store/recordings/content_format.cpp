/*
 * Builds display texts, size estimates and icon paths for programmes and recordings, and cuts a
 * title down to a series key. Date texts read the date-time's own fields, so the caller picks the
 * zone, except in formatTimeRange, which converts to Japan time. A recording map passes through
 * ContentWrapper to a quality, then to a bit rate, a size in MiB and its text. The title scanners
 * match by hand the patterns quoted above them and return a position or -1. extractGroupName runs
 * them in a fixed order, each step working on what the previous one left.
 */
#include "store/recordings/content_format.h"

#include "core/resource_converter.h"
#include "core/tuner_setting.h"
#include "store/recordings/content_wrapper.h"

#include <QTimeZone>

#include <cmath>

namespace korvane::store {

using namespace dovur::v1;

namespace {

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString hhmm(const QDateTime& t) { return two(t.time().hour()) + u':' + two(t.time().minute()); }

// These are the four characters that `.` does not match in an ECMAScript regular expression; the
// scanners below depend on exactly this set.
bool isLineTerminator(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}
bool isAsciiOrWideDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0xFF10 && u <= 0xFF19);
}
bool isNumeral(QChar c) {
    if (isAsciiOrWideDigit(c)) return true;
    static const QString kanji = QStringLiteral("〇一二三四五六七八九十百千");
    return kanji.contains(c);
}
// Index of the last line terminator, or -1.
qsizetype lastLineTerminator(const QString& s) {
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isLineTerminator(s[i])) return i;
    return -1;
}

// "[（(][^）)]*[\d０-９]+[^（)]*[）)].*$": the start of the first match, or -1.
qsizetype bracketWithDigits(const QString& s) {
    // The trailing `.*$` cannot cross a line terminator, so a match counts only if its closing
    // bracket lies after the last one.
    const qsizetype lt = lastLineTerminator(s);
    auto isOpen = [](QChar c) { return c == u'（' || c == u'('; };
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!isOpen(s[i])) continue;
        for (qsizetype j = i + 1; j < s.size() && s[j] != u'）' && s[j] != u')'; ++j) {
            if (!isAsciiOrWideDigit(s[j])) continue;
            // From a digit, looks for the closing bracket. A full-width ） before the last line
            // terminator is passed over, because the pattern's second class admits it, while ) and
            // （ end the scan. "ドラマ（第3話）" returns 3, the index of （.
            for (qsizetype k = j + 1; k < s.size(); ++k) {
                const QChar c = s[k];
                if ((c == u'）' || c == u')') && k + 1 > lt) return i;
                if (c == u')' || c == u'（') break;
            }
        }
    }
    return -1;
}

// "第[numerals]+.*$".
qsizetype daiNumber(const QString& s) {
    const qsizetype lt = lastLineTerminator(s);
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'第' || !isNumeral(s[i + 1])) continue;
        qsizetype e = i + 1;
        while (e < s.size() && isNumeral(s[e])) ++e;
        // `e` is the first index after the numerals, and the rest of the text from there must hold
        // no line terminator. "ニュース第12回" returns 4.
        if (e > lt) return i;
    }
    return -1;
}

// "[numerals]+話.*$".
qsizetype episodeNumber(const QString& s) {
    const qsizetype lt = lastLineTerminator(s);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!isNumeral(s[i])) continue;
        qsizetype e = i;
        while (e < s.size() && isNumeral(s[e])) ++e;
        // The run must touch 話: "物語12話" returns 2, while "物語12回" gives -1.
        if (e < s.size() && s[e] == u'話' && e + 1 > lt) return i;
        // Every start inside this run ends at the same place.
        i = e - 1;
    }
    return -1;
}

// Unlike the other title steps, this removes only the mark and its digits and keeps what follows:
// "A#3B" becomes "AB". A mark with no digit after it stays.
QString removeSharpNumbers(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if ((s[i] == u'＃' || s[i] == u'#') && i + 1 < s.size() && isAsciiOrWideDigit(s[i + 1])) {
            i += 1;
            while (i < s.size() && isAsciiOrWideDigit(s[i])) ++i;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// "^(.{3}[^X]*)[X]": the first three code units are not line terminators; the position of
// the first stop character from index 3, or -1.
template <class Stop>
qsizetype stopAfterThree(const QString& s, Stop isStop) {
    // A stop character among the first three code units is ignored, so a cut leaves at least
    // three: for a space, "A B C" gives 3, not 1.
    if (s.size() < 4) return -1;
    for (int i = 0; i < 3; ++i)
        if (isLineTerminator(s[i])) return -1;
    for (qsizetype p = 3; p < s.size(); ++p)
        if (isStop(s[p])) return p;
    return -1;
}

}  // namespace

QString japaneseWeekday(const QDate& date) {
    static const QString names = QStringLiteral("月火水木金土日");  // Qt: 1 Monday .. 7 Sunday
    // The date must be valid: dayOfWeek() is 0 for an invalid one, which would index -1.
    return QString(names[date.dayOfWeek() - 1]);
}

QString formatProgramRange(const QDateTime& start, const QDateTime& end, bool withoutDuration,
                           bool withoutYear) {
    const QDate d = start.date();
    QString text =
        withoutYear ? QString() : QString::number(d.year()).rightJustified(4, u'0') + u'/';
    text += two(d.month()) + u'/' + two(d.day()) + u'(' + japaneseWeekday(d) +
            QStringLiteral(") ") + hhmm(start);
    // The end is moved to the start's zone so both clock times compare. Its date is not shown, so
    // a programme past midnight reads "23:30 - 00:15".
    text += QStringLiteral(" - ") + hhmm(end.toTimeZone(start.timeZone()));
    if (withoutDuration) return text;
    const qint64 secs = start.secsTo(end);
    const qint64 hours = secs / 3600;
    qint64 minutes = (secs / 60) % 60;
    // The remainder keeps the sign of `secs`, so an end before the start would give negative
    // minutes; this brings them back into 0 to 59.
    if (minutes < 0) minutes += 60;
    const QString mm = two(static_cast<int>(minutes)) + u'M';
    // Leftover seconds are dropped and zero hours omitted: 6840 s gives "1H54M", 1800 s gives
    // "30M", 7200 s gives "2H00M".
    const QString length = hours != 0 ? QString::number(hours) + u'H' + mm : mm;
    return text + QStringLiteral(" (") + length + u')';
}

QString shortFormatProgramRange(const QDateTime& start) {
    const QDate d = start.date();
    return QString::number(d.year()).rightJustified(4, u'0') + u'/' + two(d.month()) + u'/' +
           two(d.day()) + u'(' + japaneseWeekday(d) + QStringLiteral(") ") + hhmm(start) +
           QStringLiteral(" 〜");
}

std::optional<QString> formatTimeRange(const std::optional<QDateTime>& start,
                                       const std::optional<QDateTime>& end) {
    // Japan's clock, whatever the machine's zone.
    auto japan = [](const QDateTime& t) { return hhmm(KorvaneConverter::toJapanWallClock(t)); };
    if (!start && !end) return std::nullopt;
    if (!start) return QStringLiteral("〜") + japan(*end);
    if (!end) return japan(*start) + QStringLiteral("〜");
    return japan(*start) + QStringLiteral(" - ") + japan(*end);
}

QString formatDate(const QDateTime& dt) {
    const QDate d = dt.date();
    return QString::number(d.year()) + u'/' + two(d.month()) + u'/' + two(d.day()) + u'(' +
           japaneseWeekday(d) + QStringLiteral(") ") + hhmm(dt);
}

QString formaStartDateWithDuration(const QDateTime& start, qint64 lengthSeconds) {
    return formatDate(start) + QStringLiteral(" - ") + hhmm(start.addSecs(lengthSeconds));
}

double qualityMbps(DMS_X_SRS_QUALITY quality) {
    switch (quality) {
        case DMS_X_SRS_QUALITY_TC_HI_RES:
            return 7;
        case DMS_X_SRS_QUALITY_TC_MID_RES:
            return 5;
        case DMS_X_SRS_QUALITY_TC_LOW_RES:
            return 3;
        case DMS_X_SRS_QUALITY_TC_LOW_2_RES:
            return 2;
        case DMS_X_SRS_QUALITY_TC_LOW_3_RES:
            return 1.7;
        case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
            return 1.5;
        default:
            // Unlisted qualities count as the middle one, the same quality a null map gets in
            // estimateAndFormatSizeFromVideoItemProp.
            return 5;
    }
}

double estimateSizeMiBExact(DMS_X_SRS_QUALITY quality, double lengthSeconds) {
    // The factor turns megabits into MiB: 1,000,000 / 8 / 1,048,576. One hour at 5 Mbps is 18000
    // megabits, about 2145.8 MiB, shown as "2.10GB".
    return (qualityMbps(quality) * lengthSeconds) * 0.11920928955078125;
}

QString formatBinarySizeFromMiB(double mib) {
    // The comparison is strict, so exactly 1024 MiB still reads "1024MB".
    if (mib > 1024) return QString::number(mib / 1024, 'f', 2) + QStringLiteral("GB");
    return QString::number(static_cast<qint64>(std::round(mib))) + QStringLiteral("MB");
}

QString estimateAndFormatSize(DMS_X_SRS_QUALITY quality, double lengthSeconds) {
    return formatBinarySizeFromMiB(estimateSizeMiBExact(quality, lengthSeconds));
}

QString estimateAndFormatSizeFromVideoItemProp(const QVariantMap* map, double lengthSeconds) {
    return estimateAndFormatSize(
        map ? ContentWrapper(*map).recordedQuality() : DMS_X_SRS_QUALITY_TC_MID_RES, lengthSeconds);
}

QString recordedQualityString(const QVariantMap* map) {
    if (!map) return QStringLiteral("スタンダード");
    return QualityConverter::toDisplayName(ContentWrapper(*map).recordedQuality());
}

QString recordedQualityIcon(const QVariantMap& map) {
    switch (ContentWrapper(map).recordedQuality()) {
        case DMS_X_SRS_QUALITY_TC_HI_RES:
            return QStringLiteral("assets/icons/icon_quality_high.svg");
        case DMS_X_SRS_QUALITY_TC_LOW_RES:
            return QStringLiteral("assets/icons/icon_quality_low.svg");
        case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
            return QStringLiteral("assets/icons/icon_quality_very_low.svg");
        // Besides the middle quality, TC_LOW_2_RES, TC_LOW_3_RES and unlisted values end here.
        default:
            return QStringLiteral("assets/icons/icon_quality_mid.svg");
    }
}

QString recordedStorageIcon(const QVariantMap* map) {
    if (!map) return QStringLiteral("assets/icons/icon_storage_1.svg");
    switch (ContentWrapper(*map).storage()) {
        case Storage::externalHDD:
            return QStringLiteral("assets/icons/icon_storage_2.svg");
        case Storage::cloudStorage:
            return QStringLiteral("assets/icons/icon_storage_cloud.svg");
        default:
            return QStringLiteral("assets/icons/icon_storage_1.svg");
    }
}

QString extractGroupName(const QString& title, int maxLetter) {
    QString s = title;
    // "科学の時間 第3回" is cut before 第 by daiNumber, then at the space, giving "科学の時間". A title that
    // begins with a match, such as "第1話", gives an empty string.
    if (const qsizetype i = bracketWithDigits(s); i >= 0) s.truncate(i);
    if (const qsizetype i = daiNumber(s); i >= 0) s.truncate(i);
    // Runs before the episode cut: "AB#3話" becomes "AB話", whereas cutting first would leave "AB#".
    s = removeSharpNumbers(s);
    if (const qsizetype i = episodeNumber(s); i >= 0) s.truncate(i);
    // Removed wherever they stand, and before the stop searches, so these characters do not count
    // towards the three that must remain.
    s.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0xE193 || u == 0xE184 || u == 0xE0FE || u == 0xE180 || u == 0xE195 ||
               u == 0x751F;
    });
    if (const qsizetype p = stopAfterThree(s, [](QChar c) { return c == u' ' || c == u'\u3000'; });
        p >= 0)
        s.truncate(p);
    // Here the stop character is kept, as part of the name: "やった！冒険" becomes "やった！". The other
    // stops are cut off with the text after them.
    if (const qsizetype p = stopAfterThree(s, [](QChar c) { return c == u'!' || c == u'！'; });
        p >= 0)
        s.truncate(p + 1);
    if (const qsizetype p =
            stopAfterThree(s, [](QChar c) { return QStringView(u"「『【▽").contains(c); });
        p >= 0)
        s.truncate(p);
    if (const qsizetype p = stopAfterThree(s, [](QChar c) { return c == u'◎'; }); p >= 0)
        s.truncate(p);
    // A negative `maxLetter` means no limit. The limit comes last, so it measures the cleaned name
    // and not the raw title.
    if (maxLetter >= 0 && s.size() > maxLetter) s.truncate(maxLetter);
    return s;
}

}  // namespace korvane::store
