/*
 * Creates windowless web views through one process-wide factory, falling back to a view that loads
 * nothing when the factory is empty or returns null.
 */
#include "host/headless_web_view.h"

#include "core/logger.h"

#include <stdexcept>

namespace korvane::host {

namespace {

HeadlessWebViewFactory& factory() {
    // Built on first use, so installing a factory does not depend on the order in which static
    // objects are initialised.
    static HeadlessWebViewFactory f;
    return f;
}

// What a view is without an engine: it never loads, so a scrape ends at its time limit.
class InertWebView final : public HeadlessWebView {
  public:
    void run() override {
        Logger::trace(QStringLiteral("HeadlessWebView: no web engine installed; nothing loads"));
    }
    void addJavaScriptHandler(const QString&, JavaScriptHandler) override {}
    Future<QVariant> evaluateJavascript(const QString&) override {
        // Fails at once, so a caller waiting on the script's result is not left hanging.
        return makeFailedFuture<QVariant>(
            std::make_exception_ptr(std::runtime_error("HeadlessWebView: no page")));
    }
    void dispose() override { _disposed = true; }
    bool isDisposed() const override { return _disposed; }

  private:
    bool _disposed = false;
};

}  // namespace

void setHeadlessWebViewFactory(HeadlessWebViewFactory f) { factory() = std::move(f); }

std::unique_ptr<HeadlessWebView> createHeadlessWebView(const QUrl& initialUrl,
                                                       HeadlessWebView::Events events) {
    if (factory()) {
        // The events go to the factory; after a null result the inert view has none to call, not
        // even `onUnavailable`.
        if (auto view = factory()(initialUrl, std::move(events))) return view;
    }
    return std::make_unique<InertWebView>();
}

}  // namespace korvane::host
