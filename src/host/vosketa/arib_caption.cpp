#include "arib_caption.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vosketa {

namespace {

// Final bytes of the graphic sets the designation sequences name.
constexpr uint8_t kSetKanji = 0x42;
constexpr uint8_t kSetAlnum = 0x4A;
constexpr uint8_t kSetHiragana = 0x30;
constexpr uint8_t kSetKatakana = 0x31;
constexpr uint8_t kSetPropAlnum = 0x36;
constexpr uint8_t kSetPropHiragana = 0x37;
constexpr uint8_t kSetPropKatakana = 0x38;
constexpr uint8_t kSetJisKanji1 = 0x39;
constexpr uint8_t kSetJisKanji2 = 0x3A;
constexpr uint8_t kSetSymbols = 0x3B;
constexpr uint8_t kSetJisKatakana = 0x49;

struct GraphicSet {
    uint8_t final = 0;
    int bytes = 1;
    bool drcs = false;
};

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

// Shared symbols at the end of the hiragana and katakana sets.
char32_t kanaTail(uint8_t c) {
    switch (c) {
        case 0x79:
            return U'ー';
        case 0x7A:
            return U'。';
        case 0x7B:
            return U'「';
        case 0x7C:
            return U'」';
        case 0x7D:
            return U'、';
        case 0x7E:
            return U'・';
        default:
            return U' ';
    }
}

// A kanji-set character (row and cell of JIS X 0208) through the C library's EUC-JP table.
char32_t kanji(uint8_t hi, uint8_t lo) {
    if (hi >= 0x7A) return U'〓';  // the broadcast's additional symbols: not in the table
    static thread_local iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) return U'〓';
    char in[2] = {static_cast<char>(hi | 0x80), static_cast<char>(lo | 0x80)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 2, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 4)
        return U'〓';
    uint32_t u = 0;
    std::memcpy(&u, out, 4);
    return static_cast<char32_t>(u);
}

class TextDecoder {
  public:
    explicit TextDecoder(DataKind kind) : _kind(kind) { _resetLayout(); }

    std::vector<Step> run(const uint8_t* p, size_t n) {
        _p = p;
        _n = n;
        _i = 0;
        while (_i < _n) _one();
        _flush();
        return std::move(_steps);
    }

  private:
    bool _has(size_t k) const { return _i + k <= _n; }
    uint8_t _next() { return _i < _n ? _p[_i++] : 0; }

    void _resetLayout() {
        _g = {GraphicSet{kSetKanji, 2}, GraphicSet{kSetAlnum, 1}, GraphicSet{kSetHiragana, 1},
              GraphicSet{kSetKatakana, 1}};
        _gl = 0;
        _gr = 2;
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
        _apY += _cellH();
    }
    void _advance(int cells) {
        _place();
        _apX += cells * _cellW();
        if (_apX + _cellW() > _sdpX + _sdfW) _lineFeed();
    }

    void _put(char32_t ch) {
        _place();
        if (_apX + _cellW() > _sdpX + _sdfW) _lineFeed();
        const int count = std::max(1, _repeat);
        _repeat = 0;
        for (int k = 0; k < count; ++k) {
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
            if (ch != U' ') _screen.push_back(g);
            _dirty = true;
            _advance(1);
        }
    }

    void _graphic(const GraphicSet& set, uint8_t c) {
        c &= 0x7F;
        if (set.drcs) {  // drawn characters are not drawn; they keep their cell
            if (set.bytes == 2) _next();
            _put(U' ');
            return;
        }
        switch (set.final) {
            case kSetKanji:
            case kSetJisKanji1:
            case kSetJisKanji2:
            case kSetSymbols: {
                const uint8_t lo = _next() & 0x7F;
                _put(kanji(c, lo));
                return;
            }
            case kSetAlnum:
            case kSetPropAlnum:
                _put(static_cast<char32_t>(c));
                return;
            case kSetHiragana:
            case kSetPropHiragana:
                if (c <= 0x73) {
                    _put(U'ぁ' + (c - 0x21));
                } else if (c == 0x77 || c == 0x78) {
                    _put(U'ゝ' + (c - 0x77));
                } else {
                    _put(kanaTail(c));
                }
                return;
            case kSetKatakana:
            case kSetPropKatakana:
                if (c <= 0x76) {
                    _put(U'ァ' + (c - 0x21));
                } else if (c == 0x77 || c == 0x78) {
                    _put(U'ヽ' + (c - 0x77));
                } else {
                    _put(kanaTail(c));
                }
                return;
            case kSetJisKatakana:
                _put(c >= 0x21 && c <= 0x5F ? U'｡' + (c - 0x21) : U' ');
                return;
            default:
                if (set.bytes == 2) _next();
                _put(U' ');
                return;
        }
    }

    void _designate(int slot, bool twoBytes) {
        GraphicSet set;
        set.bytes = twoBytes ? 2 : 1;
        uint8_t f = _next();
        if (f == 0x20) {
            set.drcs = true;
            f = _next();
        }
        set.final = f;
        if (slot >= 0 && slot < 4) _g[static_cast<size_t>(slot)] = set;
    }

    void _escape() {
        const uint8_t b = _next();
        switch (b) {
            case 0x6E:
                _gl = 2;
                return;
            case 0x6F:
                _gl = 3;
                return;
            case 0x7E:
                _gr = 1;
                return;
            case 0x7D:
                _gr = 2;
                return;
            case 0x7C:
                _gr = 3;
                return;
            case 0x28:
            case 0x29:
            case 0x2A:
            case 0x2B:
                _designate(b - 0x28, false);
                return;
            case 0x24: {
                const uint8_t c = _has(1) ? _p[_i] : 0;
                if (c >= 0x28 && c <= 0x2B) {
                    ++_i;
                    _designate(c - 0x28, true);
                } else {
                    _designate(0, true);
                }
                return;
            }
            default:
                return;
        }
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
                params.push_back(value);
                value = 0;
                any = false;
            } else if (c == 0x20) {
                if (any || !params.empty()) params.push_back(value);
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
        if (c >= 0x21 && c <= 0x7E) {
            const int slot = _single >= 0 ? _single : _gl;
            _single = -1;
            _graphic(_g[static_cast<size_t>(slot)], c);
            return;
        }
        if (c >= 0xA1 && c <= 0xFE) {
            _graphic(_g[static_cast<size_t>(_gr)], c);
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
                _place(), _apY += _cellH();
                return;  // APD
            case 0x0B:
                _place(), _apY = std::max(_sdpY + _cellH(), _apY - _cellH());
                return;
            case 0x0C:  // CS
                _screen.clear();
                _dirty = true;
                _clear = true;
                _apX = -1;
                return;
            case 0x0D:
                _lineFeed();
                return;  // APR
            case 0x0E:
                _gl = 1;
                return;  // LS1
            case 0x0F:
                _gl = 0;
                return;  // LS0
            case 0x16:
                _advance(_next() & 0x3F);
                return;  // PAPF
            case 0x19:
                _single = 2;
                return;  // SS2
            case 0x1D:
                _single = 3;
                return;  // SS3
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
                return;  // NUL, BEL, CAN, RS, US
        }
    }

    void _flush() {
        if (!_dirty) return;
        _dirty = false;
        _steps.push_back(Step{Step::Kind::Screen, _offsetMs, _screen, -1});
    }

  public:
    bool cleared() const { return _clear; }

  private:
    DataKind _kind;
    const uint8_t* _p = nullptr;
    size_t _n = 0, _i = 0;
    std::array<GraphicSet, 4> _g;
    int _gl = 0, _gr = 2, _single = -1;
    int _sdfW = 0, _sdfH = 0, _sdpX = 0, _sdpY = 0, _ssmW = 0, _ssmH = 0, _shs = 0, _svs = 0;
    int _hScale = 2, _vScale = 2;
    int _apX = -1, _apY = -1;
    int _repeat = 0;
    uint32_t _fg = 0, _bg = 0;
    int _offsetMs = 0;
    bool _dirty = false;
    bool _clear = false;
    std::vector<Glyph> _screen;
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
    TextDecoder decoder(g.kind);
    g.steps = decoder.run(text.data(), text.size());
    g.hasClear = decoder.cleared();
    return g;
}

std::vector<Step> decodeStatementText(const uint8_t* data, size_t length, DataKind kind) {
    return TextDecoder(kind).run(data, length);
}

std::u32string plainText(const std::vector<Glyph>& glyphs) {
    std::u32string s;
    for (const Glyph& g : glyphs) s.push_back(g.ch);
    return s;
}

}  // namespace vosketa
