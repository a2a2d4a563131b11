#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

// The preference codec: a few stored values are kept in a light protected form on the
// desktop edition. Each UTF-16 unit is XORed with one of the two key bytes and written as
// (at least) two lower-case hex digits. Both directions leave the text unchanged on
// editions without the desktop flag.
struct StringX {
    [[nodiscard]] static QString valueEncode(const QString& text, std::uint16_t key);
    // Nothing when the text has odd length or holds a character that is not a hex digit.
    [[nodiscard]] static std::optional<QString> valueDecode(const QString& text, std::uint16_t key);
};

// The codec keys and the older PIN constant are part of the stored format: they never change.
namespace codec_keys {
inline constexpr std::uint16_t kDailyLimiter = 0x5A3C;
inline constexpr std::uint16_t kLegacyRemoteAccount = 0x3C5A;
inline constexpr std::uint16_t kLegacyPinXor = 0x2E71;
}  // namespace codec_keys

}  // namespace korvane
