/*
 * Turns Qt's enter, leave, focus and key events into hover and focus flags, a subclass hook and
 * signals, and decides which keys click immediately. Each of the four pointer and focus handlers
 * lets the base class act first and then goes through one setter. Keys the options do not claim
 * fall through to QAbstractButton.
 */
#include "ui/interactive_button.h"

#include <QEnterEvent>
#include <QKeyEvent>

namespace korvane::ui {

namespace {

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

bool pressesAtOnce(ActivationKeys keys, int key) {
    switch (keys) {
        case ActivationKeys::standard:
            return false;
        case ActivationKeys::enterClicks:
            return isEnterKey(key);
        case ActivationKeys::allClick:
        case ActivationKeys::allAnimate:
            return isEnterKey(key) || key == Qt::Key_Space;
    }
    return false;
}

}  // namespace

InteractiveButton::InteractiveButton(InteractiveButtonOptions options, QWidget* parent)
    : QAbstractButton(parent), _options(options) {
    setFocusPolicy(_options.focusPolicy);
    if (_options.pointingCursor) setCursor(Qt::PointingHandCursor);
}

void InteractiveButton::setActionable(bool actionable) {
    setEnabled(actionable);
    // Enabling restores the policy from the options, so the options stay the one source for it.
    setFocusPolicy(actionable ? _options.focusPolicy : Qt::NoFocus);
}

void InteractiveButton::interactionChanged(InteractionChange) { update(); }

// The flag is stored before the hook and the signal, so code run by either reads the new state
// from isHovered() or isFocused().
void InteractiveButton::_set(InteractionChange change, bool on) {
    (change == InteractionChange::hover ? _hovered : _focused) = on;
    interactionChanged(change);
    if (change == InteractionChange::hover)
        emit hoverChanged(on);
    else
        emit focusChanged(on);
}

void InteractiveButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    _set(InteractionChange::hover, true);
}

void InteractiveButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    _set(InteractionChange::hover, false);
}

void InteractiveButton::focusInEvent(QFocusEvent* e) {
    QAbstractButton::focusInEvent(e);
    _set(InteractionChange::focus, true);
}

void InteractiveButton::focusOutEvent(QFocusEvent* e) {
    QAbstractButton::focusOutEvent(e);
    _set(InteractionChange::focus, false);
}

void InteractiveButton::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // A held key clicks once: its auto-repeated events skip this branch and go on below.
    if (!e->isAutoRepeat() && pressesAtOnce(_options.keys, key)) {
        if (_options.keys == ActivationKeys::allAnimate)
            animateClick();
        else
            click();
        e->accept();
        return;
    }
    if (_options.upDownToParent && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // An ignored key event is passed by Qt to the parent widget; calling the base class here
        // would let it move the focus itself.
        e->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

}  // namespace korvane::ui
