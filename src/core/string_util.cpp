/*
 * Turns stored preference texts into hex digits and back by XOR, with the low key byte at even
 * positions and the high one at odd positions. Both directions make the same edition check first.
 */
#include "core/string_util.h"

#include "core/app_env.h"

namespace korvane {

namespace {

// Counts as desktop until the app environment is set.
bool desktopEdition() { return appEnvIsSet() ? appEnv().isDesktop : true; }

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

QString StringX::valueEncode(const QString& text, std::uint16_t key) {
    if (!desktopEdition()) return text;
    const std::uint16_t keyBytes[2] = {static_cast<std::uint16_t>(key & 0xFF),
                                       static_cast<std::uint16_t>(key >> 8)};
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With key 0x2010 the bytes are 0x10 and 0x20, so "AB" becomes "5162". Padding keeps
        // values below 16 at two digits, as the decoder reads pairs.
        const std::uint16_t x = text.at(i).unicode() ^ keyBytes[i % 2];
        out += QString::number(x, 16).rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

std::optional<QString> StringX::valueDecode(const QString& text, std::uint16_t key) {
    if (!desktopEdition()) return text;
    if (text.size() % 2 != 0) return std::nullopt;
    const std::uint16_t keyBytes[2] = {static_cast<std::uint16_t>(key & 0xFF),
                                       static_cast<std::uint16_t>(key >> 8)};
    QString out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = hexValue(text.at(i));
        const int lo = hexValue(text.at(i + 1));
        if (hi < 0 || lo < 0) return std::nullopt;
        // i counts digits, so i / 2 is the position the encoder used.
        const std::uint16_t x = static_cast<std::uint16_t>((hi << 4) | lo) ^ keyBytes[(i / 2) % 2];
        out += QChar(x);
    }
    return out;
}

}  // namespace korvane
