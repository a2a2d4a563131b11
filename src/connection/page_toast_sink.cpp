#include "connection/page_toast_sink.h"

#include "ui/top_overlay_toast.h"

namespace korvane {

bool PageToastSink::hasMessenger() const { return _page && _page->window()->isVisible(); }

void PageToastSink::showTopOverlayToast(QObject* context, const QString& text) {
    if (auto* widget = qobject_cast<QWidget*>(context)) ui::showTopOverlayToast(widget, text);
}

}  // namespace korvane
