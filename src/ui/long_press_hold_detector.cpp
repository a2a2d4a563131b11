/*
 * Turns a long left-button press into a start callback and an end callback. Event filters on the
 * detector, its child and the surrounding window feed _press, _move and _release. A press starts a
 * single-shot timer, and the hold begins when that fires. Movement can drop the press only before
 * then; a hold ends through _release and _endHold.
 */
#include "ui/long_press_hold_detector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace korvane::ui {

LongPressHoldDetector::LongPressHoldDetector(std::function<void()> onHoldStart,
                                             std::function<void()> onHoldEnd, QWidget* child,
                                             QWidget* parent, std::optional<int> delayMs)
    : QWidget(parent),
      _onStart(std::move(onHoldStart)),
      _onEnd(std::move(onHoldEnd)),
      _child(child) {
    setObjectName(QStringLiteral("longPressHoldDetector"));
    _timer.setSingleShot(true);
    _timer.setInterval(
        delayMs.value_or(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (!_pressed || _holding) return;
        _holding = true;
        if (_onStart) _onStart();
    });
    if (_child) {
        _child->setParent(this);
        _child->installEventFilter(this);
    }
    installEventFilter(this);
    // Inside a larger window, that window's deactivation or hiding ends the press too.
    if (QWidget* w = window(); w != this) w->installEventFilter(this);
}

void LongPressHoldDetector::resizeEvent(QResizeEvent*) {
    if (_child) _child->setGeometry(rect());
}

// Taps on empty space count too.
void LongPressHoldDetector::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LongPressHoldDetector::_press(QPoint global) {
    _pressed = true;
    _pressAt = global;
    _timer.start();
}

void LongPressHoldDetector::_move(QPoint global) {
    // Moving away before the hold began is a drag, not a long press.
    if (_pressed && !_holding &&
        (global - _pressAt).manhattanLength() > QApplication::startDragDistance()) {
        // The later release finds _holding false, so a drag triggers neither callback.
        _pressed = false;
        _timer.stop();
    }
}

void LongPressHoldDetector::_release() {
    _pressed = false;
    _timer.stop();
    _endHold();
}

void LongPressHoldDetector::cancel() { _release(); }

void LongPressHoldDetector::_endHold() {
    if (!_holding) return;
    // Cleared before the callback runs, so a callback that calls cancel() does not trigger a
    // second end.
    _holding = false;
    if (_onEnd) _onEnd();
}

bool LongPressHoldDetector::eventFilter(QObject* watched, QEvent* e) {
    const bool mine = watched == this || watched == _child;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (mine && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                _press(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            break;
        case QEvent::MouseMove:
            if (mine) _move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            if (mine && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _release();
            break;
        case QEvent::TouchCancel:
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            // Several of these events can arrive for one cancellation; after the first, both flags
            // are false and the rest do nothing.
            if (_pressed || _holding) _release();
            break;
        default:
            break;
    }
    // Events are only observed, so the child still receives its own presses and releases.
    return false;
}

}  // namespace korvane::ui
