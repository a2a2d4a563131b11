#pragma once

// The tuner's own web pages (its licence page) are served over TLS with a certificate of the
// tuner's making, which no authority vouches for. So the app trusts it on first use, and
// only for the tuner's own address and port: the SHA-256 of the certificate seen first is
// kept per tuner uuid (a preference, wiped by the app reset), and from then on only that
// certificate is trusted. A changed one is refused, as is every certificate from elsewhere.

#include "core/discovered_device.h"

#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <optional>

namespace korvane::settings {

class TunerCertificatePins final {
  public:
    // The preference of a tuner's kept hash: this, then its uuid.
    static inline const QString kPreferencePrefix = QStringLiteral("tuner_certificate_sha256/");

    enum class Verdict {
        keptOnFirstUse,  // none was kept for the tuner: this one is now, and trusted
        same,            // the kept one: trusted
        changed,         // another than the kept one: refused
        elsewhere,       // not the tuner's own address and port: refused, nothing kept
        noTuner,         // the tuner has no uuid to keep it under: refused
    };

    // The lower-case hex SHA-256 of the certificate's DER form.
    [[nodiscard]] static QString sha256Of(const QSslCertificate& certificate);
    // The hash kept for the tuner with `uuid`, if any.
    [[nodiscard]] static std::optional<QString> kept(const QString& uuid);
    // Whether `url` is on the tuner's own web server: https, its address, `webPort`.
    [[nodiscard]] static bool isTunersOwn(const QUrl& url, const DiscoveredDevice& tuner,
                                          int webPort);
    // The answer to the certificate that the server of `url` showed; keeps it on first use.
    static Verdict check(const QUrl& url, const QSslCertificate& certificate,
                         const DiscoveredDevice& tuner, int webPort);
    [[nodiscard]] static bool trusts(Verdict v) {
        return v == Verdict::keptOnFirstUse || v == Verdict::same;
    }
};

}  // namespace korvane::settings
