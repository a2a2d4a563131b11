#include "ui/url_opener.h"

#include "core/logger.h"

#include <QDesktopServices>

namespace korvane::ui {

namespace {
UrlLauncher* g_override = nullptr;
}

bool DesktopUrlLauncher::launch(const QUrl& url) { return QDesktopServices::openUrl(url); }

UrlLauncher& urlLauncher() {
    static DesktopUrlLauncher desktop;
    return g_override != nullptr ? *g_override : desktop;
}

void setUrlLauncher(UrlLauncher* launcher) { g_override = launcher; }

bool isUrlAllowed(const QUrl& url, UrlPolicy policy) {
    if (!url.isValid() || url.isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (policy == UrlPolicy::webOrPointsApp && scheme == QLatin1String("tallymo")) return true;
    return false;
}

bool openExternalUrl(const QUrl& url, UrlPolicy policy) {
    if (!isUrlAllowed(url, policy)) {
        const QString scheme = url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme();
        Logger::e(QStringLiteral("refused to open an address with scheme ") + scheme,
                  QStringLiteral("ui"));
        return false;
    }
    try {
        return urlLauncher().launch(url);
    } catch (...) {
        Logger::e(QStringLiteral("the URL launcher failed"), QStringLiteral("ui"));
        return false;
    }
}

}  // namespace korvane::ui
