/*
 * Turns address strings into new ones by parsing them with QUrl and building a fresh URL from
 * chosen parts, so user info and fragments are not carried over. Nothing is stored between calls;
 * the device list is passed in, and its first entry counts as the connected tuner.
 */
#include "playback/stream_address.h"

#include <QUrlQuery>

namespace korvane {

std::optional<QHostAddress> uriToInternetAddress(const QUrl& url) {
    const QString host = url.host();
    const std::optional<QHostAddress> parsed = parseIpLiteral(host);
    if (!parsed) return std::nullopt;
    if (parsed->toString() != host) return std::nullopt;
    return parsed;
}

QString convertToConnectedKrUrl(const QList<DiscoveredDevice>& devices,
                                const std::optional<QString>& address) {
    if (!address) return QString();
    QString text = *address;
    // Runs before the early returns below, so an address that is not rewritten loses a final "?"
    // too.
    if (text.endsWith(QLatin1Char('?'))) text.chop(1);
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) url = QUrl();
    if (!uriToInternetAddress(url)) return text;
    if (devices.isEmpty()) return text;
    const DiscoveredDevice& tuner = devices.first();
    const QString host = tuner.address.toString();
    // A missing port counts as the scheme's default: http without one compares as 80, so a tuner
    // on the same host at port 80 leaves the text unchanged.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    if (host == url.host() && tuner.port == port) return text;
    QUrl out;
    out.setScheme(url.scheme());
    out.setHost(host);
    out.setPort(tuner.port);
    out.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    QString result = out.toString(QUrl::FullyEncoded);
    result += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return result;
}

std::optional<QString> extractOriginUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QUrlQuery q(url);
    if (!q.hasQueryItem(kHlsOriginParam)) return std::nullopt;
    // A parameter that is present but empty gives an empty string rather than nullopt, and
    // originOrSelf then returns that empty string.
    return q.queryItemValue(kHlsOriginParam, QUrl::FullyDecoded);
}

QString originOrSelf(const QString& address) { return extractOriginUrl(address).value_or(address); }

QString getCurrentTunerUri(const QList<DiscoveredDevice>& devices) {
    if (devices.isEmpty()) return QString();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(devices.first().address.toString());
    url.setPort(devices.first().port);
    return url.toString(QUrl::FullyEncoded);
}

QString withPathAndQuery(const QString& address, const QString& path,
                         const QList<std::pair<QString, QString>>& query) {
    const QUrl from(address);
    QUrl url;
    url.setScheme(from.scheme());
    url.setHost(from.host());
    if (from.port() >= 0) url.setPort(from.port());
    url.setPath(path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [k, v] : query) {
            // QUrlQuery does not escape delimiters itself; encoded first, a value "a&b" goes in as
            // "a%26b" and stays one item.
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)),
                           QString::fromLatin1(QUrl::toPercentEncoding(v)));
        }
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace korvane
