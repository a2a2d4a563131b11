#include "app/focus/focus_node.h"

#include "app/focus/directional_focus.h"

#include <QApplication>

namespace korvane {

FocusNode::FocusNode(QString label, QObject* parent) : QObject(parent), _label(std::move(label)) {
    setObjectName(_label);
}

void FocusNode::attach(QWidget* widget) {
    _widget = widget;
    if (widget != nullptr) focus::setSkipTraversal(widget, _skipTraversal);
}

void FocusNode::detach() { _widget.clear(); }

bool FocusNode::canRequestFocus() const { return _widget && focus::canTakeFocus(_widget); }

bool FocusNode::hasFocus() const {
    QWidget* f = QApplication::focusWidget();
    return _widget && f != nullptr && (f == _widget || _widget->isAncestorOf(f));
}

bool FocusNode::requestFocus() {
    if (!_widget || !_widget->isVisible() || !_widget->isEnabled()) return false;
    _widget->setFocus(Qt::OtherFocusReason);
    return true;
}

void FocusNode::setSkipTraversal(bool skip) {
    _skipTraversal = skip;
    if (_widget) focus::setSkipTraversal(_widget, skip);
}

}  // namespace korvane
