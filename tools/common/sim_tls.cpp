/*
 * Makes a short-lived certificate authority and a server certificate signed by it, then builds TLS
 * listeners from the result. makeSimTlsIdentity generates two P-256 keys, self-signs the
 * authority, signs the server certificate with it, writes three PEM files and parses the same
 * bytes into Qt objects. The authority's private key is neither written nor returned, so nothing
 * more can be signed with it after the call. makeTlsListener needs only the finished identity, and
 * no state is kept between calls.
 */
#include "sim_tls.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace korvane::simtls {

namespace {

// One deleter with an overload per OpenSSL type, so the early returns below free whatever was
// already made.
struct Freer {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer>;
using Cert = std::unique_ptr<X509, Freer>;

// `value` uses OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. The context supplies the certificates that "hash" and "keyid" read, so the subject's
// public key must be set before this call, and the issuer must already carry its key identifier.
bool addExtension(X509* subject, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, subject, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked;
    // -1 appends it at the end.
    const bool ok = X509_add_ext(subject, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `commonName`; self-signed when `issuer` is null.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     const QList<std::pair<int, QByteArray>>& extensions) {
    Cert x(X509_new());
    if (!x) return {};
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x.get(), 2);
    // A random serial: a client that met an earlier run's certificate never mixes them up.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    // Clearing the top bit keeps the serial positive and within 16 bytes in DER: a first byte of
    // 0xFF becomes 0x7F.
    bytes[0] &= 0x7F;
    std::unique_ptr<BIGNUM, Freer> bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(x.get()))) return {};
    // Both offsets are seconds from now. Starting an hour back lets a client whose clock runs
    // slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 30L * 86400);
    if (X509_set_pubkey(x.get(), key) != 1) return {};
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("korvane simulator"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // For a self-signed certificate the signer is the certificate itself, so its subject name has
    // to be filled in before it is copied as the issuer name.
    X509* signer = issuer ? issuer : x.get();
    X509_set_issuer_name(x.get(), X509_get_subject_name(signer));
    for (const auto& [nid, value] : extensions) {
        if (!addExtension(x.get(), signer, nid, value.constData())) return {};
    }
    // Signing comes last because the signature covers the names, dates, key and extensions; a
    // later change would invalidate it. X509_sign returns the signature's size, hence the test for
    // zero or less.
    if (X509_sign(x.get(), issuer ? issuerKey : key, EVP_sha256()) <= 0) return {};
    return x;
}

// The memory BIO owns the bytes, so they are copied into the QByteArray before the BIO is freed on
// return.
QByteArray pem(X509* x) {
    std::unique_ptr<BIO, Freer> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), x);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

QByteArray pem(EVP_PKEY* key) {
    std::unique_ptr<BIO, Freer> bio(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase the key is written unencrypted, which lets QSslKey read it
    // back without a password.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

bool writeFile(const QString& path, const QByteArray& data, bool secret, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    // The permissions are narrowed while the file is still empty, before the key bytes go in.
    if (secret) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(data);
    return true;
}

}  // namespace

bool makeSimTlsIdentity(const QString& directory, const QString& address, SimTlsIdentity* out,
                        QString* error) {
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        *error = QStringLiteral("cannot make a key pair");
        return false;
    }
    // The subject key identifier is needed later: the server certificate's "keyid:always" copies
    // it and fails if the issuer has none.
    Cert ca = makeCertificate(caKey.get(), "korvane simulator authority", nullptr, nullptr,
                              {{NID_basic_constraints, "critical,CA:TRUE"},
                               {NID_key_usage, "critical,keyCertSign,cRLSign"},
                               {NID_subject_key_identifier, "hash"}});
    QStringList names{QStringLiteral("IP:127.0.0.1"), QStringLiteral("IP:::1"),
                      QStringLiteral("DNS:localhost")};
    const QHostAddress host(address);
    if (!host.isNull() && !host.isLoopback()) {
        names.append(QStringLiteral("IP:") + host.toString());
    } else if (host.isNull() && !address.isEmpty()) {
        names.append(QStringLiteral("DNS:") + address);
    }
    // The check on `ca` matters because makeCertificate takes a null issuer as a request to
    // self-sign.
    Cert server = ca ? makeCertificate(serverKey.get(), "korvane simulator", ca.get(), caKey.get(),
                                       {{NID_basic_constraints, "critical,CA:FALSE"},
                                        {NID_key_usage, "critical,digitalSignature"},
                                        {NID_ext_key_usage, "serverAuth"},
                                        {NID_subject_alt_name, names.join(',').toLatin1()},
                                        {NID_authority_key_identifier, "keyid:always"}})
                     : Cert();
    if (!ca || !server) {
        *error = QStringLiteral("cannot make the certificates");
        return false;
    }
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("cannot make the directory ") + directory;
        return false;
    }
    // The result is gathered in a local and copied to `out` only at the end, so a failed call
    // leaves `out` untouched, although some files may already be written.
    SimTlsIdentity id;
    const QDir dir(directory);
    id.caPath = dir.absoluteFilePath(QStringLiteral("ca.pem"));
    id.certPath = dir.absoluteFilePath(QStringLiteral("server.pem"));
    id.keyPath = dir.absoluteFilePath(QStringLiteral("server-key.pem"));
    const QByteArray caPem = pem(ca.get());
    const QByteArray certPem = pem(server.get());
    const QByteArray keyPem = pem(serverKey.get());
    if (!writeFile(id.caPath, caPem, false, error) ||
        !writeFile(id.certPath, certPem, false, error) ||
        !writeFile(id.keyPath, keyPem, true, error))
        return false;
    // Qt's constructors report a parse failure by giving a null object, which is tested below. The
    // key algorithm named here must match the kind of key generated above.
    id.ca = QSslCertificate(caPem, QSsl::Pem);
    id.certificate = QSslCertificate(certPem, QSsl::Pem);
    id.key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (id.ca.isNull() || id.certificate.isNull() || id.key.isNull()) {
        *error = QStringLiteral("the certificates made do not read back");
        return false;
    }
    *out = id;
    return true;
}

std::unique_ptr<QTcpServer> makeTlsListener(const SimTlsIdentity& identity) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The server's own certificate has to come first in the chain, followed by its issuer.
    config.setLocalCertificateChain({identity.certificate, identity.ca});
    config.setPrivateKey(identity.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    server->setSslConfiguration(config);
    return server;
}

}  // namespace korvane::simtls
