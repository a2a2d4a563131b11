/*
 * Lays a pair of fading arrows over the ends of a horizontally scrolling area and moves it by
 * roughly a page per click. A click goes to the row's step, which gets a position from
 * scrollStepTarget and animates the scroll bar's value to it. Changes of the bar's value or range,
 * resizing, and the pointer entering or leaving lead through _refresh to _retarget, where an arrow
 * settles its opacity and whether it takes the mouse.
 */
#include "ui/horizontal_scroll_buttons.h"

#include "ui/easing.h"
#include "ui/icons.h"
#include "ui/ui_env.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

// Without a positive item extent a step is 80% of the viewport. Otherwise it moves by as many
// whole items as fit, at least one, and lands on an item's edge unless clamped: with items of 120
// and a viewport of 500, n is 4, so from offset 130 (k = 1) right gives 5 * 120 = 600, and left
// gives -360, clamped to 0.
double scrollStepTarget(double offset, double viewport, double maxExtent,
                        std::optional<double> itemExtent, bool right) {
    double target = 0;
    if (!itemExtent || *itemExtent <= 0) {
        target = offset + (right ? 1.0 : -1.0) * viewport * 0.8;
    } else {
        const double e = *itemExtent;
        const double n = std::clamp(std::floor(viewport / e), 1.0, 9999.0);
        const double k = std::floor(offset / e);
        target = (right ? (k + n) : (k - n)) * e;
    }
    // A negative maxExtent is raised to 0 because std::clamp needs its lower bound not to exceed
    // the upper.
    return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

// ---------------------------------------------------------------------------------------------

ScrollArrowButton::ScrollArrowButton(HorizontalScrollButtons* owner, bool right)
    // The row, not its arrows, is the keyboard's and the remote's stop.
    : InteractiveButton({.focusPolicy = Qt::NoFocus}, owner), _owner(owner), _right(right) {
    setObjectName(right ? QStringLiteral("scrollRightButton") : QStringLiteral("scrollLeftButton"));
    for (QVariantAnimation* a : {&_fade, &_scale}) {
        a->setDuration(150);
        connect(a, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    _fade.setStartValue(0.0);
    _fade.setEndValue(0.0);
    _scale.setStartValue(1.0);
    _scale.setEndValue(1.0);
    connect(this, &QAbstractButton::clicked, this, [this] { _owner->step(_right); });
}

double ScrollArrowButton::opacity() const {
    const QVariant v = _fade.currentValue();
    return v.isValid() ? v.toDouble() : 0.0;
}

double ScrollArrowButton::chevronScale() const {
    const QVariant v = _scale.currentValue();
    return v.isValid() ? v.toDouble() : 1.0;
}

double ScrollArrowButton::targetOpacity() const {
    const bool can = _right ? _owner->canScrollRight() : _owner->canScrollLeft();
    return (_owner->areaHovered() && can) ? 1.0 : 0.0;
}

void ScrollArrowButton::_retarget() {
    const bool can = _right ? _owner->canScrollRight() : _owner->canScrollLeft();
    // A direction that cannot scroll lets the pointer through to the row.
    setAttribute(Qt::WA_TransparentForMouseEvents, !can);
    const double t = targetOpacity();
    // The end value doubles as the last requested target, so the repeated calls made while the bar
    // scrolls do not restart a fade already heading there. A new target starts from the current
    // opacity, which avoids a jump when the direction reverses half-way.
    if (_fade.endValue().toDouble() != t) {
        _fade.stop();
        _fade.setStartValue(opacity());
        _fade.setEndValue(t);
        _fade.start();
    }
    const double s = isHovered() ? 1.4 : 1.0;
    if (_scale.endValue().toDouble() != s) {
        _scale.stop();
        _scale.setStartValue(chevronScale());
        _scale.setEndValue(s);
        _scale.start();
    }
}

void ScrollArrowButton::paintEvent(QPaintEvent*) {
    const double o = opacity();
    if (o <= 0.0) return;
    QPainter p(this);
    p.setOpacity(o);
    // From the outer edge inwards: shade at alpha 178, still 178 at 0.7, clear at the inner edge.
    QLinearGradient g(_right ? QPointF(width(), 0) : QPointF(0, 0),
                      _right ? QPointF(0, 0) : QPointF(width(), 0));
    QColor a = _owner->shadeColor();
    a.setAlpha(178);
    // The same colour at alpha 0, so the shade fades out without shifting towards another hue.
    QColor z = a;
    z.setAlpha(0);
    g.setColorAt(0.0, a);
    g.setColorAt(0.7, a);
    g.setColorAt(1.0, z);
    p.fillRect(rect(), g);
    const double side = 24 * chevronScale();
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    paintGlyph(p, _right ? Glyph::chevronRight : Glyph::chevronLeft, box, Qt::white);
}

void ScrollArrowButton::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::hover) _retarget();
}

// ---------------------------------------------------------------------------------------------

HorizontalScrollButtons::HorizontalScrollButtons(QAbstractScrollArea* child,
                                                 std::optional<double> itemExtent,
                                                 std::optional<QColor> shadeColor, QWidget* parent)
    : QWidget(parent),
      _child(child),
      _itemExtent(itemExtent),
      _shade(shadeColor.value_or(QColor(Qt::black))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Off the desktop the row is just a layout around its child: no arrows or animation are made,
    // and step, _refresh and resizeEvent return early.
    if (!isDesktop()) return;
    _left = new ScrollArrowButton(this, false);
    _right = new ScrollArrowButton(this, true);
    // Animating the bar's own value makes valueChanged fire along the way, so the arrows update
    // while the row is still moving.
    _anim = new QPropertyAnimation(child->horizontalScrollBar(), "value", this);
    _anim->setDuration(300);
    _anim->setEasingCurve(easeInOut());
    QScrollBar* bar = child->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &HorizontalScrollButtons::_refresh);
    connect(bar, &QScrollBar::rangeChanged, this, &HorizontalScrollButtons::_refresh);
    _refresh();
}

bool HorizontalScrollButtons::canScrollLeft() const {
    return _child && _child->horizontalScrollBar()->value() > 0.5;
}

bool HorizontalScrollButtons::canScrollRight() const {
    if (!_child) return false;
    const QScrollBar* bar = _child->horizontalScrollBar();
    // The bar holds integers, so the half-unit margin means at least one unit is left to scroll.
    return bar->value() < bar->maximum() - 0.5;
}

void HorizontalScrollButtons::step(bool right) {
    if (!_child || _anim == nullptr) return;
    QScrollBar* bar = _child->horizontalScrollBar();
    const double target = scrollStepTarget(bar->value(), _child->viewport()->width(),
                                           bar->maximum(), _itemExtent, right);
    // A click during a run replaces it, and the new target is counted from where the bar stands
    // now, not from the old target.
    _anim->stop();
    _anim->setStartValue(bar->value());
    _anim->setEndValue(static_cast<int>(std::lround(target)));
    _anim->start();
}

int HorizontalScrollButtons::scrollTarget() const {
    // During a run this is where the row will come to rest; otherwise it is the present position.
    if (_anim != nullptr && _anim->state() == QAbstractAnimation::Running)
        return _anim->endValue().toInt();
    return _child ? _child->horizontalScrollBar()->value() : 0;
}

void HorizontalScrollButtons::_refresh() {
    if (_left == nullptr) return;
    _left->_retarget();
    _right->_retarget();
}

void HorizontalScrollButtons::resizeEvent(QResizeEvent*) {
    if (_left == nullptr) return;
    _left->setGeometry(0, 0, 46, height());
    _right->setGeometry(width() - 56, 0, 56, height());
    // Raised so that the arrows stay above the scroll area, which shares this parent and fills it.
    _left->raise();
    _right->raise();
    _refresh();
}

void HorizontalScrollButtons::enterEvent(QEnterEvent* e) {
    // Moving on to an arrow, a child of this widget, does not count as leaving, so the arrows stay
    // visible under the pointer.
    _areaHovered = true;
    _refresh();
    QWidget::enterEvent(e);
}

void HorizontalScrollButtons::leaveEvent(QEvent* e) {
    _areaHovered = false;
    _refresh();
    QWidget::leaveEvent(e);
}

}  // namespace korvane::ui
