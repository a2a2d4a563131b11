#pragma once

// A tuner genre code: a 32-bit value whose low byte is the broadcast's content byte (the major
// genre in its high nibble, the minor one in its low nibble) and whose bits from 24 up say
// whether the programme carries a genre at all. A code without those bits has no genre, and
// its low byte means nothing: read as a genre it would turn every such programme into news.

#include <QtGlobal>

namespace korvane::store {

// The major genre of a programme without a genre (and of the nibble 15 itself).
inline constexpr int kUndefinedMajorGenre = 15;

// The major genre 0..15 of a genre code: the content byte's high nibble when a bit from 24 up
// is set, else 15. Every genre name, category and chip of a code goes through this.
[[nodiscard]] constexpr int majorGenre(qint64 genreCode) {
    const auto code = static_cast<quint32>(genreCode);
    return (code >> 24) != 0 ? static_cast<int>((code >> 4) & 0xF) : kUndefinedMajorGenre;
}

// The two nibbles of the content byte as they stand, genre bits or not: the guide, channel and
// content rows store them so, and the usage events send them so.
struct GenreNibbles {
    qint64 main = 0;
    qint64 sub = 0;
};
[[nodiscard]] constexpr GenreNibbles genreNibbles(qint64 genreCode) {
    return {(genreCode & 0xF0) >> 4, genreCode & 0xF};
}

}  // namespace korvane::store
