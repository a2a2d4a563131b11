/*
 * Finds the leftmost match in up to two passes: vector steps over the starts whose bytes can be
 * loaded whole, then memmem from the first start not yet ruled out.
 */
#include "store/search/text_find.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::store::search_index {

const char* findBytes(std::string_view text, std::string_view word) {
    const std::size_t n = text.size();
    const std::size_t k = word.size();
    if (k == 0) return text.data();
    if (k > n) return nullptr;
    if (k == 1) return static_cast<const char*>(std::memchr(text.data(), word[0], n));
    const char* s = text.data();
    // With n = 20 and k = 3 the vector loop runs once (0 + 2 + 16 <= 20), then memmem takes over
    // at 16.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(word.front());
    const __m128i last = _mm_set1_epi8(word.back());
    // Sixteen starts at once while their last bytes are all inside the text.
    for (; i + k - 1 + 16 <= n; i += 16) {
        const __m128i atFirst =
            _mm_cmpeq_epi8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        const __m128i atLast =
            _mm_cmpeq_epi8(last, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k - 1)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(atFirst, atLast)));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            // Both end bytes have matched and k is at least 2 here, so only the k - 2 between are
            // compared. Lowest bits go first, which keeps the match leftmost.
            if (std::memcmp(s + at + 1, word.data() + 1, k - 2) == 0) return s + at;
            mask &= mask - 1;
        }
    }
#endif
    // The starts left (all of them without SSE2).
    return static_cast<const char*>(memmem(s + i, n - i, word.data(), k));
}

}  // namespace korvane::store::search_index
