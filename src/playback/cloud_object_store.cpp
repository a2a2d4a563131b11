/*
 * Signs object-store addresses with a time-limited signature and answers two cloud-account
 * questions through the vendor client. fromConfig() gathers the host list and the key;
 * generateConoHaTempUri() checks an address against them, has tempUrlSignature() compute the
 * signature and writes it into the query. An address that does not qualify comes back as it was,
 * so callers can pass any address through.
 */
#include "playback/cloud_object_store.h"

#include "core/app_config.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_settings.h"

#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>

namespace korvane {

namespace {
constexpr qint64 kValidSeconds = 86400;
}

QString ObjectStoreSigning::containerUrl() {
    return AppConfig::instance().string(QStringLiteral("cloud/recording_container_url"), QString());
}

QString ObjectStoreSigning::containerHost() {
    const QUrl url(containerUrl());
    return url.isValid() ? url.host().toLower() : QString();
}

ObjectStoreSigning ObjectStoreSigning::fromConfig() {
    ObjectStoreSigning s;
    const QString hosts =
        AppConfig::instance().string(QStringLiteral("cloud/signed_hosts"), containerHost());
    for (const QString& h : hosts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Trimmed and lower-cased because the lookup compares exact strings with a lower-cased
        // host: " Store.Example " has to match "store.example". An empty list means that nothing
        // is signed.
        const QString host = h.trimmed().toLower();
        if (!host.isEmpty()) s.hosts.append(host);
    }
    s.key = AppConfig::instance().string(QStringLiteral("cloud/temp_url_key"), QString()).toUtf8();
    return s;
}

QString tempUrlSignature(const QByteArray& key, qint64 expires, const QString& encodedPath) {
    // The method, the expiry and the path are all hashed, so a signature fits one path until one
    // moment, for GET.
    const QByteArray text = "GET\n" + QByteArray::number(expires) + '\n' + encodedPath.toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha1).toHex());
}

QString generateConoHaTempUri(const QString& address, const ObjectStoreSigning& signing,
                              qint64 nowSecs) {
    QUrl url(address);
    if (!url.isValid() || signing.key.isEmpty() || !signing.hosts.contains(url.host().toLower()))
        return address;
    // With nowSecs 1700000000 the address expires at 1700086400.
    const qint64 expires = nowSecs + kValidSeconds;
    QUrlQuery query(url);
    // Drops an earlier signature first, so that signing an already signed address leaves one pair
    // of items, not two; other query items stay.
    query.removeAllQueryItems(QStringLiteral("temp_url_sig"));
    query.removeAllQueryItems(QStringLiteral("temp_url_expires"));
    // The path is signed in its encoded form, the form in which toString() below writes it;
    // signing the decoded path would give another hash for names with escaped characters.
    query.addQueryItem(QStringLiteral("temp_url_sig"),
                       tempUrlSignature(signing.key, expires, url.path(QUrl::FullyEncoded)));
    query.addQueryItem(QStringLiteral("temp_url_expires"), QString::number(expires));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString generateConoHaTempUri(const QString& address) {
    return generateConoHaTempUri(address, ObjectStoreSigning::fromConfig(),
                                 vendor::vendorNow().toSecsSinceEpoch());
}

Future<QVariantMap> fetchCloudStoragePlanStatus(const QString& dovUid) {
    if (dovUid.isEmpty()) return makeReadyFuture(QVariantMap());
    return vendor::CloudRecordApiClient::shared().requestCloudStorageFreePlanInfo(dovUid).then(
        [](const QJsonObject& info) { return info.toVariantMap(); });
}

Future<QVariantMap> getCloudRegisterInfo(ProviderScope& scope, const StateReaderPtr& reader) {
    return vendor::getDovUid(scope, reader).then([](const vendor::GetDovUidResult& r) {
        // A zero result code with an empty id still gives "enable" false.
        return QVariantMap{{QStringLiteral("userId"), r.userId},
                           {QStringLiteral("enable"), r.resultCode == 0 && !r.userId.isEmpty()}};
    });
}

}  // namespace korvane
