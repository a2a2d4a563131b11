/*
 * Prepares texts for storage and search: narrows full-width forms, hashes texts with ASCII case
 * folded, masks guide texts with a repeating XOR key and classifies search white space. Both hash
 * overloads feed the same byte step, so a UTF-16 text and its UTF-8 form end at the same value.
 * The scrambler call without a key reads the configured one on first use and keeps it for the life
 * of the process.
 */
#include "store/db/text_util.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <algorithm>

namespace korvane::store {

namespace {

bool changesToHalfWidth(char16_t u) { return (u >= 0xFF01 && u <= 0xFF5E) || u == 0x3000; }

}  // namespace

QString toHalfWidth(const QString& text) {
    // A text with nothing to change is shared, not copied.
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = begin + text.size();
    const char16_t* first = std::find_if(begin, end, changesToHalfWidth);
    if (first == end) return text;
    QString out = text;
    // data() detaches the copy before it is written to, so `text` stays as it was. Both
    // replacements turn one code unit into one, so the length holds and work can start at the
    // first unit that changes.
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    for (char16_t* c = data + (first - begin); c != data + out.size(); ++c) {
        const char16_t u = *c;
        // The offset maps the block straight onto ASCII: U+FF21 minus 0xFEE0 is 0x41, the letter
        // A.
        if (u >= 0xFF01 && u <= 0xFF5E) {
            *c = static_cast<char16_t>(u - 0xFEE0);
        } else if (u == 0x3000) {
            *c = u' ';
        }
    }
    return out;
}

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Bytes of multi-byte characters are 0x80 or above, so the folding never touches part of one. The
// multiplication wraps modulo 2^64, as FNV expects, which is why the state is unsigned.
inline std::uint64_t hashByte(std::uint64_t h, std::uint8_t b) {
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + ('a' - 'A'));
    return (h ^ b) * kFnvPrime;
}

}  // namespace

// Encodes to UTF-8 on the fly and hashes byte by byte, with no temporary array. U+3042, for
// example, feeds E3, 81 and 82.
qint64 foldedTextHash(QStringView text) {
    std::uint64_t h = kFnvOffset;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = text[i].unicode();
        if (u < 0x80) {
            h = hashByte(h, static_cast<std::uint8_t>(u));
            continue;
        }
        // A valid pair becomes one code point, and the extra increment consumes its low half.
        if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(static_cast<char16_t>(u), text[++i].unicode());
        } else if (QChar::isSurrogate(u)) {
            u = 0xFFFD;
        }
        if (u < 0x800) {
            h = hashByte(h, static_cast<std::uint8_t>(0xC0 | (u >> 6)));
        } else if (u < 0x10000) {
            h = hashByte(h, static_cast<std::uint8_t>(0xE0 | (u >> 12)));
            h = hashByte(h, static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
        } else {
            h = hashByte(h, static_cast<std::uint8_t>(0xF0 | (u >> 18)));
            h = hashByte(h, static_cast<std::uint8_t>(0x80 | ((u >> 12) & 0x3F)));
            h = hashByte(h, static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
        }
        h = hashByte(h, static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    }
    // The cast keeps the bits, so the value fits a signed SQLite integer and may be negative.
    return static_cast<qint64>(h);
}

qint64 foldedTextHash(std::string_view utf8) {
    std::uint64_t h = kFnvOffset;
    for (const char c : utf8) h = hashByte(h, static_cast<std::uint8_t>(c));
    return static_cast<qint64>(h);
}

QString encryptDecryptEpgString(const QString& text, const EpgScramblerKey& key) {
    if (key == EpgScramblerKey{0, 0, 0}) return text;
    QByteArray bytes = text.toUtf8();
    // Continuation bytes still due for the current character. With key 01 02 03 the bytes E3 81 82
    // become E3 83 81: the lead byte stays, so a second pass finds the same character lengths and
    // restores the input.
    int pending = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        const std::uint8_t k = key[static_cast<size_t>(i % 3)];
        if (pending > 0) {
            bytes[i] = static_cast<char>(b ^ k);
            --pending;
        } else if (b < 0x80) {
            bytes[i] = static_cast<char>(b ^ k);
        } else if ((b & 0xE0) == 0xC0) {
            pending = 1;
        } else if ((b & 0xF0) == 0xE0) {
            pending = 2;
        } else if ((b & 0xF8) == 0xF0) {
            pending = 3;
        }
    }
    return QString::fromUtf8(bytes);
}

bool parseEpgScramblerKey(const QString& text, EpgScramblerKey& out) {
    const QString t = text.trimmed();
    if (t.size() != 6) return false;
    EpgScramblerKey key{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint v = t.mid(i * 2, 2).toUInt(&ok, 16);
        // "0A0B0C" gives 10, 11 and 12, while "100000" fails because its first byte is 0x10.
        if (!ok || v > 0x0F) return false;
        key[static_cast<size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    // Written only once all three bytes have passed, so a failed call leaves `out` untouched.
    out = key;
    return true;
}

EpgScramblerKey configuredEpgScramblerKey() {
    const QString text =
        AppConfig::instance().string(QStringLiteral("epg/scrambler_key"), QStringLiteral("000000"));
    EpgScramblerKey key{0, 0, 0};
    if (!parseEpgScramblerKey(text, key)) {
        Logger::e(QStringLiteral("guide-text scrambler key must be six hex digits, each byte at "
                                 "most 0F; using 000000"),
                  QStringLiteral("Database"));
        return {0, 0, 0};
    }
    return key;
}

QString encryptDecryptEpgString(const QString& text) {
    // Initialised once, on the first call; a setting changed later has no effect until the process
    // restarts.
    static const EpgScramblerKey key = configuredEpgScramblerKey();
    return encryptDecryptEpgString(text, key);
}

bool isSearchWhitespace(char16_t u) {
    switch (u) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            // U+200B, the zero-width space, lies just outside this range and does not split words.
            return u >= 0x2000 && u <= 0x200A;
    }
}

}  // namespace korvane::store
