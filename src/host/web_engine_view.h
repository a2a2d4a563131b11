#pragma once

// Qt WebEngine behind HeadlessWebView: a QWebEnginePage without a view, in an off-the-record
// profile of its own, so a scrape leaves no cookies, cache or storage behind. The engine
// itself is in a module (web_engine_module.h) opened at the first page load, so the app
// starts without loading it; this part only finds and opens that module. Kept out of
// korvane_host so that only the composition root and the tests that load real pages use it.

#include "host/headless_web_view.h"

#include <QString>

namespace korvane::host {

namespace settingkeys {
// Chromium refuses its sandbox when run as root; pages then load only when this is true.
inline const QString allowNoSandbox = QStringLiteral("trends/allow_no_sandbox");
// The engine module's file: a bare name is looked for in the program's lib/korvane/, then on
// the loader's search path (host/app_module.h).
inline const QString webEngineModule = QStringLiteral("web_engine/module");
}  // namespace settingkeys

// The module's file as the build names it.
inline const QString kDefaultWebEngineModule = QStringLiteral("libkorvane_web_engine.so");

// Puts the Qt WebEngine views behind createHeadlessWebView. Needs a QGuiApplication (or a
// QApplication); the module is opened and the engine started by the first view that runs.
// Without the module a view reports itself unavailable, and the reason is logged once.
void installWebEngineHeadlessViews();
// Puts the Qt WebEngine views in a window behind createWebView (host/web_view.h). Needs a
// QApplication; the same module, sandbox rule and switches as the headless views.
void installWebEngineViews();

// The Chromium switches every engine start gets: no background traffic of the browser's own
// (update checks, safe-browsing lists, metrics), since the app talks only to the page it
// loads, and the machine it runs on may have no network at all.
[[nodiscard]] QStringList webEngineChromiumFlags();

}  // namespace korvane::host
