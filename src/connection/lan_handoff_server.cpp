/*
 * Runs a small HTTP/1.1 server on this machine's LAN addresses that takes a tuner hand-off and
 * passes it to a callback once the tuner's serial is confirmed. Each admitted socket becomes a
 * Connection, which is read, parsed, verified and answered in steps driven by socket signals and
 * timers. Those handlers carry an id and look the connection up again, since it may have been
 * dropped meanwhile. The phase is shared by all connections: a hand-off moves it from idle to
 * verifying, then to accepted, or back to idle on refusal. stop resets it and raises the
 * generation, which makes verifications from before the stop void.
 */
#include "connection/lan_handoff_server.h"

#include "connection/tuner_identity_probe.h"
#include "core/logger.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("LanHandoffServer");
void trace(const QString& line) {
    Logger::trace(QStringLiteral("[LanHandoffServer] ") + line, kCategory);
}

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

const QByteArray kJsonType = "application/json; charset=utf-8";

}  // namespace

// One admitted socket and its request. The table holds it by shared_ptr so that a handler can keep
// it alive while a nested call removes it from the table. Its timers are members and end with it.
struct LanHandoffServer::Connection {
    // head and body take input, waiting discards it while the hand-off is verified, and answered
    // bars a second response. A refused request goes to answered directly from any of the others.
    enum class State { head, body, waiting, answered };
    quint64 id = 0;
    QPointer<QTcpSocket> socket;
    QHostAddress peer;
    QTimer readLimit;
    // Bounds the time after the answer is written, first for sending it and then for draining
    // input.
    QTimer lingerLimit;
    State state = State::head;
    // Input not yet consumed; once the head is parsed it holds body bytes only.
    QByteArray buffer;
    QByteArray method;
    QByteArray path;
    qint64 contentLength = 0;
    // Work that waits for the answer to leave; _drop runs it if the connection ends earlier.
    std::function<void()> afterSent;
    // Set once the sending side is shut, because bytesWritten can call _linger several times.
    bool lingering = false;
};

LanHandoffServer::LanHandoffServer(HandoffSettings settings, InterfaceSelection interfaces,
                                   TunerIdentityProbe* identity, HandoffCallback onHandoff,
                                   QObject* parent)
    : QObject(parent),
      _settings(settings),
      _interfaces(std::move(interfaces)),
      _identity(identity),
      _onHandoff(std::move(onHandoff)) {
    // Refusals are counted and logged together when this fires, so a burst of them gives one line
    // per interval.
    _refusalLog = new QTimer(this);
    _refusalLog->setSingleShot(true);
    connect(_refusalLog, &QTimer::timeout, this, [this] { _logRefusals(); });
}

LanHandoffServer::~LanHandoffServer() {
    // Stopping comes first, so the counts logged next are final.
    stop();
    _logRefusals();
}

QList<QHostAddress> LanHandoffServer::listeningAddresses() const {
    QList<QHostAddress> out;
    for (const auto& l : _listeners) out.append(l->serverAddress());
    return out;
}

bool LanHandoffServer::start(QString* error) {
    if (isRunning()) return true;
    QList<QHostAddress> addresses;
    for (const LanInterface& nic : _interfaces.list()) {
        for (const QHostAddress& a : nic.addresses) {
            // A selected interface may also carry a public address; such an address gets no
            // listener.
            if (_interfaces.isLanAddress(a) && !addresses.contains(a)) addresses.append(a);
        }
    }
    if (addresses.isEmpty()) {
        if (error) *error = QStringLiteral("no private interface to listen on");
        trace(QStringLiteral("start failed: no private interface to listen on"));
        return false;
    }
    quint16 port = _settings.port;
    for (const QHostAddress& a : addresses) {
        auto server = std::make_unique<QTcpServer>();
        server->setMaxPendingConnections(_settings.maxConnections);
        if (!server->listen(a, port)) {
            const QString why = QStringLiteral("listen %1:%2: %3")
                                    .arg(a.toString())
                                    .arg(port)
                                    .arg(server->errorString());
            if (error) *error = why;
            trace(QStringLiteral("start failed: ") + why);
            // One failing address closes the listeners already opened, so the server runs on all
            // the addresses or on none.
            _listeners.clear();
            return false;
        }
        port = server->serverPort();  // a free port chosen for the first address serves all
        QTcpServer* raw = server.get();
        connect(raw, &QTcpServer::newConnection, this, [this, raw] { _onNewConnection(raw); });
        _listeners.push_back(std::move(server));
    }
    _port = port;
    _phase = Phase::idle;
    QStringList described;
    for (const QHostAddress& a : addresses) described.append(a.toString());
    trace(QStringLiteral("listening on %1 port %2")
              .arg(described.join(QStringLiteral(", ")))
              .arg(_port));
    return true;
}

void LanHandoffServer::stop() {
    // A verification still under way compares this number when it concludes, so a late reply
    // cannot change the phase of a later run.
    ++_generation;
    for (auto& l : _listeners) l->close();
    _listeners.clear();
    // The copy keeps the connections alive while the table is already empty. Signals are cut
    // before abort, which would otherwise emit disconnected and enter _drop during the loop. Work
    // left in afterSent is discarded here, unlike in _drop.
    const auto connections = _connections;
    _connections.clear();
    _perPeer.clear();
    for (const auto& c : connections) {
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
    _phase = Phase::idle;
    _port = 0;
}

void LanHandoffServer::_onNewConnection(QTcpServer* server) {
    // One signal may stand for several waiting sockets, so all of them are taken.
    while (QTcpSocket* s = server->nextPendingConnection()) {
        const QHostAddress peer = s->peerAddress();
        if (!_interfaces.isLanAddress(peer)) {
            _refuse(s, true);
            continue;
        }
        // A connection counts until _drop removes it, so those already answered and still draining
        // use up places too.
        if (_connections.size() >= _settings.maxConnections ||
            _perPeer.value(peer) >= _settings.maxConnectionsPerPeer) {
            _refuse(s, false);
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->id = _nextId++;
        c->socket = s;
        c->peer = peer;
        ++_perPeer[peer];
        const quint64 id = c->id;
        c->readLimit.setSingleShot(true);
        // The id is captured instead of the shared_ptr, which would make the connection own itself
        // through its own timer.
        connect(&c->readLimit, &QTimer::timeout, this, [this, id] {
            auto it = _connections.find(id);
            if (it == _connections.end()) return;
            Connection& conn = **it;
            if (conn.state == Connection::State::head || conn.state == Connection::State::body) {
                trace(QStringLiteral("request from %1 not complete in time")
                          .arg(conn.socket ? conn.socket->peerAddress().toString() : QString()));
                _respond(conn, 408);
            }
        });
        // This covers head and body together and is not restarted when data arrives, so sending
        // slowly does not extend it.
        c->readLimit.start(_settings.readTimeoutMs);
        connect(s, &QTcpSocket::readyRead, this, [this, id] { _onReadyRead(id); });
        connect(s, &QTcpSocket::disconnected, this, [this, id] { _drop(id); });
        connect(s, &QTcpSocket::bytesWritten, this, [this, id] { _linger(id); });
        _connections.insert(id, c);
        // Data that came before readyRead was connected would raise no signal of its own. The
        // insert has to come first, since _onReadyRead looks the id up.
        if (s->bytesAvailable() > 0) _onReadyRead(id);
    }
}

void LanHandoffServer::_onReadyRead(quint64 id) {
    auto it = _connections.find(id);
    if (it == _connections.end()) return;
    // Answering can lead to _drop, which erases the table entry; this copy keeps c valid until the
    // method returns.
    std::shared_ptr<Connection> keep = *it;
    Connection& c = *keep;
    if (!c.socket) return;
    if (c.state == Connection::State::waiting || c.state == Connection::State::answered) {
        c.socket->readAll();  // nothing more is read from a request that is complete
        return;
    }
    // Never more than a head and a body at their limits is held.
    while (c.socket && c.socket->bytesAvailable() > 0 &&
           (c.state == Connection::State::head || c.state == Connection::State::body)) {
        // The 4 is the blank line that ends the head. With limits of 8192 and 65536 bytes, an
        // empty buffer has room for 73732.
        const qint64 room = _settings.maxHeaderBytes + _settings.maxBodyBytes + 4 - c.buffer.size();
        if (room <= 0) break;
        c.buffer += c.socket->read(room);
        if (c.state == Connection::State::head) _handleHead(c);
        // Tested separately from the head, because the same read may have brought the whole body,
        // and a body of length zero is complete at once.
        if (c.state == Connection::State::body) _handleBody(c);
    }
}

void LanHandoffServer::_handleHead(Connection& c) {
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c.buffer.size() > _settings.maxHeaderBytes) _respond(c, 431);
        return;
    }
    // An oversized head can arrive together with its end, in which case the check above is not
    // reached.
    if (end > _settings.maxHeaderBytes) {
        _respond(c, 431);
        return;
    }
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    // What remains after the blank line is the beginning of the body.
    c.buffer.remove(0, end + 4);
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    // Exactly one space must separate the parts: a doubled one yields an empty fourth part and a
    // 400.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        _respond(c, 400);
        return;
    }
    c.method = requestLine[0];
    QByteArray target = requestLine[1];
    const qsizetype q = target.indexOf('?');
    // The query is ignored, so "/health?x=1" is served as "/health".
    c.path = q < 0 ? target : target.left(q);
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if (line.front() == ' ' || line.front() == '\t') {  // folded lines are not accepted
            _respond(c, 400);
            return;
        }
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon < 1) {
            _respond(c, 400);
            return;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Two different lengths leave the end of the body undecided, so they are refused; a
        // repeated equal one passes. For other headers the last value replaces earlier ones.
        if (name == "content-length" && headers.contains(name) && headers.value(name) != value) {
            _respond(c, 400);
            return;
        }
        headers.insert(name, value);
    }

    // Routing follows header parsing, so a malformed header gives 400 on every path.
    if (c.method == "GET" && c.path == "/health") {
        _respond(c, 200, R"({"ok":true})");
        return;
    }
    if (c.method != "POST" || c.path != "/handoff") {
        _respond(c, 404);
        return;
    }
    // "Application/JSON; charset=utf-8" is reduced to "application/json" before the comparison.
    const QByteArray type = headers.value("content-type").split(';').front().trimmed().toLower();
    if (type != "application/json") {
        _respond(c, 415);
        return;
    }
    // The body's end is found by Content-Length alone, so transfer codings such as chunked are
    // turned away.
    if (headers.contains("transfer-encoding")) {
        _respond(c, 411);
        return;
    }
    qint64 length = 0;
    if (headers.contains("content-length")) {
        bool ok = false;
        const QByteArray text = headers.value("content-length");
        length = text.toLongLong(&ok);
        // The conversion alone would accept a sign, as in "+5"; only digits are allowed. Empty and
        // overflowing values have already failed in it.
        for (const char ch : text) {
            if (ch < '0' || ch > '9') ok = false;
        }
        if (!ok || length < 0) {
            _respond(c, 400);
            return;
        }
    }
    // Judged by the declared length, before the body is awaited. Without a Content-Length the
    // length stays 0, and the empty body is later refused as invalid JSON.
    if (length > _settings.maxBodyBytes) {
        _respond(c, 413);
        return;
    }
    c.contentLength = length;
    c.state = Connection::State::body;
}

void LanHandoffServer::_handleBody(Connection& c) {
    if (c.buffer.size() > c.contentLength)
        c.buffer.truncate(c.contentLength);  // past the declared length
    if (c.buffer.size() < c.contentLength) return;
    // The request is complete, so the read limit ends here; the verification has a time limit of
    // its own.
    c.readLimit.stop();
    c.state = Connection::State::waiting;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Decoding first exposes malformed UTF-8 through hasError, so such a body gets 400 without
    // being parsed as JSON.
    const QString text = utf8.decode(c.buffer);
    QJsonParseError parseError;
    const QJsonDocument doc =
        utf8.hasError() ? QJsonDocument() : QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // The top level must be an object: an array is valid JSON but still gets 400.
    if (utf8.hasError() || parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        _respond(c, 400);
        return;
    }
    const QJsonObject body = doc.object();
    const auto tuner = handoff::deviceFrom(body);
    // This is the address named in the body, not the sender's, which was checked on connecting. It
    // is judged before _verify asks the device at that address for its identity.
    if (!tuner || !_interfaces.isLanAddress(tuner->address)) {
        trace(QStringLiteral("hand-off refused: the body does not describe a tuner on the LAN"));
        _respond(c, 401);
        return;
    }
    // After an accepted hand-off this stays 409 until the server is stopped and started again. No
    // event runs between this test and the change of phase in _verify, so two requests cannot both
    // pass.
    if (_phase != Phase::idle) {
        trace(QStringLiteral("hand-off refused: another one is %1")
                  .arg(_phase == Phase::verifying ? "being handled" : "already taken"));
        _respond(c, 409);
        return;
    }
    _verify(c.id, body, *tuner);
}

// Asks the device at the tuner's URL for its serial and settles the hand-off through conclude,
// which the reply and the timeout both call. body and tuner are captured by value because the
// caller's objects are gone by then.
void LanHandoffServer::_verify(quint64 id, const QJsonObject& body, const DiscoveredDevice& tuner) {
    _phase = Phase::verifying;
    trace(QStringLiteral("verifying handed-over tuner %1").arg(tuner.describe()));
    const quint64 generation = _generation;
    // Shared by all copies of conclude, so whichever of reply and timeout comes first decides.
    auto finished = std::make_shared<bool>(false);
    QPointer<LanHandoffServer> self(this);
    auto conclude = [self, id, body, tuner, generation, finished](bool confirmed) {
        // self is tested first, since the generation is read through it.
        if (!self || *finished || generation != self->_generation) return;
        *finished = true;
        auto it = self->_connections.find(id);
        if (!confirmed) {
            // Back to idle, so that a further hand-off can be tried after a failed one.
            self->_phase = Phase::idle;
            trace(QStringLiteral("hand-off refused: the tuner at %1 did not confirm serial %2")
                      .arg(tuner.address.toString(), tuner.deviceSerial));
            if (it != self->_connections.end()) self->_respond(**it, 422);
            return;
        }
        self->_phase = Phase::accepted;
        trace(QStringLiteral("hand-off accepted: %1").arg(tuner.describe()));
        const QVariantMap map = body.toVariantMap();
        auto deliver = [self, map, tuner] {
            if (!self || !self->_onHandoff) return;
            // The callback runs from the event loop, after _respond and _linger have returned, so
            // it may stop or delete the server without disturbing them. self is tested again
            // because the server may be gone by then.
            QTimer::singleShot(0, self, [self, map, tuner] {
                if (self && self->_onHandoff) self->_onHandoff(map, tuner);
            });
        };
        if (it != self->_connections.end()) {
            // Delivery is tied to the answer, so the sender's reply goes out before the callback
            // acts.
            self->_respond(**it, 200, R"({"status":"ok"})", deliver);
        } else {
            deliver();  // the sender went away; the tuner was confirmed all the same
        }
    };
    // Not cancelled when a reply comes in time; its later call finds finished set and does
    // nothing.
    QTimer::singleShot(_settings.verifyTimeoutMs, this, [conclude] { conclude(false); });
    // Without a probe nothing can be confirmed, so the hand-off is refused with 422.
    if (!_identity) {
        conclude(false);
        return;
    }
    const QString expected = tuner.serialNumber();
    _identity->getDeviceInfo(
        tuner.toHttpUrl(), [conclude, expected](const dovur::v1::XKrcGetDeviceInfo& r) {
            // Both are required: a device that answers correctly but with another serial does not
            // confirm the hand-off.
            conclude(r.resultcode() == 0 && QString::fromStdString(r.serial()) == expected);
        });
}

void LanHandoffServer::_respond(Connection& c, int status, const QByteArray& body,
                                std::function<void()> afterSent) {
    // The first answer stands; a later call, such as a verification ending after another answer,
    // changes nothing.
    if (!c.socket || c.state == Connection::State::answered) return;
    c.state = Connection::State::answered;
    c.readLimit.stop();
    c.afterSent = std::move(afterSent);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!body.isEmpty()) head += "Content-Type: " + kJsonType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    c.socket->write(head + body);
    c.lingerLimit.setSingleShot(true);
    const quint64 id = c.id;
    // If the abort has already led to _drop through the disconnected signal, the call below finds
    // no entry and returns.
    connect(&c.lingerLimit, &QTimer::timeout, this, [this, id] {
        auto it = _connections.find(id);
        if (it != _connections.end() && (*it)->socket) (*it)->socket->abort();
        _drop(id);
    });
    // The longer limit is for a client slow to take the answer: with 500 and 5000 ms it is 5500
    // ms. _linger shortens it to lingerMs once everything is sent.
    c.lingerLimit.start(_settings.lingerMs + _settings.readTimeoutMs);
    // Covers the case of nothing left to write; otherwise this returns early and bytesWritten
    // calls it again.
    _linger(id);
}

// Once the answer has left, the sending side is shut and unread input is drained for a
// moment, so that a client still sending (a body past the limit) reads the answer instead
// of a reset connection.
void LanHandoffServer::_linger(quint64 id) {
    auto it = _connections.find(id);
    if (it == _connections.end()) return;
    std::shared_ptr<Connection> keep = *it;
    Connection& c = *keep;
    if (c.state != Connection::State::answered || c.lingering || !c.socket) return;
    if (c.socket->bytesToWrite() > 0) return;
    c.lingering = true;
    // Shutting only the sending half tells the client that the answer is complete while its
    // remaining input can still be read. Closing the QTcpSocket would end both directions.
    if (c.socket->socketDescriptor() >= 0) ::shutdown(int(c.socket->socketDescriptor()), SHUT_WR);
    c.lingerLimit.start(_settings.lingerMs);
    if (auto after = std::move(c.afterSent)) after();
    if (c.socket) c.socket->readAll();
}

// Reached from the disconnected signal and from the linger limit. The entry is erased before
// anything else, so a second call for the same id returns at once.
void LanHandoffServer::_drop(quint64 id) {
    auto it = _connections.find(id);
    if (it == _connections.end()) return;
    std::shared_ptr<Connection> c = *it;
    _connections.erase(it);
    // Gives back the place taken in _onNewConnection; a peer's entry goes with its last
    // connection, so the table does not grow with past peers.
    if (auto peer = _perPeer.find(c->peer); peer != _perPeer.end() && --*peer <= 0)
        _perPeer.erase(peer);
    if (c->afterSent) {
        // The answer never fully left; an accepted hand-off is still delivered.
        auto after = std::move(c->afterSent);
        after();
    }
    if (c->socket) {
        // Signals are cut so that abort does not call back here, and deletion is deferred because
        // this may be running inside one of the socket's own signals.
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
}

// Refused sockets get no HTTP answer and never enter the table, so they cost only a count.
void LanHandoffServer::_refuse(QTcpSocket* socket, bool notPrivate) {
    ++(notPrivate ? _refusedNotPrivate : _refusedTooMany);
    // Read before the abort, which clears the socket's peer address.
    _lastRefused = socket->peerAddress();
    socket->abort();
    socket->deleteLater();
    // A running timer is left alone, so steady refusals cannot keep postponing the log line.
    if (!_refusalLog->isActive()) _refusalLog->start(_settings.refusalLogIntervalMs);
}

void LanHandoffServer::_logRefusals() {
    const int total = _refusedNotPrivate + _refusedTooMany;
    // The destructor also calls this, often with nothing to report.
    if (total == 0) return;
    trace(
        QStringLiteral(
            "refused %1 connection(s) in %2 ms: %3 not from a private peer, %4 over the connection "
            "cap; the last from %5")
            .arg(total)
            .arg(_settings.refusalLogIntervalMs)
            .arg(_refusedNotPrivate)
            .arg(_refusedTooMany)
            .arg(_lastRefused.toString()));
    // Cleared so that each line counts only the refusals since the previous one.
    _refusedNotPrivate = 0;
    _refusedTooMany = 0;
}

bool LanHandoffServer::_validate(const QJsonObject& body) const {
    const auto tuner = handoff::deviceFrom(body);
    return tuner && _interfaces.isLanAddress(tuner->address);
}

}  // namespace korvane
