/*
 * Places programmes on a vertical time scale and draws them. layoutColumn turns the times of a
 * channel's items into cells at 5 r per minute from a base time, and GuideColumnLayout::visible
 * picks the cells that cross a vertical range. For one programme, cardLook gathers times, flags
 * and texts into a plain value, and paintCard draws from that value without going back to the
 * programme. The key functions build the strings that identify columns and cells. Apart from a
 * pixmap cache used while painting, nothing here keeps state between calls.
 */
#include "guide/guide_layout.h"

#include "app/assets.h"
#include "app/themes.h"
#include "ui/icons.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korvane::guide {

using store::VideoEPGInfoEntity;

// Integer division cuts toward zero, so 90 s gives 1, 59 s gives 0 and -90 s gives -1. An invalid
// date on either side gives 0, as secsTo does. Callers that need a height clamp the negative
// results themselves.
qint64 wholeMinutes(const QDateTime& a, const QDateTime& b) { return a.secsTo(b) / 60; }

QString columnKey(const store::Channel& channel) {
    return channel.channel_id + QLatin1Char('_') + QString::number(channel.service_id);
}

QString programFocusKey(const QString& column, const VideoEPGInfoEntity& p) {
    // Stays 0 when the detail or its start time is missing. The key takes the start from epgBase
    // and not from scheduledStartTimeCache, which places the cell, so a changed cache value alone
    // does not change the key.
    qint64 startMs = 0;
    if (p.epgBase && p.epgBase->scheduledStartTime)
        startMs = p.epgBase->scheduledStartTime->toMSecsSinceEpoch();
    return column + QLatin1Char('|') + QString::number(p.eventId) + QLatin1Char('|') +
           QString::number(startMs);
}

// A placeholder has no event id, so its two ends identify it; when either end moves, the key
// changes too. The "ph" part cannot collide with a programme key, which has a number in that
// place.
QString placeholderFocusKey(const QString& column, const EPGProgramItem& item) {
    return column + QStringLiteral("|ph|") + QString::number(item.begin.toMSecsSinceEpoch()) +
           QLatin1Char('|') + QString::number(item.end.toMSecsSinceEpoch());
}

// The programme branch dereferences item.program, so an item that is not a placeholder must carry
// one.
QString focusKeyOf(const QString& column, const EPGProgramItem& item) {
    return item.isPlaceholder() ? placeholderFocusKey(column, item)
                                : programFocusKey(column, *item.program);
}

QList<int> GuideColumnLayout::visible(double y0, double y1) const {
    QList<int> out;
    if (cells.isEmpty()) return out;
    // Tops grow with the items' times; start from the first cell that could still reach y0.
    const double from = y0 - maxBox;
    // The binary search needs the cells in ascending order of top. With y0 = 1000 and maxBox = 300
    // it starts at the first top of at least 700: a cell at 699 with a box of 300 ends at 999 and
    // cannot reach the range.
    auto it = std::lower_bound(cells.begin(), cells.end(), from,
                               [](const GuideCell& c, double y) { return c.top < y; });
    for (; it != cells.end() && it->top < y1; ++it) {
        // A box of height 0 counts as 1, so an empty placeholder inside the range is still listed.
        // The comparison is strict: a cell that ends exactly at y0 is left out.
        if (it->top + std::max(it->box, 1.0) > y0) out.append(static_cast<int>(it - cells.begin()));
    }
    // The last cell's box may be taller than maxBox.
    const int last = static_cast<int>(cells.size()) - 1;
    const GuideCell& c = cells.last();
    // The contains test prevents a second entry when the loop has already found this cell. Having
    // the highest index, it can go at the end without breaking the order.
    if (!out.contains(last) && c.top < y1 && c.top + c.box > y0) out.append(last);
    return out;
}

// Makes one cell for each item, at the same index, and cuts off what lies before the base time.
// With r = 1 and base 18:00, a programme from 17:30 to 18:45 gets top 0 and box 45 × 5 = 225.
GuideColumnLayout layoutColumn(const EPGChannelGroup& group, const QDateTime& base, double r) {
    GuideColumnLayout layout;
    layout.key = columnKey(group.channel);
    layout.items = group.items;
    const double m = 5 * r;
    const QDateTime windowEnd = base.addSecs(EPGGroupNotifier::kWindowSeconds);
    layout.cells.reserve(group.items.size());
    for (int i = 0; i < group.items.size(); ++i) {
        const EPGProgramItem& item = group.items[i];
        GuideCell cell;
        cell.item = i;
        if (item.isPlaceholder()) {
            // The begin is raised to the base time. A gap that ended before the base then has a
            // negative length, which the clamp below turns into a box of 0.
            const QDateTime b = std::max(item.begin, base);
            cell.placeholder = true;
            cell.top = double(std::max<qint64>(0, wholeMinutes(base, b))) * m;
            cell.box = double(std::max<qint64>(0, wholeMinutes(b, item.end))) * m;
            cell.slot = cell.box;
        } else {
            const VideoEPGInfoEntity& p = *item.program;
            // Without a cached start the programme stands at the base time; without a cached end
            // it lasts 30 minutes from its own start, not from the raised one.
            const QDateTime start = p.scheduledStartTimeCache.value_or(base);
            const QDateTime raised = std::max(start, base);
            const QDateTime end = p.scheduledEndTimeCache.value_or(start.addSecs(1800));
            cell.top = double(std::max<qint64>(0, wholeMinutes(base, raised))) * m;
            // Unlike a placeholder, a programme is at least one minute tall (5 r), even when it is
            // shorter or ended before the base.
            cell.box = double(std::max<qint64>(1, wholeMinutes(raised, end))) * m;
            cell.slot = cell.box;
            // Only the slot of the last item stretches to the end of the window; its box keeps the
            // programme's length. With an end at 20:00 and a window end at 22:00, the slot grows
            // by 120 × 5 r = 600 r.
            if (i == group.items.size() - 1)
                cell.slot += double(std::max<qint64>(0, wholeMinutes(end, windowEnd))) * m;
        }
        // Leaving out the last box keeps one long closing programme from widening every search;
        // visible() tests that cell separately.
        if (i < group.items.size() - 1) layout.maxBox = std::max(layout.maxBox, cell.box);
        // The maximum, not simply the last cell's end, so an earlier item that runs longer than
        // its successors still counts.
        layout.bottom = std::max(layout.bottom, cell.top + cell.slot);
        layout.cells.append(cell);
    }
    return layout;
}

// Event ids are unique only within a service, so all four ids have to agree. The first match in
// the list wins, and a programme without stream data matches nothing.
std::optional<dovur::v1::X_ScheduledRecordingItem> findItem(
    const QList<dovur::v1::X_ScheduledRecordingItem>& reservations, const VideoEPGInfoEntity& p) {
    if (!p.stream) return std::nullopt;
    for (const auto& r : reservations) {
        if (qint64(r.networkid()) == p.stream->krNetworkId &&
            qint64(r.tsid()) == p.stream->krTsId &&
            qint64(r.serviceid()) == p.stream->krServiceId && qint64(r.eventid()) == p.eventId)
            return r;
    }
    return std::nullopt;
}

// Preparing counts as recording too, so a card changes to the recording icon before the recording
// itself runs.
bool isRecordingState(const dovur::v1::X_ScheduledRecordingItem& r) {
    return r.state() == dovur::v1::DMS_X_SRS_STATE_PREPARING ||
           r.state() == dovur::v1::DMS_X_SRS_STATE_RUNNING ||
           r.state() == dovur::v1::DMS_X_SRS_STATE_INDEFINITE_END;
}

// The steps build on each other: the shown start needs the start, the end is then raised to it,
// and the flags and height use the result. The fields focused, menuOpen and dimmed keep their
// defaults and are left to the caller.
CardLook cardLook(const VideoEPGInfoEntity& p, const QDateTime& now, const QDateTime& windowStart,
                  double r, const std::optional<dovur::v1::X_ScheduledRecordingItem>& reservation,
                  bool overlapping) {
    CardLook look;
    const std::optional<QDateTime> detailStart =
        p.epgBase ? p.epgBase->scheduledStartTime : std::nullopt;
    const std::optional<QDateTime> detailEnd =
        p.epgBase ? p.epgBase->scheduledEndTime : std::nullopt;
    // Cached times win over those of the detail. With neither, the programme starts now and ends
    // 60 seconds after its start.
    look.start = p.scheduledStartTimeCache ? *p.scheduledStartTimeCache : detailStart.value_or(now);
    look.end = p.scheduledEndTimeCache ? *p.scheduledEndTimeCache
                                       : detailEnd.value_or(look.start.addSecs(60));
    look.shownStart = std::max(look.start, windowStart);
    // Keeps the height from going negative. A programme from 17:00 to 17:50 in a window starting
    // at 18:00 gets 18:00 for both ends and h = 0.
    if (look.end < look.shownStart) look.end = look.shownStart;
    // Both comparisons are strict: at the very second of its end a programme has not ended yet,
    // and at the very second of its start it is not on air yet.
    look.ended = look.end < now;
    look.onAir = look.start < now && !look.ended;
    look.recording = reservation && isRecordingState(*reservation);
    look.reserved = reservation.has_value();
    look.overlapping = overlapping;
    look.h = double(wholeMinutes(look.shownStart, look.end)) * 5 * r;
    // Taken from the shown start, so a programme that began before the window shows the window's
    // minute. The padding turns 5 into "05".
    look.minute = QStringLiteral("%1").arg(look.shownStart.toTimeZone(japanZone()).time().minute(),
                                           2, 10, QLatin1Char('0'));
    look.title = p.title.value_or(QString());
    if (p.epgBase) look.description = p.epgBase->dcDescription;
    return look;
}

QFont guideFont(double px, int weight) {
    QFont f;
    f.setFamilies(themeFontFamilies({QStringLiteral("NormalFont")}));
    // Qt refuses a pixel size of 0 or less, which a very small ratio could round to.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

namespace {

// Wrapped text within `rect`, at most `maxLines`, the last shown line ending in an ellipsis
// when text is left over.
void drawWrapped(QPainter& p, const QRectF& rect, const QFont& font, double lineHeight,
                 int maxLines, const QString& text) {
    if (text.isEmpty() || rect.height() <= 0 || rect.width() <= 0) return;
    // The 0.01 absorbs rounding: a rectangle made as lineH × 2 may divide back to slightly less
    // than 2 and would otherwise lose its second line.
    const int fit = std::min(maxLines, int(std::floor(rect.height() / lineHeight + 0.01)));
    if (fit <= 0) return;
    QTextLayout layout(text, font);
    QTextOption opt;
    // Breaks inside a word when no word boundary fits, so a long unbroken run cannot stick out of
    // the rectangle.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QList<QTextLine> lines;
    while (lines.size() < fit) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        lines.append(line);
    }
    layout.endLayout();
    const QFontMetricsF fm(font);
    // Half the difference between line height and font height, which centres the glyphs in their
    // line.
    const double lead = (lineHeight - fm.height()) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        const QTextLine& line = lines[i];
        const double y = rect.top() + i * lineHeight + lead;
        const bool last = i == lines.size() - 1;
        const int endPos = line.textStart() + line.textLength();
        if (last && endPos < text.size()) {
            // Starts at the beginning of the last line, not at its end: elidedText needs that line
            // together with the leftover to cut it to the width and add the ellipsis.
            const QString rest = text.mid(line.textStart());
            const QString elided = fm.elidedText(rest, Qt::ElideRight, rect.width());
            // drawText wants the baseline, hence the ascent, while QTextLine::draw takes the top
            // of the line. It also uses the painter's current font, so callers set the same font
            // on the painter first.
            p.drawText(QPointF(rect.left(), y + fm.ascent()), elided);
        } else {
            line.draw(&p, QPointF(rect.left(), y));
        }
    }
}

// Size and pixel ratio belong to the key, because a pixmap rendered for one scale would blur at
// another. The returned reference points into the hash and may dangle after the next insertion, so
// use it before asking for another icon. The cache has no lock and is meant for one thread.
const QPixmap& iconPixmap(const QString& path, QSizeF size, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    const QString key = path + QLatin1Char('@') + QString::number(size.width()) + 'x' +
                        QString::number(size.height()) + '@' + QString::number(dpr);
    auto it = cache.find(key);
    // The first seven characters, "assets/", are dropped before assetPath, so the paths passed in
    // must begin with them.
    if (it == cache.end())
        it = cache.insert(key,
                          ui::svgPixmap(assetPath(QString(path).remove(0, 7)), size.toSize(), dpr));
    return *it;
}

}  // namespace

// The content and overlay limits are fixed pixels, while the title limits scale with r. At 5 r per
// minute, 15 minutes (75 r) show no title, 16 minutes (80 r) show one line, and two lines begin at
// 25 minutes (125 r).
CardParts cardParts(double h, double r) {
    CardParts parts;
    parts.content = h > 30;
    parts.overlay = h < 60;
    parts.title = parts.content && h > 76.2 * r;
    parts.titleLines = parts.title ? (h > 120.4 * r ? 2 : 1) : 0;
    return parts;
}

void paintCard(QPainter& p, const QRectF& frame, const CardLook& look, double r,
               const ThemeData& theme, double titleHeight, double contentInset) {
    const QColor white = MyAppTheme::colorBTWhite(theme);
    p.fillRect(frame, look.reserved ? QColor::fromRgba(0xFF221D34) : QColor(Qt::black));
    // The border is four filled strips inside the frame, so the wider focus border does not spill
    // onto neighbouring cells.
    const double bw = (look.focused ? 4 : 2) * r;
    const QColor border = look.focused || look.menuOpen ? white : QColor::fromRgba(0xFF2D2E2F);
    p.fillRect(QRectF(frame.left(), frame.top(), frame.width(), bw), border);
    p.fillRect(QRectF(frame.left(), frame.bottom() - bw, frame.width(), bw), border);
    p.fillRect(QRectF(frame.left(), frame.top(), bw, frame.height()), border);
    p.fillRect(QRectF(frame.right() - bw, frame.top(), bw, frame.height()), border);
    // A low card shows only fill and border. Returning before save() keeps save and restore
    // paired.
    if (frame.height() <= 30) return;

    p.save();
    p.setClipRect(frame.adjusted(0, 0, -contentInset, -contentInset));
    // Set after the fill and border, so dimming fades only the content.
    p.setOpacity(look.dimmed ? 0.4 : 1.0);
    // The start minute: the hour stands in the time column.
    const QRectF label(frame.left(), frame.top(), 38 * r, 36 * r);
    p.fillRect(label, QColor::fromRgba(0xFF43454A));
    p.setPen(white);
    p.setFont(guideFont(20 * r, 600));
    p.drawText(label, Qt::AlignCenter, look.minute);

    const double left = label.right() + 16 * r;
    const double right = frame.right() - contentInset;
    double y = frame.top() + 12 * r;
    // The frame decides whether there is a title, titleHeight only how many lines it gets; an
    // overlay can therefore be tall and still show one line.
    if (frame.height() > 76.2 * r) {
        const int lines = titleHeight > 120.4 * r ? 2 : 1;
        const double lineH = 26 * r * 1.3;
        double x = left;
        QString icon;
        double iconW = 0, gap = 0;
        // Must be tested first: a recording card is also reserved, so the branches below would
        // otherwise claim it.
        if (look.recording) {
            icon = QStringLiteral("assets/icons/ic_tv_rec_info.svg");
            iconW = 48 * r;
            gap = 4 * r;
        } else if (look.reserved && look.overlapping) {
            icon = QStringLiteral("assets/icons/icon_yoyaku_overlap.svg");
            iconW = 34 * r;
            gap = 4 * r;
        } else if (look.reserved) {
            icon = QStringLiteral("assets/icons/icon_yoyaku.svg");
            iconW = 24 * r;
            gap = 2 * r;
        }
        if (!icon.isEmpty()) {
            const double iconH = 34 * r;
            const QRectF box(x, y + (lineH - iconH) / 2, iconW, iconH);
            const QPixmap& pm = iconPixmap(icon, box.size(), p.device()->devicePixelRatioF());
            p.drawPixmap(box, pm, QRectF(pm.rect()));
            x += iconW + gap;
        }
        p.setPen(white);
        const QFont tf = guideFont(26 * r, 400);
        if (lines == 1) {
            const QFontMetricsF fm(tf);
            p.setFont(tf);
            const QString t = fm.elidedText(look.title, Qt::ElideRight, std::max(0.0, right - x));
            p.drawText(QPointF(x, y + (lineH - fm.height()) / 2 + fm.ascent()), t);
        } else {
            p.setFont(tf);
            drawWrapped(p, QRectF(x, y, std::max(0.0, right - x), lineH * 2), tf, lineH, 2,
                        look.title);
        }
        y += lineH * lines;
        if (look.description && !look.description->isEmpty()) {
            y += 12 * r;
            p.setPen(MyAppTheme::colorTextGrey(theme));
            const QFont df = guideFont(20 * r, 400);
            p.setFont(df);
            // Starts at left, under any icon, and shows the lines that fit, at most 10. With r =
            // 1, a height of 225, an inset of 16 and a two-line title, the text begins at 91.6,
            // leaving 117.4, which holds 3 lines of 32.5.
            drawWrapped(
                p, QRectF(left, y, std::max(0.0, right - left), frame.bottom() - contentInset - y),
                df, 20 * r * 1.625, 10, *look.description);
        }
    }
    p.restore();
}

void paintPlaceholder(QPainter& p, const QRectF& frame, bool focused, double r,
                      const ThemeData& theme) {
    // Without focus nothing is painted, so whatever lies behind the cell stays visible.
    if (!focused) return;
    const double bw = 4 * r;
    const QColor white = MyAppTheme::colorBTWhite(theme);
    p.fillRect(QRectF(frame.left(), frame.top(), frame.width(), bw), white);
    p.fillRect(QRectF(frame.left(), frame.bottom() - bw, frame.width(), bw), white);
    p.fillRect(QRectF(frame.left(), frame.top(), bw, frame.height()), white);
    p.fillRect(QRectF(frame.right() - bw, frame.top(), bw, frame.height()), white);
}

}  // namespace korvane::guide
