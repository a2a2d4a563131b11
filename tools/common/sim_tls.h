#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <memory>

namespace korvane::simtls {

// A simulator's own certificate authority and the server certificate it signed, made at
// start with OpenSSL and written as PEM files. The vendor services' client trusts `caPath`
// through its extra authority setting, so its certificate checks stay on; the tuner's web
// pages are served with an identity whose authority nobody trusts, as a real tuner's are.
struct SimTlsIdentity {
    QString caPath;    // the authority's certificate
    QString certPath;  // the server's certificate
    QString keyPath;   // the server's private key (owner-only)
    QSslCertificate ca;
    QSslCertificate certificate;
    QSslKey key;
};

// A new authority and a server certificate for `address` (an IP address) plus 127.0.0.1,
// ::1 and "localhost", valid from an hour ago for 30 days, written into `directory`.
bool makeSimTlsIdentity(const QString& directory, const QString& address, SimTlsIdentity* out,
                        QString* error);

// A listener that hands out connections only after a TLS handshake with `identity`.
[[nodiscard]] std::unique_ptr<QTcpServer> makeTlsListener(const SimTlsIdentity& identity);

}  // namespace korvane::simtls
