/*
 * Turns sideways drags and wheel movements over the pages into tab changes. It watches the whole
 * application's events and picks out those meant for itself or its descendants. A gesture does not
 * switch the page directly: _step moves the controller, whose indexChanged signal then sets the
 * current page, so tab bar and pages follow one index. Press, move and release share _pressed,
 * _swiped and _pressAt.
 */
#include "points/notification_pager.h"

#include "ui/custom_tab_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

namespace korvane::points {

NotificationPager::NotificationPager(QWidget* parent) : QStackedWidget(parent) {
    // The rows receive the mouse events, not the pager, so a filter on the application is what
    // lets it see a drag first.
    qApp->installEventFilter(this);
}

NotificationPager::~NotificationPager() { qApp->removeEventFilter(this); }

void NotificationPager::setController(ui::TabController* controller) {
    // Without this the previous controller, if still alive, would go on switching the pages.
    disconnect(_indexConnection);
    _controller = controller;
    if (controller == nullptr) return;
    _indexConnection = connect(controller, &ui::TabController::indexChanged, this,
                               [this](int index) { setCurrentIndex(index); });
    setCurrentIndex(controller->index());
}

void NotificationPager::_step(int delta) {
    if (!_controller) return;
    const int next = _controller->index() + delta;
    // There is no wrap-around: a swipe past the first or last tab does nothing.
    if (next >= 0 && next < _controller->length()) _controller->animateTo(next);
}

bool NotificationPager::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::Wheel)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr || (w != this && !isAncestorOf(w)) || !isVisible()) return false;
    if (type == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        const QPoint d = wheel->angleDelta();
        // A mostly vertical or exactly diagonal movement is left to the list's scrolling.
        if (std::abs(d.x()) <= std::abs(d.y())) return false;
        _wheelX += d.x();
        // Touchpads send small deltas, so they are added up: three of -40 reach -120 and move one
        // tab on. The sum then restarts at 0, so even a single -300 moves just one tab.
        if (std::abs(_wheelX) >= 120) {
            _step(_wheelX < 0 ? 1 : -1);
            _wheelX = 0;
        }
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(e);
    const QPoint at = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton) return false;
        _pressed = true;
        _swiped = false;
        _pressAt = at;
        return false;
    }
    if (!_pressed) return false;
    if (type == QEvent::MouseMove) {
        const QPoint d = at - _pressAt;
        // A drag of 60 across and 20 down counts, as 60 >= 48 and 60 > 40; with 30 down it does
        // not, as 60 > 60 fails. Once _swiped is set, further moves are swallowed and the drag
        // can't step again.
        if (!_swiped && std::abs(d.x()) >= swipeDistance() &&
            std::abs(d.x()) > 2 * std::abs(d.y())) {
            _swiped = true;
            // The row under the drag is no longer pressed, so the release opens nothing.
            if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setDown(false);
            _step(d.x() < 0 ? 1 : -1);
        }
        return _swiped;
    }
    // Release.
    _pressed = false;
    const bool swiped = _swiped;
    _swiped = false;
    if (swiped) {
        if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setDown(false);
    }
    // True keeps the release from the row, which would otherwise take it as a click.
    return swiped;
}

}  // namespace korvane::points
