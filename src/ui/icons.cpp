/*
 * Draws icons from two sources: line shapes stroked straight onto a painter, and SVG files or
 * bytes rendered into transparent pixmaps and optionally recoloured. The SVG functions share one
 * renderer that fits, centres and tints the picture; only the path-based tinted variant goes
 * through the global pixmap cache. The widget at the end picks either source on each paint, so a
 * colour, scale or palette change needs just a repaint, with nothing to rebuild.
 */
#include "ui/icons.h"

#include "app/assets.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace korvane::ui {

// Every coordinate is a fraction of the box's shorter side, measured from its centre, so a glyph
// scales with the box and stays undistorted in a non-square one.
void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke grows with the glyph but never gets thinner than 1.5: a side of 24 gives 2, a
    // side of 12 would give 1 and is raised to 1.5.
    QPen pen(color, std::max(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
        case Glyph::chevronRight:
        case Glyph::chevronLeft: {
            // The sign mirrors the x offsets, so both chevrons share one path. At side 100 the
            // right one runs from x -12 to its tip at 13 and back to -12.
            const double d = glyph == Glyph::chevronRight ? 1.0 : -1.0;
            QPainterPath path;
            path.moveTo(c + QPointF(-d * s * 0.12, -s * 0.25));
            path.lineTo(c + QPointF(d * s * 0.13, 0));
            path.lineTo(c + QPointF(-d * s * 0.12, s * 0.25));
            p.setPen(pen);
            p.drawPath(path);
            break;
        }
        case Glyph::backIos: {
            QPainterPath path;
            path.moveTo(c + QPointF(s * 0.1, -s * 0.32));
            path.lineTo(c + QPointF(-s * 0.22, 0));
            path.lineTo(c + QPointF(s * 0.1, s * 0.32));
            pen.setWidthF(std::max(1.5, s / 11.0));
            p.setPen(pen);
            p.drawPath(path);
            break;
        }
        case Glyph::moreVert: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            const double r = s / 12.0;
            for (int i = -1; i <= 1; ++i) p.drawEllipse(c + QPointF(0, i * s / 4.0), r, r);
            break;
        }
        case Glyph::plus: {
            pen.setWidthF(std::max(2.0, s / 10.0));
            p.setPen(pen);
            const double h = s * 0.29;
            p.drawLine(c + QPointF(-h, 0), c + QPointF(h, 0));
            p.drawLine(c + QPointF(0, -h), c + QPointF(0, h));
            break;
        }
    }
    // Undoes the pen, brush and render hint set above, so a caller can go on painting with its own
    // state.
    p.restore();
}

namespace {
// An invalid colour means no tint, which is how svgPixmap keeps the file's own colours. Data that
// does not parse, or an empty size, gives a null pixmap that callers test for.
QPixmap renderTinted(QSvgRenderer& r, QSize size, const QColor& color, qreal dpr) {
    if (!r.isValid() || size.isEmpty()) return {};
    const bool tint = color.isValid();
    QPixmap pm(size * dpr);
    // The pixmap holds size times dpr real pixels, but from here on the painter works in logical
    // units, so the target and fill rectangles below use the unscaled size.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QSizeF natural = r.defaultSize();
    if (natural.isEmpty()) natural = size;
    // The picture is fitted inside the size and centred: a 32 x 16 drawing in 24 x 24 becomes 24 x
    // 12 with its top at 6.
    const QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - fitted.width()) / 2.0,
                        (size.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
    r.render(&p, target);
    if (tint) {
        // SourceIn keeps the alpha already drawn and replaces the colour, so the fill colours just
        // the shapes and their soft edges. It has to come after the render.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    }
    return pm;
}
}  // namespace

QPixmap tintedSvg(const QString& filePath, QSize size, const QColor& color, qreal dpr) {
    // Icons are drawn on every paint of menus and rows: keep the rendered pictures.
    const QString key = QStringLiteral("korvane-svg:%1:%2x%3:%4:%5")
                            .arg(filePath)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    QSvgRenderer r(filePath);
    pm = renderTinted(r, size, color, dpr);
    // A failed render is not stored, so the file is tried again on the next call.
    if (!pm.isNull()) QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap tintedSvgData(const QByteArray& svg, QSize size, const QColor& color, qreal dpr) {
    QSvgRenderer r(svg);
    return renderTinted(r, size, color, dpr);
}

QPixmap svgPixmap(const QString& filePath, QSize size, qreal dpr) {
    QSvgRenderer r(filePath);
    return renderTinted(r, size, QColor(), dpr);
}

QString assetFile(const QString& path) {
    QString rel = path;
    // Drops the 7 characters of the prefix, so "assets/icons/x.svg" and "icons/x.svg" lead to the
    // same file.
    if (rel.startsWith(QStringLiteral("assets/"))) rel = rel.mid(7);
    return assetPath(rel);
}

IconView::IconView(const QString& asset, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), _asset(asset), _size(size), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
}

IconView::IconView(Glyph glyph, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _size(size), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
}

void IconView::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    update();
}

void IconView::setScale(double scale) {
    _scale = scale;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The palette is read at paint time, so an icon without its own colour follows later palette
    // changes.
    const QColor color = _color.isValid() ? _color : palette().color(QPalette::ButtonText);
    // The widget's size stays fixed and only the drawing scales around the centre: a 16-pixel icon
    // at scale 0.5 is painted 8 x 8 at (4, 4).
    const QSizeF sz = QSizeF(size()) * _scale;
    const QRectF box(QPointF((width() - sz.width()) / 2.0, (height() - sz.height()) / 2.0), sz);
    if (_glyph) {
        paintGlyph(p, *_glyph, box, color);
        return;
    }
    // At least one pixel, since an empty size would render nothing. Rounding to whole pixels also
    // limits how many cached pictures a changing scale creates.
    const int side = qMax(1, qRound(std::min(box.width(), box.height())));
    const QPixmap pm = tintedSvg(assetFile(_asset), QSize(side, side), color, devicePixelRatioF());
    if (!pm.isNull()) p.drawPixmap(box.topLeft(), pm);
}

}  // namespace korvane::ui
