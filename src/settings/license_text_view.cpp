/*
 * Lays out, stacks and paints a column of paragraphs inside a scroll area. append() lays out one
 * paragraph and places it below the last. A change of style or width marks the existing ones
 * stale, and _relayoutStep() works through them, queuing itself on the event loop until _staleFrom
 * is -1 again. _layOut() yields only heights; _placeFrom() turns them into content coordinates, so
 * it must follow any new layout before the scroll range is set or anything is painted.
 */
#include "settings/license_text_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane::settings {

struct LicenseTextView::Paragraph {
    // As given, with '\n' kept; the layout holds a copy with other line separators.
    QString text;
    int indent = 0;
    bool ruleAbove = false;
    bool continuation = false;
    QTextLayout layout;
    // -1 equals no real width, since _textWidth() is at least 1, so it forces a new layout.
    double laidWidth = -1;  // the width it was laid out at
    double textHeight = 0;
    double top = 0;      // where its block starts (its divider, or its gap)
    double ruleY = 0;    // its divider's line
    double textTop = 0;  // where its text starts
    double bottom = 0;

    [[nodiscard]] bool heading() const { return indent < 0; }
};

LicenseTextView::LicenseTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}

// Defined here because destroying the unique_ptrs needs the complete Paragraph, which the header
// only declares.
LicenseTextView::~LicenseTextView() = default;

void LicenseTextView::setStyle(const Style& style) {
    _style = style;
    verticalScrollBar()->setSingleStep(std::max(1, QFontMetrics(_style.text).height() * 2));
    // Everything again at the new sizes, a slice per turn.
    for (auto& p : _paragraphs) p->laidWidth = -1;
    _staleFrom = _paragraphs.empty() ? -1 : 0;
    _laidWidth = _textWidth();
    _relayoutStep();
}

QString LicenseTextView::paragraphText(int i) const {
    return i >= 0 && i < paragraphCount() ? _paragraphs[size_t(i)]->text : QString();
}

bool LicenseTextView::isHeading(int i) const {
    return i >= 0 && i < paragraphCount() && _paragraphs[size_t(i)]->heading();
}

// The x range comes from the lines themselves, because a centred heading is narrower than the
// width it was laid out in. An index out of range gives an empty rectangle.
QRectF LicenseTextView::textRect(int i) const {
    if (i < 0 || i >= paragraphCount()) return {};
    const Paragraph& p = *_paragraphs[size_t(i)];
    QRectF r = p.layout.boundingRect();
    // The lines as drawn: the layout's own alignment inside the width it was given.
    double left = r.right();
    double right = r.left();
    for (int l = 0; l < p.layout.lineCount(); ++l) {
        const QTextLine line = p.layout.lineAt(l);
        const double x = line.cursorToX(line.textStart());
        left = std::min(left, x);
        right = std::max(right, x + line.naturalTextWidth());
    }
    const double x0 = _style.sidePadding + (p.heading() ? 0 : _style.indent * p.indent);
    return {x0 + left, p.textTop, std::max(0.0, right - left), p.textHeight};
}

double LicenseTextView::_textWidth() const {
    return std::max(1.0, viewport()->width() - 2 * _style.sidePadding);
}

// Wraps the text into lines stacked from y = 0 and records height and width. The indent narrows
// the lines: at width 400 with a 16 px step, level 2 wraps at 368. Neither top nor bottom is
// touched here.
void LicenseTextView::_layOut(Paragraph& p, double width) const {
    const double inset = p.heading() ? 0 : _style.indent * std::max(0, p.indent);
    const double lineWidth = std::max(1.0, width - inset);
    p.layout.setFont(p.heading() ? _style.heading : _style.text);
    QTextOption option(p.heading() ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.layout.setTextOption(option);
    p.layout.setCacheEnabled(true);
    p.layout.beginLayout();
    double y = 0;
    for (QTextLine line = p.layout.createLine(); line.isValid(); line = p.layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    p.layout.endLayout();
    p.textHeight = std::ceil(y);
    p.laidWidth = width;
}

// Stacks the blocks from index to the end, starting at the bottom of the one before, and sets the
// total height. With the default style, a first heading under a divider has its line at 0 and,
// after 1 px for the line and a 16 px gap, its text at 17; if that is 20 high, the block ends at
// 37. An ordinary paragraph after it starts its text at 45.
void LicenseTextView::_placeFrom(int index) {
    double y = index > 0 ? _paragraphs[size_t(index - 1)]->bottom : 0;
    for (size_t i = size_t(std::max(0, index)); i < _paragraphs.size(); ++i) {
        Paragraph& p = *_paragraphs[i];
        p.top = y;
        if (p.ruleAbove) {
            if (i > 0) y += _style.ruleGap;
            p.ruleY = y;
            y += 1;
        }
        if (!p.continuation) y += p.heading() ? _style.headingGap : _style.paragraphGap;
        p.textTop = y;
        y += p.textHeight;
        p.bottom = y;
    }
    _height = y;
}

void LicenseTextView::append(const QString& text, int indent, bool ruleAbove, bool continuation) {
    auto p = std::make_unique<Paragraph>();
    p->text = text;
    p->indent = indent;
    p->ruleAbove = ruleAbove;
    // A divider starts a new block, so it overrides the continuation and the gap is kept.
    p->continuation = continuation && !ruleAbove;
    // A line break inside a paragraph stays one (the layout breaks only at this one).
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    p->layout.setText(laid);
    const double width = _textWidth();
    if (_staleFrom < 0 && _laidWidth < 0) _laidWidth = width;
    // Uses the width the others have or are being brought to, so a relayout still in progress
    // skips this paragraph.
    _layOut(*p, _laidWidth > 0 ? _laidWidth : width);
    _paragraphs.push_back(std::move(p));
    const int index = paragraphCount() - 1;
    _placeFrom(index);
    _updateScrollRange();
    // Only what is in view is drawn again.
    const Paragraph& added = *_paragraphs.back();
    const int offset = verticalScrollBar()->value();
    // Content coordinates become viewport ones by taking off the scroll offset; the extra pixel
    // covers what rounding the top down can lose.
    const QRect area(0, int(std::floor(added.top)) - offset, viewport()->width(),
                     int(std::ceil(added.bottom - added.top)) + 1);
    if (area.intersects(viewport()->rect())) viewport()->update(area);
}

void LicenseTextView::_updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(std::max(1, page));
    // Rounded up so the last fraction of a pixel can be reached: content 1000.4 high in a 300 px
    // viewport scrolls to 701.
    bar->setRange(0, std::max(0, int(std::ceil(_height)) - page));
}

// A binary search, which relies on the bottoms never decreasing from one paragraph to the next.
// With bottoms 37 and 65, y = 37 gives index 1, since a block ending exactly at y shows nothing
// below it. Past the end it returns paragraphCount().
int LicenseTextView::_firstAt(double y) const {
    // The first paragraph whose block ends below y.
    const auto it = std::upper_bound(
        _paragraphs.begin(), _paragraphs.end(), y,
        [](double value, const std::unique_ptr<Paragraph>& p) { return value < p->bottom; });
    return int(it - _paragraphs.begin());
}

void LicenseTextView::paintEvent(QPaintEvent* e) {
    QPainter painter(viewport());
    const int offset = verticalScrollBar()->value();
    const QRect exposed = e->rect();
    const double top = exposed.top() + offset;
    // QRect::bottom() is the last row inside the rectangle, so one more makes the bound exclusive.
    const double bottom = exposed.bottom() + 1 + offset;
    int painted = 0;
    for (int i = _firstAt(top); i < paragraphCount(); ++i) {
        const Paragraph& p = *_paragraphs[size_t(i)];
        if (p.top >= bottom) break;
        if (p.ruleAbove) {
            painter.fillRect(QRectF(_style.sidePadding, p.ruleY - offset, _textWidth(), 1),
                             _style.rule);
        }
        const double x =
            _style.sidePadding + (p.heading() ? 0 : _style.indent * std::max(0, p.indent));
        painter.setPen(_style.color);
        p.layout.draw(&painter, QPointF(x, p.textTop - offset));
        ++painted;
    }
    _lastPainted = painted;
}

void LicenseTextView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    const double width = _textWidth();
    // A change of height alone leaves the line breaks valid and needs just the new scroll range.
    if (!_paragraphs.empty() && width != _laidWidth) {
        _laidWidth = width;
        // What is in view now first, so the eye never sees a stale line; the rest follows.
        const int offset = verticalScrollBar()->value();
        const int first = _firstAt(offset);
        for (int i = first; i < paragraphCount(); ++i) {
            Paragraph& p = *_paragraphs[size_t(i)];
            if (p.top >= offset + viewport()->height()) break;
            _layOut(p, width);
        }
        _placeFrom(first);
        // Starts at 0 because the paragraphs above the view are stale too; those just laid out are
        // skipped by their width.
        _staleFrom = 0;
        _relayoutStep();
    } else if (_laidWidth < 0) {
        _laidWidth = width;
    }
    _updateScrollRange();
    viewport()->update();
}

// Lays out stale paragraphs until the character budget is spent, then places them and everything
// after. The budget is tested before a paragraph, not inside it: after one of 1500 characters 547
// remain, so a following one of 900 is still done whole. The 1 added per paragraph lets empty ones
// count as well.
void LicenseTextView::_relayoutStep() {
    _relayoutQueued = false;
    if (_staleFrom < 0) return;
    const double width = _laidWidth > 0 ? _laidWidth : _textWidth();
    int budget = kRelayoutSliceChars;
    const int from = _staleFrom;
    int i = _staleFrom;
    for (; i < paragraphCount() && budget > 0; ++i) {
        Paragraph& p = *_paragraphs[size_t(i)];
        if (p.laidWidth == width) continue;
        _layOut(p, width);
        budget -= int(p.text.size()) + 1;
    }
    _staleFrom = i < paragraphCount() ? i : -1;
    _placeFrom(from);
    _updateScrollRange();
    viewport()->update();
    if (_staleFrom >= 0 && !_relayoutQueued) {
        _relayoutQueued = true;
        QPointer<LicenseTextView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->_relayoutStep();
        });
    }
}

// Painting reads the scroll bar's value itself, so a repaint is all that scrolling takes.
void LicenseTextView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace korvane::settings
