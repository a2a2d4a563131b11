#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane::store {

// Full-width ASCII forms (U+FF01..U+FF5E) become ASCII, the ideographic space a space;
// everything else, katakana of both widths included, is left alone. Every text stored for
// search and every search word passes through it.
[[nodiscard]] QString toHalfWidth(const QString& text);

// White space as search texts are split: tab, line feed, vertical tab, form feed, carriage
// return, space, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and
// U+FEFF; not U+0085 or U+180E, which Qt's own test counts differently.
[[nodiscard]] bool isSearchWhitespace(char16_t u);

// The value a case-insensitive hash index keeps for a text: 64-bit FNV-1a over the UTF-8
// form with the ASCII letters folded to lower case, as NOCASE folds (nothing else is
// folded). Both forms give the same value for the same text; an unpaired surrogate counts
// as U+FFFD, as the store writes it (column_value::bindText).
[[nodiscard]] qint64 foldedTextHash(QStringView text);
[[nodiscard]] qint64 foldedTextHash(std::string_view utf8);

using EpgScramblerKey = std::array<std::uint8_t, 3>;

// The guide-text scrambler: XORs single-byte characters and continuation bytes of the UTF-8
// form with the repeating three-byte key; lead bytes keep their value but use up their key
// position. Applying it twice gives the input back. Key bytes are at most 0x0F, which keeps
// every continuation byte inside the range UTF-8 allows after any lead byte.
[[nodiscard]] QString encryptDecryptEpgString(const QString& text, const EpgScramblerKey& key);
// As above with the configured key.
[[nodiscard]] QString encryptDecryptEpgString(const QString& text);

// The configured key ("epg/scrambler_key", six hex digits, default 000000). A value that is
// not six hex digits, or that has a byte above 0x0F, is logged and replaced by the default.
[[nodiscard]] EpgScramblerKey configuredEpgScramblerKey();
[[nodiscard]] bool parseEpgScramblerKey(const QString& text, EpgScramblerKey& out);

}  // namespace korvane::store
