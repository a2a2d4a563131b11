#include "host/hls_proxy_server.h"

#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace korvane::host {

namespace {

constexpr qsizetype kMaxHead = 16 * 1024;
constexpr int kHeadTimeoutMs = 10000;
constexpr qint64 kSocketHighWater = 1024 * 1024;
constexpr qint64 kUpstreamBuffer = 256 * 1024;
constexpr qsizetype kMaxPlaylist = 4 * 1024 * 1024;
const QByteArray kOriginParam = "__hls_origin_url";

QString keyOf(const QString& host, quint16 port) { return host + QLatin1Char(':') + QString::number(port); }

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 502: return "Bad Gateway";
        default: return "Status";
    }
}

bool isPlaylist(const QString& path, const QByteArray& contentType) {
    return path.endsWith(QLatin1String(".m3u8")) || contentType.toLower().contains("mpegurl");
}

}  // namespace

struct HlsProxyServer::Listener {
    Upstream upstream;
    QTcpServer server;
};

HlsProxyServer::HlsProxyServer(QObject* parent) : QObject(parent) {}

HlsProxyServer::~HlsProxyServer() { stop(); }

bool HlsProxyServer::start(const QString& serial, QString* error) {
    _serial = serial;
    _running = true;
    for (const Upstream& u : _allowed) {
        if (!_listen(u, error)) {
            emit startFailed(error ? *error : QString());
            stop();
            return false;
        }
    }
    return true;
}

void HlsProxyServer::stop() {
    _running = false;
    _listeners.clear();  // closes the servers; open sockets are children of them and go too
}

void HlsProxyServer::setAllowedUpstreams(const QList<Upstream>& upstreams) {
    _allowed = upstreams;
    QSet<QString> keep;
    for (const Upstream& u : upstreams) keep.insert(keyOf(u.host, u.port));
    for (auto it = _listeners.begin(); it != _listeners.end();) {
        it = keep.contains(it.key()) ? std::next(it) : _listeners.erase(it);
    }
    if (!_running) return;
    for (const Upstream& u : upstreams) {
        QString error;
        if (!_listeners.contains(keyOf(u.host, u.port)) && !_listen(u, &error)) emit startFailed(error);
    }
}

bool HlsProxyServer::_listen(const Upstream& upstream, QString* error) {
    const QString key = keyOf(upstream.host, upstream.port);
    if (_listeners.contains(key)) return true;
    auto l = std::make_shared<Listener>();
    l->upstream = upstream;
    // Loopback only: the proxy is for this computer's player, never for the network.
    if (!l->server.listen(QHostAddress::LocalHost, 0)) {
        if (error) *error = QStringLiteral("proxy cannot listen for %1: %2").arg(key, l->server.errorString());
        return false;
    }
    Listener* raw = l.get();
    connect(&l->server, &QTcpServer::newConnection, this, [this, raw] { _onConnection(raw); });
    _listeners.insert(key, l);
    return true;
}

quint16 HlsProxyServer::localPortFor(const Upstream& upstream) const {
    const auto it = _listeners.constFind(keyOf(upstream.host, upstream.port));
    return it == _listeners.constEnd() ? 0 : (*it)->server.serverPort();
}

QString HlsProxyServer::reverseProxyUrl(const QString& url) {
    const QUrl u(url);
    if (!_running || !u.isValid() || u.scheme() != QLatin1String("http")) return url;
    const quint16 port = static_cast<quint16>(u.port(80));
    const auto it = _listeners.constFind(keyOf(u.host(), port));
    if (it == _listeners.constEnd()) return url;
    QUrl mapped = u;
    mapped.setHost(QStringLiteral("127.0.0.1"));
    mapped.setPort((*it)->server.serverPort());
    QString query = u.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += QString::fromLatin1(kOriginParam) + QLatin1Char('=') +
             QString::fromLatin1(QUrl::toPercentEncoding(u.toString(QUrl::FullyEncoded)));
    mapped.setQuery(query, QUrl::StrictMode);
    return mapped.toString(QUrl::FullyEncoded);
}

void HlsProxyServer::_onConnection(Listener* listener) {
    while (QTcpSocket* socket = listener->server.nextPendingConnection()) {
        auto* buffer = new QByteArray();
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kHeadTimeoutMs);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, listener, socket, buffer, timer] {
            if (socket->property("korvaneHandled").toBool()) {
                socket->readAll();  // one request per connection
                return;
            }
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > kMaxHead) socket->abort();
                return;
            }
            timer->stop();
            socket->setProperty("korvaneHandled", true);
            _onRequest(listener, socket, buffer->left(end));
        });
    }
}

void HlsProxyServer::_finish(QTcpSocket* socket, int status, const QByteArray& body) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

void HlsProxyServer::_onRequest(Listener* listener, QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[1].startsWith('/')) {
        ++_refused;
        _finish(socket, 400, R"({"error":"bad request"})");
        return;
    }
    const QByteArray method = first[0];
    if (method != "GET" && method != "HEAD") {
        _finish(socket, 405, R"({"error":"method not allowed"})");
        return;
    }
    QByteArray range;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.toLower().startsWith("range:")) range = line.mid(6).trimmed();
    }

    // The upstream is the listener's, whatever the request says; the origin parameter only
    // gives back a query tail that was appended to a mapped address.
    const QByteArray target = first[1];
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    QList<QByteArray> query;
    if (q >= 0) {
        for (const QByteArray& item : target.mid(q + 1).split('&')) {
            if (item.isEmpty()) continue;
            if (item.startsWith(kOriginParam + '=')) {
                const QByteArray value = item.mid(kOriginParam.size() + 1);
                const qsizetype tail = value.indexOf('?');
                if (tail >= 0) {
                    for (const QByteArray& extra : value.mid(tail + 1).split('&')) {
                        if (!extra.isEmpty()) query.append(extra);
                    }
                }
                continue;
            }
            query.append(item);
        }
    }
    QUrl upstream;
    upstream.setScheme(QStringLiteral("http"));
    upstream.setHost(listener->upstream.host);
    upstream.setPort(listener->upstream.port);
    upstream.setPath(QUrl::fromPercentEncoding(path), QUrl::DecodedMode);
    if (!query.isEmpty()) upstream.setQuery(QString::fromLatin1(query.join('&')), QUrl::StrictMode);
    if (!upstream.isValid()) {
        ++_refused;
        _finish(socket, 400, R"({"error":"bad request"})");
        return;
    }

    QNetworkRequest request(upstream);
    if (!range.isEmpty()) request.setRawHeader("Range", range);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = method == "HEAD" ? _nam.head(request) : _nam.get(request);
    reply->setReadBufferSize(kUpstreamBuffer);
    QPointer<QTcpSocket> client(socket);
    const QString pathText = upstream.path();
    auto headerSent = std::make_shared<bool>(false);
    auto playlist = std::make_shared<bool>(false);
    auto collected = std::make_shared<QByteArray>();

    auto sendHead = [reply, client, headerSent](qint64 length) {
        if (!client || *headerSent) return;
        *headerSent = true;
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) status = 502;
        QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        for (const char* name : {"Content-Type", "Content-Range", "Accept-Ranges", "Cache-Control"}) {
            if (reply->hasRawHeader(name)) h += QByteArray(name) + ": " + reply->rawHeader(name) + "\r\n";
        }
        if (length >= 0) h += "Content-Length: " + QByteArray::number(length) + "\r\n";
        h += "Connection: close\r\n\r\n";
        client->write(h);
    };
    auto pump = [reply, client, playlist, collected, sendHead] {
        if (!client) return;
        if (*playlist) {
            collected->append(reply->readAll());
            if (collected->size() > kMaxPlaylist) reply->abort();
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        sendHead(length.isValid() ? length.toLongLong() : -1);
        // Pass data on only as fast as the player takes it.
        while (reply->bytesAvailable() > 0 && client->bytesToWrite() < kSocketHighWater) {
            client->write(reply->read(64 * 1024));
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, playlist, pathText] {
        *playlist = isPlaylist(pathText, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    });
    connect(reply, &QNetworkReply::readyRead, this, pump);
    connect(socket, &QTcpSocket::bytesWritten, reply, pump);
    connect(socket, &QObject::destroyed, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, client, playlist, collected, sendHead] {
                reply->deleteLater();
                if (!client) return;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status == 0) {
                    _finish(client, 502, R"({"error":"tuner unreachable"})");
                    return;
                }
                if (*playlist) {
                    collected->append(reply->readAll());
                    const QByteArray body = _rewritePlaylist(*collected, reply->url());
                    sendHead(body.size());
                    client->write(body);
                    client->disconnectFromHost();
                    return;
                }
                // What is left is at most one read buffer: hand it over and close.
                auto rest = std::make_shared<QByteArray>(reply->readAll());
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                sendHead(length.isValid() ? length.toLongLong() : -1);
                client->write(*rest);
                client->disconnectFromHost();
            });
}

QByteArray HlsProxyServer::_rewritePlaylist(const QByteArray& body, const QUrl& base) {
    auto map = [this, &base](const QByteArray& uri) -> QByteArray {
        const QUrl resolved = base.resolved(QUrl(QString::fromUtf8(uri)));
        if (QUrl(QString::fromUtf8(uri)).isRelative()) return uri;  // stays on this proxy port
        return reverseProxyUrl(resolved.toString(QUrl::FullyEncoded)).toUtf8();
    };
    QByteArray out;
    out.reserve(body.size() + 1024);
    for (const QByteArray& rawLine : body.split('\n')) {
        QByteArray line = rawLine;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) {
            out += '\n';
            continue;
        }
        if (!line.startsWith('#')) {
            out += map(line.trimmed()) + '\n';
            continue;
        }
        const qsizetype at = line.indexOf("URI=\"");
        if (at >= 0) {
            const qsizetype start = at + 5;
            const qsizetype end = line.indexOf('"', start);
            if (end > start) {
                line = line.left(start) + map(line.mid(start, end - start)) + line.mid(end);
            }
        }
        out += line + '\n';
    }
    if (!body.endsWith('\n') && out.endsWith('\n')) out.chop(1);
    return out;
}

}  // namespace korvane::host
