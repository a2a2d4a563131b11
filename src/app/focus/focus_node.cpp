/*
 * Keeps weak pointers to the attached widget and to the last widget focused inside it, so either
 * may be destroyed at any time. The skip and scope flags live in the node and are written to the
 * widget as properties when it is attached or a setter runs. For a scope, canRequestFocus() and
 * requestFocus() both ask _scopeTarget() where the focus would land.
 */
#include "app/focus/focus_node.h"

#include "app/focus/directional_focus.h"

#include <QApplication>

namespace korvane {

FocusNode::FocusNode(QString label, QObject* parent) : QObject(parent), _label(std::move(label)) {
    setObjectName(_label);
}

void FocusNode::attach(QWidget* widget) {
    _widget = widget;
    _lastFocusedInside.clear();
    if (widget != nullptr) {
        focus::setSkipTraversal(widget, _skipTraversal);
        if (_scope) focus::setFocusScope(widget);
    }
}

void FocusNode::detach() {
    _widget.clear();
    _lastFocusedInside.clear();
}

QWidget* FocusNode::_scopeTarget() const {
    if (!_widget || !_widget->isVisible() || !_widget->isEnabled()) return nullptr;
    // The remembered widget may have moved to another parent, been hidden or been disabled since,
    // so it is checked afresh.
    if (_lastFocusedInside && _widget->isAncestorOf(_lastFocusedInside) &&
        focus::canTakeFocus(_lastFocusedInside))
        return _lastFocusedInside.data();
    return focus::firstInReadingOrder(_widget);
}

bool FocusNode::canRequestFocus() const {
    if (!_canRequestFocus || !_widget) return false;
    return _scope ? _scopeTarget() != nullptr : focus::canTakeFocus(_widget);
}

bool FocusNode::hasFocus() const {
    QWidget* f = QApplication::focusWidget();
    return _widget && f != nullptr && (f == _widget || _widget->isAncestorOf(f));
}

bool FocusNode::requestFocus() {
    if (!_canRequestFocus || !_widget || !_widget->isVisible() || !_widget->isEnabled())
        return false;
    if (_scope) {
        QWidget* target = _scopeTarget();
        if (target == nullptr) return false;
        target->setFocus(Qt::OtherFocusReason);
        return true;
    }
    _widget->setFocus(Qt::OtherFocusReason);
    return true;
}

void FocusNode::setCanRequestFocus(bool can) { _canRequestFocus = can; }

void FocusNode::setScope(bool scope) {
    // Also keeps a repeated call from connecting the watch twice.
    if (_scope == scope) return;
    _scope = scope;
    if (_widget) focus::setFocusScope(_widget, scope);
    if (!scope) {
        disconnect(_focusWatch);
        _lastFocusedInside.clear();
        return;
    }
    // Remembers where the focus was inside, so that coming back lands there again.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // `now` is null when the application loses the focus; the memory is kept then. A widget is
        // not its own ancestor, so the scope widget itself is never remembered.
        if (now != nullptr && _widget && _widget->isAncestorOf(now)) _lastFocusedInside = now;
    });
}

void FocusNode::setSkipTraversal(bool skip) {
    _skipTraversal = skip;
    if (_widget) focus::setSkipTraversal(_widget, skip);
}

}  // namespace korvane
