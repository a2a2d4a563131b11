#include "vendor/vendor_http.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "vendor/vendor_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace korvane::vendor {

namespace {

QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
    return *nam;
}

struct ExtraCa {
    QString path;
    QList<QSslCertificate> certificates;
};

ExtraCa& extraCa() {
    static ExtraCa ca;
    return ca;
}

// The extra authorities, read again only when the setting names another file.
const QList<QSslCertificate>& extraCaCertificates() {
    ExtraCa& ca = extraCa();
    const QString path =
        AppConfig::instance().string(settingkeys::extraCaFile, QString()).trimmed();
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

const char* const kCancelledProperty = "korvaneCancelled";

constexpr qint64 kReadBufferBytes = 256 * 1024;

// One line per address and minute: a poll that keeps getting an oversized answer does not
// fill the log.
void logTooLarge(const QUrl& url, qint64 cap) {
    static QHash<QString, qint64> lastSaid;
    const QString where = url.host() + url.path();  // no query: it may carry keys
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto it = lastSaid.find(where);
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
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    if (url.scheme() == QLatin1String("https")) {
        // Added to the system's authorities, never instead of checking the peer.
        const QList<QSslCertificate>& extra = extraCaCertificates();
        if (!extra.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(extra);
            request.setSslConfiguration(ssl);
        }
    }
    const int limit = timeoutMs > 0 ? timeoutMs : requestTimeoutMs();
    const qint64 cap = maxBytes > 0 ? maxBytes : maxReplyBytes();
    // The transfer limit catches a server that goes quiet; the timer below one that keeps a
    // reply trickling past the whole request's limit.
    request.setTransferTimeout(limit);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager().sendCustomRequest(request, verb, body);
    // What arrives faster than it is taken waits in the socket, not in memory.
    reply->setReadBufferSize(kReadBufferBytes);
    QTimer::singleShot(limit, reply, [reply] {
        if (reply->isRunning()) reply->abort();
    });
    if (cancelWith) {
        QObject::connect(cancelWith, &QObject::destroyed, reply, [reply] {
            if (!reply->isRunning()) return;
            reply->setProperty(kCancelledProperty, true);
            reply->abort();
        });
    }
    // The body is taken as it arrives, so that what a reply may grow to is counted (decoded)
    // before it is held, and an endless one ends at the cap instead of the machine's memory.
    struct Taken {
        QByteArray body;
        bool tooLarge = false;
    };
    auto taken = std::make_shared<Taken>();
    auto refuse = [reply, taken, url, cap] {
        if (taken->tooLarge) return;
        taken->tooLarge = true;
        taken->body = QByteArray();
        logTooLarge(url, cap);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An encoded body's length is of its encoded form; the count below catches the rest.
        if (length.isValid() && length.toLongLong() > cap &&
            reply->rawHeader("Content-Encoding").isEmpty()) {
            refuse();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, taken, cap, refuse] {
        if (taken->tooLarge) return;
        taken->body += reply->read(cap + 1 - taken->body.size());
        if (taken->body.size() > cap) refuse();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, taken, cap, refuse] {
        HttpReply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!taken->tooLarge && reply->isOpen()) {
            taken->body += reply->read(cap + 1 - taken->body.size());
            if (taken->body.size() > cap) refuse();
        }
        r.transportOk = status.isValid() && !taken->tooLarge;
        r.status = status.toInt();
        r.body = std::move(taken->body);
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        r.tooLarge = taken->tooLarge;
        if (r.tooLarge) {
            r.error = QStringLiteral("reply larger than %1 bytes").arg(cap);
        } else if (reply->error() != QNetworkReply::NoError) {
            r.error = QStringLiteral("network error %1").arg(reply->error());
        }
        // A reply aborted without its owner going ran out of time (or past its cap).
        r.cancelled = reply->property(kCancelledProperty).toBool();
        r.timedOut = !r.tooLarge && !r.cancelled &&
                     (reply->error() == QNetworkReply::OperationCanceledError ||
                      reply->error() == QNetworkReply::TimeoutError);
        if (!r.transportOk) r.body.clear();
        reply->deleteLater();
        promise.resolve(std::move(r));
    });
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
    manager().clearConnectionCache();
    manager().clearAccessCache();
    extraCa() = ExtraCa{};
}

std::optional<QString> decodeStrictUtf8(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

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
