/*
 * Turns a recording's content map into display strings and draws them as the text block of a group
 * row. The base class draws single rows, and each row function returns its height so that the
 * caller can move down by it. The narrow and wide classes choose the order, gaps and widths of
 * those rows. Each height() has to add up the same rows as its paint(), since the space is
 * reserved from it before anything is drawn.
 */
#include "library/group_item_metadata.h"

#include "app/themes.h"
#include "library/card_paint.h"
#include "library/content_list_like_count.h"
#include "store/db/map_value.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_wrapper.h"
#include "ui/ui_env.h"

#include "dovur/v1/dovur.pb.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace korvane::library {

using ui::argb;

namespace {

const QColor kGrey = argb(0xFFA2A4AA);

}  // namespace

// An entry that is missing or of the wrong kind becomes a placeholder: without an origin and an
// integer genre the line reads "-", an ideographic space, "-".
GroupItemTexts groupItemTexts(const QVariantMap& m) {
    GroupItemTexts t;
    t.card = contentCardLook(m);
    const auto* origin = store::contentOrigin(m);
    const QVariant genre = m.value(QStringLiteral("genre"));
    QString genreName =
        store::map_value::isInteger(genre) ? store::genreNameOfCode(genre.toLongLong()) : QString();
    if (genreName.isEmpty()) genreName = QStringLiteral("-");
    const QString channel =
        origin ? QString::fromStdString(origin->servicename()) : QStringLiteral("-");
    t.genreChannel =
        genreName + QChar(0x3000) + (channel.isEmpty() ? QStringLiteral("-") : channel);
    const QVariant duration = m.value(QStringLiteral("target_duration"));
    const double seconds =
        store::map_value::isInteger(duration) ? double(duration.toLongLong()) : 0;
    QString quality = QStringLiteral("スタンダード");
    QString size = QStringLiteral("0MB");
    // The quality is assigned before the size is worked out, so if only the estimate throws, the
    // real quality stays beside "0MB"; if the quality throws, both defaults stand. A duration that
    // is missing or not an integer counts as 0 seconds.
    try {
        quality = store::recordedQualityString(&m);
        size = store::estimateAndFormatSizeFromVideoItemProp(&m, seconds);
    } catch (const std::exception&) {
    }
    t.qualityLine = quality + QStringLiteral(" (") + size + QStringLiteral(")");
    return t;
}

GroupItemMetadata::Fonts GroupItemMetadata::fonts(const QFont& base, bool tv, double s) {
    Fonts f;
    f.tv = tv;
    f.scale = s;
    f.title = card::font(base, tv ? 30 * s : 14, tv ? 600 : 500);
    f.line = card::font(base, tv ? 22 * s : 12, tv ? 600 : 500);
    return f;
}

double GroupItemMetadata::lineHeight(const Fonts& f) { return card::lineHeight(f.line); }

double GroupItemMetadata::likeScale(const Fonts& f) {
    // The badge's 16 px icon is 28 × r on TV, its text about the lines' 22 × r.
    return f.tv ? f.scale * 28.0 / 16.0 : 1.0;
}

double GroupItemMetadata::_title(QPainter& p, QPointF at, double width, const GroupItemTexts& t,
                                 const Fonts& f, const ThemeData& theme, int maxLines) {
    const QColor color = f.tv ? MyAppTheme::colorBTWhite(theme) : argb(0xFFECEDEE);
    QString title = t.card.title;
    // One character replaces one, and the layout below is built from this same string, so its line
    // positions can be used to cut pieces out of it.
    title.replace(u'\n', u' ');
    if (maxLines <= 1) return card::drawLine(p, at, width, title, f.title, color);
    // Up to two lines, the last cut with an ellipsis.
    const QFontMetricsF fm(f.title);
    QTextLayout layout(title, f.title);
    layout.beginLayout();
    QList<QString> lines;
    int used = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Qt fits the text into the line here, so the line's length can be read only afterwards.
        line.setLineWidth(width);
        // The last allowed line takes all the text that is left, not just what the layout put on
        // it, so a cut shows as an ellipsis. Of a title that would wrap to three lines, the first
        // is drawn as laid out and the second is elided.
        if (lines.size() + 1 == maxLines)
            lines << fm.elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
        else
            lines << title.mid(line.textStart(), line.textLength());
        used = line.textStart() + line.textLength();
    }
    layout.endLayout();
    (void)used;
    if (lines.isEmpty()) lines << QString();
    double y = at.y();
    for (const QString& l : lines) y += card::drawLine(p, {at.x(), y}, width, l, f.title, color);
    return y - at.y();
}

double GroupItemMetadata::_programTime(QPainter& p, QPointF at, double width,
                                       const GroupItemTexts& t, const Fonts& f) {
    return card::drawLine(p, at, width, t.card.dateRange, f.line, kGrey);
}

double GroupItemMetadata::_chNameAndGenre(QPainter& p, QPointF at, double width,
                                          const GroupItemTexts& t, const Fonts& f) {
    return card::drawLine(p, at, width, t.genreChannel, f.line, kGrey);
}

double GroupItemMetadata::_contentsInfoIcons(QPainter& p, QPointF at, double width,
                                             const GroupItemTexts& t, const Fonts& f) {
    const double s = f.tv ? f.scale : 1.0;
    const double lh = lineHeight(f);
    const double iconH = f.tv ? 28 * s : 16;
    const double rowH = std::max(lh, iconH);
    double x = at.x();
    card::drawIcon(p, t.card.storageIcon, QRectF(x, at.y() + (rowH - iconH) / 2, iconH, iconH));
    x += iconH + (f.tv ? 16 * s : 12);
    // The lock and error marks grow with the storage icon on TV (16 high beside a 16 px icon
    // on the desktop, as high as the 28 × r icon on TV), so they read from the sofa.
    const double markH = f.tv ? iconH : 16;
    const double markW = markH * 12 / 16;
    const double markGap = f.tv ? 16 * s : 12;
    // The marks' width is set aside first, so a long quality text loses room and the marks stay in
    // the box. On the desktop, with a width of 300 and both marks, the text starts 28 in, the
    // marks need 2 × (12 + 12) = 48, and 300 - 28 - 48 = 224 is left.
    const double marksW =
        (t.card.isProtected ? markW + markGap : 0) + (t.card.hasError ? markW + markGap : 0);
    const double room = std::max(0.0, at.x() + width - x - marksW);
    const double textW = std::min(room, QFontMetricsF(f.line).horizontalAdvance(t.qualityLine) + 1);
    card::drawLine(p, {x, at.y() + (rowH - lh) / 2}, textW, t.qualityLine, f.line, kGrey);
    card::drawStatusMarks(p, x + textW, at.y(), rowH, t.card.isProtected, t.card.hasError, true,
                          false, markW, markH, markGap);
    return rowH;
}

double GroupItemMetadata::_likeCount(QPainter& p, QPointF at, double width,
                                     const ui::LikeBadgeState& likes, const QFont& base,
                                     const ThemeData& theme, const Fonts& f) {
    ContentListLikeCount::paint(p, at, likes, base, theme, width, likeScale(f));
    return std::max(lineHeight(f), f.tv ? 28 * f.scale : 16.0);
}

// Reserves two title lines, four rows, four gaps of 4 and 4 to spare. With title lines of 20 and
// other lines of 17 that is 40 + 34 + 17 + 17 + 16 + 4 = 128. Under a one-line title the rows move
// up and the spare line stays free at the bottom.
double GroupItemMetadataNarrow::height(const QFont& base) {
    const Fonts f = fonts(base, false, 1);
    const double lh = lineHeight(f);
    return 2 * card::lineHeight(f.title) + 2 * lh + std::max(lh, 16.0) + std::max(lh, 16.0) +
           4 * 4 + 4;
}

void GroupItemMetadataNarrow::paint(QPainter& p, const QRectF& box, const GroupItemTexts& t,
                                    const ui::LikeBadgeState& likes, const QFont& base,
                                    const ThemeData& theme) {
    const Fonts f = fonts(base, false, 1);
    const double x = box.left() + 8;
    const double w = std::max(0.0, box.width() - 8);
    double y = box.top();
    y += _title(p, {x, y}, w, t, f, theme, 2) + 4;
    y += _programTime(p, {x, y}, w, t, f) + 4;
    y += _chNameAndGenre(p, {x, y}, w, t, f) + 4;
    y += _contentsInfoIcons(p, {x, y}, w, t, f) + 4;
    _likeCount(p, {x, y}, w, likes, base, theme, f);
}

// On TV the likes and the storage share the last row, so one max() covers both; on the desktop the
// date and the genre share a row and the likes have their own. On TV at s = 1, a title line of 40
// and lines of 30 give 40 + 60 + 30 + 36 = 166.
double GroupItemMetadataWide::height(const QFont& base, bool tv, double s) {
    const Fonts f = fonts(base, tv, s);
    const double lh = lineHeight(f);
    if (tv) return card::lineHeight(f.title) + 2 * lh + std::max(lh, 28 * s) + 3 * 12 * s;
    return card::lineHeight(f.title) + lh + 2 * std::max(lh, 16.0) + 4;
}

void GroupItemMetadataWide::paint(QPainter& p, const QRectF& box, const GroupItemTexts& t,
                                  const ui::LikeBadgeState& likes, const QFont& base,
                                  const ThemeData& theme, bool tv, double s) {
    const Fonts f = fonts(base, tv, s);
    const double x = box.left();
    const double w = box.width();
    double y = box.top();
    if (tv) {
        const double gap = 12 * s;
        y += _title(p, {x, y}, w, t, f, theme, 1) + gap;
        y += _programTime(p, {x, y}, w, t, f) + gap;
        y += _chNameAndGenre(p, {x, y}, w, t, f) + gap;
        // The badge's width depends on the like state, so it is measured, at the scale it is drawn
        // with, to find where the storage text starts.
        const double likeW = ContentListLikeCount::size(likes, base, theme, likeScale(f)).width();
        _likeCount(p, {x, y}, w, likes, base, theme, f);
        _contentsInfoIcons(p, {x + likeW + 16 * s, y}, std::max(0.0, w - likeW - 16 * s), t, f);
        return;
    }
    y += _title(p, {x, y}, w, t, f, theme, 1);
    // The date takes what it needs, at most the whole width, and the genre gets the rest after a
    // gap of 16, down to 0. Both use the line font, so the height returned for the genre moves y
    // past both.
    const double dateW = std::min(w, QFontMetricsF(f.line).horizontalAdvance(t.card.dateRange) + 1);
    _programTime(p, {x, y}, dateW, t, f);
    y += _chNameAndGenre(p, {x + dateW + 16, y}, std::max(0.0, w - dateW - 16), t, f);
    y += _contentsInfoIcons(p, {x, y}, w, t, f);
    _likeCount(p, {x, y}, w, likes, base, theme, f);
}

}  // namespace korvane::library
