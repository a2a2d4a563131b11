#pragma once

// Reading of the caption data the broadcaster sends: the PES data packet, its data groups
// (caption management and caption statements per language) and the 8-unit code of a
// statement's text, down to a list of timed screens and sound requests. Only what captions
// and text super use on the air is read: the kanji, alphanumeric, hiragana and katakana
// sets, the eight colours, character sizes, positions, the clear-screen code, waits and
// built-in sounds. Drawn characters (DRCS) and mosaics are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vosketa {

// The caption plane the codes place characters on (the standard's 960 x 540 layout).
inline constexpr int kCodePlaneWidth = 960;
inline constexpr int kCodePlaneHeight = 540;

struct Glyph {
    char32_t ch = 0;
    int x = 0, y = 0;  // top left of the character cell on the code plane
    int cellWidth = 0, cellHeight = 0;
    int fontWidth = 0, fontHeight = 0;
    uint32_t foreground = 0xFFFFFFFF;  // 0xAARRGGBB
    uint32_t background = 0;           // 0: none
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// One step of a statement, `offsetMs` after its start: the plane's whole screen from then
// on (empty: cleared), or a built-in sound.
struct Step {
    enum class Kind { Screen, Sound };
    Kind kind = Kind::Screen;
    int offsetMs = 0;
    std::vector<Glyph> glyphs;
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
};

// The PTS of a PES packet in 90 kHz units, when it has one.
std::optional<uint64_t> pesPts(const uint8_t* data, size_t length);
// The PES data packet (data identifier onward) inside a whole PES packet.
bool pesPayload(const uint8_t* data, size_t length, const uint8_t** payload, size_t* payloadLength);
// Reads the data group of a PES data packet. Malformed or unsupported data gives nullopt.
std::optional<DataGroup> readDataPacket(const uint8_t* data, size_t length);
// Decodes the 8-unit code text of a statement into steps.
std::vector<Step> decodeStatementText(const uint8_t* data, size_t length, DataKind kind);
// The text alone, for logs and tests.
std::u32string plainText(const std::vector<Glyph>& glyphs);

}  // namespace vosketa
