/*
 * Converts the tuner's account fields between hex text and plain strings with Blowfish-CBC through
 * OpenSSL. Decoding turns hex into bytes, runs the cipher, then checks and strips the padding by
 * hand; encoding pads, runs the cipher and writes hex. Both directions share one helper and one
 * cipher object, which is fetched on first use and kept for the life of the process. Failures come
 * back as an empty optional.
 */
#include "connection/account_codec.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <QSet>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>

namespace korvane {

namespace {

// Blowfish lives in OpenSSL 3's legacy provider. A library context of our own keeps the
// legacy algorithms out of the rest of the process.
struct BlowfishContext {
    OSSL_LIB_CTX* lib = nullptr;
    EVP_CIPHER* cipher = nullptr;
    BlowfishContext() {
        lib = OSSL_LIB_CTX_new();
        if (!lib) return;
        // The load results are not looked at here: if the legacy provider is missing, the fetch
        // below gives null, and null is what callers test.
        OSSL_PROVIDER_load(lib, "legacy");
        OSSL_PROVIDER_load(lib, "default");
        cipher = EVP_CIPHER_fetch(lib, "BF-CBC", nullptr);
    }
    ~BlowfishContext() {
        // The cipher was fetched from this context, so it is released first. Both calls accept
        // null, which covers a constructor that stopped early.
        EVP_CIPHER_free(cipher);
        OSSL_LIB_CTX_free(lib);
    }
};

const EVP_CIPHER* blowfish() {
    // Built once, on the first call. A failed set-up is therefore final: each later call returns
    // the same null.
    static BlowfishContext ctx;
    return ctx.cipher;
}

std::optional<QByteArray> run(const QByteArray& in, const AccountCodecKey& key, bool encrypt) {
    const EVP_CIPHER* cipher = blowfish();
    if (!cipher) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    // Initialised in two steps: the cipher is chosen first, then the key length is set, and only
    // then are key and IV given, because Blowfish takes keys of variable length and the length
    // must be known before the key is read.
    if (EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.key.size())) != 1)
        return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(key.iv.constData());
    if (EVP_CipherInit_ex2(ctx.get(), nullptr, k, iv, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);  // the padding is checked by hand
    QByteArray out(in.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.constData()),
                         static_cast<int>(in.size())) != 1) {
        return std::nullopt;
    }
    // With padding off this fails if the input was not whole 8-byte blocks; the decoder checks
    // that beforehand and the encoder pads to it.
    if (EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) return std::nullopt;
    out.resize(n + tail);
    return out;
}

// A key setting of exactly `bytes` bytes as hex digits. Empty is the documented default (no
// key); anything else that is not that is logged, once per setting and value, and reads as
// empty: a key that silently dropped its bad digits would decode every field wrongly.
QByteArray hexSetting(const QString& key, int bytes) {
    const QString text = AppConfig::instance().string(key, QString()).trimmed();
    if (text.isEmpty()) return {};
    static QSet<QString> reported;
    const bool hex = std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    });
    // fromHex skips characters that are not hex, so both tests must pass first. For 16 bytes the
    // text must have exactly 32 digits.
    if (hex && text.size() == 2 * bytes) return QByteArray::fromHex(text.toLatin1());
    // The value itself is a secret: only its length goes to the log.
    const QString tag = key + QLatin1Char('/') + QString::number(qHash(text));
    if (!reported.contains(tag)) {
        reported.insert(tag);
        Logger::e(QStringLiteral("%1 must be %2 hex digits (%3 bytes), not %4 characters%5; "
                                 "no key is used")
                      .arg(key)
                      .arg(2 * bytes)
                      .arg(bytes)
                      .arg(text.size())
                      .arg(hex ? QString() : QStringLiteral(" with other than hex digits")),
                  QStringLiteral("AccountCodec"));
    }
    return {};
}

}  // namespace

AccountCodecKey AccountCodecKey::fromConfig() {
    return {hexSetting(QStringLiteral("tunnel/account_key"), 16),
            hexSetting(QStringLiteral("tunnel/account_iv"), 8)};
}

std::optional<QByteArray> deserialize(const QString& hex) {
    QByteArray out;
    // "4A7" gives n = 1 and the single byte 0x4A. An empty or one-character text gives an empty
    // array, not a failure.
    const qsizetype n = hex.size() / 2;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        bool ok = false;
        const uint b = QStringView(hex).mid(2 * i, 2).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        out.append(static_cast<char>(b));
    }
    return out;
}

std::optional<QString> ctAccountCodecDecode(const QString& text, const AccountCodecKey& key,
                                            QString* error) {
    auto fail = [error](const char* why) -> std::optional<QString> {
        if (error) *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    // Tested before the key, so an empty field decodes even when no key is configured.
    if (text.isEmpty()) return QString();
    const auto bytes = deserialize(text);
    if (!bytes) return fail("not hex");
    if (bytes->isEmpty() || bytes->size() % 8 != 0) return fail("not whole 8-byte blocks");
    if (!key.valid()) return fail("no account key configured");
    auto plain = run(*bytes, key, false);
    if (!plain || plain->isEmpty()) return fail("cannot decipher");
    const int pad = static_cast<unsigned char>(plain->back());
    if (pad < 1 || pad > 8 || pad > plain->size()) return fail("bad padding length");
    plain->chop(pad);
    // What remains is cut at its first zero byte: "AB" followed by three zeros becomes "AB".
    if (const qsizetype zero = plain->indexOf('\0'); zero >= 0) plain->truncate(zero);
    // Stateless makes a sequence cut off at the end an error instead of a remainder kept for a
    // next call. The decoding itself happens on conversion to QString, so hasError() means
    // something only after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = utf8.decode(*plain);
    if (utf8.hasError()) return fail("not UTF-8");
    return out;
}

std::optional<QString> ctAccountCodecEncode(const QString& value, const AccountCodecKey& key) {
    if (value.isEmpty()) return QString();
    if (!key.valid()) return std::nullopt;
    QByteArray plain = value.toUtf8();
    // Always 1 to 8: a 3-byte value gets five bytes of 5, and an 8-byte value gets a whole extra
    // block of 8s, so the decoder can rely on the last byte being a length.
    const int pad = 8 - static_cast<int>(plain.size() % 8);
    plain.append(QByteArray(pad, static_cast<char>(pad)));
    auto cipher = run(plain, key, true);
    if (!cipher) return std::nullopt;
    return QString::fromLatin1(cipher->toHex().toUpper());
}

}  // namespace korvane
