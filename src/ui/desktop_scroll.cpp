/*
 * Keeps a page at a minimum size inside a smaller window by sliding it under two floating scroll
 * bars, and brings the focused widget into view. The bars hold the offset: wheel and focus
 * handling set their values, and a value change, like a resize, runs _place(), which moves the
 * page. Separately, on the TV edition the focused widget is aligned inside ordinary scroll areas
 * with short animations. The orientation functions do nothing, because isThisPhone() returns
 * false.
 */
#include "ui/desktop_scroll.h"

#include "ui/easing.h"
#include "ui/ui_env.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace korvane::ui {

namespace {
constexpr int kBar = 10;
}

DesktopScrollView::DesktopScrollView(QWidget* page, QWidget* parent)
    : QWidget(parent), _page(page) {
    setObjectName(QStringLiteral("desktopScroll"));
    page->setParent(this);
    _h = new QScrollBar(Qt::Horizontal, this);
    _v = new QScrollBar(Qt::Vertical, this);
    // Drawn by the app's style, like every scroll bar of the app.
    for (QScrollBar* b : {_h, _v})
        connect(b, &QScrollBar::valueChanged, this, [this] { _place(); });
    // Focus can move to a widget that is scrolled out, so focus changes of the whole application
    // are watched and those outside this page ignored.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && _page && _page->isAncestorOf(now)) ensureVisible(now);
    });
}

void DesktopScrollView::_place() {
    if (!_page) return;
    const int boxW = std::max(width(), static_cast<int>(kMinWidth));
    const int boxH = std::max(height(), static_cast<int>(kMinHeight));
    // At 1000 px wide the page stays 1224 wide and the range is 0 to 224. In a wide enough window
    // the range shrinks to 0, which pulls an old offset back before the page is placed below.
    _h->setRange(0, std::max(0, boxW - width()));
    _h->setPageStep(width());
    _v->setRange(0, std::max(0, boxH - height()));
    _v->setPageStep(height());
    _h->setVisible(scrollsHorizontally());
    _v->setVisible(scrollsVertically());
    _page->setGeometry(-_h->value(), -_v->value(), boxW, boxH);
    _h->setGeometry(0, height() - kBar, width() - (scrollsVertically() ? kBar : 0), kBar);
    _v->setGeometry(width() - kBar, 0, kBar, height() - (scrollsHorizontally() ? kBar : 0));
    _h->raise();
    _v->raise();
}

void DesktopScrollView::resizeEvent(QResizeEvent*) { _place(); }

void DesktopScrollView::wheelEvent(QWheelEvent* e) {
    QPoint d = e->angleDelta();
    // Shift turns the wheel sideways by swapping the axes. A usual notch of 120 moves a bar by 60
    // px, and setValue() clamps at the ends.
    if (e->modifiers() & Qt::ShiftModifier) d = QPoint(d.y(), d.x());
    bool used = false;
    if (d.y() != 0 && scrollsVertically()) {
        _v->setValue(_v->value() - d.y() / 2);
        used = true;
    } else if (d.y() != 0 && scrollsHorizontally()) {
        _h->setValue(_h->value() - d.y() / 2);
        used = true;
    }
    if (d.x() != 0 && scrollsHorizontally()) {
        _h->setValue(_h->value() - d.x() / 2);
        used = true;
    }
    e->setAccepted(used);
}

void DesktopScrollView::ensureVisible(QWidget* widget) {
    if (!_page || widget == nullptr) return;
    const QRect r(widget->mapTo(_page, QPoint(0, 0)), widget->size());
    // QRect::right() is the last pixel inside, hence the + 1 below: in a 1000 px view a widget
    // spanning 1100 to 1199 gives 1199 - 1000 + 1 = 200.
    const QRect view(_h->value(), _v->value(), width(), height());
    if (r.left() < view.left())
        _h->setValue(r.left());
    else if (r.right() > view.right())
        _h->setValue(r.right() - width() + 1);
    if (r.top() < view.top())
        _v->setValue(r.top());
    else if (r.bottom() > view.bottom())
        _v->setValue(r.bottom() - height() + 1);
}

QWidget* withDesktopScroll(QWidget* page) {
    if (!isDesktop()) return page;
    return new DesktopScrollView(page);
}

namespace {

void animateBar(QScrollBar* bar, int target) {
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (bar->value() == target) return;
    auto* a = new QPropertyAnimation(bar, "value", bar);
    a->setDuration(150);
    a->setEasingCurve(easeOut());
    a->setStartValue(bar->value());
    a->setEndValue(target);
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

void reensureFocusVisible() {
    if (!isTv()) return;
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused) return;
    // The zero timer waits for the event loop, and with `focused` as its context it is dropped if
    // that widget is destroyed first.
    QTimer::singleShot(0, focused, [focused] {
        if (!focused) return;
        for (QWidget* w = focused->parentWidget(); w != nullptr; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (area == nullptr) continue;
            QWidget* viewport = area->viewport();
            // Focus may sit in a part of the area outside its viewport, such as a scroll bar; then
            // there is nothing to align.
            if (!viewport->isAncestorOf(focused)) continue;
            // The position is relative to the visible part, so it is added to the current value:
            // value 300 and y 120 give a target of 420.
            const QPoint at = focused->mapTo(viewport, QPoint(0, 0));
            if (area->verticalScrollBar()->maximum() > 0)
                animateBar(area->verticalScrollBar(), area->verticalScrollBar()->value() + at.y());
            if (area->horizontalScrollBar()->maximum() > 0)
                animateBar(area->horizontalScrollBar(),
                           area->horizontalScrollBar()->value() + at.x());
        }
    });
}

bool isThisPhone() { return false; }

void lockOrientation() {
    // Only a phone locks its orientation to portrait.
    if (!isThisPhone()) return;
}

void unlockOrientation() {
    if (!isThisPhone()) return;
}

QWidget* orientationLockerView(QWidget* child) {
    lockOrientation();
    return child;
}

}  // namespace korvane::ui
