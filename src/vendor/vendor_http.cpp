#include "vendor/vendor_http.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "vendor/vendor_settings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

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

Future<HttpReply> send(const QByteArray& verb, const QUrl& url, const HttpHeaders& headers,
                       const QByteArray& body, int timeoutMs, const QObject* cancelWith = nullptr) {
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
    // The transfer limit catches a server that goes quiet; the timer below one that keeps a
    // reply trickling past the whole request's limit.
    request.setTransferTimeout(limit);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager().sendCustomRequest(request, verb, body);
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
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        HttpReply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.transportOk = status.isValid();
        r.status = status.toInt();
        if (reply->isOpen()) r.body = reply->readAll();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (reply->error() != QNetworkReply::NoError)
            r.error = QStringLiteral("network error %1").arg(reply->error());
        // A reply aborted without its owner going ran out of time.
        r.cancelled = reply->property(kCancelledProperty).toBool();
        r.timedOut = !r.cancelled && (reply->error() == QNetworkReply::OperationCanceledError ||
                                      reply->error() == QNetworkReply::TimeoutError);
        if (!r.transportOk) r.body.clear();
        reply->deleteLater();
        promise.resolve(std::move(r));
    });
    return promise.future();
}

}  // namespace

Future<HttpReply> httpGet(const QUrl& url, const HttpHeaders& headers, int timeoutMs) {
    return send("GET", url, headers, {}, timeoutMs);
}

Future<HttpReply> httpPost(const QUrl& url, const HttpHeaders& headers, const QByteArray& body,
                           int timeoutMs, const QObject* cancelWith) {
    return send("POST", url, headers, body, timeoutMs, cancelWith);
}

Future<HttpReply> httpSend(const QByteArray& verb, const QUrl& url, const HttpHeaders& headers,
                           const QByteArray& body, int timeoutMs) {
    return send(verb, url, headers, body, timeoutMs);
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
