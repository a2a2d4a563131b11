#pragma once

// A browser view in a window, for a page the user reads and follows links in (the tuner's
// licence page). Like HeadlessWebView it keeps the engine out of every layer above: they get
// a widget to lay out, its history, and the two questions the engine asks, whether to trust
// a certificate the usual checks refused and whether the main frame may go to an address.
// The composition root installs the engine behind `createWebView`; without one (or when the
// engine may not start here) no view is made and the reason is given.
//
// Each view has an off-the-record profile of its own: nothing of a page is kept, and a
// certificate trusted in one view is asked about again in the next.

#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QColor;
class QWidget;

namespace korvane::host {

class WebView {
  public:
    struct Events {
        // A load of the main frame has stopped: `ok` false when it failed or was cancelled
        // (the view then shows the engine's error page, or stays on the page it had).
        std::function<void(const QUrl& url, bool ok)> onLoadFinished;
        // The server of `url` showed `certificate` (the chain's first), which the usual checks
        // refused: whether to trust it for this view. Without an answer it is refused.
        std::function<bool(const QUrl& url, const QSslCertificate& certificate)> onCertificateError;
        // The main frame is about to go to `url` (a load, a link, a redirect, a script):
        // whether it may. Without an answer it may.
        std::function<bool(const QUrl& url)> onNavigation;
    };

    virtual ~WebView() = default;

    // The view's widget; it owns the view: deleting the widget (or its parent) deletes it.
    [[nodiscard]] virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    // What shows where a page draws no background of its own (white by default).
    virtual void setBackgroundColor(const QColor& color) = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual bool canGoBack() const = 0;
    // One page back in the view's history; nothing when there is none.
    virtual void back() = 0;
    // Runs `source` in the main frame; `done` gets its completion value on the event loop
    // (an invalid value when the script failed).
    virtual void runJavaScript(const QString& source,
                               std::function<void(const QVariant&)> done = {}) = 0;
};

// Makes a view inside `parent` (which takes its widget), or null when no engine can show
// pages in this process, with the reason in `whyNot`.
using WebViewFactory =
    std::function<WebView*(WebView::Events events, QWidget* parent, QString* whyNot)>;

// Installed once by the composition root (and by tests); an empty factory removes it.
void setWebViewFactory(WebViewFactory factory);
[[nodiscard]] WebView* createWebView(WebView::Events events, QWidget* parent, QString* whyNot);

}  // namespace korvane::host
