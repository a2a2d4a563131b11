/*
 * A small HTTP/1.1 server that gathers bytes per connection, cuts them into requests, and hands
 * each to one handler. A connection works on one answer at a time: busy is set when an answer
 * starts and cleared once its bytes are written, and requests that arrive meanwhile wait in the
 * buffer. Answers can be delayed, withheld, dropped or streamed as filler. The connection map owns
 * the per-socket state, and a socket's disconnected signal removes it, so code that may have
 * closed a socket must not touch that state again.
 */
#include "sim_http_server.h"

#include "http_reason.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace korvane::vendorsim {

namespace {

// Applies while the blank line that ends the headers has not been found yet.
constexpr qsizetype kMaxHeaderBytes = 32 * 1024;

}  // namespace

SimResponse SimResponse::json(int status, const QByteArray& body) {
    SimResponse r;
    r.status = status;
    r.body = body;
    return r;
}

SimResponse SimResponse::text(int status, const QByteArray& type, const QByteArray& body) {
    SimResponse r;
    r.status = status;
    r.contentType = type;
    r.body = body;
    return r;
}

struct SimHttpServer::Connection {
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet consumed; may already hold the next request.
    QByteArray buffer;
    // Once set it stays set: the current answer is the connection's last.
    bool closeAfter = false;
    bool busy = false;  // an answer is being written or waits for its delay
    bool streaming = false;
    qint64 streamLeft = 0;  // -1: without end
    bool streamChunked = false;
};

SimHttpServer::SimHttpServer(Handler handler, std::unique_ptr<QTcpServer> listener, QObject* parent)
    : QObject(parent),
      _handler(std::move(handler)),
      _server(listener ? std::move(listener) : std::make_unique<QTcpServer>()) {
    // Emitted once the connection is in the pending queue, so nextPendingConnection() finds it.
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &SimHttpServer::_onNewConnection);
}

SimHttpServer::~SimHttpServer() { close(); }

bool SimHttpServer::listen(const QHostAddress& address, quint16 port) {
    return _server->listen(address, port);
}

void SimHttpServer::close() {
    _server->close();
    // abort() can emit disconnected at once, and that handler removes from the map, so the loop
    // runs over a copy. The copy also keeps each state alive until its turn is over.
    const auto conns = _connections;
    for (const auto& c : conns) _drop(c.get());
    _connections.clear();
}

void SimHttpServer::_onNewConnection() {
    while (QTcpSocket* s = _server->nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = s;
        _connections.insert(s, c);
        // The callbacks hold a plain pointer, valid only while the map keeps its entry.
        Connection* raw = c.get();
        connect(s, &QTcpSocket::readyRead, this, [this, raw] { _onReadyRead(raw); });
        connect(s, &QTcpSocket::bytesWritten, this, [this, raw] {
            if (raw->streaming) return _pump(raw);
            // The answer is finished only when the socket has nothing left to write; until then
            // the next request has to wait.
            if (!raw->socket || !raw->busy || raw->socket->bytesToWrite() > 0) return;
            raw->busy = false;
            if (raw->closeAfter) {
                raw->socket->disconnectFromHost();
            } else if (!raw->buffer.isEmpty()) {
                // Takes a request that was already buffered, since no further readyRead may come
                // for it. It runs from the event loop, so the connection is looked up again before
                // raw is used.
                QTimer::singleShot(0, this, [this, raw, s = raw->socket] {
                    if (s && _connections.contains(s.data())) _onReadyRead(raw);
                });
            }
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s, raw] {
            // A stream still running here was ended early and counts as cut; _pump() clears the
            // flag before a regular close.
            if (raw->streaming) {
                raw->streaming = false;
                ++_streamsCut;
            }
            _connections.remove(s);
            s->deleteLater();
        });
    }
}

void SimHttpServer::_onReadyRead(Connection* c) {
    if (!c->socket) return;
    c->buffer += c->socket->readAll();
    // Bytes are read even while busy and stay buffered until the answer is out.
    if (c->busy) return;
    const qsizetype end = c->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c->buffer.size() > kMaxHeaderBytes) _drop(c);
        return;
    }
    const QList<QByteArray> lines = c->buffer.left(end).split('\n');
    SimRequest req;
    req.peer = c->socket->peerAddress();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    bool lengthOk = true;
    const qsizetype length = req.headers.contains("content-length")
                                 ? req.header("content-length").toLongLong(&lengthOk)
                                 : 0;
    // An unreadable length is refused as well: without it the end of the body, and so the next
    // request, cannot be found. Hence the buffer is emptied and the connection closed.
    if (!lengthOk || length < 0 || length > kMaxBodyBytes) {
        c->buffer.clear();
        c->closeAfter = true;
        _respond(c, SimResponse::json(413, R"({"error":"body too large"})"));
        return;
    }
    // Nothing is consumed yet, so the headers are parsed again when more arrives. With end at 100
    // and a length of 20, 124 bytes are needed.
    if (c->buffer.size() < end + 4 + length) return;  // the rest of the body is on its way
    req.body = c->buffer.mid(end + 4, length);
    c->buffer.remove(0, end + 4 + length);

    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) {
        c->closeAfter = true;
        _respond(c, SimResponse::json(400, R"({"error":"bad request"})"));
        return;
    }
    req.method = first[0];
    req.target = first[1];
    const qsizetype q = req.target.indexOf('?');
    // Split at the question mark before decoding, so an encoded one stays in the path.
    // "/a%20b?x=1" gives the path "/a b", while target keeps the raw form.
    req.path = QUrl::fromPercentEncoding(q < 0 ? req.target : req.target.left(q));
    if (q >= 0) req.query = QUrlQuery(QString::fromUtf8(req.target.mid(q + 1)));
    // Set before answering, because _respond() picks the Connection header by it.
    if (req.header("connection").toLower() == "close") c->closeAfter = true;
    _respond(c, _handler(req));
}

void SimHttpServer::_respond(Connection* c, const SimResponse& response) {
    c->busy = true;
    QPointer<QTcpSocket> socket = c->socket;
    auto send = [this, c, socket, response] {
        // After a delay the connection may be gone and c with it, so this check must come before c
        // is used.
        if (!socket || !_connections.contains(socket.data())) return;
        // busy stays set, so later requests on this connection go unanswered too.
        if (response.kind == SimResponse::Kind::hang) return;  // never answers
        if (response.kind == SimResponse::Kind::drop) {
            _drop(c);
            return;
        }
        if (response.kind == SimResponse::Kind::stream) {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                              httpReasonPhrase(response.status) + "\r\n";
            if (!response.contentType.isEmpty())
                head += "Content-Type: " + response.contentType + "\r\n";
            // An endless stream has no length to announce, so it is always chunked.
            const bool chunked = response.streamChunked || response.streamBytes < 0;
            head += chunked
                        ? QByteArray("Transfer-Encoding: chunked\r\n")
                        : "Content-Length: " + QByteArray::number(response.streamBytes) + "\r\n";
            head += "Connection: close\r\n\r\n";
            c->closeAfter = true;
            c->streaming = true;
            c->streamLeft = response.streamBytes;
            c->streamChunked = chunked;
            socket->write(head);
            _pump(c);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                          httpReasonPhrase(response.status) + "\r\n";
        if (!response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += c->closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        socket->write(head + response.body);
    };
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, send);
    } else {
        send();
    }
}

// Keeps a little in the socket's buffer at a time, so a client that stops reading (or
// aborts) costs the simulator nothing.
void SimHttpServer::_pump(Connection* c) {
    constexpr qint64 kPiece = 64 * 1024;
    static const QByteArray filler(kPiece, 'x');
    // Stops at 256 KiB waiting in the socket; bytesWritten calls this again as the client reads.
    while (c->socket && c->streaming && c->socket->state() == QAbstractSocket::ConnectedState &&
           c->socket->bytesToWrite() < 4 * kPiece) {
        if (c->streamLeft == 0) {
            c->streaming = false;
            if (c->streamChunked) c->socket->write("0\r\n\r\n");
            c->busy = false;
            c->socket->disconnectFromHost();
            return;
        }
        // A stream of 100000 bytes goes out as 65536 and then 34464. A negative streamLeft is
        // never reduced, so it never reaches the end above.
        const qint64 n = c->streamLeft < 0 ? kPiece : std::min(kPiece, c->streamLeft);
        const qint64 written =
            c->streamChunked
                ? c->socket->write(QByteArray::number(n, 16) + "\r\n" + filler.left(n) + "\r\n")
                : c->socket->write(filler.constData(), n);
        if (written < 0) {  // the client is gone
            c->streaming = false;
            ++_streamsCut;
            return;
        }
        // Counts filler handed to the socket, without the chunk framing.
        _streamed += n;
        if (c->streamLeft > 0) c->streamLeft -= n;
    }
}

void SimHttpServer::_drop(Connection* c) {
    // abort() discards unsent data and can run the disconnected handler at once, so c may be freed
    // on return.
    if (c->socket) c->socket->abort();
}

}  // namespace korvane::vendorsim
