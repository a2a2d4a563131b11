#pragma once

#include <QUrl>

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

}  // namespace korvane::ui
