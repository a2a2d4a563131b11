/*
 * Builds the search URL from a text and passes it to the URL opener. An invalid QUrl means there
 * is nothing to open, and the opener is not called for it.
 */
#include "search/search_web.h"

#include "search/search_text.h"
#include "ui/url_opener.h"

namespace korvane::search {

QUrl webSearchAddress(const QString& site, const QString& text) {
    const QString trimmed = trimmedText(text);
    if (trimmed.isEmpty()) return {};
    return ui::httpsSearchUrl(
        site, QStringLiteral("/search"),
        {{QStringLiteral("q"), trimmed}, {QStringLiteral("hl"), QStringLiteral("ja")}});
}

bool openGoogleSearchExternal(const QString& text) {
    const QUrl url = webSearchAddress(ui::webSearchSiteFromConfig(), text);
    if (!url.isValid()) return false;
    return ui::openExternalUrl(url);
}

}  // namespace korvane::search
