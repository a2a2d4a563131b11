#pragma once

// The boundary between the app and its browser engine. Qt WebEngine lives in a module of its
// own (libkorvane_web_engine.so) that the app opens when the first page is loaded: the engine
// brings about ninety shared libraries, and their loading and relocation would otherwise cost
// every start of the app before its first frame, for a page most sessions never load.
//
// Both sides are built from one tree with one compiler and one Qt, so the boundary is plain
// C++ with Qt value types; the version number turns a module left over from another build
// into a clear load error instead of a crash.

#include "host/web_view.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace korvane::host::webengine {

// 2: the visible view (createView).
inline constexpr int kModuleVersion = 2;
// The one symbol the module exports: `const Module* korvane_web_engine_module()`.
inline constexpr const char* kModuleEntryPoint = "korvane_web_engine_module";

// One page without a view, in an off-the-record profile of its own, with the host bridge
// (`window.korvaneHost.callHandler(name, ...args)`) installed before any script of the page.
class Page {
  public:
    struct Events {
        // A load of the page has stopped (each load, also redirects and reloads).
        std::function<void(const QUrl& url)> onLoadStop;
        // The page called `window.korvaneHost.callHandler(name, ...args)`.
        std::function<void(const QString& name, const QVariantList& args)> onCall;
    };

    virtual ~Page() = default;
    virtual void load(const QUrl& url) = 0;
    // `done` gets the script's completion value, on the event loop.
    virtual void runJavaScript(const QString& source,
                               std::function<void(const QVariant&)> done) = 0;
    // Stops every event and lets the engine's objects go later; idempotent, and safe inside
    // one of the page's own events.
    virtual void close() = 0;
};

struct Module {
    int version = 0;
    // A new page; the engine starts with the first one. Needs a QGuiApplication.
    Page* (*createPage)(Page::Events events) = nullptr;
    // A new view in a window (host/web_view.h), in an off-the-record profile of its own, as
    // a child of `parent`. Needs a QApplication.
    WebView* (*createView)(WebView::Events events, QWidget* parent) = nullptr;
};

using ModuleEntryPoint = const Module* (*)();

}  // namespace korvane::host::webengine
