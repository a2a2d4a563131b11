// The web-service client against a server in the test that answers each request with bytes
// written out by hand: well-formed replies in each framing, broken ones, kept-alive
// connections and their closing, and what the request itself carries.

#include "vendor/vendor_http.h"
#include "core/future.h"
#include "core/http_exchange.h"
#include "support/test_env.h"

#include <QFile>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using namespace korvane;
using namespace korvane::vendor;

namespace {

constexpr int kLimitMs = 30'000;
constexpr qint64 kCap = 1024 * 1024;

// Each request that arrives whole (head and Content-Length body) is handed to `answer`
// with its connection's number (from 1) and its number on that connection (from 1).
class ScriptedServer {
  public:
    struct Answer {
        QByteArray raw;
        bool close = false;
    };
    std::function<Answer(const QByteArray& request, int connection, int nth)> answer;
    QList<QByteArray> requests;
    QList<QPointer<QTcpSocket>> sockets;

    ScriptedServer() {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                sockets.append(s);
                const int connection = static_cast<int>(sockets.size());
                auto buffer = std::make_shared<QByteArray>();
                auto nth = std::make_shared<int>(0);
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, nth, connection] {
                    *buffer += s->readAll();
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0) return;
                        qint64 length = 0;
                        for (const QByteArray& line : buffer->left(end).split('\n')) {
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        }
                        if (buffer->size() < end + 4 + length) return;
                        const QByteArray request = buffer->left(end + 4 + length);
                        buffer->remove(0, request.size());
                        requests.append(request);
                        const Answer a = answer(request, connection, ++*nth);
                        s->write(a.raw);
                        if (a.close) {
                            s->disconnectFromHost();
                            return;
                        }
                    }
                });
            }
        });
    }
    [[nodiscard]] QUrl url(const QString& path = QStringLiteral("/p")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }

  private:
    QTcpServer _server;
};

HttpReply await(const Future<HttpReply>& f) {
    EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }));
    return f.value();
}

HttpReply get(const ScriptedServer& server, qint64 cap = kCap) {
    return await(httpGet(server.url(), {}, kLimitMs, cap));
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Answers each connection with a chunked body without end, from a thread of its own as a real
// server does: its writing never waits for the test's loop, so it sends as fast as the client
// reads. A connection the client drops counts as cut; a client that stops reading leaves
// the server stalled (no room to write for a fifth of a second).
class EndlessServer {
  public:
    EndlessServer() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(_listener, 8), 0);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        _thread = std::thread([this] { _run(); });
    }
    ~EndlessServer() {
        _stop = true;
        _thread.join();
        ::close(_listener);
    }
    [[nodiscard]] QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(port));
    }

    quint16 port = 0;
    std::atomic<int> cut{0};
    std::atomic<qint64> sent{0};  // body bytes, of every connection
    std::atomic<bool> stalled{false};

  private:
    bool _wait(int fd, short events) {
        while (!_stop) {
            pollfd p{fd, events, 0};
            const int r = ::poll(&p, 1, 200);
            if (r > 0) return true;
            if (r == 0 && events == POLLOUT) stalled = true;
        }
        return false;
    }
    void _run() {
        while (_wait(_listener, POLLIN)) {
            const int c = ::accept(_listener, nullptr, nullptr);
            if (c >= 0) _serve(c);
        }
    }
    void _serve(int c) {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && _wait(c, POLLIN)) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, n);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        ::send(c, head.constData(), head.size(), MSG_NOSIGNAL);
        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
        qsizetype at = 0;
        while (!_stop) {
            const ssize_t n =
                ::send(c, chunk.constData() + at, chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!_wait(c, POLLOUT)) break;
                continue;
            }
            if (n <= 0) {
                ++cut;
                break;
            }
            sent += n;
            at = (at + n) % chunk.size();
        }
        ::close(c);
    }

    int _listener = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Follows the process's resident size while the loop runs.
class PeakResident {
  public:
    PeakResident() : base(residentBytes()), peak(base) {
        QObject::connect(&_tick, &QTimer::timeout,
                         [this] { peak = std::max(peak, residentBytes()); });
        _tick.start(5);
    }
    [[nodiscard]] qint64 growth() { return std::max(peak, residentBytes()) - base; }
    qint64 base;
    qint64 peak;

  private:
    QTimer _tick;
};

}  // namespace

// However fast a server sends a body without end, the client holds no more of it than its
// cap and a buffer: the body is cut there, the request fails as too large, and the
// connection is closed while the body still comes.
TEST(VendorHttpTest, AnEndlessChunkedBodyIsCutAtItsCapInBoundedMemory) {
    resetHttpForTests();
    EndlessServer server;
    PeakResident resident;
    for (int i = 1; i <= 4; ++i) {
        HttpExchange::Request request;
        request.verb = "GET";
        request.url = server.url();
        const HttpReply r = await(HttpExchange::send(request));
        EXPECT_FALSE(r.transportOk);
        EXPECT_TRUE(r.tooLarge) << r.error.toStdString();
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_TRUE(test::waitUntil([&] { return server.cut >= i; }));
    }
    EXPECT_GT(server.sent, 4 * HttpExchange::kDefaultMaxBytes);
    const qint64 growth = resident.growth();
    std::printf("resident growth %lld KiB for 4 bodies past a 4 MiB cap\n",
                static_cast<long long>(growth / 1024));
    EXPECT_LT(growth, 16LL * 1024 * 1024);
}

// A stream's taker that cannot keep up pauses the transfer: the server is left unable to
// write while the client holds no more than a piece, and the body goes on once the taker
// takes again.
TEST(VendorHttpTest, AStreamPausesWhileItsTakerLagsAndGoesOnAfter) {
    EndlessServer server;
    PeakResident resident;
    HttpRequest request;
    request.verb = "GET";
    request.url = server.url();
    request.timeoutMs = 0;
    request.maxBytes = 0;
    qint64 taken = 0;
    qint64 takesUpTo = 1024 * 1024;
    int refusedPieces = 0;
    bool ended = false;
    HttpStream::Handlers handlers;
    handlers.body = [&](QByteArrayView piece) {
        if (taken >= takesUpTo) {
            ++refusedPieces;
            return false;
        }
        taken += piece.size();
        return true;
    };
    handlers.done = [&](const HttpReply&) { ended = true; };
    auto stream = std::make_unique<HttpStream>(request, handlers);
    ASSERT_TRUE(test::waitUntil([&] { return taken >= takesUpTo && server.stalled; }));
    const qint64 atStall = server.sent;
    // What was sent and not taken waits in the kernel's buffers, not in the process.
    EXPECT_LT(atStall - taken, 16LL * 1024 * 1024);
    EXPECT_LT(resident.growth(), 16LL * 1024 * 1024);
    EXPECT_EQ(refusedPieces, 1) << "the refused piece is offered again only after a resume";
    takesUpTo = std::numeric_limits<qint64>::max();
    stream->resume();
    EXPECT_TRUE(test::waitUntil([&] { return taken > atStall; }));
    stream.reset();  // ending the stream ends its transfer, without a reply
    EXPECT_TRUE(test::waitUntil([&] { return server.cut == 1; }));
    EXPECT_FALSE(ended);
}

// The system's proxy (from the environment) carries a request to an outside host; a request
// that must go straight to its peer, and any to a loopback address, never goes through it.
TEST(VendorHttpTest, TheSystemProxyIsHonouredExceptWhereARequestBypassesIt) {
    QHostAddress outside;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) outside = a;
    }
    if (outside.isNull()) GTEST_SKIP() << "no address but loopback";
    resetHttpForTests();
    ScriptedServer proxy;
    proxy.answer = [](const QByteArray&, int, int) { return ScriptedServer::Answer{kOk, false}; };
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(outside, 0));
    int peerConnections = 0;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = peer.nextPendingConnection()) {
            ++peerConnections;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write(kOk);
            });
        }
    });
    qputenv("http_proxy", proxy.url(QString()).toEncoded());
    const auto unset = qScopeGuard([] { qunsetenv("http_proxy"); });
    HttpExchange::Request request;
    request.verb = "GET";
    request.url =
        QUrl(QStringLiteral("http://%1:%2/p").arg(outside.toString()).arg(peer.serverPort()));
    const HttpReply viaProxy = await(HttpExchange::send(request));
    EXPECT_TRUE(viaProxy.transportOk) << viaProxy.error.toStdString();
    ASSERT_EQ(proxy.requests.size(), 1);
    EXPECT_TRUE(proxy.requests[0].startsWith("GET " + request.url.toEncoded() + " HTTP/1.1\r\n"))
        << proxy.requests[0].toStdString();
    EXPECT_EQ(peerConnections, 0);

    request.direct = true;
    const HttpReply direct = await(HttpExchange::send(request));
    EXPECT_TRUE(direct.transportOk) << direct.error.toStdString();
    EXPECT_EQ(peerConnections, 1);

    ScriptedServer local;
    local.answer = proxy.answer;
    request.direct = false;
    request.url = local.url();
    EXPECT_TRUE(await(HttpExchange::send(request)).transportOk);
    EXPECT_EQ(local.requests.size(), 1);
    EXPECT_EQ(proxy.requests.size(), 1) << "nothing more went through the proxy";
}

TEST(VendorHttpTest, EachFramingIsReadAndEachBrokenReplyFails) {
    struct Case {
        const char* name;
        QByteArray raw;
        bool close;
        qint64 cap;
        bool ok;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"a length", kOk, false, kCap, true, 200, "hello"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\nX-Trailer: 1\r\n\r\n",
         false, kCap, true, 200, "hello"},
        {"until the close", "HTTP/1.0 200 OK\r\n\r\nhello", true, kCap, true, 200, "hello"},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false,
         kCap, true, 201, "ok"},
        {"an error status is still a reply",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno", false, kCap, true, 404, "no"},
        {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", false, kCap, true, 204, ""},
        // A body cut short is a failed transfer, never a shorter reply.
        {"closed before its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true,
         kCap, false, 200, ""},
        {"closed between chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n", true, kCap, false,
         200, ""},
        {"a malformed chunk size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", false,
         kCap, false, 200, ""},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
         false, kCap, false, 0, ""},
        {"a coding not asked for",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello", false, kCap,
         false, 0, ""},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, kCap, false, 0, ""},
        {"closed before any answer", "", true, kCap, false, 0, ""},
        {"past the cap by its length", kOk, false, 4, false, 200, ""},
        {"past the cap in chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n",
         false, 4, false, 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetHttpForTests();
        ScriptedServer server;
        server.answer = [&c](const QByteArray&, int, int) {
            return ScriptedServer::Answer{c.raw, c.close};
        };
        const HttpReply r = get(server, c.cap);
        EXPECT_EQ(r.transportOk, c.ok) << r.error.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.error.isEmpty(), c.ok) << r.error.toStdString();
        EXPECT_EQ(r.tooLarge, c.cap < kCap);
        EXPECT_FALSE(r.timedOut);
    }
}

TEST(VendorHttpTest, ConnectionsAreKeptAliveAndAStaleOneIsReplacedOnce) {
    resetHttpForTests();
    ScriptedServer server;
    // The first connection takes two requests and drops the third unanswered, as a server
    // does that closes an idle connection just as the client reuses it.
    server.answer = [](const QByteArray&, int connection, int nth) {
        if (connection == 1 && nth == 3) return ScriptedServer::Answer{"", true};
        return ScriptedServer::Answer{kOk, false};
    };
    EXPECT_TRUE(get(server).transportOk);
    EXPECT_TRUE(get(server).transportOk);
    EXPECT_EQ(server.sockets.size(), 1) << "the second request reused the connection";
    const HttpReply third = get(server);
    EXPECT_TRUE(third.transportOk) << third.error.toStdString();
    EXPECT_EQ(third.body, "hello");
    EXPECT_EQ(server.sockets.size(), 2);
    EXPECT_EQ(server.requests.size(), 4) << "sent once more, on a new connection";

    // A connection the server closes while it waits: the next request goes on a new one.
    ASSERT_TRUE(server.sockets[1]);
    server.sockets[1]->disconnectFromHost();
    EXPECT_TRUE(get(server).transportOk);
    EXPECT_EQ(server.sockets.size(), 3);
    EXPECT_EQ(server.requests.size(), 5);

    // Once a reply has begun, a close fails the request: it is not sent twice.
    server.answer = [](const QByteArray&, int, int) {
        return ScriptedServer::Answer{"HTTP/1.1 200 OK\r\nContent-Len", true};
    };
    EXPECT_FALSE(get(server).transportOk);
    EXPECT_EQ(server.requests.size(), 6);
}

TEST(VendorHttpTest, TheRequestCarriesItsFieldsAndNothingCanBeSmuggledIntoThem) {
    resetHttpForTests();
    ScriptedServer server;
    server.answer = [](const QByteArray&, int, int) { return ScriptedServer::Answer{kOk, false}; };
    const HttpReply posted =
        await(httpPost(server.url(QStringLiteral("/a%20b?q=1&r=%E3%81%82")),
                       {{"Content-Type", "application/json"}, {"X-Key", "v"}}, "{}", kLimitMs));
    ASSERT_TRUE(posted.transportOk) << posted.error.toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.front();
    EXPECT_TRUE(request.startsWith("POST /a%20b?q=1&r=%E3%81%82 HTTP/1.1\r\n")) << request.data();
    for (const QByteArray& field :
         {QByteArray("Host: 127.0.0.1:") + QByteArray::number(server.url().port()),
          QByteArray("Content-Type: application/json"), QByteArray("X-Key: v"),
          QByteArray("Content-Length: 2"), QByteArray("Accept-Encoding: identity"),
          QByteArray("User-Agent: Mozilla/5.0")}) {
        EXPECT_TRUE(request.contains("\r\n" + field + "\r\n")) << field.data();
    }
    EXPECT_TRUE(request.endsWith("\r\n\r\n{}"));

    // A value from elsewhere (a token a service handed out) that would end its line.
    const HttpReply smuggled =
        await(httpGet(server.url(), {{"Authorization", "Bearer x\r\nX-Admin: 1"}}, kLimitMs));
    EXPECT_FALSE(smuggled.transportOk);
    EXPECT_FALSE(smuggled.error.isEmpty());
    const HttpReply badName = await(httpGet(server.url(), {{"X Key", "v"}}, kLimitMs));
    EXPECT_FALSE(badName.transportOk);
    EXPECT_EQ(server.requests.size(), 1) << "neither was sent";
}

TEST(VendorHttpTest, RedirectsAreFollowedAFewHopsAndNeverToLessSafety) {
    resetHttpForTests();
    ScriptedServer server;
    server.answer = [](const QByteArray& request, int, int) {
        const QByteArray line = request.left(request.indexOf("\r\n"));
        if (line.contains(" /moved "))
            return ScriptedServer::Answer{
                "HTTP/1.1 303 See Other\r\nLocation: /here?x=1\r\nContent-Length: 3\r\n\r\nbye",
                false};
        if (line.contains(" /loop "))
            return ScriptedServer::Answer{
                "HTTP/1.1 307 Temporary Redirect\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n",
                false};
        if (line.contains(" /kept "))
            return ScriptedServer::Answer{
                "HTTP/1.1 308 Permanent Redirect\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n",
                false};
        return ScriptedServer::Answer{kOk, false};
    };
    // A 303 after a POST asks again with a GET, without the body.
    const HttpReply moved =
        await(httpPost(server.url(QStringLiteral("/moved")), {}, "{}", kLimitMs));
    EXPECT_TRUE(moved.transportOk) << moved.error.toStdString();
    EXPECT_EQ(moved.body, "hello");
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[1].startsWith("GET /here?x=1 HTTP/1.1\r\n"));
    EXPECT_FALSE(server.requests[1].contains("{}"));
    // A 308 keeps the method and the body.
    const HttpReply kept = await(httpPost(server.url(QStringLiteral("/kept")), {}, "{}", kLimitMs));
    EXPECT_TRUE(kept.transportOk) << kept.error.toStdString();
    ASSERT_EQ(server.requests.size(), 4);
    EXPECT_TRUE(server.requests[3].startsWith("POST /here HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[3].endsWith("\r\n\r\n{}"));
    // A redirect without end stops after a few hops.
    const HttpReply loop = await(httpGet(server.url(QStringLiteral("/loop")), {}, kLimitMs));
    EXPECT_FALSE(loop.transportOk);
    EXPECT_EQ(server.requests.size(), 4 + 6);
    // The same rule for any other verb: a 303 asks again with a GET, a 308 keeps the verb and
    // the body, and a loop stops after as many hops.
    const HttpReply deleted =
        await(httpSend("DELETE", server.url(QStringLiteral("/moved")), {}, "{}", kLimitMs));
    EXPECT_TRUE(deleted.transportOk) << deleted.error.toStdString();
    ASSERT_EQ(server.requests.size(), 12);
    EXPECT_TRUE(server.requests[11].startsWith("GET /here?x=1 HTTP/1.1\r\n"));
    EXPECT_FALSE(server.requests[11].contains("{}"));
    EXPECT_TRUE(await(httpSend("DELETE", server.url(QStringLiteral("/kept")), {}, "{}", kLimitMs))
                    .transportOk);
    ASSERT_EQ(server.requests.size(), 14);
    EXPECT_TRUE(server.requests[13].startsWith("DELETE /here HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[13].endsWith("\r\n\r\n{}"));
    EXPECT_FALSE(await(httpSend("DELETE", server.url(QStringLiteral("/loop")), {}, {}, kLimitMs))
                     .transportOk);
    EXPECT_EQ(server.requests.size(), 14 + 6);
}
