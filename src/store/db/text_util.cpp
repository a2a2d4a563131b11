#include "store/db/text_util.h"

#include "core/app_config.h"
#include "core/logger.h"

namespace korvane::store {

QString toHalfWidth(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E) {
            c = QChar(static_cast<char16_t>(u - 0xFEE0));
        } else if (u == 0x3000) {
            c = QChar(u' ');
        }
    }
    return out;
}

QString encryptDecryptEpgString(const QString& text, const EpgScramblerKey& key) {
    if (key == EpgScramblerKey{0, 0, 0}) return text;
    QByteArray bytes = text.toUtf8();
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
        if (!ok || v > 0x0F) return false;
        key[static_cast<size_t>(i)] = static_cast<std::uint8_t>(v);
    }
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
            return u >= 0x2000 && u <= 0x200A;
    }
}

}  // namespace korvane::store
