/*
 * Serves HTTP/1.1 on one port, plain or TLS, as a chain of socket signals. The listener queues a
 * socket once its kind is known; `_onNewConnection` ties it to a Connection, `_onReadyRead`
 * collects bytes until a head is whole and asks the handler, `_respond` writes the head and
 * `_pump` feeds the body as the socket drains. The busy flag lets one response through at a time,
 * so pipelined requests wait in the buffer. A Connection is kept by its entry in `_connections`,
 * which delayed work checks before touching it.
 */
#include "mini_http_server.h"

#include <QFile>
#include "http_reason.h"

#include <QSet>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::sim {

namespace {

constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr char kTlsHandshake = 0x16;  // the first byte of a TLS client's hello

// A listener that, with TLS on, waits for each connection's first byte before it makes the
// socket: a TLS handshake gets an encrypted socket, handed out once the handshake is done,
// anything else a plain one. A connection closed before its first byte is let go.
class SniffingListener final : public QTcpServer {
  public:
    ~SniffingListener() override {
        // Closes only descriptors still waiting for their first byte; one that a socket has taken
        // over is no longer in the set.
        for (qintptr fd : std::as_const(_undecided)) ::close(static_cast<int>(fd));
    }
    void useTls(const QSslConfiguration& config) { _tls = config; }

  protected:
    void incomingConnection(qintptr fd) override {
        if (_tls.isNull()) {
            QTcpServer::incomingConnection(fd);
            return;
        }
        _undecided.insert(fd);
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd] {
            char first = 0;
            // MSG_PEEK leaves the byte in the kernel's queue, so the TLS handshake or the HTTP
            // parser still reads it as its first. When nothing is there yet, the notifier stays
            // armed for the next wake-up.
            const ssize_t n = ::recv(static_cast<int>(fd), &first, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            // Watching stops before a socket takes the descriptor and watches it itself. The
            // notifier goes by deleteLater because this runs inside its own signal.
            notifier->setEnabled(false);
            notifier->deleteLater();
            _undecided.remove(fd);
            // Zero means the client closed, below zero an error; no socket owns the descriptor
            // yet, so it is closed by hand.
            if (n <= 0) {
                ::close(static_cast<int>(fd));
                return;
            }
            if (first == kTlsHandshake) {
                _startTls(fd);
            } else {
                auto* socket = new QTcpSocket(this);
                if (!socket->setSocketDescriptor(fd)) {
                    delete socket;
                    return;
                }
                addPendingConnection(socket);
            }
        });
    }

  private:
    // The socket joins the pending queue only after `encrypted`, so the server reads decrypted
    // bytes from the start. The handshake goes on in later events, hence the guarded pointer.
    void _startTls(qintptr fd) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(_tls);
        QPointer<QSslSocket> guard(socket);
        connect(socket, &QSslSocket::encrypted, this, [this, guard] {
            if (guard) addPendingConnection(guard);
        });
        // A client that refuses the certificate ends the handshake; its socket goes.
        connect(socket, &QSslSocket::errorOccurred, this, [this, guard] {
            if (guard && !guard->isEncrypted()) {
                guard->abort();
                guard->deleteLater();
            }
        });
        socket->startServerEncryption();
    }

    QSslConfiguration _tls;
    QSet<qintptr> _undecided;
};

}  // namespace

HttpResponse HttpResponse::json(int status, const QByteArray& body) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::text(int status, const QByteArray& type, const QByteArray& body) {
    HttpResponse r;
    r.status = status;
    r.contentType = type;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::file(const QString& path, const QByteArray& type) {
    HttpResponse r;
    r.kind = Kind::file;
    r.filePath = path;
    r.contentType = type;
    return r;
}

struct MiniHttpServer::Connection {
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet parsed; once a head is taken out, the start of a pipelined
    // request may remain.
    QByteArray buffer;
    std::unique_ptr<QFile> file;
    // Never cleared once set: the connection ends when the current response has drained.
    bool closeAfter = false;
    bool busy = false;  // a response is being written or waits for its delay
    bool endless = false;
};

MiniHttpServer::MiniHttpServer(Handler handler, QObject* parent)
    : QObject(parent), _handler(std::move(handler)), _server(std::make_unique<SniffingListener>()) {
    connect(_server.get(), &QTcpServer::newConnection, this, &MiniHttpServer::_onNewConnection);
    // Connections decided later (after their first byte or their handshake).
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &MiniHttpServer::_onNewConnection);
}

MiniHttpServer::~MiniHttpServer() { close(); }

void MiniHttpServer::useTls(const QSslConfiguration& config) {
    // The constructor always makes a SniffingListener, which is what makes this cast valid.
    static_cast<SniffingListener*>(_server.get())->useTls(config);
}

bool MiniHttpServer::listen(const QHostAddress& address, quint16 port) {
    return _server->listen(address, port);
}

void MiniHttpServer::close() {
    _server->close();
    // Iterates over a copy, because aborting a socket can run its `disconnected` handler, which
    // removes the entry from `_connections`. The copy also keeps each Connection alive through
    // `_drop`.
    const auto conns = _connections;
    for (const auto& c : conns) _drop(c.get());
    _connections.clear();
}

void MiniHttpServer::_onNewConnection() {
    // Two signals lead here and may both announce one socket; the loop empties the queue, so the
    // second call finds nothing.
    while (QTcpSocket* s = _server->nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = s;
        _connections.insert(s, c);
        Connection* raw = c.get();
        connect(s, &QTcpSocket::readyRead, this, [this, raw] { _onReadyRead(raw); });
        connect(s, &QTcpSocket::bytesWritten, this, [this, raw] { _pump(raw); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            _connections.remove(s);
            s->deleteLater();
        });
    }
}

void MiniHttpServer::_onReadyRead(Connection* c) {
    if (!c->socket) return;
    c->buffer += c->socket->readAll();
    if (c->busy) return;
    const qsizetype end = c->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c->buffer.size() > kMaxHeaderBytes) _drop(c);
        return;
    }
    const QByteArray head = c->buffer.left(end);
    // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n" `end` is 24 and 28 bytes go, leaving the buffer at
    // the next request.
    c->buffer.remove(0, end + 4);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    HttpRequest req;
    req.peer = c->socket->peerAddress();
    req.localPort = c->socket->localPort();
    if (const auto* ssl = qobject_cast<QSslSocket*>(c->socket.data())) req.tls = ssl->isEncrypted();
    if (first.size() != 3) {
        c->closeAfter = true;
        _respond(c, req, HttpResponse::json(400, R"({"error":"bad request"})"));
        return;
    }
    req.method = first[0];
    req.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before the colon are skipped; for a repeated header the last value
        // wins.
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype q = req.target.indexOf('?');
    // The split at '?' comes before decoding, so an escaped one stays in the path: "/a%3Fb?x=1"
    // gives path "/a?b" and query x=1.
    req.path = QUrl::fromPercentEncoding(q < 0 ? req.target : req.target.left(q));
    if (q >= 0) req.query = QUrlQuery(QString::fromUtf8(req.target.mid(q + 1)));
    if (req.header("connection").toLower() == "close") c->closeAfter = true;
    if (req.method != "GET" && req.method != "HEAD") {
        _respond(c, req, HttpResponse::json(405, R"({"error":"method not allowed"})"));
        return;
    }
    _respond(c, req, _handler(req));
}

void MiniHttpServer::_respond(Connection* c, const HttpRequest& request,
                              const HttpResponse& response) {
    // Set before any delay, so a request arriving meanwhile waits in the buffer and answers keep
    // their order.
    c->busy = true;
    QPointer<QTcpSocket> socket = c->socket;
    // Captures request and response by value, since with a delay this runs after `_respond` has
    // returned.
    auto send = [this, c, socket, request, response] {
        // The client may have left during the delay. `c` is a bare pointer, so the socket's entry
        // must be found before it is used.
        if (!socket || !_connections.contains(socket.data())) return;
        // Busy stays true, so later requests on this connection get no answer either.
        if (response.kind == HttpResponse::Kind::hang) return;  // never answers
        if (response.kind == HttpResponse::Kind::drop) {
            _drop(c);
            return;
        }
        QByteArray body = response.body;
        qint64 length = body.size();
        if (response.kind == HttpResponse::Kind::file) {
            c->file = std::make_unique<QFile>(response.filePath);
            if (!c->file->open(QIODevice::ReadOnly)) {
                c->file.reset();
                body = R"({"error":"not found"})";
                length = body.size();
            } else {
                length = c->file->size();
            }
        }
        // A file that could not be opened has become a JSON error body above, so status and
        // content type must change with it.
        const int status =
            response.kind == HttpResponse::Kind::file && !c->file ? 404 : response.status;
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
        head += "Content-Type: " +
                (c->file ? response.contentType
                         : QByteArray(response.kind == HttpResponse::Kind::file
                                          ? "application/json"
                                          : response.contentType)) +
                "\r\n";
        c->endless = response.kind == HttpResponse::Kind::endless && request.method != "HEAD";
        head += c->endless ? QByteArray("Transfer-Encoding: chunked\r\n")
                           : "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Cache-Control: no-cache\r\n";
        for (auto it = response.extraHeaders.begin(); it != response.extraHeaders.end(); ++it) {
            head += it.key() + ": " + it.value() + "\r\n";
        }
        head += c->closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        socket->write(head);
        // For HEAD the file was opened only for its length; letting it go keeps `_pump` from
        // sending it.
        if (request.method == "HEAD") {
            c->file.reset();
        } else if (!c->file && !c->endless) {
            socket->write(body);
        }
        _pump(c);
    };
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, send);
    } else {
        send();
    }
}

void MiniHttpServer::_pump(Connection* c) {
    if (!c->socket || !c->busy) return;
    if (c->endless) {
        // One HTTP chunk: the size in hex ("10000" for 65536), the spaces, and the closing line
        // break. No zero-size chunk follows, so the body never ends.
        static const QByteArray piece =
            QByteArray::number(kChunk, 16) + "\r\n" + QByteArray(kChunk, ' ') + "\r\n";
        // The state test is needed because writes to a closed socket queue nothing, and the loop
        // would then never reach its limit.
        while (c->socket->state() == QAbstractSocket::ConnectedState &&
               c->socket->bytesToWrite() < 4 * kChunk) {
            c->socket->write(piece);
        }
        return;
    }
    // Keep a few chunks queued, not the whole file.
    while (c->file && c->socket->bytesToWrite() < 4 * kChunk) {
        const QByteArray chunk = c->file->read(kChunk);
        if (chunk.isEmpty()) {
            c->file.reset();
            break;
        }
        c->socket->write(chunk);
    }
    // The response is over only when the file is read out and the socket's queue is empty; until
    // then the next request must wait.
    if (c->file || c->socket->bytesToWrite() > 0) return;
    c->busy = false;
    if (c->closeAfter) {
        c->socket->disconnectFromHost();
        return;
    }
    // Bytes already read raise no further `readyRead`, so a waiting request is started here,
    // through the event loop rather than by recursion.
    if (!c->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, c, s = c->socket] {
            if (s && _connections.contains(s.data())) _onReadyRead(c);
        });
}

void MiniHttpServer::_drop(Connection* c) {
    c->file.reset();
    // Aborting can free the Connection through the `disconnected` handler, so this comes last and
    // callers must not use `c` afterwards.
    if (c->socket) c->socket->abort();
}

}  // namespace korvane::sim
