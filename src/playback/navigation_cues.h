#pragma once

// A recording's navigation files (WebVTT): chapters, highlights and the thumbnail index,
// kept next to its stream as "navigation/auto_chapter.vtt", "navigation/highlight.vtt" and
// "thumbnails/thumbnails.vtt" (the images in the same "thumbnails" folder). The chapter and
// highlight files are first reduced to plain cue lists, then parsed; what the seek bar and
// the chapter menu show is derived from the cues.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace korvane {

struct VttCue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    friend bool operator==(const VttCue&, const VttCue&) = default;
};

// A WebVTT parser for the files above: a text that does not begin with "WEBVTT" gives no
// cues; a cue whose timing line does not read "[hh:]mm:ss.ttt --> [hh:]mm:ss.ttt" (hours of
// two or more digits), or whose end lies before its start, is dropped; a cue's text lines
// are joined with line feeds. Never throws.
[[nodiscard]] QList<VttCue> parseWebVtt(const QString& text);

// The reduced chapter file: each chapter ends where the next one starts, the last one at
// `endTimeText` (the programme's length as formatDurationAsVtt gives it).
[[nodiscard]] QString simplifyChapterVtt(const QString& raw, const QString& endTimeText);
// The reduced highlight file, with the file's own start and end times.
[[nodiscard]] QString simplifyHighlightVtt(const QString& raw);
// "HH:MM:SS.mmm", with as many hour digits as needed (at least two).
[[nodiscard]] QString formatDurationAsVtt(qint64 ms);

// Per chapter, the text of the first thumbnail cue starting within [start, end); "" for none.
[[nodiscard]] QStringList pickFirstThumbnailPerChapterAsList(const QList<VttCue>& chapters,
                                                             const QList<VttCue>& thumbnails);
// Chapter marks as fractions of a duration (whole seconds); a chapter at 0 gives none, and
// there are none without a duration.
[[nodiscard]] QList<double> chapterStartPositions(const QList<VttCue>& chapters, qint64 durationMs);
// Highlight ranges as fractions of a duration (whole seconds).
[[nodiscard]] QList<std::pair<double, double>> highlightRanges(const QList<VttCue>& highlights,
                                                               qint64 durationMs);

// The navigation file addresses of a recording's stream address: its folder (the address
// without its last path segment) followed by the file's path; scheme, host, port and query
// stay as they are.
[[nodiscard]] QString buildChapterUrl(const QString& streamAddress);
[[nodiscard]] QString buildHighlightUrl(const QString& streamAddress);
[[nodiscard]] QString buildThumbnailsUrl(const QString& streamAddress);
// The address of the thumbnail image `name` (a name the thumbnail index gave) of the
// recording at `streamAddress`; empty when the name is not a plain file name (a separator,
// "..", a scheme or a query), so a file's text never leads outside the "thumbnails" folder.
[[nodiscard]] QString buildThumbnailUrl(const QString& streamAddress, const QString& name);
// Whether `name` is a plain file name that stays inside its folder.
[[nodiscard]] bool isPlainFileName(const QString& name);

}  // namespace korvane
