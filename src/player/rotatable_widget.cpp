/*
 * Shows one child widget stretched over its whole area and refits it on every resize.
 */
#include "player/rotatable_widget.h"

namespace korvane {

RotatableWidget::RotatableWidget(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    if (_child) _child->setParent(this);
}

void RotatableWidget::resizeEvent(QResizeEvent*) {
    if (_child) _child->setGeometry(rect());
}

}  // namespace korvane
