#pragma once

// Finding a search word's bytes in the index's text. A word of Japanese is short in bytes
// (one kanji is three) and most of its bytes are as common as any in Japanese text, which
// walks the C library's memmem in steps of a byte or two; this looks for the word's first
// and last bytes together, sixteen places at a time, and compares the rest only where both
// are found.

#include <cstddef>
#include <string_view>

namespace korvane::store::search_index {

// Where `word` first occurs in `text`, as memmem gives it: the start of `text` for an
// empty word, nullptr when it does not occur.
[[nodiscard]] const char* findBytes(std::string_view text, std::string_view word);

}  // namespace korvane::store::search_index
