#include "core/http_exchange.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMultiHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kStep = 64 * 1024;
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr int kIdleMs = 30'000;
constexpr int kIdlePerServer = 4;
constexpr int kMaxRedirects = 5;
constexpr char kIdleTimerName[] = "korvane-idle";

quint16 portOf(const QUrl& url) {
    return static_cast<quint16>(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

QString serverKey(const HttpExchange::Request& r) {
    return r.url.scheme() + QLatin1String("://") + r.url.host() + QLatin1Char(':') +
           QString::number(portOf(r.url)) + QLatin1Char('|') + r.caKey;
}

// Ends a connection for good: nothing of `owner` hears from it again.
void discard(QAbstractSocket* s, const QObject* owner) {
    s->disconnect(owner);
    s->abort();
    s->deleteLater();
}

// What the system's language asks of a server, as Qt's own client says it.
QByteArray acceptLanguage() {
    QString name = QLocale::system().name();
    if (name == QLatin1String("C")) name = QStringLiteral("en");
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name.toLatin1() + ",*";
}

// Connections a finished exchange left open, for the next exchange with the same server.
// A connection the server closes (or writes to unasked) while it waits is dropped at once;
// one unused for half a minute is closed.
class ConnectionPool : public QObject {
  public:
    static ConnectionPool& instance() {
        static QPointer<ConnectionPool> pool;
        if (!pool) pool = new ConnectionPool(QCoreApplication::instance());
        return *pool;
    }

    QAbstractSocket* take(const QString& key) {
        while (QAbstractSocket* s = _idle.take(key)) {
            s->disconnect(this);
            // Only the pool's own timer: the socket keeps timers of its own as children.
            delete s->findChild<QTimer*>(QLatin1String(kIdleTimerName), Qt::FindDirectChildrenOnly);
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0) {
                return s;
            }
            discard(s, this);
        }
        return nullptr;
    }

    void put(const QString& key, QAbstractSocket* s) {
        if (_idle.count(key) >= kIdlePerServer) {
            discard(s, this);
            return;
        }
        s->setParent(this);
        _idle.insert(key, s);
        auto drop = [this, key, s] {
            _idle.remove(key, s);
            discard(s, this);
        };
        connect(s, &QAbstractSocket::readyRead, this, drop);
        connect(s, &QAbstractSocket::disconnected, this, drop);
        auto* idle = new QTimer(s);
        idle->setObjectName(QLatin1String(kIdleTimerName));
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, drop);
        idle->start(kIdleMs);
    }

    void clear() {
        for (QAbstractSocket* s : std::as_const(_idle)) discard(s, this);
        _idle.clear();
    }

  private:
    using QObject::QObject;
    QMultiHash<QString, QAbstractSocket*> _idle;
};

bool validRequest(const HttpExchange::Request& r) {
    if (!r.url.isValid() || r.url.host().isEmpty()) return false;
    if (r.url.scheme() != QLatin1String("http") && r.url.scheme() != QLatin1String("https"))
        return false;
    if (!httpwire::isToken(r.verb)) return false;
    // Nothing a header carries (a token from a service, say) can end its line and add
    // fields or a request of its own.
    for (const auto& [name, value] : r.headers) {
        if (!httpwire::isToken(name) || !httpwire::isFieldValue(value)) return false;
    }
    return true;
}

}  // namespace

void HttpExchange::start(Request request, Done done, const QObject* cancelWith) {
    if (request.timeoutMs <= 0) request.timeoutMs = kDefaultTimeoutMs;
    if (request.maxBytes <= 0) request.maxBytes = kDefaultMaxBytes;
    auto* exchange = new HttpExchange(std::move(request), std::move(done));
    exchange->setParent(&ConnectionPool::instance());
    if (cancelWith) {
        connect(cancelWith, &QObject::destroyed, exchange, [exchange] {
            if (exchange->_phase == Phase::done) return;
            exchange->_cancelled = true;
            exchange->_fail(QStringLiteral("cancelled"));
        });
    }
    if (!validRequest(exchange->_request)) {
        exchange->_fail(QStringLiteral("not a request that can be sent"));
        return;
    }
    exchange->_limit.setSingleShot(true);
    connect(&exchange->_limit, &QTimer::timeout, exchange, [exchange] {
        exchange->_timedOut = true;
        exchange->_fail(QStringLiteral("no reply within %1 ms").arg(exchange->_request.timeoutMs));
    });
    exchange->_limit.start(exchange->_request.timeoutMs);
    exchange->_begin(true);
}

Future<HttpReply> HttpExchange::send(Request request, const QObject* cancelWith) {
    Promise<HttpReply> promise;
    start(
        std::move(request),
        [promise](HttpReply reply) mutable { promise.resolve(std::move(reply)); }, cancelWith);
    return promise.future();
}

void HttpExchange::closeIdleConnections() { ConnectionPool::instance().clear(); }

HttpExchange::HttpExchange(Request request, Done done)
    : _request(std::move(request)), _done(std::move(done)) {}

void HttpExchange::_begin(bool allowReuse) {
    // Each attempt (a first one, a retry, a redirect's) starts from nothing of the last.
    _phase = Phase::connecting;
    _head.clear();
    _received = 0;
    _reused = false;
    _reply = HttpReply();
    _dechunker = httpwire::Dechunker();
    _tlsErrors.clear();
    if (allowReuse) {
        if (QAbstractSocket* s = ConnectionPool::instance().take(serverKey(_request))) {
            s->setParent(this);
            _socket = s;
            _reused = true;
        }
    }
    const bool tls = _request.url.scheme() == QLatin1String("https");
    if (!_socket) {
        if (tls) {
            auto* ssl = new QSslSocket(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            if (!_request.extraCa.isEmpty()) config.addCaCertificates(_request.extraCa);
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
            ssl->setSslConfiguration(config);
            connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
                QStringList texts;
                for (const QSslError& e : errors) texts.append(e.errorString());
                _tlsErrors = texts.join(QStringLiteral("; "));
            });
            _socket = ssl;
        } else {
            _socket = new QTcpSocket(this);
        }
        // What arrives faster than it is taken waits in the kernel, not in memory.
        _socket->setReadBufferSize(kReadBufferBytes);
    }
    QAbstractSocket* s = _socket;
    connect(s, &QAbstractSocket::readyRead, this, &HttpExchange::_onReadable);
    connect(s, &QAbstractSocket::disconnected, this, &HttpExchange::_onClosed);
    connect(s, &QAbstractSocket::errorOccurred, this, &HttpExchange::_onError);
    if (_reused) {
        _send();
    } else if (tls) {
        auto* ssl = static_cast<QSslSocket*>(s);
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::_send);
        ssl->connectToHostEncrypted(_request.url.host(), portOf(_request.url));
    } else {
        connect(s, &QAbstractSocket::connected, this, &HttpExchange::_send);
        s->connectToHost(_request.url.host(), portOf(_request.url));
    }
}

void HttpExchange::_send() {
    if (_phase != Phase::connecting || !_socket) return;
    const QUrl& url = _request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1) host += ':' + QByteArray::number(url.port());

    QByteArray r = _request.verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool userAgent = false;
    bool language = false;
    for (const auto& [name, value] : _request.headers) {
        const QByteArray lower = name.toLower();
        // The framing and the connection are this client's to say.
        if (lower == "host" || lower == "content-length" || lower == "transfer-encoding" ||
            lower == "connection" || lower == "accept-encoding") {
            continue;
        }
        userAgent = userAgent || lower == "user-agent";
        language = language || lower == "accept-language";
        r += name + ": " + value + "\r\n";
    }
    if (!_request.body.isEmpty() || _request.verb == "POST" || _request.verb == "PUT" ||
        _request.verb == "PATCH") {
        r += "Content-Length: " + QByteArray::number(_request.body.size()) + "\r\n";
    }
    // Identity only: a compressed body could not be held to its cap before it is decoded.
    r += "Accept-Encoding: identity\r\n";
    if (!language) r += "Accept-Language: " + acceptLanguage() + "\r\n";
    if (!userAgent) r += "User-Agent: Mozilla/5.0\r\n";
    r += "\r\n";
    _phase = Phase::head;
    _socket->write(r + _request.body);
}

void HttpExchange::_onReadable() {
    while (_socket && (_phase == Phase::head || _phase == Phase::body)) {
        if (_phase == Phase::head) {
            if (!_readHead()) return;
            continue;
        }
        if (_socket->bytesAvailable() <= 0) return;
        const qint64 step =
            _framing == httpwire::Framing::length ? std::min(kStep, _remaining) : kStep;
        const QByteArray raw = _socket->read(std::max<qint64>(step, 1));
        _received += raw.size();
        _takeBody(raw);
    }
}

bool HttpExchange::_readHead() {
    if (_socket->bytesAvailable() > 0) {
        const QByteArray got = _socket->read(kMaxHead + 4 - _head.size());
        _received += got.size();
        _head += got;
    }
    const qsizetype end = _head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_head.size() > kMaxHead)
            _fail(QStringLiteral("a reply head past %1 bytes").arg(kMaxHead));
        return false;
    }
    const QByteArray text = _head.left(end);
    const QByteArray rest = _head.mid(end + 4);
    _head.clear();
    const std::optional<httpwire::ResponseHead> head = httpwire::parseResponseHead(text);
    if (!head) {
        _fail(QStringLiteral("a malformed reply head"));
        return false;
    }
    if (head->status < 200) {  // an interim answer; the real one follows
        _head = rest;
        return true;
    }
    if (_redirect(head->status, head->value("location"))) return false;
    const std::optional<httpwire::BodyFraming> framing =
        httpwire::bodyFraming(*head, _request.verb == "HEAD");
    if (!framing) {
        _fail(QStringLiteral("a reply whose body length is contradictory"));
        return false;
    }
    const QByteArray coding = head->value("content-encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        _fail(QStringLiteral("a reply in the coding %1, which was not asked for")
                  .arg(QString::fromLatin1(coding)));
        return false;
    }
    _reply.status = head->status;
    _reply.contentType = head->value("content-type");
    _framing = framing->framing;
    _remaining = framing->length;
    bool close = text.startsWith("HTTP/1.0");
    for (const QByteArray& value : head->all("connection")) {
        for (const QByteArray& option : value.toLower().split(','))
            close = close || option.trimmed() == "close";
    }
    _keepAlive = !close && _framing != httpwire::Framing::close;
    const qint64 cap = _request.maxBytes;
    if (_framing == httpwire::Framing::length && _remaining > cap) {
        _refuse();
        return false;
    }
    _phase = Phase::body;
    if (_framing == httpwire::Framing::none ||
        (_framing == httpwire::Framing::length && _remaining == 0)) {
        _keepAlive = _keepAlive && rest.isEmpty();
        _complete();
        return false;
    }
    if (!rest.isEmpty()) _takeBody(rest);
    return _phase == Phase::body;
}

// Followed as Qt's own client does by default: a few hops, never from HTTPS down to HTTP, a
// 303 (or a 301 or 302 after a POST) as a GET without the body.
bool HttpExchange::_redirect(int status, const QByteArray& location) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    if (location.isEmpty()) return false;  // nothing to follow: the reply is the answer
    const QUrl next = _request.url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (++_redirects > kMaxRedirects) {
        _fail(QStringLiteral("more than %1 redirects").arg(kMaxRedirects));
        return true;
    }
    if (!next.isValid() || (_request.url.scheme() == QLatin1String("https") &&
                            next.scheme() != QLatin1String("https"))) {
        _fail(QStringLiteral("a redirect to an address that is not as safe"));
        return true;
    }
    if (status == 303 || ((status == 301 || status == 302) && _request.verb == "POST")) {
        if (_request.verb != "HEAD") _request.verb = "GET";
        _request.body.clear();
    }
    _request.url = next;
    if (!validRequest(_request)) {
        _fail(QStringLiteral("a redirect to an address that cannot be asked"));
        return true;
    }
    // The old connection still carries the redirect's own body: it is not worth reading.
    discard(std::exchange(_socket, nullptr), this);
    _retried = false;
    _begin(true);
    return true;
}

void HttpExchange::_takeBody(const QByteArray& raw) {
    switch (_framing) {
        case httpwire::Framing::none:
            break;
        case httpwire::Framing::length: {
            const qint64 n = std::min<qint64>(raw.size(), _remaining);
            _reply.body.append(raw.constData(), n);
            _remaining -= n;
            if (n < raw.size()) _keepAlive = false;  // more than the length said
            break;
        }
        case httpwire::Framing::chunked:
            switch (_dechunker.feed(raw, &_reply.body)) {
                case httpwire::Dechunker::Result::error:
                    _fail(QStringLiteral("a malformed chunked body"));
                    return;
                case httpwire::Dechunker::Result::done:
                    _remaining = 0;
                    if (_dechunker.unread() > 0) _keepAlive = false;
                    break;
                case httpwire::Dechunker::Result::ok:
                    _remaining = 1;  // not at its end yet
                    break;
            }
            break;
        case httpwire::Framing::close:
            _reply.body.append(raw);
            _remaining = 1;  // ends with the connection
            break;
    }
    if (_reply.body.size() > _request.maxBytes) {
        _refuse();
        return;
    }
    if (_remaining == 0) _complete();
}

void HttpExchange::_onClosed() {
    if (_phase == Phase::done) return;
    _onReadable();  // what came before the close is still the reply's
    if (_phase == Phase::done) return;
    if (_phase == Phase::body && _framing == httpwire::Framing::close) {
        _keepAlive = false;
        _complete();
        return;
    }
    // A kept-alive connection the server closed just as it was taken: the request never
    // reached it, so it goes once more on a new connection.
    if (_reused && !_retried && _received == 0) {
        _retried = true;
        discard(std::exchange(_socket, nullptr), this);
        _begin(false);
        return;
    }
    _fail(QStringLiteral("the connection closed before the reply ended"));
}

void HttpExchange::_onError() {
    if (_phase == Phase::done || !_socket) return;
    if (_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        _onClosed();
        return;
    }
    QString text = _socket->errorString();
    if (!_tlsErrors.isEmpty()) text += QStringLiteral(" (") + _tlsErrors + QLatin1Char(')');
    _fail(text);
}

void HttpExchange::_refuse() {
    _tooLarge = true;
    _fail(QStringLiteral("reply larger than %1 bytes").arg(_request.maxBytes));
}

void HttpExchange::_complete() {
    HttpReply reply = std::move(_reply);
    reply.transportOk = true;
    _finish(std::move(reply), _keepAlive);
}

void HttpExchange::_fail(const QString& error) {
    if (_phase == Phase::done) return;
    HttpReply reply;
    reply.status = _reply.status;
    reply.contentType = _reply.contentType;
    reply.tooLarge = _tooLarge;
    reply.cancelled = _cancelled;
    reply.timedOut = _timedOut && !_cancelled && !_tooLarge;
    reply.error = _tooLarge ? error : QStringLiteral("network error: ") + error;
    _finish(std::move(reply), false);
}

void HttpExchange::_finish(HttpReply reply, bool keepConnection) {
    _phase = Phase::done;
    _limit.stop();
    if (QAbstractSocket* s = std::exchange(_socket, nullptr)) {
        if (keepConnection && s->state() == QAbstractSocket::ConnectedState &&
            s->bytesAvailable() == 0) {
            s->disconnect(this);
            ConnectionPool::instance().put(serverKey(_request), s);
        } else {
            discard(s, this);
        }
    }
    // Always on a later turn, as a network reply ends: a caller's continuation never runs
    // inside its own call.
    QMetaObject::invokeMethod(
        this,
        [this, reply = std::move(reply)]() mutable {
            if (_done) _done(std::move(reply));
            deleteLater();
        },
        Qt::QueuedConnection);
}

}  // namespace korvane
