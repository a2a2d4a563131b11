/*
 * Measures, wraps and paints a text, using measures and ink prepared ahead when they match the
 * view and Qt's font metrics otherwise. Layout calls reach the line breaks through heightForWidth,
 * and painting reaches the same breaks through layoutLines, so both agree at a given width. The
 * natural width and the last breaks are cached, and changes of text, look or prepared text must
 * drop them. Each paint first tries the prepared ink and falls back to drawing in place.
 */
#include "ui/text_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace korvane::ui {

TextView::TextView(const QString& text, TextLook look, QWidget* parent)
    : QWidget(parent), _text(text), _look(std::move(look)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(_look.font);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void TextView::setText(const QString& text) {
    // An unchanged text keeps the cached measures and asks for no new layout.
    if (text == _text) return;
    _text = text;
    _forgetMeasures();
    updateGeometry();
    update();
}

void TextView::setLook(const TextLook& look) {
    _look = look;
    setFont(_look.font);
    _forgetMeasures();
    updateGeometry();
    update();
}

void TextView::setColor(const QColor& color) {
    // A colour changes no size, so a repaint is enough and the cached measures stay.
    _look.color = color;
    update();
}

void TextView::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void TextView::setSingleLine(bool single) {
    _single = single;
    QSizePolicy p = sizePolicy();
    // A single line has the same height at every width, so layouts need not ask for one.
    p.setHeightForWidth(!single);
    setSizePolicy(p);
    updateGeometry();
    update();
}

void TextView::setShrinkToFit(int minPixelSize) {
    // At 0, the initial value, the paint skips shrinking.
    _shrinkMin = minPixelSize;
    update();
}

void TextView::setOpacity(double opacity) {
    _opacity = opacity;
    update();
}

void TextView::setPrepared(std::shared_ptr<const PreparedText> prepared) {
    _prepared = std::move(prepared);
    _forgetMeasures();
    updateGeometry();
    update();
}

void TextView::setBackdrop(std::optional<QColor> color) {
    // The backdrop is never painted here; it only decides whether the prepared ink may be used.
    if (color == _backdrop) return;
    _backdrop = color;
    update();
}

const PreparedText::Measures* TextView::_preparedAt(int width) const {
    if (!_prepared || !_prepared->isFor(_text, _look, _single)) return nullptr;
    const PreparedText::Measures* m = _prepared->measures();
    // Below the natural width the text has to wrap, so the font must be measured instead. Callers
    // after a value that does not depend on the width pass the largest int to get past this test.
    return m != nullptr && width >= m->naturalWidth ? m : nullptr;
}

double TextView::lineStep() const {
    // A line height of 1.5 at 20 pixels gives a step of 30, whatever the font's natural height.
    if (_look.lineHeight) return *_look.lineHeight * _look.font.pixelSize();
    if (const auto* m = _preparedAt(std::numeric_limits<int>::max())) return m->height;
    return QFontMetricsF(_look.font).height();
}

void TextView::_forgetMeasures() {
    _naturalWidth.reset();
    // -1 marks the breaks as unknown, so the next layout at a real width computes them afresh.
    _linesWidth = -1;
    _lines.clear();
}

// Breaks the text into lines no wider than `width`; returns the total height. The breaks of
// the last width asked for are kept: a layout asks again and again, and so does each paint.
double TextView::layoutLines(int width, std::vector<std::pair<int, int>>* lines) const {
    // An empty text has no height, and the caller's list is left as it was.
    if (_text.isEmpty()) return 0;
    if (width != _linesWidth) {
        _lines.clear();
        if (const auto* m = _preparedAt(width)) {
            _lines = m->breaks;
        } else {
            breakLines(_text, _look.font, width, _lines);
        }
        _linesWidth = width;
    }
    if (lines) *lines = _lines;
    return static_cast<double>(_lines.size()) * lineStep();
}

// Positions count from the start of the whole text, not of the paragraph: "a\n\nb" gives (0, 1),
// (2, 0) and (3, 1). Lines are appended, so the caller clears the list first.
void TextView::breakLines(const QString& text, const QFont& font, int width,
                          std::vector<std::pair<int, int>>& lines) {
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    int base = 0;
    for (const QString& para : paragraphs) {
        if (para.isEmpty()) {
            // QTextLayout is bypassed for an empty paragraph, which still takes up one line.
            lines.emplace_back(base, 0);
        } else {
            QTextLayout layout(para, font);
            QTextOption opt;
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(opt);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid()) break;
                line.setLineWidth(qMax(1, width));
                lines.emplace_back(base + line.textStart(), line.textLength());
            }
            layout.endLayout();
        }
        // The extra 1 steps over the newline that split() removed.
        base += static_cast<int>(para.size()) + 1;
    }
}

int TextView::heightForWidth(int width) const {
    if (_single) return sizeHint().height();
    // Rounded up, so that a fractional last line is not cut off by a pixel.
    return static_cast<int>(std::ceil(layoutLines(width, nullptr)));
}

int TextView::naturalWidth() const {
    if (_naturalWidth) return *_naturalWidth;
    if (const auto* m = _preparedAt(std::numeric_limits<int>::max())) {
        _naturalWidth = m->naturalWidth;
        return *_naturalWidth;
    }
    const QFontMetricsF fm(_look.font);
    double w = 0;
    for (const QString& para : _text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(para));
    // The widest paragraph counts, since newlines break the text at any width.
    _naturalWidth = static_cast<int>(std::ceil(w));
    return *_naturalWidth;
}

QSize TextView::sizeHint() const {
    // Only explicit newlines count here; lines added by wrapping show up in heightForWidth.
    const int lines = _single ? 1 : static_cast<int>(_text.count(QLatin1Char('\n'))) + 1;
    const int h = _text.isEmpty() ? 0 : static_cast<int>(std::ceil(lines * lineStep()));
    return {naturalWidth(), h};
}

QSize TextView::minimumSizeHint() const {
    if (_single) return {0, sizeHint().height()};
    // Wrapped text may be squeezed to nothing by a layout; the paint then reports it as truncated.
    return {0, 0};
}

// In a view 100 high, two centred lines of step 30 start at (100 - 60) / 2 = 20; with an ascent of
// 22 the second baseline is at 20 + 30 + 22 = 72.
QPointF TextView::_lineOrigin(int index, int count, double advance, double step,
                              double ascentInLine) const {
    const double total = count * step;
    double y = 0;
    if (_alignment & Qt::AlignVCenter) y = (height() - total) / 2.0;
    if (_alignment & Qt::AlignBottom) y = height() - total;
    double x = 0;
    if (_alignment & Qt::AlignHCenter) x = (width() - advance) / 2.0;
    if (_alignment & Qt::AlignRight) x = width() - advance;
    // On whole device pixels: the glyphs then fall on the same pixels wherever the line is
    // drawn, in place or ahead on another thread.
    const qreal dpr = devicePixelRatioF();
    return {std::round(x * dpr) / dpr, std::round((y + index * step + ascentInLine) * dpr) / dpr};
}

// Every test runs before the first image is drawn, so a false return leaves the painter untouched
// for drawing in place.
bool TextView::_paintPrepared(QPainter& p) {
    const PreparedText::Measures* m = _preparedAt(width());
    const QColor color =
        _look.color.isValid() ? _look.color : palette().color(QPalette::WindowText);
    // The ink has its colour, background and pixel density fixed in it, so a difference in any of
    // them rules it out, as do a shadow and partial opacity.
    if (m == nullptr || _opacity != 1.0 || _look.shadowColor ||
        _backdrop != _prepared->background() || color != _prepared->look().color ||
        devicePixelRatioF() != _prepared->devicePixelRatio())
        return false;
    const std::vector<PreparedText::Ink>* ink = _prepared->ink();
    if (ink == nullptr || ink->size() != m->lines.size()) return false;
    const double step = _look.lineHeight ? *_look.lineHeight * _look.font.pixelSize() : m->height;
    const double ascentInLine = (step - m->height) / 2.0 + m->ascent;
    const int count = static_cast<int>(m->lines.size());
    const qreal dpr = devicePixelRatioF();
    // Each line's ink covers what is under it: lines whose ink meets are drawn in place.
    std::vector<QRect> boxes;
    for (int i = 0; i < count; ++i) {
        const QImage& image = (*ink)[static_cast<size_t>(i)].image;
        if (image.isNull()) {
            // An empty box keeps the indices of boxes and lines in step, and it intersects
            // nothing.
            boxes.emplace_back();
            continue;
        }
        const QPointF origin =
            _lineOrigin(i, count, m->lines[static_cast<size_t>(i)].advance, step, ascentInLine);
        // Boxes are in device pixels, as the images are; drawing divides by the ratio to return to
        // the painter's units.
        const QRect box(QPoint(qRound(origin.x() * dpr), qRound(origin.y() * dpr)) +
                            (*ink)[static_cast<size_t>(i)].offset,
                        image.size());
        for (const QRect& other : boxes)
            if (other.intersects(box)) return false;
        boxes.push_back(box);
    }
    for (int i = 0; i < count; ++i) {
        const QImage& image = (*ink)[static_cast<size_t>(i)].image;
        if (!image.isNull())
            p.drawImage(QPointF(boxes[static_cast<size_t>(i)].topLeft()) / dpr, image);
    }
    _paintedSize = _look.font.pixelSize();
    // Half a pixel of tolerance keeps rounding from counting as a cut.
    _truncated = count * step > height() + 0.5;
    return true;
}

void TextView::paintEvent(QPaintEvent*) {
    // Both flags describe the last paint only, so they are reset even when the text is empty.
    _truncated = false;
    _paintedPrepared = false;
    if (_text.isEmpty()) return;
    QPainter p(this);
    if (_paintPrepared(p)) {
        _paintedPrepared = true;
        return;
    }
    p.setOpacity(_opacity);
    QFont font = _look.font;
    // Shrinks one pixel at a time until the text fits or the minimum is reached; what is still too
    // wide is elided below.
    if (_single && _shrinkMin > 0) {
        while (font.pixelSize() > _shrinkMin &&
               QFontMetricsF(font).horizontalAdvance(_text) > width())
            font.setPixelSize(font.pixelSize() - 1);
    }
    _paintedSize = font.pixelSize();
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF fm(font);
    const double step = _look.lineHeight ? *_look.lineHeight * font.pixelSize() : fm.height();
    // Centres the glyphs in each line box, as a line height larger than the font does.
    const double ascentInLine = (step - fm.height()) / 2.0 + fm.ascent();

    std::vector<QString> texts;
    if (_single) {
        const QString elided = fm.elidedText(_text, Qt::ElideRight, width());
        _truncated = elided != _text;
        texts.push_back(elided);
    } else {
        std::vector<std::pair<int, int>> lines;
        layoutLines(width(), &lines);
        // Trimming drops the space left at a wrap, which would otherwise shift centred and
        // right-aligned lines.
        for (auto [start, len] : lines) texts.push_back(_text.mid(start, len).trimmed());
        if (texts.size() * step > height() + 0.5) _truncated = true;
    }
    const int count = static_cast<int>(texts.size());
    for (int i = 0; i < count; ++i) {
        const QString& line = texts[static_cast<size_t>(i)];
        const QPointF at = _lineOrigin(i, count, fm.horizontalAdvance(line), step, ascentInLine);
        if (_look.shadowColor) {
            // A soft shadow: the text drawn a few times around its place, faint.
            QColor sc = *_look.shadowColor;
            // A blur of 6 gives a spread of 2, so the line is drawn at the 24 places around its
            // own, each at 35 % of the shadow's alpha.
            const int spread = qMax(1, qRound(_look.shadowBlur / 3.0));
            sc.setAlphaF(static_cast<float>(sc.alphaF() * 0.35));
            p.setPen(sc);
            for (int dx = -spread; dx <= spread; ++dx)
                for (int dy = -spread; dy <= spread; ++dy)
                    if (dx != 0 || dy != 0) p.drawText(at + QPointF(dx, dy), line);
        }
        // Set again for each line, because the shadow leaves its own pen behind.
        p.setPen(_look.color.isValid() ? _look.color : palette().color(QPalette::WindowText));
        p.drawText(at, line);
    }
}

}  // namespace korvane::ui
