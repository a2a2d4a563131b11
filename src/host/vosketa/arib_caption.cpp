#include "arib_caption.h"

extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
#include <aribb24/parser.h>
}

#include <algorithm>
#include <array>
#include <cstring>

namespace vosketa {

namespace {

// The eight colours of the caption palette's first row, 0xAARRGGBB.
constexpr std::array<uint32_t, 9> kPalette = {
    0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF,
    0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0x00000000,
};

uint32_t paletteColour(int index) {
    index &= 0x0F;
    if (index < 8) return kPalette[static_cast<size_t>(index)];
    if (index == 8) return 0;
    // The second row: the same colours at half intensity.
    const uint32_t c = kPalette[static_cast<size_t>(index - 8)];
    return 0xFF000000 | ((c & 0x00FEFEFE) >> 1);
}

// libaribb24 for one statement: its parser reads one statement only (the count of data
// units it has read is not started again for a next one), and its decoder holds the
// statement's code sets. Failures come as its messages, which go nowhere else.
class Arib {
  public:
    Arib() : _instance(arib_instance_new(this)) {
        if (!_instance) return;
        arib_register_messages_callback(_instance, &Arib::_message);
        _decoder = arib_get_decoder(_instance);
        if (_decoder) arib_initialize_decoder_a_profile(_decoder);
    }
    ~Arib() {
        if (_decoder) arib_finalize_decoder(_decoder);
        if (_instance) arib_instance_destroy(_instance);
    }
    Arib(const Arib&) = delete;
    Arib& operator=(const Arib&) = delete;

    // The statement body of a data packet, as the parser gives it. The packet has been
    // checked and rebuilt by us: the parser trusts every size it reads.
    std::vector<uint8_t> statementText(const std::vector<uint8_t>& packet) {
        if (!_instance) return {};
        arib_parser_t* parser = arib_get_parser(_instance);
        if (!parser) return {};
        arib_parse_pes(parser, packet.data(), packet.size());
        size_t n = 0;
        const unsigned char* data = arib_parser_get_data(parser, &n);
        if (!data || n == 0) return {};
        return {data, data + n};
    }

    enum class Outcome { pending, character, failed };
    // One piece of code (a graphic byte, a shift, a designation): the character it completes,
    // nothing yet (the first byte of a two-byte character, a designation), or a failure (a
    // code the sets do not have).
    Outcome feed(const uint8_t* code, size_t length, char32_t* out) {
        if (!_decoder) return Outcome::failed;
        _failed = false;
        char text[16] = {};
        const size_t written = arib_decode_buffer(_decoder, code, length, text, sizeof text);
        if (_failed) return Outcome::failed;
        if (written == 0) return Outcome::pending;
        *out = firstCodePoint(reinterpret_cast<const unsigned char*>(text), written);
        return *out ? Outcome::character : Outcome::failed;
    }

  private:
    static char32_t firstCodePoint(const unsigned char* s, size_t n) {
        const unsigned char c = s[0];
        int more = 0;
        char32_t cp = 0;
        if (c < 0x80) return c;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, more = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, more = 3;
        } else {
            return 0;
        }
        if (static_cast<size_t>(more) >= n) return 0;
        for (int k = 1; k <= more; ++k) {
            if ((s[k] & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (s[k] & 0x3F);
        }
        return cp;
    }
    static void _message(void* opaque, const char* text) {
        auto* self = static_cast<Arib*>(opaque);
        if (self && text && std::strncmp(text, "could not decode", 16) == 0) self->_failed = true;
    }

    arib_instance_t* _instance = nullptr;
    arib_decoder_t* _decoder = nullptr;
    bool _failed = false;
};

// What libaribb24 gives for a character, as the screen draws it: its full-width forms of the
// alphanumeric set are the letters and digits themselves (drawn in their cell as before), its
// ideographic space a space.
char32_t drawnForm(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    if (c == 0x3000) return U' ';
    return c;
}

class TextDecoder {
  public:
    TextDecoder(DataKind kind, Arib& arib) : _kind(kind), _arib(arib) { _resetLayout(); }

    DecodedText run(const uint8_t* p, size_t n) {
        _p = p;
        _n = n;
        _i = 0;
        while (_i < _n && !_full) _one();
        _flush();
        if (_full && _i < _n) ++_dropped;  // the rest of the text
        return DecodedText{std::move(_steps), _clear, _dropped};
    }

  private:
    bool _has(size_t k) const { return _i + k <= _n; }
    uint8_t _next() { return _i < _n ? _p[_i++] : 0; }

    void _resetLayout() {
        _sdfW = kCodePlaneWidth;
        _sdfH = kCodePlaneHeight;
        _sdpX = 0;
        _sdpY = 0;
        _ssmW = 36;
        _ssmH = 36;
        _shs = 4;
        _svs = 24;
        _hScale = 2;
        _vScale = 2;
        _fg = paletteColour(7);
        _bg = 0;
        _apX = -1;
        _apY = -1;
    }

    int _cellW() const { return std::max(1, (_ssmW + _shs) * _hScale / 2); }
    int _cellH() const { return std::max(1, (_ssmH + _svs) * _vScale / 2); }
    void _place() {
        if (_apX < 0) {
            _apX = _sdpX;
            _apY = _sdpY + _cellH();
        }
    }
    void _lineFeed() {
        _place();
        _apX = _sdpX;
        // Far below the plane nothing more shows; the position stops growing there.
        _apY = std::min(_apY + _cellH(), 4 * kCodePlaneHeight);
    }
    void _advance(int cells) {
        _place();
        _apX += cells * _cellW();
        if (_apX + _cellW() > _sdpX + _sdfW) _lineFeed();
    }
    void _stop() { _full = true; }

    void _put(char32_t ch) {
        _place();
        if (_apX + _cellW() > _sdpX + _sdfW) _lineFeed();
        const int count = std::max(1, _repeat);
        _repeat = 0;
        for (int k = 0; k < count; ++k) {
            if (_placed >= kMaxCharacters) return _stop();
            ++_placed;
            Glyph g;
            g.ch = ch;
            g.cellWidth = _cellW();
            g.cellHeight = _cellH();
            g.x = _apX;
            g.y = _apY - g.cellHeight;
            g.fontWidth = std::max(1, _ssmW * _hScale / 2);
            g.fontHeight = std::max(1, _ssmH * _vScale / 2);
            g.foreground = _fg;
            g.background = _bg;
            // Only what the plane shows is kept, and no more of it than a screen holds.
            const bool onPlane = g.x < kCodePlaneWidth && g.y < kCodePlaneHeight &&
                                 g.x + g.cellWidth > 0 && g.y + g.cellHeight > 0;
            if (ch != U' ' && onPlane) {
                if (_screen->size() < static_cast<size_t>(kMaxScreenGlyphs)) {
                    _screen->push_back(g);
                } else {
                    ++_dropped;
                }
            }
            _dirty = true;
            _advance(1);
        }
    }

    // A graphic byte goes to libaribb24, which knows the set it belongs to.
    void _graphic(uint8_t c) {
        char32_t ch = 0;
        switch (_arib.feed(&c, 1, &ch)) {
            case Arib::Outcome::pending:
                return;
            case Arib::Outcome::failed:
                _put(U'〓');  // a code no set has: the mark for a character that cannot show
                return;
            case Arib::Outcome::character:
                _put(drawnForm(ch));
                return;
        }
    }

    // A designation or locking shift, whole (intermediates then its final byte), for
    // libaribb24's code sets.
    void _escape() {
        const size_t start = _i - 1;
        int intermediates = 0;
        while (_i < _n && _p[_i] >= 0x20 && _p[_i] <= 0x2F && intermediates < 3) {
            ++_i;
            ++intermediates;
        }
        if (_i >= _n || _p[_i] < 0x30 || _p[_i] > 0x7E) return;  // not a sequence: dropped
        ++_i;
        char32_t ignored = 0;
        (void)_arib.feed(_p + start, _i - start, &ignored);
    }

    void _shift(uint8_t c) {
        char32_t ignored = 0;
        (void)_arib.feed(&c, 1, &ignored);
    }

    void _csi() {
        std::vector<int> params;
        int value = 0;
        bool any = false;
        while (_i < _n) {
            const uint8_t c = _next();
            if (c >= 0x30 && c <= 0x39) {
                value = std::min(value * 10 + (c - 0x30), 100000);
                any = true;
            } else if (c == 0x3B) {
                if (params.size() < 8) params.push_back(value);
                value = 0;
                any = false;
            } else if (c == 0x20) {
                if ((any || !params.empty()) && params.size() < 8) params.push_back(value);
                _csiFinal(_next(), params);
                return;
            } else {
                return;  // not a control sequence we know: skip what was read
            }
        }
    }

    void _csiFinal(uint8_t f, const std::vector<int>& p) {
        auto at = [&](size_t k, int fallback) { return k < p.size() ? p[k] : fallback; };
        switch (f) {
            case 0x56:  // SDF: display area size
                _sdfW = std::clamp(at(0, _sdfW), 1, kCodePlaneWidth);
                _sdfH = std::clamp(at(1, _sdfH), 1, kCodePlaneHeight);
                break;
            case 0x5F:  // SDP: display area position
                _sdpX = std::clamp(at(0, _sdpX), 0, kCodePlaneWidth - 1);
                _sdpY = std::clamp(at(1, _sdpY), 0, kCodePlaneHeight - 1);
                _apX = -1;
                break;
            case 0x57:  // SSM: character size
                _ssmW = std::clamp(at(0, _ssmW), 4, 120);
                _ssmH = std::clamp(at(1, _ssmH), 4, 120);
                break;
            case 0x58:
                _shs = std::clamp(at(0, _shs), 0, 120);
                break;  // SHS
            case 0x59:
                _svs = std::clamp(at(0, _svs), 0, 120);
                break;  // SVS
            case 0x61:  // ACPS: active position in dots
                _apX = std::clamp(at(0, 0), 0, kCodePlaneWidth - 1);
                _apY = std::clamp(at(1, 0), 0, kCodePlaneHeight);
                break;
            case 0x68:  // PRA: built-in sound
                _flush();
                if (!_room()) return;
                _steps.push_back(Step{Step::Kind::Sound, _offsetMs, {}, at(0, 0)});
                break;
            default:
                break;
        }
    }

    void _c1(uint8_t c) {
        if (c >= 0x80 && c <= 0x87) {
            _fg = paletteColour(c - 0x80);
            return;
        }
        switch (c) {
            case 0x88:
                _hScale = 1, _vScale = 1;
                return;  // SSZ
            case 0x89:
                _hScale = 1, _vScale = 2;
                return;  // MSZ
            case 0x8A:
                _hScale = 2, _vScale = 2;
                return;  // NSZ
            case 0x8B:
                _next();
                return;   // SZX
            case 0x90: {  // COL
                const uint8_t p = _next();
                if (p == 0x20) {
                    _next();
                } else if (p >= 0x48 && p <= 0x4F) {
                    _fg = paletteColour(p - 0x48);
                } else if (p >= 0x50 && p <= 0x57) {
                    _bg = paletteColour(p - 0x50);
                }
                return;
            }
            case 0x91:
            case 0x93:
            case 0x94:
            case 0x97:
                _next();
                return;  // FLC, POL, WMM, HLC
            case 0x92:   // CDC
                if (_next() == 0x20) _next();
                return;
            case 0x98:
                _repeat = _next() & 0x3F;
                return;  // RPC
            case 0x95:   // MACRO: definitions are skipped
                while (_i + 1 < _n && !(_p[_i] == 0x95 && _p[_i + 1] == 0x4F)) ++_i;
                _i = std::min(_n, _i + 2);
                return;
            case 0x9B:
                _csi();
                return;
            case 0x9D: {  // TIME
                const uint8_t p = _next();
                if (p == 0x20) {
                    _flush();
                    _offsetMs += (_next() & 0x3F) * 100;
                } else {
                    _next();
                }
                return;
            }
            default:
                return;  // SPL, STL and the rest change nothing we draw
        }
    }

    void _one() {
        const uint8_t c = _next();
        if ((c >= 0x21 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE)) {
            _graphic(c);
            return;
        }
        if (c >= 0x80 && c <= 0x9F) {
            _c1(c);
            return;
        }
        switch (c) {
            case 0x20:
            case 0x7F:
            case 0xA0:
                _put(U' ');
                return;
            case 0x08:
                _place(), _apX = std::max(_sdpX, _apX - _cellW());
                return;  // APB
            case 0x09:
                _advance(1);
                return;  // APF
            case 0x0A:
                _place(), _apY = std::min(_apY + _cellH(), 4 * kCodePlaneHeight);
                return;  // APD
            case 0x0B:
                _place(), _apY = std::max(_sdpY + _cellH(), _apY - _cellH());
                return;
            case 0x0C:  // CS: a new screen; the steps before keep theirs
                _screen = std::make_shared<std::vector<Glyph>>();
                _dirty = true;
                _clear = true;
                _apX = -1;
                return;
            case 0x0D:
                _lineFeed();
                return;  // APR
            case 0x0E:   // LS1
            case 0x0F:   // LS0
            case 0x19:   // SS2
            case 0x1D:   // SS3
                _shift(c);
                return;
            case 0x16:
                _advance(_next() & 0x3F);
                return;  // PAPF
            case 0x1B:
                _escape();
                return;
            case 0x1C: {  // APS
                const int row = _next() & 0x3F;
                const int col = _next() & 0x3F;
                _apX = std::min(_sdpX + col * _cellW(), kCodePlaneWidth);
                _apY = std::min(_sdpY + (row + 1) * _cellH(), kCodePlaneHeight);
                return;
            }
            default:
                return;  // NUL, BEL, CAN, RS, US, 0xFF
        }
    }

    // Whether another step may be added; past the bound the statement ends here.
    bool _room() {
        if (_steps.size() < static_cast<size_t>(kMaxSteps)) return true;
        ++_dropped;
        _stop();
        return false;
    }

    void _flush() {
        if (!_dirty) return;
        _dirty = false;
        if (!_room()) return;
        // The screen as it stands: a view of the list, which later steps go on filling.
        _steps.push_back(
            Step{Step::Kind::Screen, _offsetMs, GlyphRun(_screen, _screen->size()), -1});
    }

    [[maybe_unused]] DataKind _kind;
    Arib& _arib;
    const uint8_t* _p = nullptr;
    size_t _n = 0, _i = 0;
    int _sdfW = 0, _sdfH = 0, _sdpX = 0, _sdpY = 0, _ssmW = 0, _ssmH = 0, _shs = 0, _svs = 0;
    int _hScale = 2, _vScale = 2;
    int _apX = -1, _apY = -1;
    int _repeat = 0;
    uint32_t _fg = 0, _bg = 0;
    int _offsetMs = 0;
    bool _dirty = false;
    bool _clear = false;
    bool _full = false;
    int _placed = 0;
    int _dropped = 0;
    std::shared_ptr<std::vector<Glyph>> _screen = std::make_shared<std::vector<Glyph>>();
    std::vector<Step> _steps;
};

uint16_t crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(p[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return crc;
}

uint32_t be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

}  // namespace

std::optional<uint64_t> pesPts(const uint8_t* d, size_t n) {
    if (n < 14 || d[0] != 0 || d[1] != 0 || d[2] != 1 || d[3] != 0xBD) return std::nullopt;
    if (!(d[7] & 0x80)) return std::nullopt;
    const uint8_t* p = d + 9;
    return (uint64_t{static_cast<uint8_t>((p[0] >> 1) & 0x07)} << 30) | (uint64_t{p[1]} << 22) |
           (uint64_t{static_cast<uint8_t>(p[2] >> 1)} << 15) | (uint64_t{p[3]} << 7) | (p[4] >> 1);
}

bool pesPayload(const uint8_t* d, size_t n, const uint8_t** payload, size_t* payloadLength) {
    if (n < 6 || d[0] != 0 || d[1] != 0 || d[2] != 1) return false;
    size_t start = 0;
    if (d[3] == 0xBF) {
        start = 6;
    } else if (d[3] == 0xBD) {
        if (n < 9) return false;
        start = 9 + size_t{d[8]};
    } else {
        return false;
    }
    size_t end = n;
    const size_t declared = (size_t{d[4]} << 8) | d[5];
    if (declared != 0) end = std::min(n, 6 + declared);
    if (start >= end) return false;
    *payload = d + start;
    *payloadLength = end - start;
    return true;
}

std::optional<DataGroup> readDataPacket(const uint8_t* d, size_t n) {
    if (n < 3) return std::nullopt;
    DataGroup g;
    if (d[0] == 0x80) {
        g.kind = DataKind::Subtitle;
    } else if (d[0] == 0x81) {
        g.kind = DataKind::TextSuper;
    } else {
        return std::nullopt;
    }
    if (d[1] != 0xFF) return std::nullopt;
    size_t pos = 3 + size_t{static_cast<uint8_t>(d[2] & 0x0F)};
    if (pos + 5 > n) return std::nullopt;
    const uint8_t* group = d + pos;
    const uint8_t id = group[0] >> 2;
    const size_t size = (size_t{group[3]} << 8) | group[4];
    if (pos + 5 + size + 2 > n) return std::nullopt;
    if (crc16(group, 5 + size + 2) != 0) return std::nullopt;
    const uint8_t* p = group + 5;
    const uint8_t* end = p + size;
    g.groupSet = (id & 0x20) ? 1 : 0;
    const int number = id & 0x0F;
    if ((id & ~0x2F) != 0 || number > 8) return std::nullopt;
    if (p >= end) return std::nullopt;
    const int tmd = p[0] >> 6;
    ++p;
    if (number == 0) {
        g.management = true;
        if (tmd == 2) p += 5;
        if (p >= end) return std::nullopt;
        const int count = *p++;
        for (int k = 0; k < count; ++k) {
            if (p + 1 > end) return std::nullopt;
            Language l;
            l.tag = p[0] >> 5;
            l.displayMode = p[0] & 0x0F;
            ++p;
            if (l.displayMode >= 0x0C && l.displayMode <= 0x0E) ++p;
            if (p + 4 > end) return std::nullopt;
            l.iso639.assign(reinterpret_cast<const char*>(p), 3);
            p += 4;  // the language code and the format byte
            g.languages.push_back(std::move(l));
        }
        return g;
    }
    g.language = number - 1;
    if (tmd == 1 || tmd == 2) p += 5;
    if (p + 3 > end) return std::nullopt;
    const size_t loop = be24(p);
    p += 3;
    if (loop > static_cast<size_t>(end - p)) return std::nullopt;
    const uint8_t* unitsEnd = p + loop;
    std::vector<uint8_t> text;
    while (p < unitsEnd) {
        if (unitsEnd - p < 5 || p[0] != 0x1F) return std::nullopt;
        const uint8_t parameter = p[1];
        const size_t unitSize = be24(p + 2);
        p += 5;
        if (unitSize > static_cast<size_t>(unitsEnd - p)) return std::nullopt;
        if (parameter == 0x20) text.insert(text.end(), p, p + unitSize);
        p += unitSize;
    }
    // libaribb24's parser gets the statement as a packet of ours: checked above, its statement
    // body in one unit, without the drawn-character units (not drawn here) and with sizes it
    // can trust (it follows them without looking, and skips a packet header by bits).
    std::vector<uint8_t> packet;
    const size_t body = 1 + 3 + 5 + text.size();
    packet.reserve(3 + 5 + body + 2);
    const auto put24 = [&packet](size_t v) {
        packet.push_back(static_cast<uint8_t>(v >> 16));
        packet.push_back(static_cast<uint8_t>(v >> 8));
        packet.push_back(static_cast<uint8_t>(v));
    };
    packet.insert(packet.end(), {d[0], 0xFF, 0xF0, group[0], 0x00, 0x00,
                                 static_cast<uint8_t>(body >> 8), static_cast<uint8_t>(body)});
    packet.push_back(0x3F);  // free timing: the times are the app's clock
    put24(5 + text.size());
    packet.insert(packet.end(), {0x1F, 0x20});
    put24(text.size());
    packet.insert(packet.end(), text.begin(), text.end());
    packet.insert(packet.end(), {0x00, 0x00});
    Arib arib;
    const std::vector<uint8_t> parsed = text.empty() ? text : arib.statementText(packet);
    DecodedText decoded = TextDecoder(g.kind, arib).run(parsed.data(), parsed.size());
    g.steps = std::move(decoded.steps);
    g.hasClear = decoded.hasClear;
    g.dropped = decoded.dropped;
    return g;
}

DecodedText decodeText(const uint8_t* data, size_t length, DataKind kind) {
    Arib arib;
    return TextDecoder(kind, arib).run(data, length);
}

std::vector<Step> decodeStatementText(const uint8_t* data, size_t length, DataKind kind) {
    return decodeText(data, length, kind).steps;
}

std::u32string plainText(const GlyphRun& glyphs) {
    std::u32string s;
    for (const Glyph& g : glyphs) s.push_back(g.ch);
    return s;
}

}  // namespace vosketa
