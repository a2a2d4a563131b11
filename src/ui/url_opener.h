#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace korvane::ui {

// Hands an address to the desktop (the browser or the app registered for its scheme).
class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    // True when the desktop accepted the address.
    [[nodiscard]] virtual bool launch(const QUrl& url) = 0;
};

// QDesktopServices.
class DesktopUrlLauncher final : public UrlLauncher {
  public:
    [[nodiscard]] bool launch(const QUrl& url) override;
};

// The launcher the kit uses: the desktop's unless a test installed another (not owned; null
// restores the desktop's).
[[nodiscard]] UrlLauncher& urlLauncher();
void setUrlLauncher(UrlLauncher* launcher);

// Which schemes an opener accepts.
enum class UrlPolicy {
    web,             // http and https with a host
    webOrPointsApp,  // also the points app's own scheme "tallymo://"
};

[[nodiscard]] bool isUrlAllowed(const QUrl& url, UrlPolicy policy);

// Opens the address when the policy allows it; a refused address is logged (scheme only,
// never the address, which may carry tokens) and gives false, as does a launcher failure.
bool openExternalUrl(const QUrl& url, UrlPolicy policy = UrlPolicy::web);

// A web search page: the origin of `base` (https with a host; anything else gives an invalid
// address) with `path` and the query pairs in their order, every key and value strictly
// percent-encoded as UTF-8, so "C++" arrives as "C%2B%2B" and never as "C  ".
[[nodiscard]] QUrl httpsSearchUrl(const QString& base, const QString& path,
                                  const QList<std::pair<QString, QString>>& query);
// The web search site: the configuration's "web/search_url", by default the public Google
// search.
[[nodiscard]] QString webSearchSiteFromConfig();

}  // namespace korvane::ui
