/*
 * Builds caption and text-super streams and splices them into an MPEG transport stream segment.
 * StatementText collects the coded text, which is then wrapped in turn as a data group with a CRC,
 * a data packet, a PES packet and 188-byte transport packets. withCaptions drives this: it finds
 * the segment's lowest media timestamp, has captionScript time its packets from there, declares
 * both streams in the programme map and inserts the packets after the first map. A segment lacking
 * what this needs is returned unchanged.
 */
#include "caption_data.h"

#include <iconv.h>

#include <cstring>

namespace korvane::sim::captions {

namespace {

// Polynomial 0x1021, highest bit first, starting from zero; the single byte 0x01 gives 0x1021. A
// receiver that runs it over the data and the appended CRC gets zero.
uint16_t crc16(const QByteArray& data) {
    uint16_t crc = 0;
    for (char ch : data) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(ch)) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return crc;
}

// Writes the low 24 bits, highest byte first; larger values lose their upper bits.
void put24(QByteArray& out, size_t v) {
    out.append(static_cast<char>((v >> 16) & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

// Row and cell of a character in JIS X 0208, through the C library's EUC-JP table.
bool jis(char32_t c, uint8_t* hi, uint8_t* lo) {
    // A converter carries state and must not be used by two threads at once, so each thread opens
    // its own and keeps it. If opening fails, each lookup on that thread fails and text() writes
    // its substitute mark.
    static thread_local iconv_t cd = iconv_open("EUC-JP", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    uint32_t in32 = static_cast<uint32_t>(c);
    char in[4];
    std::memcpy(in, &in32, 4);
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 4, outLeft = sizeof out;
    // Returns the converter to its initial state, so that nothing from an earlier failed character
    // affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return false;
    // Only the two-byte form with a first byte from 0xA1 is JIS X 0208. This rejects ASCII (one
    // byte), half-width katakana (first byte 0x8E) and the three-byte set. For 字 the bytes BB FA
    // become 3B 7A once the high bits are removed.
    if (sizeof out - outLeft != 2 || static_cast<uint8_t>(out[0]) < 0xA1) return false;
    *hi = static_cast<uint8_t>(out[0]) & 0x7F;
    *lo = static_cast<uint8_t>(out[1]) & 0x7F;
    return true;
}

}  // namespace

StatementText::StatementText() {
    _bytes.append("\x1B\x2B\x31", 3);  // G3: katakana (hiragana stays in G2)
}

// Selects the set read by bytes below 0x80: 0 is the two-byte kanji set, 1 the alphanumeric one.
// The current set is remembered so that a shift byte is written only on a change.
void StatementText::_gl(int set) {
    if (_gl_ == set) return;
    _gl_ = set;
    _bytes.append(set == 0 ? '\x0F' : '\x0E');
}

// The same for bytes with the high bit set, where 2 selects hiragana and 3 katakana.
void StatementText::_gr(int set) {
    if (_gr_ == set) return;
    _gr_ = set;
    _bytes.append('\x1B');
    _bytes.append(set == 2 ? '\x7D' : '\x7C');
}

StatementText& StatementText::clearScreen() {
    _bytes.append('\x0C');
    return *this;
}

// Each coordinate is sent as 0x40 plus its low six bits, so position(8, 5) writes 1C 48 45. Values
// above 63 wrap round.
StatementText& StatementText::position(int row, int column) {
    _bytes.append('\x1C');
    _bytes.append(static_cast<char>(0x40 + (row & 0x3F)));
    _bytes.append(static_cast<char>(0x40 + (column & 0x3F)));
    return *this;
}

StatementText& StatementText::colour(int index) {
    _bytes.append(static_cast<char>(0x80 + (index & 7)));
    return *this;
}

StatementText& StatementText::middleSize() {
    _bytes.append('\x89');
    return *this;
}

StatementText& StatementText::normalSize() {
    _bytes.append('\x8A');
    return *this;
}

// Works on whole code points, so a character stored as a surrogate pair is looked up once. Kana
// and alphanumerics take one byte each, and the rest goes through the two-byte table.
StatementText& StatementText::text(const QString& text) {
    for (char32_t c : text.toUcs4()) {
        if (c == U' ' || c == U'\u3000') {
            _bytes.append('\x20');
        } else if (c >= U'ぁ' && c <= U'ん') {
            _gr(2);
            // The high bit routes the byte to the set chosen by _gr: か is 10 places after ぁ, so
            // 0x21 + 10 = 0x2B is sent as 0xAB.
            _bytes.append(static_cast<char>((0x21 + (c - U'ぁ')) | 0x80));
        } else if (c >= U'ァ' && c <= U'ヶ') {
            _gr(3);
            _bytes.append(static_cast<char>((0x21 + (c - U'ァ')) | 0x80));
        } else if (c >= 0x21 && c <= 0x7E) {
            _gl(1);
            _bytes.append(static_cast<char>(c));
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            _gl(1);
            // Full-width forms are folded onto the ASCII codes: Ａ (U+FF21) becomes 0x41, the same
            // byte as a plain A.
            _bytes.append(static_cast<char>(c - 0xFF01 + 0x21));
        } else {
            uint8_t hi = 0, lo = 0;
            if (!jis(c, &hi, &lo)) {
                hi = 0x22;  // 〓
                lo = 0x2E;
            }
            // Here the two bytes keep their high bits clear, so the kanji set must be selected for
            // the lower half first.
            _gl(0);
            _bytes.append(static_cast<char>(hi));
            _bytes.append(static_cast<char>(lo));
        }
    }
    return *this;
}

// The delay is limited to six bits: 15 is sent as 0x4F and means 1.5 seconds, while 64 wraps to 0.
StatementText& StatementText::waitTenths(int tenths) {
    _bytes.append("\x9D\x20", 2);
    _bytes.append(static_cast<char>(0x40 + (tenths & 0x3F)));
    return *this;
}

// The number is written as decimal digits, so sound(1) gives 9B 31 20 68.
StatementText& StatementText::sound(int id) {
    _bytes.append('\x9B');
    _bytes.append(QByteArray::number(id));
    _bytes.append("\x20\x68", 2);
    return *this;
}

// These bytes bypass the remembered sets. If they shift to another set they must also shift back,
// or later text() calls will leave out a shift that is needed.
StatementText& StatementText::raw(const QByteArray& bytes) {
    _bytes.append(bytes);
    return *this;
}

namespace {

// The id fills the upper six bits of the first byte, so 0x21 is sent as 0x84. The size field has
// 16 bits, which limits the body to 65535 bytes.
QByteArray dataGroup(int id, const QByteArray& body) {
    QByteArray g;
    g.append(static_cast<char>(id << 2));  // version 0
    g.append('\0');                        // link number
    g.append('\0');                        // last link number
    g.append(static_cast<char>((body.size() >> 8) & 0xFF));
    g.append(static_cast<char>(body.size() & 0xFF));
    g.append(body);
    // The CRC covers the five header bytes as well as the body, so it is taken once both are in
    // place.
    const uint16_t crc = crc16(g);
    g.append(static_cast<char>(crc >> 8));
    g.append(static_cast<char>(crc & 0xFF));
    return g;
}

}  // namespace

// Announces the languages; a language's place in the list is the number statementGroup expects.
// The management group takes the first id of its group set, 0x00 or 0x20.
QByteArray managementGroup(const QList<QByteArray>& languages, int groupSet) {
    QByteArray b;
    b.append('\x3F');  // free timing, reserved bits set
    b.append(static_cast<char>(languages.size()));
    for (int i = 0; i < languages.size(); ++i) {
        // The language number sits in the top three bits, which leaves room for eight; the second
        // language gives 0x30.
        b.append(static_cast<char>((i << 5) | 0x10 | 0x00));  // automatic display
        // The code must fill exactly three bytes, so longer ones are cut and shorter ones padded
        // with spaces.
        b.append(languages[i].left(3).leftJustified(3, ' '));
        b.append('\x00');  // 960 x 540 horizontal, 8-unit code, no roll-up
    }
    put24(b, 0);  // no data units
    return dataGroup(groupSet ? 0x20 : 0x00, b);
}

// Wraps the text as one data unit. Statement ids follow the management id: language 0 in set 0
// gives 0x01, and language 1 in the other set gives 0x22.
QByteArray statementGroup(int language, const QByteArray& text, int groupSet) {
    QByteArray units;
    units.append('\x1F');
    units.append('\x20');  // statement body
    put24(units, static_cast<size_t>(text.size()));
    units.append(text);
    QByteArray b;
    b.append('\x3F');  // free timing
    put24(b, static_cast<size_t>(units.size()));
    b.append(units);
    return dataGroup((groupSet ? 0x20 : 0x00) + 1 + (language & 7), b);
}

QByteArray dataPacket(bool textSuper, const QByteArray& group) {
    QByteArray p;
    p.append(textSuper ? '\x81' : '\x80');
    p.append('\xFF');
    p.append('\xF0');  // no header bytes
    p.append(group);
    return p;
}

QByteArray pesPacket(const QByteArray& payload, std::optional<uint64_t> pts) {
    // The explicit length is needed because the start code contains zero bytes, which would end an
    // ordinary C string. 0xBD is private stream 1.
    QByteArray p("\x00\x00\x01\xBD", 4);
    const int headerLength = pts ? 5 : 0;
    // The length counts what follows its own two bytes: 100 payload bytes with a timestamp give 3
    // + 5 + 100 = 108.
    const int length = 3 + headerLength + static_cast<int>(payload.size());
    p.append(static_cast<char>((length >> 8) & 0xFF));
    p.append(static_cast<char>(length & 0xFF));
    p.append('\x80');
    p.append(pts ? '\x80' : '\x00');
    p.append(static_cast<char>(headerLength));
    if (pts) {
        // A timestamp has 33 bits, so larger values wrap. It is split into 3, 15 and 15 bits, each
        // group closed by a marker bit of 1; 90000 (one second) becomes 21 00 05 BF 21.
        const uint64_t v = *pts & 0x1FFFFFFFFULL;
        p.append(static_cast<char>(0x21 | ((v >> 29) & 0x0E)));
        p.append(static_cast<char>((v >> 22) & 0xFF));
        p.append(static_cast<char>(0x01 | ((v >> 14) & 0xFE)));
        p.append(static_cast<char>((v >> 7) & 0xFF));
        p.append(static_cast<char>(0x01 | ((v << 1) & 0xFE)));
    }
    p.append(payload);
    return p;
}

QByteArray statementPes(bool textSuper, int language, const QByteArray& text, uint64_t pts) {
    return pesPacket(dataPacket(textSuper, statementGroup(language, text)), pts);
}

QByteArray managementPes(bool textSuper, const QList<QByteArray>& languages, uint64_t pts) {
    return pesPacket(dataPacket(textSuper, managementGroup(languages)), pts);
}

// Cuts one PES packet into transport packets. The caller keeps `continuity` per PID and passes it
// to the next call, because the counter runs on across PES packets; an empty packet writes nothing
// and leaves it alone.
QByteArray tsPackets(uint16_t pid, const QByteArray& pes, uint8_t& continuity) {
    QByteArray out;
    int offset = 0;
    bool first = true;
    while (offset < pes.size()) {
        QByteArray ts(188, '\xFF');
        ts[0] = '\x47';
        ts[1] = static_cast<char>((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
        ts[2] = static_cast<char>(pid & 0xFF);
        const int room = 184;
        const int left = static_cast<int>(pes.size()) - offset;
        if (left >= room) {
            ts[3] = static_cast<char>(0x10 | (continuity & 0x0F));
            std::memcpy(ts.data() + 4, pes.constData() + offset, room);
            offset += room;
        } else {
            // The last piece is padded with an adaptation field of stuffing.
            ts[3] = static_cast<char>(0x30 | (continuity & 0x0F));
            // With 100 bytes left this is 83, so the data starts at 5 + 83 = 88 and ends at 188.
            // With 183 left it is 0, and the length byte alone fills the gap.
            const int adaptation = room - left - 1;  // bytes after the length byte
            ts[4] = static_cast<char>(adaptation);
            // The flags byte exists only when the field is longer than zero; the bytes after it
            // keep the 0xFF the packet was filled with.
            if (adaptation > 0) ts[5] = '\x00';
            std::memcpy(ts.data() + 5 + adaptation, pes.constData() + offset, left);
            offset += left;
        }
        continuity = (continuity + 1) & 0x0F;
        first = false;
        out.append(ts);
    }
    return out;
}

namespace {

// The CRC used by programme tables: highest bit first, starting from all ones and without a final
// inversion, so zlib's crc32 gives other values.
uint32_t crc32Mpeg(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t{p[i]} << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

std::optional<uint64_t> ptsIn(const uint8_t* d, int n) {
    // Fourteen bytes are the nine fixed header bytes plus the five of the timestamp; the bit in
    // byte 7 tells whether there is one.
    if (n < 14 || d[0] != 0 || d[1] != 0 || d[2] != 1 || !(d[7] & 0x80)) return std::nullopt;
    const uint8_t* p = d + 9;
    return (uint64_t((p[0] >> 1) & 0x07) << 30) | (uint64_t(p[1]) << 22) |
           (uint64_t(p[2] >> 1) << 15) | (uint64_t(p[3]) << 7) | (p[4] >> 1);
}

// Gives the index of the first payload byte, or -1 if the packet has no payload or its adaptation
// field leaves no room. An adaptation length of 83 gives 4 + 1 + 83 = 88.
int payloadOffset(const uint8_t* ts) {
    const int control = (ts[3] >> 4) & 3;
    if (!(control & 1)) return -1;
    int offset = 4;
    if (control & 2) offset += 1 + ts[4];
    return offset < 188 ? offset : -1;
}

}  // namespace

// Lists one segment's packets, timed from `base` in 90 kHz ticks, so 500 ms is 45000. The order is
// that of insertion, not of time: the text super at 300 ms follows the captions at 500 ms.
QList<TimedPes> captionScript(int index, uint64_t base) {
    const uint64_t ms = 90;
    QList<TimedPes> out;
    out.append(
        {kSubtitlePid, base + 100 * ms, managementPes(false, {"jpn", "eng"}, base + 100 * ms)});
    const uint64_t at = base + 500 * ms;
    out.append({kSubtitlePid, at,
                statementPes(false, 0,
                             StatementText()
                                 .clearScreen()
                                 .position(8, 5)
                                 .colour(7)
                                 .text(QStringLiteral("字幕テスト 第%1場面").arg(index))
                                 .bytes(),
                             at)});
    out.append({kSubtitlePid, at,
                statementPes(false, 1,
                             StatementText()
                                 .clearScreen()
                                 .position(8, 5)
                                 .middleSize()
                                 .text(QStringLiteral("Caption test %1").arg(index))
                                 .bytes(),
                             at)});
    // Segments 3, 7, 11 and so on blank both languages one second after the text appears; in the
    // others the script sends no separate clear.
    if (index % 4 == 3) {
        const uint64_t clearAt = base + 1500 * ms;
        for (int language : {0, 1})
            out.append(
                {kSubtitlePid, clearAt,
                 statementPes(false, language, StatementText().clearScreen().bytes(), clearAt)});
    }
    // Segments 0, 5, 10 and so on also carry a text super, with its management packet ahead of its
    // statement.
    if (index % 5 == 0) {
        const uint64_t superAt = base + 300 * ms;
        out.append({kTextSuperPid, superAt, managementPes(true, {"jpn"}, superAt)});
        out.append({kTextSuperPid, superAt,
                    statementPes(true, 0,
                                 StatementText()
                                     .clearScreen()
                                     .sound(1)
                                     .position(0, 2)
                                     .colour(3)
                                     .text(QStringLiteral("お知らせ　文字スーパーの試験中"))
                                     .waitTenths(15)
                                     .clearScreen()
                                     .bytes(),
                                 superAt)});
    }
    return out;
}

// Takes the lowest timestamp rather than the first one met, since audio and video are interleaved
// and need not start at the same time. Packets are read in steps of 188, so the segment must begin
// on a packet boundary.
std::optional<uint64_t> firstMediaPts(const QByteArray& segment) {
    std::optional<uint64_t> first;
    const auto* d = reinterpret_cast<const uint8_t*>(segment.constData());
    for (qsizetype i = 0; i + 188 <= segment.size(); i += 188) {
        const uint8_t* ts = d + i;
        if (ts[0] != 0x47 || !(ts[1] & 0x40)) continue;
        const int off = payloadOffset(ts);
        if (off < 0) continue;
        const uint8_t* pes = ts + off;
        if (188 - off < 14 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
        // Accepts video (0xE0 to 0xEF) and audio (0xC0 to 0xDF) stream ids only, so private
        // streams do not set the base.
        if (!((pes[3] & 0xF0) == 0xE0 || (pes[3] & 0xE0) == 0xC0)) continue;
        if (const auto pts = ptsIn(pes, 188 - off); pts && (!first || *pts < *first)) first = pts;
    }
    return first;
}

// `index` picks the caption text and extras. Edits go into a copy, so the early returns can still
// hand back the segment as it came.
QByteArray withCaptions(const QByteArray& segment, int index) {
    const auto base = firstMediaPts(segment);
    if (!base) return segment;
    QByteArray out = segment;
    auto* d = reinterpret_cast<uint8_t*>(out.data());
    int pmtPid = -1;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i + 188 <= out.size(); i += 188) {
        uint8_t* ts = d + i;
        if (ts[0] != 0x47 || !(ts[1] & 0x40)) continue;
        const int pid = ((ts[1] & 0x1F) << 8) | ts[2];
        const int off = payloadOffset(ts);
        if (off < 0) continue;
        uint8_t* sec = ts + off + 1 + ts[off];  // after the pointer field
        if (pid == 0 && sec[0] == 0x00) {
            // Takes the map's PID from the table's first programme entry. Until this has been seen
            // pmtPid is -1, so a map that comes before it is passed over.
            pmtPid = ((sec[10] & 0x1F) << 8) | sec[11];
        } else if (pid == pmtPid && sec[0] == 0x02) {
            const int length = ((sec[1] & 0x0F) << 8) | sec[2];
            // The section length counts from after its own field through the CRC, so `body` is
            // where the CRC begins: a length of 23 gives 22.
            const int body = 3 + length - 4;  // without the CRC
            // Each caption stream: its component tag (stream identifier descriptor) and the
            // data component descriptor naming the caption coding (0x0008). The player's
            // demuxer knows the subtitle form; a private stream it cannot name it keeps
            // probing, which on a live stream holds the start of playback for good, so the
            // text super also carries a registration descriptor of a data format it skips.
            // clang-format off
            const uint8_t add[] = {
                0x06, 0xE0 | (kSubtitlePid >> 8), kSubtitlePid & 0xFF, 0xF0, 0x08,
                0x52, 0x01, 0x30, 0xFD, 0x03, 0x00, 0x08, 0x3D,
                0x06, 0xE0 | (kTextSuperPid >> 8), kTextSuperPid & 0xFF, 0xF0, 0x0E,
                0x52, 0x01, 0x38, 0xFD, 0x03, 0x00, 0x08, 0x3D, 0x05, 0x04, 'K', 'L', 'V', 'A'};
            // clang-format on
            if ((sec - ts) + body + int(sizeof add) + 4 > 188) return segment;
            std::memmove(sec + body + sizeof add, sec + body, 4);
            // The 32 new bytes go after the existing stream entries, where the CRC stood; a
            // section length of 23 becomes 55.
            std::memcpy(sec + body, add, sizeof add);
            const int newLength = length + int(sizeof add);
            sec[1] = static_cast<uint8_t>((sec[1] & 0xF0) | ((newLength >> 8) & 0x0F));
            sec[2] = static_cast<uint8_t>(newLength & 0xFF);
            // The CRC must be taken after the length is updated, because it covers that field too;
            // for a length of 55 it runs over the first 54 bytes.
            const uint32_t crc = crc32Mpeg(sec, size_t(3 + newLength - 4));
            uint8_t* c = sec + 3 + newLength - 4;
            c[0] = crc >> 24, c[1] = crc >> 16, c[2] = crc >> 8, c[3] = crc;
            // Each map that is met gets the new entries, but the captions go in once, after the
            // first, so a player learns their PIDs before their data arrives.
            if (insertAt < 0) insertAt = i + 188;
        }
    }
    if (insertAt < 0) return segment;
    QByteArray captions;
    // No counter is kept between segments, so the starting values come from the index and
    // tsPackets uses their low four bits: for index 6 the subtitles start at 18, sent as 2.
    uint8_t continuity[2] = {static_cast<uint8_t>(index * 3), static_cast<uint8_t>(index)};
    for (const TimedPes& p : captionScript(index, *base))
        captions.append(tsPackets(p.pid, p.pes, continuity[p.pid == kSubtitlePid ? 0 : 1]));
    // Inserted only after the maps are patched, because growing the array may move its storage and
    // leave `d` dangling. The position is a multiple of 188, so the packets stay aligned.
    out.insert(insertAt, captions);
    return out;
}

}  // namespace korvane::sim::captions
