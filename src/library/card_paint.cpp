/*
 * Draws card pieces straight onto the caller's painter. The shapes drawn here save and restore its
 * state, while a text line leaves its font and pen set. The text and mark functions return the
 * height or x position from which the caller lays out what follows. Rendered icons stay in a
 * static cache shared by all calls.
 */
#include "library/card_paint.h"

#include "app/themes.h"
#include "ui/icons.h"
#include "ui/ui_env.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane::library::card {

using ui::argb;

namespace {

// The cache is never emptied, and a null picture is kept like the others, so a failed rendering is
// not tried again. The returned reference points into the hash and is good only until the next
// insertion.
const QPixmap& iconPixmap(const QString& assetPath, QSize size, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    // Size and pixel ratio belong to the key: a 12x16 icon at ratio 2 ends in @12x16@2 and does
    // not share its picture with ratio 1.
    const QString key = assetPath + u'@' + QString::number(size.width()) + u'x' +
                        QString::number(size.height()) + u'@' + QString::number(dpr);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    return *cache.insert(key, ui::svgPixmap(ui::assetFile(assetPath), size, dpr));
}

}  // namespace

void drawIcon(QPainter& p, const QString& assetPath, const QRectF& box) {
    if (assetPath.isEmpty() || box.isEmpty()) return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize size(int(std::lround(box.width())), int(std::lround(box.height())));
    const QPixmap& pm = iconPixmap(assetPath, size, dpr);
    if (pm.isNull()) return;
    // The size is in logical pixels, like the box, so a high pixel ratio does not shift the
    // centring.
    const QSizeF s = pm.deviceIndependentSize();
    p.drawPixmap(QPointF(box.left() + (box.width() - s.width()) / 2,
                         box.top() + (box.height() - s.height()) / 2),
                 pm);
}

QFont font(const QFont& base, double px, int weight) {
    QFont f = base;
    // Qt refuses a pixel size of zero or less, so a tiny scale still gives 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

double lineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

double drawLine(QPainter& p, QPointF topLeft, double width, const QString& text, const QFont& f,
                const QColor& color) {
    const QFontMetricsF fm(f);
    if (width > 0 && !text.isEmpty()) {
        p.setFont(f);
        p.setPen(color);
        p.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()),
                   fm.elidedText(text, Qt::ElideRight, width));
    }
    // The height is returned even when nothing was drawn, so an empty line still takes its place
    // in the column.
    return fm.height();
}

void drawCheckBox(QPainter& p, const QRectF& area, bool checked, const ThemeData& theme,
                  double scale) {
    const double s = 18 * scale;
    const QRectF box(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.colorScheme.primary);
        p.drawRoundedRect(box, 3 * scale, 3 * scale);
        QPainterPath tick;
        tick.moveTo(box.left() + s * 0.22, box.top() + s * 0.52);
        tick.lineTo(box.left() + s * 0.42, box.top() + s * 0.72);
        tick.lineTo(box.left() + s * 0.78, box.top() + s * 0.30);
        p.setPen(QPen(theme.colorScheme.onPrimary, 2 * scale, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(argb(0xFFA2A4AA), 2 * scale));
        p.setBrush(Qt::NoBrush);
        // A stroke straddles its path, so the inset by half the pen's width keeps the outline
        // within the box.
        p.drawRoundedRect(box.adjusted(scale, scale, -scale, -scale), 3 * scale, 3 * scale);
    }
    p.restore();
}

void drawRecordingDot(QPainter& p, const QRectF& slot, double opacity, double scale) {
    const double d = 10 * scale;
    QColor red = argb(0xFFE8473F);
    red.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QRectF(slot.center().x() - d / 2, slot.center().y() - d / 2, d, d));
    p.restore();
}

void drawMoreButton(QPainter& p, const QRectF& box) {
    const double s = std::min(24.0, std::min(box.width(), box.height()));
    ui::paintGlyph(p, ui::Glyph::moreVert,
                   QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s),
                   argb(0xFF7A7882));
}

// With x 100, both marks, w 12, gap 8 and only a leading gap, the lock is at 108, the error mark
// at 128, and 140 is returned. Without a mark x comes back unchanged, whatever gaps were asked
// for.
double drawStatusMarks(QPainter& p, double x, double y, double h, bool isProtected, bool hasError,
                       bool leadingGap, bool trailingGap, double w, double mh, double gap) {
    if (!isProtected && !hasError) return x;
    if (leadingGap) x += gap;
    const double top = y + (h - mh) / 2;
    if (isProtected) {
        drawIcon(p, QStringLiteral("assets/icons/icon_lock.svg"), QRectF(x, top, w, mh));
        x += w;
        if (hasError) x += gap;
    }
    if (hasError) {
        drawIcon(p, QStringLiteral("assets/icons/icon_error.svg"), QRectF(x, top, w, mh));
        x += w;
    }
    if (trailingGap) x += gap;
    return x;
}

void drawTvTile(QPainter& p, const QRectF& tile, double radius, bool highlighted, double scale) {
    if (!highlighted) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2 * scale));
    p.setBrush(Qt::black);
    p.drawRoundedRect(tile.adjusted(scale, scale, -scale, -scale), radius, radius);
    p.restore();
}

}  // namespace korvane::library::card
