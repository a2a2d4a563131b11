// The index's word finder gives what memmem gives: the first place, or none, wherever the word
// lies against the sixteen-byte steps and the end of the text.

#include "store/search/text_find.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using korvane::store::search_index::findBytes;

namespace {

// memmem's answer as an offset, -1 for none.
long expected(const std::string& text, const std::string& word) {
    const void* at = memmem(text.data(), text.size(), word.data(), word.size());
    return at ? static_cast<const char*>(at) - text.data() : -1;
}

long found(const std::string& text, const std::string& word) {
    const char* at = findBytes(text, word);
    return at ? at - text.data() : -1;
}

}  // namespace

TEST(TextFindTest, FindsTheFirstPlaceAsMemmemDoes) {
    const std::string kanji = "\xE6\x97\x85";  // 旅
    const std::string filler(40, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::string word;
    } cases[] = {
        {"empty word", "abc", ""},
        {"empty text", "", "a"},
        {"longer than the text", "ab", "abc"},
        {"one byte", filler + "y", "y"},
        {"the whole text", kanji, kanji},
        {"at the start", kanji + filler, kanji},
        {"across a step", std::string(14, 'x') + kanji + filler, kanji},
        {"in the last bytes", filler + kanji, kanji},
        {"first and last bytes without the middle", filler + "\xE6x\x85" + filler, kanji},
        {"first of two", filler + kanji + filler + kanji, kanji},
        {"two bytes", filler + "ab" + filler, "ab"},
        {"a word ending as it begins", filler + "abab" + "abaab", "abaab"},
        {"absent", filler + filler, kanji},
        {"a NUL inside", std::string("x\0y", 3) + filler + std::string("\0y", 2),
         std::string("\0y", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.text, c.word), expected(c.text, c.word)) << c.name;
}

TEST(TextFindTest, RandomTextsOverAFewBytesAgreeWithMemmem) {
    std::mt19937 random(7);
    const char alphabet[] = {'\xE3', '\xE6', '\x81', '\x85', 'a'};
    auto draw = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[random() % sizeof alphabet]);
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = draw(random() % 80);
        const std::string word = draw(1 + random() % 5);
        ASSERT_EQ(found(text, word), expected(text, word)) << round;
        // Every place of a text, a word taken from it is found no later than where it was taken.
        if (text.size() >= 4) {
            const std::size_t at = random() % (text.size() - 3);
            const std::string inside = text.substr(at, 1 + random() % 3);
            ASSERT_LE(found(text, inside), static_cast<long>(at)) << round;
        }
    }
}
