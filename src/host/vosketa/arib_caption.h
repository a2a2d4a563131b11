#pragma once

// Reading of the caption data the broadcaster sends: the PES data packet, its data groups
// (caption management and caption statements per language) and the 8-unit code of a
// statement's text, down to a list of timed screens and sound requests.
//
// The character codes (the graphic sets, their designations and invocations, the default
// macros, the kanji and additional symbols) are decoded by libaribb24. The rest is ours:
// the data groups, checked (CRC, every size) before libaribb24's parser sees a statement,
// and the management data with its languages, which that parser does not give; the layout
// of the cells (display format and position, character size and spacing, colours of
// characters and background, repeats, clears), which its decoder does not keep in full; and
// the waits and built-in sounds that make a statement's timed steps.
//
// The data comes from the tuner, over the remote tunnel from outside too, so every
// statement costs a bounded amount whatever it says: at most `kMaxScreenGlyphs` characters
// on one screen, `kMaxSteps` steps and `kMaxCharacters` characters placed in all; the rest
// is dropped (counted in `DataGroup::dropped`). Screens of one statement share their
// characters: a later step holds a longer view of the same list, never a copy.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vosketa {

// The caption plane the codes place characters on (the standard's 960 x 540 layout).
inline constexpr int kCodePlaneWidth = 960;
inline constexpr int kCodePlaneHeight = 540;

// The bounds of one statement. The plane holds a few hundred cells at the usual sizes.
inline constexpr int kMaxScreenGlyphs = 1024;
inline constexpr int kMaxSteps = 256;
inline constexpr int kMaxCharacters = 8192;

struct Glyph {
    char32_t ch = 0;
    int x = 0, y = 0;  // top left of the character cell on the code plane
    int cellWidth = 0, cellHeight = 0;
    int fontWidth = 0, fontHeight = 0;
    uint32_t foreground = 0xFFFFFFFF;  // 0xAARRGGBB
    uint32_t background = 0;           // 0: none
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// The characters of one screen: the first `size()` of a list that the screen's later steps
// share (and may hold more of).
class GlyphRun {
  public:
    GlyphRun() = default;
    GlyphRun(std::shared_ptr<const std::vector<Glyph>> all, size_t count)
        : _all(std::move(all)), _count(_all ? std::min(count, _all->size()) : 0) {}

    [[nodiscard]] size_t size() const { return _count; }
    [[nodiscard]] bool empty() const { return _count == 0; }
    [[nodiscard]] const Glyph& operator[](size_t i) const { return (*_all)[i]; }
    [[nodiscard]] const Glyph* begin() const { return _all ? _all->data() : nullptr; }
    [[nodiscard]] const Glyph* end() const { return begin() + _count; }
    friend bool operator==(const GlyphRun& a, const GlyphRun& b) {
        if (a._count != b._count) return false;
        if (a._all == b._all || a._count == 0) return true;
        return std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    std::shared_ptr<const std::vector<Glyph>> _all;
    size_t _count = 0;
};

// One step of a statement, `offsetMs` after its start: the plane's whole screen from then
// on (empty: cleared), or a built-in sound.
struct Step {
    enum class Kind { Screen, Sound };
    Kind kind = Kind::Screen;
    int offsetMs = 0;
    GlyphRun glyphs;
    int soundId = -1;
};

struct Language {
    int tag = 0;          // 0 first, 1 second, ...
    std::string iso639;   // "jpn", "eng"
    int displayMode = 0;  // the DMF nibble
};

enum class DataKind { Subtitle, TextSuper };

// One data group read out of a PES data packet.
struct DataGroup {
    DataKind kind = DataKind::Subtitle;
    bool management = false;
    int language = 0;                 // statements: 0 first, 1 second, ... (from the group id)
    int groupSet = 0;                 // 0: group A, 1: group B
    std::vector<Language> languages;  // management
    std::vector<Step> steps;          // statement
    bool hasClear = false;            // the statement's text held a clear-screen code
    int dropped = 0;                  // characters and steps past the bounds, not kept
};

// What decoding a statement's text gives.
struct DecodedText {
    std::vector<Step> steps;
    bool hasClear = false;
    int dropped = 0;
};

// The PTS of a PES packet in 90 kHz units, when it has one.
std::optional<uint64_t> pesPts(const uint8_t* data, size_t length);
// The PES data packet (data identifier onward) inside a whole PES packet.
bool pesPayload(const uint8_t* data, size_t length, const uint8_t** payload, size_t* payloadLength);
// Reads the data group of a PES data packet. Malformed or unsupported data gives nullopt.
std::optional<DataGroup> readDataPacket(const uint8_t* data, size_t length);
// Decodes the 8-unit code text of a statement into steps.
DecodedText decodeText(const uint8_t* data, size_t length, DataKind kind);
std::vector<Step> decodeStatementText(const uint8_t* data, size_t length, DataKind kind);
// The text alone, for logs and tests.
std::u32string plainText(const GlyphRun& glyphs);

}  // namespace vosketa
