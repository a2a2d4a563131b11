#pragma once

// Qt WebEngine behind HeadlessWebView: a QWebEnginePage without a view, in an off-the-record
// profile of its own, so a scrape leaves no cookies, cache or storage behind. Kept out of
// korvane_host so that only the composition root and the tests that load real pages link
// the engine.

#include "host/headless_web_view.h"

#include <QString>

namespace korvane::host {

namespace settingkeys {
// Chromium refuses its sandbox when run as root; pages then load only when this is true.
inline const QString allowNoSandbox = QStringLiteral("trends/allow_no_sandbox");
}  // namespace settingkeys

// Puts the Qt WebEngine views behind createHeadlessWebView. Needs a QGuiApplication (or a
// QApplication); the engine itself starts with the first view that runs.
void installWebEngineHeadlessViews();

// The Chromium switches every engine start gets: no background traffic of the browser's own
// (update checks, safe-browsing lists, metrics), since the app talks only to the page it
// loads, and the machine it runs on may have no network at all.
[[nodiscard]] QStringList webEngineChromiumFlags();

}  // namespace korvane::host
