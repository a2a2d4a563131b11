/*
 * Reads and rewrites the WebVTT files behind the player's chapter marks, highlights and
 * thumbnails, and builds their addresses. The simplify functions work on raw text: reduce()
 * collects timing lines with one text line each and write() puts them out as a plain file.
 * parseWebVtt() is the stricter reader and yields cues in milliseconds, which the thumbnail and
 * seek-bar helpers take as input. Positions are fractions of the duration, computed in whole
 * seconds. The addresses are derived from the stream's own by replacing the last path segment.
 */
#include "playback/navigation_cues.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace korvane {

namespace {

const QRegularExpression& lineBreak() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}

// Has no end anchor, so settings after the end time are tolerated; the hours are required here,
// unlike in parseTimestamp().
const QRegularExpression& cueLine() {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\s*-->\\s*(\\d{2}:\\d{2}:\\d{2}\\.\\d{3})"));
    return re;
}

const QRegularExpression& timeStart() {
    static const QRegularExpression re(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}"));
    return re;
}

// "[h+:]mm:ss.ttt" in ms.
std::optional<qint64> parseTimestamp(const QString& text) {
    // Hours may be left out: "01:02:03.450" gives ((1 * 60 + 2) * 60 + 3) * 1000 + 450 = 3723450,
    // and "02:03.450" gives 123450.
    static const QRegularExpression re(
        QStringLiteral("^(?:(\\d{2,}):)?([0-5]\\d):([0-5]\\d)\\.(\\d{3})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = true;
    const qint64 h = m.captured(1).isEmpty() ? 0 : m.captured(1).toLongLong(&ok);
    // The hours can have any number of digits, so they are bounded before the multiplications,
    // which then stay well within qint64.
    if (!ok || h > 1000000) return std::nullopt;
    return ((h * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) * 1000 +
           m.captured(4).toLongLong();
}

struct RawCue {
    QString start;
    QString end;
    QString text;
};

// The walk both reductions share: cue lines and their first text line.
QList<RawCue> reduce(const QString& raw, const QRegularExpression& voiceTags) {
    const QStringList lines = raw.split(lineBreak());
    QList<RawCue> cues;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // A timing line with a "position:" setting is skipped together with its text, because text
        // is looked up only from a timing line that was accepted.
        if (line.isEmpty() || line.compare(QLatin1String("WEBVTT"), Qt::CaseInsensitive) == 0 ||
            line.startsWith(QLatin1String("NOTE")) || line.contains(QLatin1String("position:")))
            continue;
        const auto m = cueLine().match(line);
        if (!m.hasMatch()) continue;
        RawCue cue{m.captured(1), m.captured(2), QString()};
        // Looks ahead without moving i; the outer loop passes over the text lines later, as they
        // do not match a timing line. A blank line or the next time ends the search, and the cue
        // is then kept with an empty text.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString next = lines[j].trimmed();
            if (next.isEmpty() || timeStart().match(next).hasMatch()) break;
            if (next.startsWith(QLatin1String("NOTE"))) continue;
            cue.text = next;
            cue.text.remove(voiceTags);
            break;
        }
        cues.append(cue);
    }
    return cues;
}

QString write(const QList<RawCue>& cues) {
    QString out = QStringLiteral("WEBVTT\n\n");
    for (const RawCue& c : cues) {
        out += c.start + QStringLiteral(" --> ") + c.end + QLatin1Char('\n') + c.text +
               QStringLiteral("\n\n");
    }
    return out;
}

QString withNavigationPath(const QString& streamAddress, const QStringList& tail) {
    QUrl url(streamAddress);
    if (!url.isValid()) return QString();
    // Splits the encoded path, so an escaped slash inside a segment does not count as a separator.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // Drops the stream's file name: "/a/b/master.m3u8" with the tail "navigation",
    // "auto_chapter.vtt" becomes "/a/b/navigation/auto_chapter.vtt". Only the path is replaced, so
    // a query on the stream address is carried over.
    if (!segments.isEmpty()) segments.removeLast();
    segments += tail;
    url.setPath(segments.join(QLatin1Char('/')), QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace

QList<VttCue> parseWebVtt(const QString& text) {
    QList<VttCue> cues;
    QString body = text;
    // A byte order mark would otherwise make the header test below fail.
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
    const QStringList lines = body.split(lineBreak());
    if (lines.isEmpty()) return cues;
    const QString header = lines.first();
    // "WEBVTT" must stand alone or be followed by a space or tab; "WEBVTTX" is refused and gives
    // an empty list.
    if (!header.startsWith(QLatin1String("WEBVTT")) ||
        (header.size() > 6 && header[6] != QLatin1Char(' ') && header[6] != QLatin1Char('\t')))
        return cues;
    static const QRegularExpression timing(
        QStringLiteral("^(\\S+)[ \\t]+-->[ \\t]+(\\S+)(?:[ \\t].*)?$"));
    qsizetype i = 1;
    while (i < lines.size()) {
        // One block: up to the next blank line.
        while (i < lines.size() && lines[i].trimmed().isEmpty()) ++i;
        QStringList block;
        while (i < lines.size() && !lines[i].trimmed().isEmpty()) block.append(lines[i++]);
        if (block.isEmpty()) break;
        qsizetype at = 0;
        // The timing is on the block's first line, or on its second when an identifier comes
        // first. Skipping a block is simple here, since i already stands behind it.
        if (!block[0].contains(QLatin1String("-->"))) {
            // An identifier, or a NOTE / STYLE / REGION block.
            if (block.size() < 2 || !block[1].contains(QLatin1String("-->"))) continue;
            at = 1;
        }
        const auto m = timing.match(block[at].trimmed());
        if (!m.hasMatch()) continue;
        const auto start = parseTimestamp(m.captured(1));
        const auto end = parseTimestamp(m.captured(2));
        // A cue that ends before it starts is dropped; one of zero length is kept.
        if (!start || !end || *end < *start) continue;
        cues.append({*start, *end, block.mid(at + 1).join(QLatin1Char('\n'))});
    }
    return cues;
}

QString simplifyChapterVtt(const QString& raw, const QString& endTimeText) {
    static const QRegularExpression tags(QStringLiteral("</?v(?:\\.chapter)?>"));
    QList<RawCue> cues = reduce(raw, tags);
    // Each chapter is stretched to the start of the next, and the ends in the file are ignored.
    // Chapters starting at 00:00:00.000 and 00:05:00.000 with the end text 00:12:00.000 end at
    // 00:05:00.000 and 00:12:00.000. The end text is written as given, so it has to be a full
    // timestamp such as formatDurationAsVtt() makes.
    for (qsizetype k = 0; k < cues.size(); ++k)
        cues[k].end = k + 1 < cues.size() ? cues[k + 1].start : endTimeText;
    return write(cues);
}

QString simplifyHighlightVtt(const QString& raw) {
    static const QRegularExpression tags(QStringLiteral("</?v(?:\\.highlight)?>"));
    // Highlights keep their own end times, since there may be gaps between them.
    return write(reduce(raw, tags));
}

// 3723450 gives "01:02:03.450". Negative durations count as 0, and hours above 99 simply take more
// digits.
QString formatDurationAsVtt(qint64 ms) {
    if (ms < 0) ms = 0;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QStringList pickFirstThumbnailPerChapterAsList(const QList<VttCue>& chapters,
                                               const QList<VttCue>& thumbnails) {
    QStringList out;
    for (const VttCue& chapter : chapters) {
        QString found;
        for (const VttCue& t : thumbnails) {
            // The end is exclusive, so a thumbnail at 300000 belongs to the chapter that starts
            // there and not to the one that ends there. The first match in list order wins.
            if (t.startMs >= chapter.startMs && t.startMs < chapter.endMs) {
                found = t.text;
                break;
            }
        }
        // Appended even when empty, so that entry n of the result belongs to chapter n.
        out.append(found);
    }
    return out;
}

QList<double> chapterStartPositions(const QList<VttCue>& chapters, qint64 durationMs) {
    QList<double> out;
    const qint64 d = durationMs / 1000;
    // A duration under one second becomes 0 here and would lead to a division by zero.
    if (d <= 0) return out;
    for (const VttCue& c : chapters) {
        const qint64 s = c.startMs / 1000;
        // A chapter starting within the first second gets no mark, so the result can be shorter
        // than the chapter list and must not be indexed by chapter. Starts of 0 and 300000 in
        // 1200000 ms give just 0.25.
        if (s == 0) continue;
        out.append(static_cast<double>(s) / static_cast<double>(d));
    }
    return out;
}

QList<std::pair<double, double>> highlightRanges(const QList<VttCue>& highlights,
                                                 qint64 durationMs) {
    QList<std::pair<double, double>> out;
    const qint64 d = durationMs / 1000;
    if (d <= 0) return out;
    for (const VttCue& c : highlights) {
        // Both ends are cut to whole seconds first: 90500 to 120900 in 600000 ms gives 90 / 600 =
        // 0.15 and 120 / 600 = 0.2. A range starting at 0 is kept.
        out.append({static_cast<double>(c.startMs / 1000) / static_cast<double>(d),
                    static_cast<double>(c.endMs / 1000) / static_cast<double>(d)});
    }
    return out;
}

QString buildChapterUrl(const QString& streamAddress) {
    return withNavigationPath(streamAddress,
                              {QStringLiteral("navigation"), QStringLiteral("auto_chapter.vtt")});
}

QString buildHighlightUrl(const QString& streamAddress) {
    return withNavigationPath(streamAddress,
                              {QStringLiteral("navigation"), QStringLiteral("highlight.vtt")});
}

QString buildThumbnailsUrl(const QString& streamAddress) {
    return withNavigationPath(streamAddress,
                              {QStringLiteral("thumbnails"), QStringLiteral("thumbnails.vtt")});
}

// Accepts a name that stays a single path segment: "img_001.jpg" passes, while "a/b.jpg", "a%2Fb"
// and names containing ".." do not.
bool isPlainFileName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           plain.match(name).hasMatch();
}

QString buildThumbnailUrl(const QString& streamAddress, const QString& name) {
    // A refused name gives an empty string, the same answer as for an invalid stream address.
    if (!isPlainFileName(name)) return QString();
    return withNavigationPath(streamAddress, {QStringLiteral("thumbnails"), name});
}

}  // namespace korvane
