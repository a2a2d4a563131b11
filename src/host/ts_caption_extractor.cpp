/*
 * Cuts the incoming bytes into 188-byte packets and routes each by its PID. PID 0 gives the PIDs
 * of the program maps, those maps give the caption and media PIDs, and only then are packets of
 * these streams looked at, so what comes before the tables is passed over. Caption PES are
 * gathered over several packets and handed to the sink with their PTS; for media only the first
 * packet of a PES is read, for its PTS.
 */
#include "host/ts_caption_extractor.h"

namespace korvane::host {

namespace {

constexpr int kPacket = 188;

// Fourteen bytes are the nine fixed header bytes plus the five of the PTS, whose 33 bits lie
// between marker bits. For example 21 00 05 BF 21 (hex) gives 2 << 15 plus 191 << 7 plus 16, or
// 90000, one second at 90 kHz.
std::optional<quint64> ptsOf(const QByteArray& pes) {
    if (pes.size() < 14) return std::nullopt;
    const auto* d = reinterpret_cast<const uchar*>(pes.constData());
    if (d[0] != 0 || d[1] != 0 || d[2] != 1 || !(d[7] & 0x80)) return std::nullopt;
    const uchar* p = d + 9;
    return (quint64((p[0] >> 1) & 0x07) << 30) | (quint64(p[1]) << 22) |
           (quint64(p[2] >> 1) << 15) | (quint64(p[3]) << 7) | (p[4] >> 1);
}

}  // namespace

void TsCaptionExtractor::feed(const QByteArray& data) {
    QByteArray buffer = _rest + data;
    int i = 0;
    while (i + kPacket <= buffer.size()) {
        if (static_cast<uchar>(buffer[i]) != 0x47) {  // lost sync: look for the next packet
            ++i;
            continue;
        }
        _packet(reinterpret_cast<const uchar*>(buffer.constData()) + i);
        i += kPacket;
    }
    // At most 187 bytes stay for the next call, which puts them in front of its data.
    _rest = buffer.mid(i);
}

void TsCaptionExtractor::_packet(const uchar* p) {
    if (p[1] & 0x80) return;  // transport error
    const bool start = p[1] & 0x40;
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const int control = (p[3] >> 4) & 0x03;
    if (!(control & 0x01)) return;  // no payload
    int offset = 4;
    // The length byte does not count itself: with p[4] at 7 the payload starts at 12 and has 176
    // bytes.
    if (control & 0x02) offset += 1 + p[4];
    if (offset >= kPacket) return;
    const uchar* payload = p + offset;
    const int length = kPacket - offset;
    if (pid == 0 || _pmtPids.contains(pid)) return _section(pid, payload, length, start);
    const bool caption = _planes.contains(pid);
    if (!caption && !_mediaPids.contains(pid)) return;
    QByteArray& pes = _pes[pid];
    if (start) {
        if (caption && !pes.isEmpty()) _emit(pid);  // the previous one had no length
        pes = QByteArray(reinterpret_cast<const char*>(payload), length);
    } else if (!pes.isEmpty()) {
        if (!caption) return;
        // A PES that would outgrow the cap is dropped whole; with its buffer empty, later packets
        // are ignored until the next start.
        if (pes.size() + length > kMaxPes) {
            pes.clear();
            return;
        }
        pes.append(reinterpret_cast<const char*>(payload), length);
    } else {
        return;
    }
    if (!caption) {
        if (const auto pts = ptsOf(pes); pts && (!_firstMediaPts || *pts < *_firstMediaPts))
            _firstMediaPts = pts;
        pes.clear();
        return;
    }
    if (pes.size() >= 6) {
        const int declared = (static_cast<uchar>(pes[4]) << 8) | static_cast<uchar>(pes[5]);
        // With 178 declared the PES is complete at 184 bytes, and whatever follows is cut off. A
        // declared 0 means no length, so that PES goes out when the next one starts.
        if (declared > 0 && pes.size() >= 6 + declared) {
            pes.truncate(6 + declared);
            _emit(pid);
        }
    }
}

void TsCaptionExtractor::_emit(int pid) {
    QByteArray pes = std::exchange(_pes[pid], QByteArray());
    const auto pts = ptsOf(pes);
    if (pts && _sink) _sink(*pts, _planes.value(pid), pes);
}

void TsCaptionExtractor::_section(int pid, const uchar* payload, int length, bool start) {
    QByteArray& s = _sections[pid];
    if (start) {
        const int pointer = payload[0];
        if (1 + pointer >= length) return;
        s = QByteArray(reinterpret_cast<const char*>(payload) + 1 + pointer, length - 1 - pointer);
    } else if (!s.isEmpty() && s.size() < 4096) {
        s.append(reinterpret_cast<const char*>(payload), length);
    } else {
        return;
    }
    if (s.size() < 3) return;
    const int sectionLength = ((static_cast<uchar>(s[1]) & 0x0F) << 8) | static_cast<uchar>(s[2]);
    if (s.size() < 3 + sectionLength) return;
    const QByteArray section = s.left(3 + sectionLength);
    s.clear();
    if (pid == 0) {
        _pat(section);
    } else {
        _pmt(section);
    }
}

void TsCaptionExtractor::_pat(const QByteArray& s) {
    if (static_cast<uchar>(s[0]) != 0x00 || s.size() < 12) return;
    const auto* d = reinterpret_cast<const uchar*>(s.constData());
    // Entries start after the 8-byte header and stop before the 4-byte CRC: a 16-byte section
    // holds one, at 8.
    for (int i = 8; i + 4 <= s.size() - 4; i += 4) {
        const int program = (d[i] << 8) | d[i + 1];
        const int pid = ((d[i + 2] & 0x1F) << 8) | d[i + 3];
        if (program != 0) _pmtPids.insert(pid, true);
    }
}

void TsCaptionExtractor::_pmt(const QByteArray& s) {
    if (static_cast<uchar>(s[0]) != 0x02 || s.size() < 16) return;
    const auto* d = reinterpret_cast<const uchar*>(s.constData());
    const int end = s.size() - 4;  // the CRC
    const int programInfo = ((d[10] & 0x0F) << 8) | d[11];
    int i = 12 + programInfo;
    while (i + 5 <= end) {
        const int type = d[i];
        const int pid = ((d[i + 1] & 0x1F) << 8) | d[i + 2];
        const int infoLength = ((d[i + 3] & 0x0F) << 8) | d[i + 4];
        // Clamped to the CRC, so an overlong descriptor length ends both loops instead of reading
        // past the section.
        const int infoEnd = std::min(end, i + 5 + infoLength);
        int componentTag = -1;
        for (int j = i + 5; j + 2 <= infoEnd;) {
            const int tag = d[j], len = d[j + 1];
            if (tag == 0x52 && len >= 1 && j + 2 < infoEnd) componentTag = d[j + 2];
            j += 2 + len;
        }
        if (type == 0x06 && componentTag >= 0x30 && componentTag <= 0x37) {
            _planes.insert(pid, QStringLiteral("subtitle"));
        } else if (type == 0x06 && componentTag >= 0x38 && componentTag <= 0x3F) {
            _planes.insert(pid, QStringLiteral("textsuper"));
        } else if (type == 0x1B || type == 0x02 || type == 0x24 || type == 0x0F || type == 0x03 ||
                   type == 0x04 || type == 0x11) {
            _mediaPids.insert(pid, true);
        }
        i = infoEnd;
    }
}

}  // namespace korvane::host
