/*
 * Walks up from a widget and moves the bars of each scroll area whose content holds it, inner
 * areas first. Each target comes from the widget's place in that area's content, so it does not
 * depend on how far the area is scrolled already.
 */
#include "ui/scroll_into_view.h"

#include "ui/easing.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

void animateScroll(QScrollBar* bar, int value, std::chrono::milliseconds duration) {
    if (bar->value() == value) return;
    // A new request replaces a running one instead of fighting it.
    for (auto* running :
         bar->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        running->stop();
    if (duration.count() <= 0) {
        bar->setValue(value);
        return;
    }
    // The bar is the parent, which is how the next request finds this animation to stop it;
    // stopping also deletes it.
    auto* a = new QPropertyAnimation(bar, "value", bar);
    a->setDuration(static_cast<int>(duration.count()));
    a->setStartValue(bar->value());
    a->setEndValue(value);
    a->setEasingCurve(easeOut());
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

int alignedScrollValue(int start, int extent, int viewport, double alignment, int maximum) {
    // An element at 500, 100 long, in a viewport of 400 with alignment 0.35 gives 500 - 0.35 * 300
    // = 395. At 20 it gives -85, held to 0.
    const double target = start - alignment * (viewport - extent);
    return std::clamp(static_cast<int>(std::lround(target)), 0, std::max(0, maximum));
}

void scrollIntoView(QWidget* widget, double alignment, std::chrono::milliseconds duration) {
    if (widget == nullptr) return;
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (area == nullptr || area->widget() == nullptr) continue;
        QWidget* content = area->widget();
        // Skips an area that holds the widget outside its scrolled content.
        if (!content->isAncestorOf(widget)) continue;
        const QRect r(widget->mapTo(content, QPoint(0, 0)), widget->size());
        const QSize view = area->viewport()->size();
        QScrollBar* v = area->verticalScrollBar();
        QScrollBar* h = area->horizontalScrollBar();
        // A maximum of 0 means there is nothing to scroll in that direction.
        if (v->maximum() > 0)
            animateScroll(
                v, alignedScrollValue(r.top(), r.height(), view.height(), alignment, v->maximum()),
                duration);
        if (h->maximum() > 0)
            animateScroll(
                h, alignedScrollValue(r.left(), r.width(), view.width(), alignment, h->maximum()),
                duration);
    }
}

}  // namespace korvane::ui
