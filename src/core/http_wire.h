#pragma once
// HTTP/1.1 as it crosses the wire, read strictly: the pieces the app's own HTTP clients
// share (the local stream proxy's upstream exchange, the web-service client). Nothing here
// touches a socket, so each piece is exact about what it accepts and keeps what it has not
// yet been able to read.

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace korvane::httpwire {

// A CR that is not followed by LF, or an LF that does not follow a CR. A CR at the very
// end may still get its LF with the next read.
[[nodiscard]] bool hasBareLineBreak(const QByteArray& text);
// A field name: visible ASCII without separators.
[[nodiscard]] bool isToken(const QByteArray& name);
// A field value: no control character but tab (so no CR or LF that could end the field).
[[nodiscard]] bool isFieldValue(const QByteArray& value);
// A Content-Length value: decimal digits only, none when it is anything else.
[[nodiscard]] std::optional<qint64> parseLength(const QByteArray& text);

// A response's status line and fields.
struct ResponseHead {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case
    [[nodiscard]] QList<QByteArray> all(const QByteArray& name) const;
    [[nodiscard]] QByteArray value(const QByteArray& name) const { return all(name).value(0); }
};

// The head up to, not including, its blank line; none when it is not a well-formed
// HTTP/1.x response head.
[[nodiscard]] std::optional<ResponseHead> parseResponseHead(const QByteArray& head);

// How a response's body ends.
enum class Framing { none, length, chunked, close };
struct BodyFraming {
    Framing framing = Framing::none;
    qint64 length = 0;  // for `length`
};
// From the fields of a final (2xx to 5xx) response to a request: none when its framing is
// contradictory (Transfer-Encoding without chunked last, differing lengths), which a client
// must not guess at.
[[nodiscard]] std::optional<BodyFraming> bodyFraming(const ResponseHead& head, bool headRequest);

// The chunked transfer coding read strictly: a malformed size line or a missing CR LF
// after a chunk is an error, never guessed at. What arrives after the end stays unread.
class Dechunker {
  public:
    enum class Result { ok, done, error };

    Result feed(const QByteArray& raw, QByteArray* out);
    // Bytes taken in but not yet read: after `done`, what followed the body.
    [[nodiscard]] qsizetype unread() const { return _buffer.size(); }

  private:
    enum class State { size, data, dataEnd, trailer };
    State _state = State::size;
    qint64 _remaining = 0;
    QByteArray _buffer;
};

}  // namespace korvane::httpwire
