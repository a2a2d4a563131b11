/*
 * Checks an address against a policy before the current launcher sees it, and builds search
 * addresses on a given site. The launcher is one process-wide pointer, with the desktop's launcher
 * standing in while it is null.
 */
#include "ui/url_opener.h"

#include "core/app_config.h"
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
    // The app's own scheme passes without a host, unlike http and https.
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
    // An exception from a launcher ends here, so callers only have a bool to handle.
    try {
        return urlLauncher().launch(url);
    } catch (...) {
        Logger::e(QStringLiteral("the URL launcher failed"), QStringLiteral("ui"));
        return false;
    }
}

QUrl httpsSearchUrl(const QString& base, const QString& path,
                    const QList<std::pair<QString, QString>>& query) {
    const QUrl origin(base, QUrl::StrictMode);
    if (!origin.isValid() || origin.scheme().toLower() != QLatin1String("https") ||
        origin.host().isEmpty())
        return {};
    // User info and port survive with the host, while a path in `base` is dropped. `path`
    // therefore has to bring its own leading slash.
    QByteArray encoded = origin.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery |
                                          QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    // Slashes stay separators, but a '%' is encoded again as "%25", so `path` must arrive
    // unencoded.
    encoded += QUrl::toPercentEncoding(path, "/");
    char separator = '?';
    for (const auto& [key, value] : query) {
        encoded += separator;
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString webSearchSiteFromConfig() {
    return AppConfig::instance().string(QStringLiteral("web/search_url"),
                                        QStringLiteral("https://www.google.com"));
}

}  // namespace korvane::ui
