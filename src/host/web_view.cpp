/*
 * Keeps one view factory in a function-local static, built on first use; creating a view forwards
 * to it, or returns null with a reason.
 */
#include "host/web_view.h"

namespace korvane::host {

namespace {

WebViewFactory& factory() {
    static WebViewFactory f;
    return f;
}

}  // namespace

void setWebViewFactory(WebViewFactory f) { factory() = std::move(f); }

WebView* createWebView(WebView::Events events, QWidget* parent, QString* whyNot) {
    if (!factory()) {
        if (whyNot) *whyNot = QStringLiteral("no web engine is installed");
        return nullptr;
    }
    return factory()(std::move(events), parent, whyNot);
}

}  // namespace korvane::host
