#pragma once

// A browser page without a window, for vendor pages that only work in a browser engine (the
// search-trends page builds its CSV in script). The interface keeps the engine out of every
// layer above: they see a page that loads one address, tells when it has been created and
// when a load has stopped, runs scripts and lets the page call back through named handlers.
// The composition root installs the engine behind `createHeadlessWebView`; without one (or
// when the engine refuses to start) a view loads nothing and emits nothing, so its user
// fails the way a page that never answers does.

#include "core/future.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

namespace korvane::host {

class HeadlessWebView {
  public:
    struct Events {
        // The page exists; script handlers added now are there before the first load.
        std::function<void()> onWebViewCreated;
        // A load of the page has stopped (each load, also redirects and reloads).
        std::function<void(const QUrl& url)> onLoadStop;
        // The page cannot load in this process (the engine is missing or may not start
        // here), with the reason; called at most once, from `run`. Nothing else follows.
        std::function<void(const QString& reason)> onUnavailable;
    };
    // Called with the arguments the page passed to
    // `window.korvaneHost.callHandler(name, ...args)`.
    using JavaScriptHandler = std::function<void(const QVariantList& args)>;

    virtual ~HeadlessWebView() = default;

    // Creates the page and loads the initial request; does nothing after `dispose`.
    virtual void run() = 0;
    virtual void addJavaScriptHandler(const QString& handlerName, JavaScriptHandler handler) = 0;
    // The script's completion value; fails when the view is gone or was never created.
    [[nodiscard]] virtual Future<QVariant> evaluateJavascript(const QString& source) = 0;
    // Releases the page; idempotent, and safe inside one of the view's own callbacks.
    virtual void dispose() = 0;
    [[nodiscard]] virtual bool isDisposed() const = 0;
};

using HeadlessWebViewFactory =
    std::function<std::unique_ptr<HeadlessWebView>(const QUrl&, HeadlessWebView::Events)>;

// Installed once by the composition root (and by tests); an empty factory removes it.
void setHeadlessWebViewFactory(HeadlessWebViewFactory factory);
// A view for `initialUrl`; without an installed engine one that never loads.
[[nodiscard]] std::unique_ptr<HeadlessWebView> createHeadlessWebView(
    const QUrl& initialUrl, HeadlessWebView::Events events);

}  // namespace korvane::host
