/*
 * Sends the vendor requests and decodes their bodies. The public request functions all go through
 * send, which replaces limits of 0 or less with the configured ones, adds the extra certificates
 * for https and resolves a promise with whatever reply the exchange reports. Two statics outlive
 * the requests: the certificate cache, tied to its file path, and the times of the last oversize
 * log lines. The decoders are separate steps for the caller and give no text rather than a damaged
 * one.
 */
#include "vendor/vendor_http.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "vendor/vendor_settings.h"

#include <QDateTime>
#include <QHash>
#include <QSslCertificate>
#include <QStringDecoder>

#include <memory>

namespace korvane::vendor {

namespace {

struct ExtraCa {
    QString path;
    QList<QSslCertificate> certificates;
};

// One cache for the process; its path starts empty, which equals an unset setting, so without one
// no file is read.
ExtraCa& extraCa() {
    static ExtraCa ca;
    return ca;
}

// The extra authorities, read again only when the setting names another file.
const QList<QSslCertificate>& extraCaCertificates() {
    ExtraCa& ca = extraCa();
    const QString path =
        AppConfig::instance().string(settingkeys::extraCaFile, QString()).trimmed();
    // Only the path is compared: new contents under the same name go unnoticed until the cache is
    // reset. The path is stored before reading, so an unreadable file is logged once and not on
    // every request.
    if (path != ca.path) {
        ca.path = path;
        ca.certificates =
            path.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(path, QSsl::Pem);
        if (!path.isEmpty() && ca.certificates.isEmpty()) {
            Logger::e(QStringLiteral("vendor: %1 names no readable PEM certificate")
                          .arg(settingkeys::extraCaFile));
        }
    }
    return ca.certificates;
}

// One line per address and minute: a poll that keeps getting an oversized answer does not
// fill the log.
void logTooLarge(const QUrl& url, qint64 cap) {
    static QHash<QString, qint64> lastSaid;
    const QString where = url.host() + url.path();  // no query: it may carry keys
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto it = lastSaid.find(where);
    // Suppressed calls do not move the stored time: after a line at 0 s, a reply at 59 s is silent
    // and one at 60 s is logged again.
    if (it != lastSaid.end() && now - *it < 60'000) return;
    lastSaid.insert(where, now);
    Logger::e(QStringLiteral("vendor: the reply of %1 is larger than %2 bytes; the request fails")
                  .arg(where)
                  .arg(cap));
}

Future<HttpReply> send(const QByteArray& verb, const QUrl& url, const HttpHeaders& headers,
                       const QByteArray& body, int timeoutMs, qint64 maxBytes,
                       const QObject* cancelWith = nullptr) {
    Promise<HttpReply> promise;
    HttpExchange::Request request;
    request.verb = verb;
    request.url = url;
    request.headers = headers;
    request.body = body;
    request.timeoutMs = timeoutMs > 0 ? timeoutMs : requestTimeoutMs();
    request.maxBytes = maxBytes > 0 ? maxBytes : maxReplyBytes();
    if (url.scheme() == QLatin1String("https")) {
        // Added to the system's authorities, never instead of checking the peer.
        request.extraCa = extraCaCertificates();
        // Read after extraCaCertificates, which may just have changed the path, so the key and the
        // certificates belong together.
        request.caKey = extraCa().path;
    }
    // Copied now, because the request is moved away before the callback needs the cap.
    const qint64 cap = request.maxBytes;
    HttpExchange::start(
        std::move(request),
        [promise, url, cap](HttpReply reply) mutable {
            if (reply.tooLarge) logTooLarge(url, cap);
            promise.resolve(std::move(reply));
        },
        cancelWith);
    return promise.future();
}

}  // namespace

Future<HttpReply> httpGet(const QUrl& url, const HttpHeaders& headers, int timeoutMs,
                          qint64 maxBytes) {
    return send("GET", url, headers, {}, timeoutMs, maxBytes);
}

Future<HttpReply> httpPost(const QUrl& url, const HttpHeaders& headers, const QByteArray& body,
                           int timeoutMs, qint64 maxBytes, const QObject* cancelWith) {
    return send("POST", url, headers, body, timeoutMs, maxBytes, cancelWith);
}

Future<HttpReply> httpSend(const QByteArray& verb, const QUrl& url, const HttpHeaders& headers,
                           const QByteArray& body, int timeoutMs, qint64 maxBytes) {
    return send(verb, url, headers, body, timeoutMs, maxBytes);
}

void resetHttpForTests() {
    HttpExchange::closeIdleConnections();
    extraCa() = ExtraCa{};
}

// Stateless reports a sequence cut off at the end as an error; hasError is meaningful only after
// decode has run.
std::optional<QString> decodeStrictUtf8(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The parameter name matches in any letter case, and quotes around the value are removed:
// text/html; charset="Shift_JIS" gives Shift_JIS. If several are named, the last one counts.
std::optional<QString> decodeByContentType(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty()) return decodeStrictUtf8(body);
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace korvane::vendor
