#include "search/search_result_list.h"

#include "ui/ui_env.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace korvane::search {

SearchResultList::SearchResultList(int rowHeight, QWidget* parent)
    : QAbstractScrollArea(parent),
      _rowHeight(rowHeight),
      _anim(new QVariantAnimation(this)),
      _band(new QTimer(this)) {
    // Started by the first paint of the rows in view, so that the frame is not held for the
    // band. A timer, not a queued call: a queued call posted now would run in the same turn
    // of the loop.
    _band->setSingleShot(true);
    _band->setInterval(0);
    connect(_band, &QTimer::timeout, this, [this] { _layoutRows(true); });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    connect(_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    connect(_anim, &QVariantAnimation::finished, this, &SearchResultList::scrollFinished);
}

void SearchResultList::setRows(int count, RowFactory factory) {
    _anim->stop();
    for (QWidget* w : std::as_const(_rows)) delete w;
    _rows.clear();
    _count = std::max(0, count);
    _factory = std::move(factory);
    _updateRange();
    _layoutRows(false);
    viewport()->update();
}

bool SearchResultList::isAttached() const { return isVisible() && viewport()->height() > 0; }

int SearchResultList::offset() const { return verticalScrollBar()->value(); }

int SearchResultList::maximumOffset() const { return verticalScrollBar()->maximum(); }

int SearchResultList::targetOffsetFor(int index) const {
    const int target = rowTop(index) - qRound(viewport()->height() * kTargetFraction);
    return std::clamp(target, 0, maximumOffset());
}

void SearchResultList::scrollToRow(int index, bool animated) {
    if (_count == 0 || !isAttached()) return;
    const int target = targetOffsetFor(std::clamp(index, 0, _count - 1));
    _anim->stop();
    if (!animated || target == offset()) {
        verticalScrollBar()->setValue(target);
        emit scrollFinished();
        return;
    }
    _anim->setDuration(kScrollMs);
    _anim->setEasingCurve(QEasingCurve::InOutCubic);
    _anim->setStartValue(offset());
    _anim->setEndValue(target);
    _anim->start();
}

void SearchResultList::_updateRange() {
    const int total = _count == 0 ? 0 : _count * (_rowHeight + kDivider) - kDivider;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void SearchResultList::_layoutRows(bool withBand) {
    const int h = viewport()->height();
    const int w = viewport()->width();
    // A hidden list makes its rows when it is shown.
    if (h <= 0 || _count == 0 || !_factory || !isVisible()) return;
    // The rows in view first; the half view either side (so a scroll step finds its rows
    // made) follows on a later turn of the loop, after their first frame.
    _bandWanted = !withBand;
    const int stride = _rowHeight + kDivider;
    const int band = withBand ? h / 2 : 0;
    const int top = std::max(0, offset() - band);
    const int bottom = offset() + h + band;
    const int first = std::clamp(top / stride, 0, _count - 1);
    const int last = std::clamp(bottom / stride, 0, _count - 1);
    // Rows that left the band go; those that came in are made.
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (withBand && (it.key() < first || it.key() > last)) {
            delete it.value();
            it = _rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        QWidget* row = _rows.value(i);
        if (row == nullptr) {
            row = _factory(i, viewport());
            if (row == nullptr) continue;
            _rows.insert(i, row);
            row->show();
        }
        row->setGeometry(0, rowTop(i) - offset(), w, _rowHeight);
    }
    // Rows kept from the band outside this range follow the offset too.
    if (!withBand)
        for (auto it = _rows.begin(); it != _rows.end(); ++it)
            if (it.key() < first || it.key() > last)
                it.value()->setGeometry(0, rowTop(it.key()) - offset(), w, _rowHeight);
}

void SearchResultList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    _updateRange();
    _layoutRows(false);
}

void SearchResultList::scrollContentsBy(int, int) {
    _layoutRows(true);
    viewport()->update();
}

void SearchResultList::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    _updateRange();
    _layoutRows(false);
}

bool SearchResultList::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Paint) {
        if (_bandWanted) {
            _bandWanted = false;
            _band->start();
        }
        QPainter p(viewport());
        const int stride = _rowHeight + kDivider;
        const int h = viewport()->height();
        for (int i = std::max(0, offset() / stride); i < _count - 1; ++i) {
            const int y = rowTop(i) + _rowHeight - offset();
            if (y > h) break;
            p.fillRect(QRect(0, y, viewport()->width(), kDivider), ui::argb(0xFF2A2B30));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

}  // namespace korvane::search
