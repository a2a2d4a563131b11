#include "search/search_result_pager.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane::search {

SearchResultPager::SearchResultPager(QWidget* parent)
    : QWidget(parent), _anim(new QVariantAnimation(this)), _neighbours(new QTimer(this)) {
    setObjectName(QStringLiteral("channelPager"));
    // Started by the first paint after the page shown was made, so that the frame is not
    // held for them. A timer, not a queued call: a queued call posted now would run in the
    // same turn of the loop.
    _neighbours->setSingleShot(true);
    _neighbours->setInterval(0);
    connect(_neighbours, &QTimer::timeout, this, [this] {
        _neighboursWanted = false;
        _deleteRetired();
        _ensurePages(true);
        _layout();
    });
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _position = v.toDouble();
        _ensurePages();
        _layout();
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        _position = _target;
        _ensurePages();
        _layout();
        emit settled(_target);
    });
}

SearchResultPager::~SearchResultPager() { _deleteRetired(); }

void SearchResultPager::_deleteRetired() {
    for (QWidget* w : _retired) delete w;
    _retired.clear();
}

void SearchResultPager::setPages(int count, int current, PageFactory factory) {
    _anim->stop();
    // Shown, the old pages go after the new ones' first frame; hidden, no frame waits.
    for (auto& [index, w] : _pages) {
        if (isVisible()) {
            w->hide();
            _retired.push_back(w);
        } else {
            delete w;
        }
    }
    _pages.clear();
    _count = std::max(0, count);
    _target = _count == 0 ? 0 : std::clamp(current, 0, _count - 1);
    _position = _target;
    _factory = std::move(factory);
    _ensurePages();
    _layout();
}

QWidget* SearchResultPager::page(int index) const {
    const auto it = _pages.find(index);
    return it == _pages.end() ? nullptr : it->second;
}

void SearchResultPager::moveTo(int page, int durationMs) {
    if (_count == 0) return;
    page = std::clamp(page, 0, _count - 1);
    _anim->stop();
    _target = page;
    if (durationMs <= 0 || std::abs(_position - page) < 1e-9) {
        _position = page;
        _ensurePages();
        _layout();
        if (durationMs > 0) emit settled(page);
        return;
    }
    _anim->setDuration(durationMs);
    _anim->setStartValue(_position);
    _anim->setEndValue(double(page));
    _anim->start();
}

void SearchResultPager::_ensurePages(bool withNeighbours) {
    if (!_factory || _count == 0) return;
    // The pages on screen now (two while moving) at once; the neighbours of the target on a
    // later turn of the loop, after the first frame of the page shown.
    if (!withNeighbours) _neighboursWanted = true;
    const int near = withNeighbours ? 1 : 0;
    const int lo = std::max(0, std::min(int(std::floor(_position)), _target - near));
    const int hi = std::min(_count - 1, std::max(int(std::ceil(_position)), _target + near));
    // Pages are dropped only with the neighbours' range: a page kept stays until then.
    const int keepLo = std::max(0, std::min(int(std::floor(_position)), _target - 1));
    const int keepHi = std::min(_count - 1, std::max(int(std::ceil(_position)), _target + 1));
    for (auto it = _pages.begin(); it != _pages.end();) {
        if (it->first < keepLo || it->first > keepHi) {
            delete it->second;
            it = _pages.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = lo; i <= hi; ++i) {
        if (_pages.count(i) != 0) continue;
        QWidget* w = _factory(i, this);
        if (w == nullptr) continue;
        _pages.emplace(i, w);
        w->show();
    }
}

void SearchResultPager::_layout() {
    const int w = width();
    for (auto& [index, page] : _pages)
        page->setGeometry(qRound((index - _position) * w), 0, w, height());
}

void SearchResultPager::resizeEvent(QResizeEvent*) { _layout(); }

bool SearchResultPager::event(QEvent* e) {
    if (e->type() == QEvent::Paint && _neighboursWanted) {
        _neighboursWanted = false;
        _neighbours->start();
    }
    return QWidget::event(e);
}

}  // namespace korvane::search
