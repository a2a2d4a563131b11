// The web-service client against a server in the test that answers each request with bytes
// written out by hand: well-formed replies in each framing, broken ones, kept-alive
// connections and their closing, and what the request itself carries.

#include "vendor/vendor_http.h"
#include "core/future.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

}  // namespace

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
}
