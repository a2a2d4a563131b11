/*
 * Forwards failure toasts to the overlay toast of the widget that asked, ignores contexts that are
 * not widgets, and reports a messenger once some top-level window is visible.
 */
#include "shell/ui_toast_sink.h"

#include "ui/top_overlay_toast.h"

#include <QApplication>
#include <QWidget>

namespace korvane {

bool UiRequestToastSink::hasMessenger() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) return true;
    }
    return false;
}

void UiRequestToastSink::showTopOverlayToast(QObject* context, const QString& text) {
    auto* widget = qobject_cast<QWidget*>(context);
    if (widget == nullptr) return;  // only a screen can carry a toast
    ui::showTopOverlayToast(widget, text);
}

}  // namespace korvane
