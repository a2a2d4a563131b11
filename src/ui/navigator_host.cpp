/*
 * Finds the closest enclosing navigator by walking from a widget, itself included, up its parent
 * chain.
 */
#include "ui/navigator_host.h"

#include <QWidget>

namespace korvane::ui {

NavigatorHost* nearestNavigator(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* nav = dynamic_cast<NavigatorHost*>(const_cast<QWidget*>(w))) return nav;
    }
    return nullptr;
}

}  // namespace korvane::ui
