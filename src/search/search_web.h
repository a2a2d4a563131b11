#pragma once

// The web search of the trend words: the search site's "/search" with `q` and `hl=ja`.

#include <QString>
#include <QUrl>

namespace korvane::search {

// The address for a trimmed text (invalid for a blank one, or without an https site).
[[nodiscard]] QUrl webSearchAddress(const QString& site, const QString& text);
// Opens the web search of the configured site in the browser; false for a blank text or a
// launch that failed.
bool openGoogleSearchExternal(const QString& text);

}  // namespace korvane::search
