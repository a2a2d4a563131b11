/*
 * Turns the raw bytes of an HTTP/1.x response into checked values without doing any I/O. A head is
 * parsed first, its fields then decide how the body ends, and a chunked body goes piece by piece
 * through the decoder. The head and framing steps keep no state and give nullopt for what they
 * refuse; only the decoder remembers anything between calls.
 */
#include "core/http_wire.h"

#include <cstring>

namespace korvane::httpwire {

// Judges each text on its own: "a\r" passes, but a following "\n" tested alone is reported, so a
// trailing CR must be kept together with the next read.
bool hasBareLineBreak(const QByteArray& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n') return true;
    }
    return false;
}

bool isToken(const QByteArray& name) {
    if (name.isEmpty()) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // The range test must come first: strchr also matches the terminating NUL, and c <= 0x20
        // has already refused that.
        if (c <= 0x20 || c >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", ch)) return false;
    }
    return true;
}

bool isFieldValue(const QByteArray& value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

std::optional<qint64> parseLength(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the conversion cannot
    // overflow.
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    for (const char ch : t) {
        if (ch < '0' || ch > '9') return std::nullopt;
    }
    return t.toLongLong();
}

QList<QByteArray> ResponseHead::all(const QByteArray& name) const {
    QList<QByteArray> out;
    for (const auto& [n, v] : headers) {
        if (n == name) out.append(v);
    }
    return out;
}

std::optional<ResponseHead> parseResponseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    ResponseHead h;
    const QByteArray statusLine = lines.value(0).trimmed();
    if (!statusLine.startsWith("HTTP/1.")) return std::nullopt;
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    h.status = parts.value(1).toInt(&ok);
    if (!ok || h.status < 100 || h.status > 999 || parts.value(1).size() != 3) return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 1) return std::nullopt;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Since the name is not trimmed, "Name : x" and a folded line starting with a space are
        // refused here.
        if (!isToken(name) || !isFieldValue(value)) return std::nullopt;
        h.headers.append({name, value});
    }
    return h;
}

std::optional<BodyFraming> bodyFraming(const ResponseHead& head, bool headRequest) {
    BodyFraming f;
    const QList<QByteArray> codings = head.all("transfer-encoding");
    const QList<QByteArray> lengths = head.all("content-length");
    // These replies have no body whatever their fields say, so this precedes both field checks.
    if (headRequest || head.status == 204 || head.status == 304) {
        f.framing = Framing::none;
    } else if (!codings.isEmpty()) {
        // Only the last coding counts: "gzip, chunked" passes, and the dechunked bytes are then
        // still gzip.
        if (codings.size() != 1 ||
            codings.front().toLower().split(',').back().trimmed() != "chunked") {
            return std::nullopt;
        }
        f.framing = Framing::chunked;
    } else if (!lengths.isEmpty()) {
        const std::optional<qint64> n = parseLength(lengths.front());
        // Repeats are compared as numbers: "5" and "5" give 5, "5" and "6" give none. The first is
        // included, so an unreadable one also ends here.
        for (const QByteArray& other : lengths) {
            if (!n || parseLength(other) != n) return std::nullopt;
        }
        f.framing = Framing::length;
        f.length = *n;
    } else {
        f.framing = Framing::close;
    }
    return f;
}

// Input may be cut anywhere. Feeding "4\r\nWi" appends "Wi" and leaves 2 remaining;
// "ki\r\n0\r\n\r\n" then appends "ki" and returns done. On error, `out` keeps what was already
// decoded.
Dechunker::Result Dechunker::feed(const QByteArray& raw, QByteArray* out) {
    _buffer.append(raw);
    qsizetype at = 0;
    Result result = Result::ok;
    while (at < _buffer.size() && result == Result::ok) {
        if (_state == State::data) {
            const qint64 n = std::min<qint64>(_remaining, _buffer.size() - at);
            out->append(_buffer.constData() + at, n);
            at += n;
            _remaining -= n;
            if (_remaining == 0) _state = State::dataEnd;
            continue;
        }
        const qsizetype eol = _buffer.indexOf("\r\n", at);
        if (eol < 0) {
            // Bounds how much an unfinished line can make the buffer hold.
            if (_buffer.size() - at > 1024) result = Result::error;
            break;
        }
        const QByteArray line = _buffer.mid(at, eol - at);
        at = eol + 2;
        if (_state == State::dataEnd) {
            if (!line.isEmpty()) result = Result::error;
            _state = State::size;
        } else if (_state == State::size) {
            const QByteArray hex = line.split(';').front().trimmed();
            // Fifteen hex digits are at most 2^60 - 1, which fits qint64.
            bool ok = hex.size() > 0 && hex.size() <= 15;
            const qint64 size = ok ? hex.toLongLong(&ok, 16) : 0;
            if (!ok || size < 0) {
                result = Result::error;
            } else if (size == 0) {
                _state = State::trailer;
            } else {
                _remaining = size;
                _state = State::data;
            }
        } else if (line.isEmpty()) {  // the end of the trailer section
            result = Result::done;
        }
    }
    // Keeps a partial line for the next call or, after done, the bytes that `unread` counts.
    _buffer.remove(0, at);
    return result;
}

}  // namespace korvane::httpwire
