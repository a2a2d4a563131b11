#include "host/hls_proxy_server.h"

#include "host/captions/subtitle_metadata_channel.h"
#include "host/ts_caption_extractor.h"

#include "core/app_config.h"
#include "core/http_stream.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <poll.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <utility>

namespace korvane::host {

namespace {

using httpfields::hasBareLineBreak;
using httpfields::isFieldValue;
using httpfields::isToken;

constexpr qsizetype kMaxHead = 16 * 1024;
constexpr int kHeadTimeoutMs = 10000;
constexpr qint64 kSocketHighWater = 256 * 1024;
constexpr qint64 kClientSendBuffer = 512 * 1024;
constexpr qint64 kStep = 64 * 1024;
constexpr int kMaxRedirects = 5;
const QByteArray kOriginParam = "__hls_origin_url";

QString keyOf(const QString& host, quint16 port) {
    return host + QLatin1Char(':') + QString::number(port);
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 431:
            return "Request Header Fields Too Large";
        case 502:
            return "Bad Gateway";
        default:
            return "Status";
    }
}

bool isPlaylist(const QString& path, const QByteArray& contentType) {
    return path.endsWith(QLatin1String(".m3u8")) || contentType.toLower().contains("mpegurl");
}

// Bytes wait on the connection and it is still open both ways: a read now takes them
// without blocking.
bool hasArrived(qintptr descriptor) {
    if (descriptor < 0) return false;
    pollfd p{static_cast<int>(descriptor), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR));
}

// zlib's own decoder over a gzip or zlib stream, giving out at most the asked-for amount
// per call so that a small input never turns into a large buffer at once.
class Inflater {
  public:
    enum class Result { output, needInput, ended, error };

    Inflater() {
        std::memset(&_z, 0, sizeof _z);
        _ok = inflateInit2(&_z, 15 + 32) == Z_OK;  // +32: gzip or zlib header, told apart by zlib
    }
    ~Inflater() {
        if (_ok) inflateEnd(&_z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void feed(const QByteArray& data) {
        if (_offset > 0 && _offset == _input.size()) {
            _input.clear();
            _offset = 0;
        }
        _input.append(data);
    }
    [[nodiscard]] bool ended() const { return _ended; }

    Result produce(qint64 max, QByteArray* out) {
        out->clear();
        if (!_ok) return Result::error;
        if (_ended) return Result::ended;
        if (_offset >= _input.size()) return Result::needInput;
        out->resize(max);
        _z.next_in = reinterpret_cast<Bytef*>(_input.data() + _offset);
        _z.avail_in = static_cast<uInt>(_input.size() - _offset);
        _z.next_out = reinterpret_cast<Bytef*>(out->data());
        _z.avail_out = static_cast<uInt>(max);
        const int r = inflate(&_z, Z_NO_FLUSH);
        _offset = _input.size() - _z.avail_in;
        out->resize(max - _z.avail_out);
        if (_offset > kStep) {
            _input.remove(0, _offset);
            _offset = 0;
        }
        if (r == Z_STREAM_END) {
            _ended = true;
            return out->isEmpty() ? Result::ended : Result::output;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) return Result::error;
        return out->isEmpty() ? Result::needInput : Result::output;
    }

  private:
    z_stream _z;
    bool _ok = false;
    bool _ended = false;
    QByteArray _input;
    qsizetype _offset = 0;
};

}  // namespace

HlsProxyServer::Limits HlsProxyServer::Limits::fromConfig() {
    const AppConfig& c = AppConfig::instance();
    Limits l;
    auto positive = [&c](const char* key, auto current) {
        const int v = c.integer(QString::fromLatin1(key), -1);
        return v > 0 ? decltype(current)(v) : current;
    };
    l.connectTimeoutMs = positive("hls_proxy/connect_timeout_ms", l.connectTimeoutMs);
    l.idleTimeoutMs = positive("hls_proxy/idle_timeout_ms", l.idleTimeoutMs);
    l.maxConnections = positive("hls_proxy/max_connections", l.maxConnections);
    l.maxConnectionsPerPeer =
        positive("hls_proxy/max_connections_per_peer", l.maxConnectionsPerPeer);
    l.maxPlaylistBytes = positive("hls_proxy/max_playlist_bytes", l.maxPlaylistBytes);
    l.playlistBudgetBytes = positive("hls_proxy/playlist_budget_bytes", l.playlistBudgetBytes);
    l.maxDecodedBytes = positive("hls_proxy/max_decoded_bytes", l.maxDecodedBytes);
    return l;
}

struct HlsProxyServer::Listener {
    Upstream upstream;
    QTcpServer server;
};

HlsProxyServer::HlsProxyServer(QObject* parent) : HlsProxyServer(Limits::fromConfig(), parent) {}

HlsProxyServer::HlsProxyServer(Limits limits, QObject* parent) : QObject(parent), _limits(limits) {}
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
        if (!_listeners.contains(keyOf(u.host, u.port)) && !_listen(u, &error))
            emit startFailed(error);
    }
}

bool HlsProxyServer::_listen(const Upstream& upstream, QString* error) {
    const QString key = keyOf(upstream.host, upstream.port);
    if (_listeners.contains(key)) return true;
    auto l = std::make_shared<Listener>();
    l->upstream = upstream;
    // Loopback only: the proxy is for this computer's player, never for the network.
    if (!l->server.listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error =
                QStringLiteral("proxy cannot listen for %1: %2").arg(key, l->server.errorString());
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

// One player connection: its request, the upstream exchange it causes (following redirects
// on the same upstream), and the answer. Deleted with its listener or when it ends.
class HlsProxyServer::Exchange final : public QObject {
  public:
    Exchange(HlsProxyServer* owner, Listener* listener, QTcpSocket* client)
        : QObject(&listener->server),
          _owner(owner),
          _upstream(listener->upstream),
          _client(client),
          _peer(client->peerAddress()),
          _seq(++owner->_accepted) {
        client->setParent(this);
        // A fixed system buffer: what a player that stops reading leaves behind stays small
        // in the kernel too, and what is left with us is what the limits count.
        client->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                int(kClientSendBuffer));
        ++_owner->_open;
        ++_owner->_perPeer[_peer];
        _owner->_exchanges.insert(this);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { _onTimeout(); });
        _timer.start(kHeadTimeoutMs);
        connect(client, &QTcpSocket::readyRead, this, [this] { _onClientData(); });
        connect(client, &QTcpSocket::bytesWritten, this, [this] { _onClientWritten(); });
        connect(client, &QTcpSocket::disconnected, this, [this] { _end(); });
        if (client->bytesAvailable() > 0) {
            _onClientData();
        } else if (hasArrived(client->socketDescriptor())) {
            // A request already sent (the player wrote it while the loop was busy) is read in
            // this turn: its upstream exchange starts now, not behind whatever the next turn
            // brings first (a paint of the window, say). The data is there, so this does not
            // wait; it reads it and emits readyRead.
            client->waitForReadyRead(0);
        }
    }
    ~Exchange() override {
        _setHeld(0);
        _release();
    }

    // Still waiting for the player's request: nothing has been asked of the tuner yet.
    [[nodiscard]] bool awaitingRequest() const { return _phase == Phase::request; }
    [[nodiscard]] quint64 seq() const { return _seq; }
    [[nodiscard]] const QHostAddress& peer() const { return _peer; }
    // Closed to make room: it leaves the counts at once, not when it is deleted.
    void evict() {
        _release();
        _client->abort();
        _end();
    }

    // Ends the transfer on the app's request: no failure is reported for it.
    void cancel() {
        _cancelled = true;
        _fail();
    }

  private:
    enum class Phase { request, connecting, body, sending, done };

    // --- the player's request ---------------------------------------------------------

    void _onClientData() {
        if (_phase != Phase::request) {
            _client->readAll();  // one request per connection
            return;
        }
        _request.append(_client->read(kMaxHead + 4 - _request.size()));
        const qsizetype end = _request.indexOf("\r\n\r\n");
        const QByteArray head = end < 0 ? _request : _request.left(end + 2);
        if (hasBareLineBreak(head)) {
            _refuse(400);
            return;
        }
        if (end < 0) {
            if (_request.size() > kMaxHead) _refuse(431);
            return;
        }
        _onRequest(_request.left(end));
        _request.clear();
    }

    void _refuse(int status) {
        ++_owner->_refused;
        _answer(status, R"({"error":"bad request"})");
    }

    void _onRequest(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first =
            lines.value(0).chopped(lines.value(0).endsWith('\r') ? 1 : 0).split(' ');
        if (first.size() != 3 || !first[1].startsWith('/') || !first[2].startsWith("HTTP/1.")) {
            _refuse(400);
            return;
        }
        _clientHttp11 = first[2] == "HTTP/1.1";
        QByteArray range;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // Only well-formed fields; nothing the player sends can split or extend the
            // request the proxy makes.
            if (colon < 1 || !isToken(line.left(colon)) || !isFieldValue(line.mid(colon + 1))) {
                _refuse(400);
                return;
            }
            if (line.left(colon).toLower() == "range") range = line.mid(colon + 1).trimmed();
        }
        const QByteArray method = first[0];
        if (method != "GET" && method != "HEAD") {
            _answer(405, R"({"error":"method not allowed"})");
            return;
        }
        _head = method == "HEAD";
        _range = range;
        {
            const QByteArray p = first[1].left(first[1].indexOf('?')).toLower();
            _segment = !_head && !p.endsWith(".m3u8") && !p.endsWith(".vtt") &&
                       !p.endsWith(".jpg") && !p.endsWith(".json");
            _chunkType = p.contains("audio")   ? QStringLiteral("audio")
                         : p.contains("video") ? QStringLiteral("video")
                                               : QStringLiteral("media");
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
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(_upstream.host);
        url.setPort(_upstream.port);
        url.setPath(QUrl::fromPercentEncoding(path), QUrl::DecodedMode);
        if (!query.isEmpty()) url.setQuery(QString::fromLatin1(query.join('&')), QUrl::StrictMode);
        if (!url.isValid()) {
            _refuse(400);
            return;
        }
        _connect(url);
    }

    // --- the upstream exchange ---------------------------------------------------------

    void _connect(const QUrl& url) {
        _url = url;
        _cloud = url.path().contains(QLatin1String("cloudrec"), Qt::CaseInsensitive);
        _phase = Phase::connecting;
        _pending.clear();
        _upDone = false;
        HttpRequest r;
        r.verb = _head ? "HEAD" : "GET";
        r.url = url;
        if (!_range.isEmpty()) r.headers.append({"Range", _range});
        // The proxy keeps its own limits: a segment has no cap but the player's pace, and a
        // stall of either side ends it.
        r.timeoutMs = 0;
        r.maxBytes = 0;
        r.connectTimeoutMs = _owner->_limits.connectTimeoutMs;
        r.direct = true;
        r.followRedirects = false;  // only on the same upstream: `_redirect`
        HttpStream::Handlers h;
        h.head = [this](const HttpStream::Head& head) { return _onUpstreamHead(head); };
        h.body = [this](QByteArrayView piece) { return _onUpstreamBody(piece); };
        h.done = [this](const HttpReply& reply) { _onUpstreamDone(reply); };
        _up = std::make_unique<HttpStream>(std::move(r), std::move(h));
        _timer.start(_owner->_limits.connectTimeoutMs + _owner->_limits.idleTimeoutMs);
    }

    QString _onUpstreamHead(const HttpStream::Head& head) {
        static const QString kRefused = QStringLiteral("refused by the proxy");
        _timer.start(_owner->_limits.idleTimeoutMs);
        if (head.status == 301 || head.status == 302 || head.status == 303 || head.status == 307 ||
            head.status == 308) {
            _redirect(head.value("location"));
            return kRefused;
        }
        _status = head.status;
        _bodyless = _head || _status == 204 || _status == 304;
        _length = _bodyless ? -1 : head.length;
        const QByteArray coding = head.value("content-encoding").trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") {
            if (!_bodyless) _inflater = std::make_unique<Inflater>();
        } else if (!coding.isEmpty() && coding != "identity") {
            _fail();  // nothing here can decode it, and the player was not asked
            return kRefused;
        }
        _playlist = !_head && _status >= 200 && _status < 300 &&
                    isPlaylist(_url.path(), head.value("content-type"));
        if (_playlist && _length >= 0 && !_inflater && _length > _owner->_limits.maxPlaylistBytes) {
            _fail();
            return kRefused;
        }
        for (const char* name :
             {"content-type", "content-range", "accept-ranges", "cache-control"}) {
            const QByteArray v = head.value(name);
            if (!v.isNull()) _forwarded.append({name, v});
        }
        const QByteArray announced = head.value("content-length").trimmed();
        if (!_playlist && !_head && _status >= 200 && _status < 300 && _owner->_captionGate &&
            (_url.path().endsWith(QLatin1String(".ts")) ||
             head.value("content-type").toLower().contains("mp2t"))) {
            _captions = std::make_unique<TsCaptionExtractor>(
                [this](quint64 pts, const QString& plane, const QByteArray& pes) {
                    _captionPackets.append({pts, plane, pes});
                });
        }
        _phase = Phase::body;
        if (!_playlist) {
            // The length passes on only where the bytes do unchanged.
            const bool known = !_inflater && (_length >= 0 || (_head && !announced.isEmpty()));
            _sendHead(known ? (_length >= 0 ? _length : announced.toLongLong()) : -1);
        }
        return {};
    }

    // A piece of the body is taken only when the one before has gone on: while the player
    // lags, the upstream transfer waits.
    bool _onUpstreamBody(QByteArrayView piece) {
        if (_phase != Phase::body || !_pending.isEmpty()) return false;
        _timer.start(_owner->_limits.idleTimeoutMs);
        _pending = piece.toByteArray();
        _pump();
        return true;
    }

    void _onUpstreamDone(const HttpReply& reply) {
        if (!reply.transportOk || _phase != Phase::body) return _fail();
        _upDone = true;
        _pump();
    }

    // Moves what the upstream has sent towards the player, only as far as the player takes it.
    void _pump() {
        while (_phase == Phase::body) {
            const qint64 room = _room();
            if (room <= 0) return;
            if (_inflater) {
                QByteArray out;
                const Inflater::Result r = _inflater->produce(std::min(room, kStep), &out);
                if (r == Inflater::Result::error) return _fail();
                if (!out.isEmpty()) {
                    _decoded += out.size();
                    if (_decoded > _owner->_limits.maxDecodedBytes) return _fail();
                    _deliver(out);
                    continue;
                }
            }
            if (!_pending.isEmpty()) {
                const QByteArray data = std::exchange(_pending, QByteArray());
                if (_inflater) {
                    _inflater->feed(data);
                } else {
                    _deliver(data);
                }
                continue;
            }
            if (_upDone) return _finishBody();
            if (_up) _up->resume();
            return;
        }
    }

    void _redirect(const QByteArray& location) {
        const QUrl next = _url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        const bool same = !location.isEmpty() && next.isValid() &&
                          next.scheme() == QLatin1String("http") && next.host() == _upstream.host &&
                          next.port(80) == _upstream.port && next.userInfo().isEmpty();
        if (!same || ++_redirects > kMaxRedirects) {
            _fail();  // never somewhere the app did not allow, never a 3xx without its target
            return;
        }
        QUrl url = next;
        url.setFragment(QString());
        _connect(url);
    }

    [[nodiscard]] qint64 _room() const {
        if (_playlist) return _owner->_limits.maxPlaylistBytes + 1 - _collected.size();
        return kSocketHighWater - _client->bytesToWrite();
    }

    void _deliver(const QByteArray& data) {
        if (_playlist) {
            _collected.append(data);
            _setHeld(_collected.size());
            if (_collected.size() > _owner->_limits.maxPlaylistBytes ||
                _owner->_heldPlaylist > _owner->_limits.playlistBudgetBytes) {
                _fail();
            }
            return;
        }
        if (_captions) _captions->feed(data);
        if (_cloud && _status >= 200 && _status < 300) _cloudBytes += data.size();
        if (_chunkedOut) {
            _client->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        } else {
            _client->write(data);
        }
    }

    void _finishBody() {
        if (_inflater && !_inflater->ended()) return _fail();  // a compressed stream cut short
        _up.reset();
        if (_playlist) {
            _output = _owner->_rewritePlaylist(_collected, _url);
            _collected = QByteArray();
            _setHeld(_output.size());
            if (_output.size() > 2 * _owner->_limits.maxPlaylistBytes) return _fail();
            _playlist = false;
            _sendHead(_output.size());
            _phase = Phase::sending;
            _onClientWritten();
            return;
        }
        if (_chunkedOut) _client->write("0\r\n\r\n");
        _handOverCaptions();
        _reportChunk(_status >= 200 && _status < 300);
        _phase = Phase::sending;
        _onClientWritten();
    }

    // A whole segment's caption PES go to the gate, which holds them until the player's
    // position reaches them; the first segment sets where the time line starts.
    void _handOverCaptions() {
        if (!_captions) return;
        CaptionPacketGate* gate = _owner->_captionGate;
        if (gate) {
            if (!gate->hasStreamStart() && _captions->firstMediaPts())
                gate->setStreamStart(*_captions->firstMediaPts());
            for (const auto& c : _captionPackets) gate->push(c.pts, c.plane, c.pes);
        }
        _captions.reset();
        _captionPackets.clear();
    }

    void _sendHead(qint64 length) {
        QByteArray h =
            "HTTP/1.1 " + QByteArray::number(_status) + ' ' + reasonPhrase(_status) + "\r\n";
        for (const auto& [name, value] : _forwarded) {
            QByteArray n = name;
            for (qsizetype i = 0; i < n.size(); ++i) {
                if (i == 0 || n[i - 1] == '-')
                    n[i] = char(std::toupper(static_cast<unsigned char>(n[i])));
            }
            h += n + ": " + value + "\r\n";
        }
        if (length >= 0) {
            h += "Content-Length: " + QByteArray::number(length) + "\r\n";
        } else if (!_bodyless && _clientHttp11) {
            // Chunked, so that a transfer that breaks off is seen as broken, not as short.
            h += "Transfer-Encoding: chunked\r\n";
            _chunkedOut = true;
        }
        h += "Connection: close\r\n\r\n";
        _client->write(h);
        _headSent = true;
    }

    // --- the player's side ---------------------------------------------------------------

    void _onClientWritten() {
        if (_phase == Phase::done) return;
        if (_phase != Phase::request && _phase != Phase::connecting)
            _timer.start(_owner->_limits.idleTimeoutMs);
        if (_phase == Phase::body) {
            _pump();
            return;
        }
        if (_phase != Phase::sending) return;
        // A playlist goes out a piece at a time, as the player reads it.
        while (_sent < _output.size() && _client->bytesToWrite() < kSocketHighWater) {
            const qint64 n = std::min<qint64>(kStep, _output.size() - _sent);
            _client->write(_output.constData() + _sent, n);
            _sent += n;
            if (_cloud && _status >= 200 && _status < 300) _cloudBytes += n;
        }
        if (_sent < _output.size()) return;
        if (!_output.isEmpty()) {
            _output = QByteArray();
            _setHeld(0);
        }
        if (_client->bytesToWrite() == 0) {
            _phase = Phase::done;
            _timer.stop();
            _client->disconnectFromHost();
        } else {
            _timer.start(_owner->_limits.idleTimeoutMs);
        }
    }

    void _onTimeout() {
        if (_phase == Phase::request) {
            _client->abort();
            return _end();
        }
        _fail();  // a tuner that hangs or a player that stopped reading
    }

    void _answer(int status, const QByteArray& body) {
        _phase = Phase::done;
        _timer.stop();
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        head +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        _client->write(head + body);
        _client->disconnectFromHost();
        // A player that never reads the answer still goes.
        QTimer::singleShot(_owner->_limits.idleTimeoutMs, this, [this] {
            _client->abort();
            _end();
        });
    }

    // Each media segment the player asked for, once: forwarded whole, or not.
    void _reportChunk(bool normal) {
        if (!_segment || _reported) return;
        _reported = true;
        emit _owner->chunkDownloadFinished(_chunkType, normal);
    }

    void _fail() {
        if (_phase == Phase::done) return;
        if (!_cancelled) _reportChunk(false);
        _up.reset();
        _collected = QByteArray();
        _output = QByteArray();
        _setHeld(0);
        if (!_headSent) {
            _answer(502, HlsProxyServer::unreachableBody());
            return;
        }
        // The head is out: closing without the final chunk (or short of the length) is how
        // the player learns that this transfer failed.
        _phase = Phase::done;
        _client->abort();
        _end();
    }

    void _end() {
        if (_ending) return;
        _ending = true;
        // What a cloud recording's transfer carried counts against the account's volume.
        if (_cloudBytes > 0) emit _owner->downloadFlowDelta(std::exchange(_cloudBytes, 0));
        _phase = Phase::done;
        _timer.stop();
        _up.reset();
        _client->disconnect(this);
        deleteLater();
    }

    void _setHeld(qint64 bytes) {
        _owner->_heldPlaylist += bytes - _held;
        _held = bytes;
    }

    void _release() {
        if (_released) return;
        _released = true;
        _owner->_exchanges.remove(this);
        --_owner->_open;
        auto it = _owner->_perPeer.find(_peer);
        if (it != _owner->_perPeer.end() && --*it <= 0) _owner->_perPeer.erase(it);
    }

    HlsProxyServer* _owner;
    Upstream _upstream;
    QTcpSocket* _client;
    QHostAddress _peer;
    quint64 _seq = 0;
    bool _released = false;
    std::unique_ptr<HttpStream> _up;
    QTimer _timer;
    Phase _phase = Phase::request;
    QByteArray _request;
    bool _clientHttp11 = true;
    bool _head = false;
    QByteArray _range;
    QUrl _url;
    int _redirects = 0;
    QByteArray _pending;   // a piece of the upstream's body not yet gone on
    bool _upDone = false;  // the upstream's body arrived whole
    int _status = 0;
    bool _bodyless = false;
    qint64 _length = -1;  // the body's length where the upstream gives it
    std::unique_ptr<Inflater> _inflater;
    qint64 _decoded = 0;
    bool _playlist = false;
    struct CaptionPes {
        quint64 pts;
        QString plane;
        QByteArray pes;
    };
    std::unique_ptr<TsCaptionExtractor> _captions;
    QList<CaptionPes> _captionPackets;
    QList<std::pair<QByteArray, QByteArray>> _forwarded;
    bool _headSent = false;
    bool _chunkedOut = false;
    QByteArray _collected;
    QByteArray _output;
    qint64 _sent = 0;
    qint64 _held = 0;
    bool _ending = false;
    bool _segment = false;
    bool _cloud = false;  // a cloud recording's playlist or segment
    qint64 _cloudBytes = 0;
    bool _reported = false;
    bool _cancelled = false;
    QString _chunkType;
};

void HlsProxyServer::cancelTransfers() {
    const auto running = _exchanges;
    for (Exchange* e : running) {
        if (_exchanges.contains(e)) e->cancel();
    }
}

bool HlsProxyServer::_evictIdle(const QHostAddress* peer) {
    Exchange* oldest = nullptr;
    for (Exchange* e : std::as_const(_exchanges)) {
        if (!e->awaitingRequest() || (peer && e->peer() != *peer)) continue;
        if (!oldest || e->seq() < oldest->seq()) oldest = e;
    }
    if (!oldest) return false;
    ++_evictedIdle;
    oldest->evict();
    return true;
}

// Every local client is 127.0.0.1, the player as much as any other process: a cap alone
// would let connections that never ask anything keep the player out. At a cap the oldest
// connection still waiting for its request makes room; only when every connection is busy
// with a transfer is the new one refused.
void HlsProxyServer::_onConnection(Listener* listener) {
    while (QTcpSocket* socket = listener->server.nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        bool room = true;
        if (_perPeer.value(peer) >= _limits.maxConnectionsPerPeer) room = _evictIdle(&peer);
        if (room && _open >= _limits.maxConnections) room = _evictIdle(nullptr);
        if (!room) {
            ++_refusedConnections;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Exchange(this, listener, socket);
    }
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
