// The local HLS proxy against a hostile or broken tuner and against players that misbehave,
// all on loopback: a small upstream in the test plays each fault, raw sockets play the
// players. The limits come from the configuration file, kept small so that each case ends
// quickly.

#include "core/app_config.h"
#include "host/hls_proxy_server.h"
#include "support/test_env.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>

using namespace korvane;
using host::HlsProxyServer;

namespace {

constexpr int kIdleMs = 700;
constexpr qint64 kPlaylistCap = 8 * 1024 * 1024;
constexpr qint64 kDecodedCap = 8 * 1024 * 1024;

QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray playlistOf(qint64 bytes) {
    QByteArray p = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n";
    for (int i = 0; p.size() < bytes; ++i)
        p += "#EXTINF:2.000,\nseg/" + QByteArray::number(i) + ".ts\n";
    p += "#EXT-X-ENDLIST\n";
    return p;
}

qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The tuner side: each path plays one behaviour. Requests are recorded as they arrive.
class FaultUpstream {
  public:
    FaultUpstream() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // The request buffer belongs to this connection alone. Keyed by the socket's
                // address it outlived the socket, and a later socket allocated at the same
                // address found the old request first and was answered for that path.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0 || s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    const QByteArray head = buffer->left(end);
                    heads.append(head);
                    _answer(s, head.split(' ').value(1));
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    QList<QByteArray> pathsAsked() const {
        QList<QByteArray> out;
        for (const QByteArray& h : heads) out.append(h.split(' ').value(1));
        return out;
    }

    QTcpServer server;
    QList<QByteArray> heads;
    QByteArray bigPlaylist = playlistOf(kPlaylistCap + 256 * 1024);
    // More than the system buffers of a connection take, so a player that does not read
    // leaves the rest with the proxy.
    QByteArray heldPlaylist = playlistOf(kPlaylistCap * 3 / 4);

    // 64 MiB of one byte, compressed to some 64 KiB; made once.
    static QByteArray bomb(char fill) {
        static std::map<char, QByteArray> made;
        auto it = made.find(fill);
        if (it == made.end())
            it = made.emplace(fill, gzip(QByteArray(64 * 1024 * 1024, fill))).first;
        return it->second;
    }

  private:
    static void reset(QTcpSocket* s) {
        s->flush();
        linger l{1, 0};  // closing now sends a reset, not an orderly end
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        s->abort();
    }
    static QByteArray head(int status, const QByteArray& extra) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + extra +
               "Connection: close\r\n\r\n";
    }
    static QByteArray chunk(const QByteArray& data) {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }
    static void whole(QTcpSocket* s, const QByteArray& type, const QByteArray& body,
                      const QByteArray& extra = {}) {
        s->write(head(200, "Content-Type: " + type + "\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n" + extra));
        s->write(body);
        s->disconnectFromHost();
    }

    void _answer(QTcpSocket* s, const QByteArray& path) {
        const QByteArray ts = "video/mp2t";
        const QByteArray m3u8 = "application/vnd.apple.mpegurl";
        if (path == "/ok.m3u8") {
            whole(s, m3u8,
                  playlistOf(200) + "http://127.0.0.1:" + QByteArray::number(port()) + "/abs.ts\n");
        } else if (path == "/ok.ts") {
            whole(s, ts, QByteArray(300000, 'v'));
        } else if (path == "/held.m3u8") {
            whole(s, m3u8, heldPlaylist);
        } else if (path == "/reset.ts") {
            s->write(head(200, "Content-Type: video/mp2t\r\nContent-Length: 1000000\r\n"));
            s->write(QByteArray(100000, 'v'));
            QTimer::singleShot(50, s, [s] { reset(s); });
        } else if (path == "/reset-chunked.ts") {
            s->write(head(200, "Content-Type: video/mp2t\r\nTransfer-Encoding: chunked\r\n"));
            s->write(chunk(QByteArray(50000, 'v')));
            QTimer::singleShot(50, s, [s] { reset(s); });
        } else if (path == "/short.m3u8") {  // fewer bytes than announced, then an orderly close
            s->write(head(
                200, "Content-Type: application/vnd.apple.mpegurl\r\nContent-Length: 5000\r\n"));
            s->write(playlistOf(1000));
            s->disconnectFromHost();
        } else if (path == "/reset.m3u8") {
            s->write(head(
                200,
                "Content-Type: application/vnd.apple.mpegurl\r\nTransfer-Encoding: chunked\r\n"));
            s->write(chunk(playlistOf(1000)));
            QTimer::singleShot(50, s, [s] { reset(s); });
        } else if (path == "/big.m3u8") {
            whole(s, m3u8, bigPlaylist);
        } else if (path == "/big-chunked.m3u8") {
            s->write(head(
                200,
                "Content-Type: application/vnd.apple.mpegurl\r\nTransfer-Encoding: chunked\r\n"));
            for (qsizetype at = 0; at < bigPlaylist.size(); at += 65536)
                s->write(chunk(bigPlaylist.mid(at, 65536)));
            s->write("0\r\n\r\n");
            s->disconnectFromHost();
        } else if (path == "/small.gz.m3u8") {
            whole(s, m3u8, gzip(playlistOf(3000)), "Content-Encoding: gzip\r\n");
        } else if (path == "/bomb.m3u8") {
            whole(s, m3u8, bomb('\n'), "Content-Encoding: gzip\r\n");
        } else if (path == "/bomb.ts") {
            whole(s, ts, bomb('\0'), "Content-Encoding: gzip\r\n");
        } else if (path == "/bad.gz.m3u8") {
            whole(s, m3u8, "\x1f\x8b\x08\x00 this is not deflate data",
                  "Content-Encoding: gzip\r\n");
        } else if (path == "/br.m3u8") {
            whole(s, m3u8, "\x0b\x02\x80hello", "Content-Encoding: br\r\n");
        } else if (path == "/elsewhere.m3u8") {
            s->write(head(302, "Location: http://127.0.0.2:" + QByteArray::number(port()) +
                                   "/ok.m3u8\r\nContent-Length: 0\r\n"));
            s->disconnectFromHost();
        } else if (path == "/no-target.m3u8") {
            s->write(head(302, "Content-Length: 0\r\n"));
            s->disconnectFromHost();
        } else if (path == "/moved.m3u8") {
            s->write(head(302, "Location: /ok.m3u8\r\nContent-Length: 0\r\n"));
            s->disconnectFromHost();
        } else if (path == "/loop.m3u8") {
            s->write(head(301, "Location: http://127.0.0.1:" + QByteArray::number(port()) +
                                   "/loop.m3u8\r\nContent-Length: 0\r\n"));
            s->disconnectFromHost();
        } else if (path == "/hang.ts") {
            // accepted, never answered
        } else if (path == "/hang-after-head.ts") {
            s->write(head(200, "Content-Type: video/mp2t\r\nContent-Length: 1000000\r\n"));
            s->write(QByteArray(1000, 'v'));
        } else if (path == "/hang-after-head.m3u8") {
            s->write(head(
                200,
                "Content-Type: application/vnd.apple.mpegurl\r\nTransfer-Encoding: chunked\r\n"));
            s->write(chunk("#EXTM3U\n"));
        } else {
            s->write(head(404, "Content-Length: 0\r\n"));
            s->disconnectFromHost();
        }
    }
};

struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;        // de-chunked when the answer was chunked
    bool complete = false;  // the full length arrived, or the final chunk did
};

Answer parseAnswer(const QByteArray& raw) {
    Answer a;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return a;
    a.head = raw.left(end);
    a.status = a.head.split(' ').value(1).toInt();
    QByteArray rest = raw.mid(end + 4);
    const QByteArray lower = a.head.toLower();
    if (lower.contains("transfer-encoding: chunked")) {
        qsizetype at = 0;
        while (true) {
            const qsizetype eol = rest.indexOf("\r\n", at);
            if (eol < 0) break;
            bool ok = false;
            const qint64 n = rest.mid(at, eol - at).toLongLong(&ok, 16);
            if (!ok || rest.size() < eol + 2 + n + 2) break;
            if (n == 0) {
                a.complete = true;
                break;
            }
            a.body += rest.mid(eol + 2, n);
            at = eol + 2 + n + 2;
        }
        return a;
    }
    a.body = rest;
    const qsizetype at = lower.indexOf("content-length:");
    if (at >= 0) {
        const qint64 length = lower.mid(at + 15).split('\r').front().trimmed().toLongLong();
        a.complete = a.body.size() == length;
    }
    return a;
}

// A player that sends its request as given and reads until the proxy closes.
Answer fetch(quint16 port, const QByteArray& request,
             std::chrono::seconds limit = std::chrono::seconds(10)) {
    QTcpSocket s;
    QByteArray raw;
    bool closed = false;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { raw += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&s, &QTcpSocket::errorOccurred, [&] { closed = true; });
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write(request);
    EXPECT_TRUE(test::waitUntil([&] { return closed; }, limit)) << request.toStdString();
    raw += s.readAll();
    return parseAnswer(raw);
}

QByteArray get(const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// A raw socket from a chosen loopback address that sends a request (or nothing) and then
// reads nothing at all, with a small receive buffer so that little sits in the kernel.
class SilentClient {
  public:
    SilentClient(const char* from, quint16 port, const QByteArray& request) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        EXPECT_EQ(::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        EXPECT_EQ(::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        if (!request.isEmpty()) {
            EXPECT_EQ(::send(_fd, request.constData(), size_t(request.size()), 0), request.size());
        }
    }
    ~SilentClient() { ::close(_fd); }
    SilentClient(const SilentClient&) = delete;
    SilentClient& operator=(const SilentClient&) = delete;
    // The proxy has closed or reset this connection.
    [[nodiscard]] bool dropped() const {
        pollfd p{_fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        return (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
    }

  private:
    int _fd = -1;
};

class HlsProxyHardeningTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const QString path = test::freshDir("proxy-config") + "/config.ini";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "[hls_proxy]\nconnect_timeout_ms=%1\nidle_timeout_ms=%1\nmax_connections=12\n"
                    "max_connections_per_peer=6\nmax_playlist_bytes=%2\nplaylist_budget_bytes=%3\n"
                    "max_decoded_bytes=%4\n")
                    .arg(kIdleMs)
                    .arg(kPlaylistCap)
                    .arg(2 * kPlaylistCap)
                    .arg(kDecodedCap)
                    .toUtf8());
        f.close();
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
    }
    static void TearDownTestSuite() {
        qunsetenv("KORVANE_CONFIG");
        AppConfig::instance().reload();
    }
    void SetUp() override {
        proxy = std::make_unique<HlsProxyServer>();
        proxy->setAllowedUpstreams({{"127.0.0.1", upstream.port()}});
        ASSERT_TRUE(proxy->start("TEST12345"));
        port = proxy->localPortFor({"127.0.0.1", upstream.port()});
        ASSERT_NE(port, 0);
    }
    FaultUpstream upstream;
    std::unique_ptr<HlsProxyServer> proxy;
    quint16 port = 0;
};

TEST_F(HlsProxyHardeningTest, UpstreamFailuresNeverLookLikeAWholeAnswer) {
    struct Case {
        const char* path;
        int status;            // what the player sees in the head
        bool complete;         // whether the answer arrives whole
        QByteArray bodyStart;  // the start of a whole body
    };
    const QList<Case> cases{
        {"/ok.m3u8", 200, true, "#EXTM3U"},
        {"/ok.ts", 200, true, "vvvv"},
        {"/small.gz.m3u8", 200, true, "#EXTM3U"},  // decoded, then rewritten
        {"/moved.m3u8", 200, true, "#EXTM3U"},     // a redirect on the same upstream
        {"/reset.ts", 200, false, {}},             // reset after 100 KB of 1 MB
        {"/reset-chunked.ts", 200, false, {}},     // reset before the final chunk
        {"/hang-after-head.ts", 200, false, {}},   // head and a little, then silence
        {"/short.m3u8", 502, true, {}},            // a playlist shorter than announced
        {"/reset.m3u8", 502, true, {}},
        {"/hang-after-head.m3u8", 502, true, {}},
        {"/hang.ts", 502, true, {}},   // never answers
        {"/big.m3u8", 502, true, {}},  // over the playlist cap: refused, not cut
        {"/big-chunked.m3u8", 502, true, {}},
        {"/bomb.m3u8", 502, true, {}},  // 64 MiB once decoded
        {"/bad.gz.m3u8", 502, true, {}},
        {"/br.m3u8", 502, true, {}},         // an encoding nobody asked for
        {"/bomb.ts", 200, false, {}},        // decoded only up to the cap
        {"/elsewhere.m3u8", 502, true, {}},  // a redirect to another host
        {"/no-target.m3u8", 502, true, {}},
        {"/loop.m3u8", 502, true, {}},
    };
    FaultUpstream::bomb('\n');  // made before the clock of any request runs
    FaultUpstream::bomb('\0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer a = fetch(port, get(c.path));
        EXPECT_EQ(a.status, c.status) << a.head.toStdString();
        EXPECT_EQ(a.complete, c.complete) << a.body.size();
        if (!c.bodyStart.isEmpty()) {
            EXPECT_TRUE(a.body.startsWith(c.bodyStart)) << a.body.left(80).toStdString();
        }
        if (c.status == 502) {
            EXPECT_FALSE(a.body.contains("#EXT")) << a.body.left(80).toStdString();
        }
    }
    // The rewritten playlist points its absolute address at the proxy.
    const Answer ok = fetch(port, get("/ok.m3u8"));
    EXPECT_TRUE(ok.body.contains("http://127.0.0.1:" + QByteArray::number(port) +
                                 "/abs.ts?__hls_origin_url="));
    // Every request to the tuner asked for the identity encoding, and nothing left the upstream.
    for (const QByteArray& h : upstream.heads) {
        EXPECT_TRUE(h.contains("\r\nAccept-Encoding: identity\r\n")) << h.toStdString();
        EXPECT_FALSE(h.contains("127.0.0.2"));
    }
}

TEST_F(HlsProxyHardeningTest, RequestHeadsWithBareLineBreaksAreRefused) {
    const QList<QByteArray> refused{
        "GET /ok.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\rX-Injected: 1\r\n\r\n",
        "GET /ok.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\nX-Injected: 1\r\n\r\n",
        "GET /ok.m3u8 HTTP/1.1\nHost: 127.0.0.1\n\n",
        "GET /ok.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\x01\r\n\r\n",
        "GET /ok.m3u8 HTTP/1.1\r\nBad Name: x\r\n\r\n",
    };
    for (const QByteArray& request : refused) {
        SCOPED_TRACE(request.toStdString());
        EXPECT_EQ(fetch(port, request).status, 400);
    }
    EXPECT_TRUE(upstream.heads.isEmpty());  // nothing was forwarded
    EXPECT_EQ(
        fetch(port, "GET /ok.ts HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-99\r\n\r\n").status,
        200);
    ASSERT_EQ(upstream.heads.size(), 1);
    EXPECT_TRUE(upstream.heads[0].contains("\r\nRange: bytes=0-99"));
}

TEST_F(HlsProxyHardeningTest, PlayersThatDoNotReadCostBoundedMemoryAndAreDropped) {
    // Warm up: one whole fetch, so allocator arenas and code pages are counted in the base.
    ASSERT_EQ(fetch(port, get("/held.m3u8")).status, 200);
    const qint64 base = residentBytes();
    qint64 peak = base;
    std::vector<std::unique_ptr<SilentClient>> clients;
    const char* peers[] = {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7",
                           "127.0.0.8", "127.0.0.9", "127.0.0.10"};
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<SilentClient>(peers[i % 7], port, get("/held.m3u8")));
        test::spin(std::chrono::milliseconds(5));
        peak = std::max(peak, residentBytes());
    }
    for (int i = 0; i < 40; ++i) {
        test::spin(std::chrono::milliseconds(20));
        peak = std::max(peak, residentBytes());
    }
    // Each of these playlists is 6 MiB: 40 held whole would be 240 MiB, and more again in
    // copies. The proxy holds at most its budget of 16 MiB (in two forms while rewriting)
    // plus a socket's share per connection.
    const qint64 ceiling = 40 * 1024 * 1024;
    EXPECT_LT(peak - base, ceiling) << "grew by " << (peak - base) / 1024 << " KiB";
    std::printf("resident growth with 40 players not reading: %lld KiB\n",
                static_cast<long long>((peak - base) / 1024));
    EXPECT_LE(proxy->heldPlaylistBytes(), 2 * proxy->limits().playlistBudgetBytes);
    // Past the idle limit the proxy has let go of every one of them: what it could not hand
    // to the system is dropped with the connection.
    EXPECT_TRUE(
        test::waitUntil([&] { return proxy->openConnections() == 0; }, std::chrono::seconds(10)))
        << proxy->openConnections();
    EXPECT_EQ(proxy->heldPlaylistBytes(), 0);
    clients.clear();
    EXPECT_EQ(fetch(port, get("/held.m3u8")).status, 200);
    const qint64 after = residentBytes();
    std::printf("resident growth afterwards: %lld KiB\n",
                static_cast<long long>((after - base) / 1024));
    EXPECT_LT(after - base, ceiling);
}

// The connection caps with an idle limit long enough that nothing ends by itself while a
// case runs (the machine may be slow).
class HlsProxyCapsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const QString path = test::freshDir("proxy-caps-config") + "/config.ini";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "[hls_proxy]\nidle_timeout_ms=60000\nmax_connections=12\n"
            "max_connections_per_peer=6\n");
        f.close();
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
    }
    static void TearDownTestSuite() {
        qunsetenv("KORVANE_CONFIG");
        AppConfig::instance().reload();
    }
    void SetUp() override {
        proxy = std::make_unique<HlsProxyServer>();
        proxy->setAllowedUpstreams({{"127.0.0.1", upstream.port()}});
        ASSERT_TRUE(proxy->start("TEST12345"));
        port = proxy->localPortFor({"127.0.0.1", upstream.port()});
        ASSERT_NE(port, 0);
    }
    // Six more connections from `from`, each taken before the next is made.
    void hold(std::vector<std::unique_ptr<SilentClient>>& held, const char* from,
              const QByteArray& request = {}) {
        for (int i = 0; i < 6; ++i) {
            const int before = proxy->openConnections();
            held.push_back(std::make_unique<SilentClient>(from, port, request));
            ASSERT_TRUE(test::waitUntil([&] { return proxy->openConnections() == before + 1; }));
        }
    }
    FaultUpstream upstream;
    std::unique_ptr<HlsProxyServer> proxy;
    quint16 port = 0;
};

// Every local client is 127.0.0.1, the player too: connections that never ask anything
// (held by some other process) must not keep the player out. At a cap the oldest of them
// makes room; a new connection is refused only when every held one is busy with a transfer.
TEST_F(HlsProxyCapsTest, IdleConnectionsMakeRoomAndOnlyBusyOnesFillTheCaps) {
    std::vector<std::unique_ptr<SilentClient>> held;
    // The player's own address, its share filled by connections that say nothing.
    hold(held, "127.0.0.1");
    EXPECT_EQ(proxy->openConnections(), 6);
    EXPECT_EQ(fetch(port, get("/ok.m3u8")).status, 200);
    EXPECT_EQ(proxy->refusedConnections(), 0);
    EXPECT_EQ(proxy->evictedIdleConnections(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return held.front()->dropped(); }));  // the oldest
    for (size_t i = 1; i < held.size(); ++i) EXPECT_FALSE(held[i]->dropped()) << i;

    // The overall cap, filled from other addresses: the player is still served.
    held.clear();
    ASSERT_TRUE(test::waitUntil([&] { return proxy->openConnections() == 0; }));
    hold(held, "127.0.0.3");
    hold(held, "127.0.0.4");
    EXPECT_EQ(proxy->openConnections(), 12);
    EXPECT_EQ(fetch(port, get("/ok.m3u8")).status, 200);
    EXPECT_EQ(proxy->refusedConnections(), 0);
    EXPECT_LE(proxy->openConnections(), 12);

    // Twelve transfers under way (the tuner has their requests and has not answered): a
    // thirteenth is refused, none of them is cut.
    held.clear();
    ASSERT_TRUE(test::waitUntil([&] { return proxy->openConnections() == 0; }));
    const qsizetype asked = upstream.heads.size();
    hold(held, "127.0.0.5", get("/hang.ts"));
    hold(held, "127.0.0.6", get("/hang.ts"));
    ASSERT_TRUE(test::waitUntil([&] { return upstream.heads.size() == asked + 12; }));
    const int evicted = proxy->evictedIdleConnections();
    EXPECT_EQ(fetch(port, get("/ok.m3u8")).status, 0);
    EXPECT_EQ(proxy->refusedConnections(), 1);
    EXPECT_EQ(proxy->evictedIdleConnections(), evicted);
    for (const auto& c : held) EXPECT_FALSE(c->dropped());
    held.clear();
    EXPECT_TRUE(test::waitUntil([&] { return fetch(port, get("/ok.m3u8")).status == 200; },
                                std::chrono::seconds(5)));
}

}  // namespace
