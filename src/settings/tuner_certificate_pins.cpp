/*
 * Keeps the SHA-256 of a tuner's certificate in the app preferences, under the tuner's uuid, and
 * compares later certificates with it. check first makes sure the address is the tuner's web
 * server, then stores the hash if none is kept, or else reports whether it matches.
 */
#include "settings/tuner_certificate_pins.h"

#include "core/app_preferences.h"

#include <QCryptographicHash>
#include <QHostAddress>

namespace korvane::settings {

QString TunerCertificatePins::sha256Of(const QSslCertificate& certificate) {
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> TunerCertificatePins::kept(const QString& uuid) {
    // Without a uuid there is no key of its own to keep a hash under; an empty stored value counts
    // as none too.
    if (uuid.isEmpty()) return std::nullopt;
    auto value = AppPreferences::instance().getString(kPreferencePrefix + uuid);
    if (!value || value->isEmpty()) return std::nullopt;
    return value;
}

bool TunerCertificatePins::isTunersOwn(const QUrl& url, const DiscoveredDevice& tuner,
                                       int webPort) {
    if (url.scheme() != QLatin1String("https") || tuner.address.isNull()) return false;
    const QHostAddress host(url.host());
    // The host must be a literal IP address, as a name gives a null QHostAddress. A URL without a
    // port yields -1, so the port has to be written out.
    return !host.isNull() && host.isEqual(tuner.address) && url.port() == webPort;
}

TunerCertificatePins::Verdict TunerCertificatePins::check(const QUrl& url,
                                                          const QSslCertificate& certificate,
                                                          const DiscoveredDevice& tuner,
                                                          int webPort) {
    // Comes before any storing, so another server's certificate never becomes the kept one.
    if (!isTunersOwn(url, tuner, webPort) || certificate.isNull()) return Verdict::elsewhere;
    if (tuner.uuid.isEmpty()) return Verdict::noTuner;
    const QString hash = sha256Of(certificate);
    // On a mismatch the old hash stays, so the same new certificate is reported as changed again
    // next time.
    if (const auto old = kept(tuner.uuid)) return *old == hash ? Verdict::same : Verdict::changed;
    AppPreferences::instance().setString(kPreferencePrefix + tuner.uuid, hash);
    return Verdict::keptOnFirstUse;
}

}  // namespace korvane::settings
