#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// The codec of the remote-viewing account fields that the tuner sends enciphered: a text
// of hexadecimal digit pairs of a Blowfish-CBC ciphertext whose plaintext is the UTF-8
// value, padded so that its last byte gives the padding length (1 to 8), possibly ending in
// zero bytes. The key (16 bytes) and IV (8 bytes) are shared with the tuner and are
// settings: "tunnel/account_key" and "tunnel/account_iv", as hex. No default is built in:
// without them every non-empty field fails to decode (and the account is not stored).
struct AccountCodecKey {
    QByteArray key;  // 16 bytes
    QByteArray iv;   // 8 bytes
    [[nodiscard]] static AccountCodecKey fromConfig();
    [[nodiscard]] bool valid() const { return key.size() == 16 && iv.size() == 8; }
};

// Byte i is the two characters at 2i read in base 16; a trailing odd character is ignored.
// None when a pair is not hex.
[[nodiscard]] std::optional<QByteArray> deserialize(const QString& hex);

// The decoded value; an empty text gives an empty text. None (with a reason in `error`)
// when the text is not hex, not whole 8-byte blocks, carries a bad padding length or is not
// UTF-8, or when no key is configured.
[[nodiscard]] std::optional<QString> ctAccountCodecDecode(const QString& text,
                                                          const AccountCodecKey& key,
                                                          QString* error = nullptr);
// The inverse (for the simulated tuner and tests): upper-case hex.
[[nodiscard]] std::optional<QString> ctAccountCodecEncode(const QString& value,
                                                          const AccountCodecKey& key);

}  // namespace korvane
