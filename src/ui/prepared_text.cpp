/*
 * Measures a text and renders its lines to cropped images on one thread, so that another can take
 * both results without doing the font work. measure() fills `_measures` and draw() fills `_ink`;
 * each then publishes a success flag through its own promise. The readers block on the matching
 * shared future and hand out a pointer only if the flag is true, which also orders the plain
 * writes before the reads. On one thread measure() has to come first, since draw() waits for its
 * flag. A promise takes one value, so neither step can be repeated on the same object.
 */
#include "ui/prepared_text.h"

#include "ui/text_view.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvane::ui {

namespace {

// Colour counts as well as the font, because a prepared line carries its colour in its pixels.
bool sameLook(const TextLook& a, const TextLook& b) {
    return a.font == b.font && a.color == b.color && a.lineHeight == b.lineHeight &&
           a.shadowColor == b.shadowColor && a.shadowBlur == b.shadowBlur;
}

// The smallest rectangle of `area` holding every pixel that is not the background.
QRect inkBounds(const QImage& image, const QRect& area, QRgb background) {
    // The start values are inside out, so the first ink pixel sets all four edges, and `right` is
    // still -1 when there was none.
    int left = area.right() + 1, right = -1, top = area.bottom() + 1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Needs 32-bit pixels, and a `background` with the same value as the stored pixels. An
        // opaque colour has one value, premultiplied or not, and draw() goes on with no other.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] == background) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Both corners are inclusive: a single ink pixel at (5, 7) gives a 1 x 1 rectangle.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// get_future() may be called once per promise, so the shared futures are made here and kept. The
// promises must stay declared before them, as members are initialised in declaration order.
PreparedText::PreparedText(QString text, TextLook look, bool singleLine, QColor background,
                           qreal devicePixelRatio)
    : _text(std::move(text)),
      _look(std::move(look)),
      _single(singleLine),
      _background(background),
      _dpr(devicePixelRatio),
      _measuredFuture(_measured.get_future().share()),
      _drawnFuture(_drawn.get_future().share()) {}

// Lets a painter blend one pixel instead of computing the mix, so the rounding is the painter's
// own.
QColor PreparedText::over(const QColor& under, const QColor& fill) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(under);
    {
        // The inner scope ends the painter before the pixel is read.
        QPainter p(&pixel);
        p.fillRect(pixel.rect(), fill);
    }
    return QColor::fromRgba(qUnpremultiply(pixel.pixel(0, 0)));
}

// Background and device pixel ratio are not compared: a match covers the measures, not whether the
// ink suits the place it is painted in.
bool PreparedText::isFor(const QString& text, const TextLook& look, bool singleLine) const {
    return text == _text && singleLine == _single && sameLook(look, _look);
}

void PreparedText::measure() {
    bool made = false;
    try {
        const QFontMetricsF fm(_look.font);
        _measures.height = fm.height();
        _measures.ascent = fm.ascent();
        double natural = 0;
        int paragraphs = 0;
        // Empty paragraphs are kept, so "a\n\nb" counts 3 and an empty text counts 1.
        for (const QString& para : _text.split(QLatin1Char('\n'))) {
            natural = std::max(natural, fm.horizontalAdvance(para));
            ++paragraphs;
        }
        // Rounded up so that the widest paragraph still fits: 100.2 becomes 101.
        _measures.naturalWidth = static_cast<int>(std::ceil(natural));
        if (_single) {
            _measures.lines.push_back({_text, fm.horizontalAdvance(_text)});
            made = true;
        } else {
            TextView::breakLines(_text, _look.font, _measures.naturalWidth, _measures.breaks);
            for (auto [start, length] : _measures.breaks) {
                // `breaks` keeps positions in the untrimmed text, while the stored line and its
                // advance are those of the trimmed one.
                const QString line = _text.mid(start, length).trimmed();
                _measures.lines.push_back({line, fm.horizontalAdvance(line)});
            }
            // A paragraph that wraps at its own width would wrap differently at other widths.
            made = static_cast<int>(_measures.breaks.size()) == paragraphs;
        }
    } catch (...) {
        made = false;
    }
    // Outside the try block, so a failure is published too and no reader is left waiting.
    _measured.set_value(made);
}

void PreparedText::draw() {
    bool made = false;
    try {
        // The background must be opaque because ink is told from it by comparing pixels, and the
        // cropped images keep it as part of their content.
        if (_measuredFuture.get() && _background.alpha() == 255) {
            made = true;
            // One canvas, one painter: each line in a band of its own, with room on every side
            // for glyphs that reach past their advance or the font's extent.
            const int pad = static_cast<int>(std::ceil(_look.font.pixelSize() * _dpr / 2)) + 2;
            const int ascent = static_cast<int>(std::ceil(_measures.ascent * _dpr));
            // With ratio 1, pixel size 16, ascent 14.5 and height 19.2, the pad is 10, the ascent
            // 15 and the part below it 5, so a band is 15 + 5 + 20 = 40. The second line's origin
            // is then at y = 40 + 10 + 15 = 65.
            const int band =
                ascent + static_cast<int>(std::ceil((_measures.height - _measures.ascent) * _dpr)) +
                2 * pad;
            double widest = 0;
            for (const Line& line : _measures.lines) widest = std::max(widest, line.advance);
            const int count = static_cast<int>(_measures.lines.size());
            QImage canvas(static_cast<int>(std::ceil(widest * _dpr)) + 2 * pad,
                          std::max(1, band * count), QImage::Format_ARGB32_Premultiplied);
            canvas.fill(_background);
            auto originOf = [&](int i) { return QPoint(pad, i * band + pad + ascent); };
            {
                // With the ratio set the painter takes logical coordinates, so the origins, which
                // are whole device pixels, are divided by it below.
                canvas.setDevicePixelRatio(_dpr);
                QPainter p(&canvas);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(_look.font);
                p.setPen(_look.color);
                for (int i = 0; i < count; ++i) {
                    const QString& text = _measures.lines[static_cast<size_t>(i)].text;
                    if (!text.isEmpty()) p.drawText(QPointF(originOf(i)) / _dpr, text);
                }
            }
            canvas.setDevicePixelRatio(1);
            for (int i = 0; i < count && made; ++i) {
                const QRect area(0, i * band, canvas.width(), band);
                const QRect bounds = inkBounds(canvas, area, _background.rgba());
                Ink ink;
                // Ink at its band's edge may have been cut: then the text is drawn in place.
                if (!bounds.isNull() &&
                    (bounds.left() == area.left() || bounds.top() == area.top() ||
                     bounds.right() == area.right() || bounds.bottom() == area.bottom())) {
                    made = false;
                } else if (!bounds.isNull()) {
                    ink.image = canvas.copy(bounds);
                    ink.image.setDevicePixelRatio(_dpr);
                    ink.offset = bounds.topLeft() - originOf(i);
                }
                // A blank line adds an empty entry too, which keeps `_ink[i]` in step with
                // `_measures.lines[i]`.
                _ink.push_back(std::move(ink));
            }
        }
    } catch (...) {
        made = false;
    }
    _drawn.set_value(made);
}

// The pointer leads into this object and is good only as long as the object lives.
const PreparedText::Measures* PreparedText::measures() const {
    return _measuredFuture.get() ? &_measures : nullptr;
}

// After a failure `_ink` may hold some of the lines; the null result keeps such a partial list
// from the view.
const std::vector<PreparedText::Ink>* PreparedText::ink() const {
    return _drawnFuture.get() ? &_ink : nullptr;
}

}  // namespace korvane::ui
