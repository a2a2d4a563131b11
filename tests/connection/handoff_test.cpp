// The TV hand-off on loopback: the server against a table of requests, the responder and
// the search finding each other, and a hand-off from search to callback.

#include "connection/lan_handoff_server.h"
#include "connection/ssdp_discovery.h"
#include "connection/ssdp_message.h"
#include "connection/ssdp_responder.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "fake_tuner_identity.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvane;

namespace {

// Exercises the hand-off server, the SSDP responder and the SSDP search over loopback sockets, all
// on one event loop. RawClient sends hand-made HTTP bytes and reads until the connection ends, and
// parseReply turns the bytes into a Reply whose status stays 0 when no complete head came back.
// The server tests post tuner descriptions that the fake identity confirms or not, then check both
// the answer and what the server's callback put into `received`. The discovery fixture starts the
// server first, because the responder advertises its port, and then points the search at the
// responder's own port.
struct Reply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool closed = false;
};

// Returns a default Reply, status 0, when the blank line after the head is missing. The test that
// stops the server in mid-request relies on that 0.
Reply parseReply(const QByteArray& raw) {
    Reply r;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return r;
    // Splitting at '\n' leaves a '\r' on the lines; the status is the second word of its line and
    // the content type is trimmed, so neither is affected.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> first = lines.front().split(' ');
    if (first.size() >= 2) r.status = first[1].toInt();
    for (const QByteArray& l : lines) {
        // 13 is the length of "content-type:"; the name is matched in lower case but the value
        // keeps its own case.
        if (l.toLower().startsWith("content-type:")) r.contentType = l.mid(13).trimmed();
    }
    // Skips the four bytes of the blank line. The body is not cut to Content-Length, so surplus
    // bytes would show up in a comparison.
    r.body = raw.mid(end + 4);
    return r;
}

// One raw HTTP exchange: the request goes out as given (optionally the body only in part),
// and everything the server sends until it closes is read.
class RawClient {
  public:
    // `from`: the loopback address the connection comes from.
    void send(quint16 port, const QByteArray& head, const QByteArray& body,
              qsizetype sendBodyBytes = -1, const QHostAddress& from = QHostAddress::LocalHost) {
        // Connected before the connection is opened, so no data or close is missed.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { raw += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.bind(from, 0);
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Each head line brings its own line end, and this adds the blank line that closes the
        // head. The connection may not be up yet; the socket buffers the writes.
        socket.write(head + "\r\n");
        // A shortened body still goes with the full Content-Length in the head, so the server
        // keeps waiting for the rest.
        socket.write(sendBodyBytes < 0 ? body : body.left(sendBodyBytes));
    }
    // Also ends on the unconnected state, because a connection that was never established emits no
    // disconnected signal.
    Reply wait() {
        EXPECT_TRUE(test::waitUntil(
            [&] { return closed || socket.state() == QAbstractSocket::UnconnectedState; },
            std::chrono::seconds(10)));
        // Picks up bytes that were still buffered when the connection ended.
        raw += socket.readAll();
        Reply r = parseReply(raw);
        r.closed = true;
        return r;
    }
    QTcpSocket socket;
    QByteArray raw;
    bool closed = false;
};

// A null type or a negative length leaves that header out, so `extra` can supply a malformed
// length or a transfer encoding instead. The closing blank line is left to RawClient::send().
QByteArray postHead(const QByteArray& type, qsizetype length, const QByteArray& extra = {}) {
    QByteArray h = "POST /handoff HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!type.isNull()) h += "Content-Type: " + type + "\r\n";
    if (length >= 0) h += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return h + extra;
}

// The tuner at this address answers with serial SN1, so the identity call succeeds but does not
// confirm SN2-OTHERS.
const QByteArray kOther =
    R"({"address":"127.0.0.1","uuid":"4d696e69-0002","serial":"KRV-100_SN2-OTHERS"})";
// Matches the fake tuner: model KRV-100 and serial SN1 joined by an underscore.
const QByteArray kValid =
    R"({"address":"127.0.0.1","uuid":"4d696e69-5475-6e65-7230-000000000001","serial":"KRV-100_SN1"})";

class HandoffServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.port = 0;
        // Short enough for the slow-body case to end in 408 long before the client's ten-second
        // wait runs out.
        settings.readTimeoutMs = 700;
        settings.lingerMs = 300;
        identity.setTuner("127.0.0.1", "SN1");
        // Keeps a hand-off in verification for 150 ms, long enough for rival posts or a stop to
        // arrive meanwhile.
        identity.setDelayMs(150);
        server = std::make_unique<LanHandoffServer>(
            settings, InterfaceSelection::loopbackOnly(), &identity,
            [this](const QVariantMap& body, const DiscoveredDevice& tuner) {
                // Filled only by the server's callback, so its size is the number of hand-offs
                // accepted.
                received.append({body, tuner});
            });
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }
    // Opens a new connection for each request and blocks until the server has closed it.
    Reply exchange(const QByteArray& head, const QByteArray& body = {},
                   qsizetype sendBodyBytes = -1) {
        RawClient client;
        client.send(server->port(), head, body, sendBodyBytes);
        return client.wait();
    }
    Reply post(const QByteArray& type, const QByteArray& body) {
        return exchange(postHead(type, body.size()), body);
    }

    HandoffSettings settings;
    test::FakeTunerIdentity identity;
    std::unique_ptr<LanHandoffServer> server;
    QList<std::pair<QVariantMap, DiscoveredDevice>> received;
};

TEST_F(HandoffServerTest, AnswersEveryKindOfRequestAndKeepsServing) {
    EXPECT_EQ(server->listeningAddresses(), (QList<QHostAddress>{QHostAddress::LocalHost}));
    const QByteArray big(10 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        QByteArray head = {};          // empty: a JSON post of the body's length
        qsizetype sendBodyBytes = -1;  // send only this much of the body
    };
    // The status shows which check turned the request down. 4097 bytes is one over the 4 KiB body
    // limit, 9000 bytes of padding overrun the head limit, and a chunked body gets 411 because it
    // states no length. Wrong fields give 401, while bytes that are no JSON object give 400.
    const QList<Case> cases{
        {"wrong content type", kValid, 415, postHead("text/plain", kValid.size())},
        {"no content type", kValid, 415, postHead(QByteArray(), kValid.size())},
        {"missing field", R"({"address":"127.0.0.1","uuid":"4d696e69-01"})", 401},
        {"field not a text", R"({"address":"127.0.0.1","uuid":1,"serial":"a_b"})", 401},
        {"address not an IP", R"({"address":"tuner.local","uuid":"4d69","serial":"KRV_SN1"})", 401},
        {"address off the LAN", R"({"address":"8.8.8.8","uuid":"4d69","serial":"KRV_SN1"})", 401},
        {"not JSON", "not json!", 400},
        {"a JSON list", "[1,2,3]", 400},
        {"not UTF-8", "{\"address\":\"\xff\xfe\"}", 400},
        {"10 MB body", big, 413},
        {"body longer than 4 KiB", QByteArray(4097, ' '), 413},
        {"slow body", kValid, 408, {}, 10},
        {"chunked", "5\r\nhello\r\n0\r\n\r\n", 411,
         postHead("application/json", -1, "Transfer-Encoding: chunked\r\n")},
        {"bad length", kValid, 400, postHead("application/json", -1, "Content-Length: 12abc\r\n")},
        {"huge head", "{}", 431,
         postHead("application/json", 2, "X-Pad: " + QByteArray(9000, 'a') + "\r\n")},
        {"not HTTP", {}, 400, "HELLO\r\n"},
        {"GET /handoff", {}, 404, "GET /handoff HTTP/1.1\r\n"},
        {"PUT /health", {}, 404, "PUT /health HTTP/1.1\r\nContent-Length: 0\r\n"},
        {"tuner does not confirm", kOther, 422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray head =
            c.head.isEmpty() ? postHead("application/json", c.body.size()) : c.head;
        const Reply r = exchange(head, c.body, c.sendBodyBytes);
        EXPECT_EQ(r.status, c.status);
        // Refusals carry a status only, with no text explaining them.
        EXPECT_TRUE(r.body.isEmpty()) << r.body.toStdString();
    }
    // None of the refused requests may reach the callback, not even the one that was checked with
    // the tuner.
    EXPECT_TRUE(received.isEmpty());

    // The same server instance still answers after the whole table.
    const Reply health = exchange("GET /health HTTP/1.1\r\n");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(health.body, R"({"ok":true})");

    // A charset parameter after the media type is accepted.
    const Reply ok = post("application/json; charset=utf-8", kValid);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(ok.body, R"({"status":"ok"})");
    // The callback need not have run by the time the client has its answer.
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].first.value("serial").toString(), "KRV-100_SN1");
    // Port 8000 is not in the posted body; the server fills it in, and the field before it stays
    // empty.
    EXPECT_EQ(received[0].second, (DiscoveredDevice{"4d696e69-5475-6e65-7230-000000000001",
                                                    QHostAddress::LocalHost,
                                                    "KRV-100_SN1",
                                                    {},
                                                    8000}));
    // Only two requests got as far as the tuner, the unconfirmed kOther and this valid one. The
    // rest, including the address off the LAN, were refused without a call.
    EXPECT_EQ(identity.asked(), (QStringList{"http://127.0.0.1:8000", "http://127.0.0.1:8000"}));

    // The first accepted hand-off is the only one.
    EXPECT_EQ(post("application/json", kValid).status, 409);
    EXPECT_EQ(exchange("GET /health HTTP/1.1\r\n").body, R"({"ok":true})");
    // Gives a wrong second callback time to show itself.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(received.size(), 1);
}

TEST_F(HandoffServerTest, ConcurrentPostsGetOneAcceptance) {
    RawClient a, b, c;
    a.send(server->port(), postHead("application/json", kValid.size()), kValid);
    b.send(server->port(), postHead("application/json", kValid.size()), kValid);
    c.send(server->port(), postHead("application/json", kValid.size()), kValid);
    // The waits run one after another, but all three connections advance in the same event loop.
    // Which post wins is not fixed, hence the sort.
    QList<int> statuses{a.wait().status, b.wait().status, c.wait().status};
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{200, 409, 409}));
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(exchange("GET /health HTTP/1.1\r\n").status, 200);

    // After a restart a new hand-off can be taken.
    server->stop();
    // With port 0 the restarted server may listen on another port, so post() asks for the port
    // anew.
    ASSERT_TRUE(server->start());
    EXPECT_EQ(post("application/json", kValid).status, 200);
}

TEST_F(HandoffServerTest, StopDropsAHandOffBeingVerified) {
    RawClient a;
    a.send(server->port(), postHead("application/json", kValid.size()), kValid);
    // Makes sure the stop falls between the question to the tuner and its answer.
    ASSERT_TRUE(test::waitUntil([&] { return !identity.asked().isEmpty(); }));
    server->stop();
    EXPECT_EQ(a.wait().status, 0);  // closed without an answer
    // Outlasts the fake's 150 ms delay, so the tuner's confirmation arrives after the stop and
    // must have no effect.
    test::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(HandoffServerTest, OnePeerHoldingItsSlotsDoesNotShutOutAnother) {
    // 127.0.0.2 opens as many connections as the whole server takes and sends nothing.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < settings.maxConnections; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(s->bind(QHostAddress("127.0.0.2"), 0));
        s->connectToHost(QHostAddress::LocalHost, server->port());
        held.push_back(std::move(s));
    }
    // Only maxConnectionsPerPeer sockets may stay open; the server closes the surplus, which the
    // clients see as the unconnected state.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::count_if(held.begin(), held.end(), [](const auto& s) {
                   return s->state() == QAbstractSocket::UnconnectedState;
               }) == settings.maxConnections - settings.maxConnectionsPerPeer;
    })) << server->openConnections();
    EXPECT_EQ(server->openConnections(), settings.maxConnectionsPerPeer);

    // The other peer still gets its health probe and its hand-off answered.
    RawClient health;
    health.send(server->port(), "GET /health HTTP/1.1\r\n", {});
    const Reply h = health.wait();
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.body, R"({"ok":true})");
    RawClient post;
    post.send(server->port(), postHead("application/json", kValid.size()), kValid);
    EXPECT_EQ(post.wait().status, 200);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 1; }));

    // The held ones end with the read limit like any slow request, and the slots come back.
    ASSERT_TRUE(test::waitUntil([&] { return server->openConnections() == 0; }));
    RawClient again;
    again.send(server->port(), "GET /health HTTP/1.1\r\n", {}, -1, QHostAddress("127.0.0.2"));
    EXPECT_EQ(again.wait().status, 200);
}

// 127.0.0.1 alone is the LAN here, so a connection from 127.0.0.2 counts as one from off the
// LAN: a flood of them is refused and logged as counts, not line by line.
TEST(HandoffServerFloodTest, RefusedConnectionsAreLoggedAsCounts) {
    host::MemoryNativeLog log;
    Logger::setNativeLog(&log);
    HandoffSettings settings;
    settings.port = 0;
    settings.refusalLogIntervalMs = 250;
    // No identity probe and no callback are needed, since this test posts no hand-off.
    LanHandoffServer server(settings, InterfaceSelection::parse("127.0.0.1"), nullptr, {});
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.listeningAddresses(), (QList<QHostAddress>{QHostAddress::LocalHost}));

    constexpr int kConnects = 400;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kConnects; ++i) {
        // Plain blocking sockets: connect() returns once the kernel has completed the connection,
        // without waiting for the server's code to accept it.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        // The port stays zero, so the system picks a fresh source port each time.
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.port());
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ::close(fd);
        // Server and client share this thread. Without this call the server would accept nothing
        // during the loop, and a full queue could block the next connect().
        QCoreApplication::processEvents();
    }
    // Every refusal is counted once the interval has passed.
    auto refusalLines = [&] {
        return log.lines().filter(QStringLiteral("[LanHandoffServer] refused"));
    };
    // Adds up the counts of all refusal lines, so lines reporting 150 and 250 make 400. A line
    // without a number adds 0.
    auto counted = [&] {
        int n = 0;
        for (const QString& line : refusalLines()) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("refused (\\d+) connection")).match(line);
            n += m.captured(1).toInt();
        }
        return n;
    };
    // Must match exactly: a lost refusal or one counted twice would miss the total.
    EXPECT_TRUE(test::waitUntil([&] { return counted() == kConnects; })) << counted();
    // One line per started interval at most: after 600 ms with a 250 ms interval, 600 / 250 + 1
    // gives 3.
    const qint64 intervals = elapsed.elapsed() / settings.refusalLogIntervalMs + 1;
    EXPECT_LE(refusalLines().size(), intervals);
    // The last line must name the reason, report no refusal over the cap and give the peer's
    // address.
    EXPECT_TRUE(refusalLines().constLast().contains(QStringLiteral(
        "not from a private peer, 0 over the connection cap; the last from 127.0.0.2")))
        << refusalLines().constLast().toStdString();
    // Detaches the log while it still exists, as it is a local of this test.
    Logger::setNativeLog(nullptr);

    // The LAN peer is still served.
    RawClient health;
    health.send(server.port(), "GET /health HTTP/1.1\r\n", {});
    EXPECT_EQ(health.wait().status, 200);
}

TEST(HandoffServerStartTest, NeedsALanAddress) {
    HandoffSettings settings;
    settings.port = 0;
    // The selection matches no interface, so start() must fail with a message rather than listen
    // on some other address.
    LanHandoffServer server(settings, InterfaceSelection::parse("no-such-interface0"), nullptr, {});
    QString error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_EQ(error, "no private interface to listen on");
}

class HandoffDiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lan.interfaces = InterfaceSelection::loopbackOnly();
        lan.ssdpPort = 0;
        identity.setTuner("127.0.0.1", "SN1");
        HandoffSettings hs;
        hs.port = 0;
        server = std::make_unique<LanHandoffServer>(
            hs, lan.interfaces, &identity,
            [this](const QVariantMap&, const DiscoveredDevice& d) { received.append(d); });
        // Has to run before the responder is built, because port() is only known once the server
        // listens.
        ASSERT_TRUE(server->start());
        responder =
            std::make_unique<SsdpResponder>(lan, ssdp::kTvUniqueServiceName, server->port());
        QString error;
        ASSERT_TRUE(responder->start(&error)) << error.toStdString();
        // The responder was bound to port 0; its real port goes back into `lan`, which discover()
        // and the raw asker use as their target.
        lan.ssdpPort = responder->localPort();
        // Records the local address given in each answer, one entry per answered search.
        QObject::connect(responder.get(), &SsdpResponder::answered,
                         [this](const QHostAddress&, quint16, const QHostAddress& reply) {
                             replies.append(reply);
                         });
        // Shortened pauses keep the repeated searches quick.
        timing.listenMs = 200;
        timing.backoffMs = 50;
        timing.sendPauseMs = 10;
        timing.sendPauseJitterMs = 10;
        timing.backoffJitterMs = 10;
    }
    // The client lives only for this call, so the wait must finish before it goes out of scope. No
    // answer within ten seconds fails the check and gives an empty list.
    QList<TvCandidate> discover() {
        SsdpDiscoveryClient client(lan);
        client.setTiming(timing);
        std::optional<QList<TvCandidate>> out;
        client.discover([&](const QList<TvCandidate>& c) { out = c; });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }, std::chrono::seconds(10)));
        return out.value_or(QList<TvCandidate>{});
    }

    LanSettings lan;
    SsdpDiscoveryClient::Timing timing;
    test::FakeTunerIdentity identity;
    std::unique_ptr<LanHandoffServer> server;
    std::unique_ptr<SsdpResponder> responder;
    QList<QHostAddress> replies;
    QList<DiscoveredDevice> received;
};

TEST_F(HandoffDiscoveryTest, TheSenderFindsTheTvOnceAndHandsTheTunerOver) {
    // Blanks around the name are to be dropped, while the inner one and the non-ASCII letters must
    // survive the trip.
    responder->setDeviceName(QStringLiteral("  リビングの TV  "));
    const QList<TvCandidate> found = discover();
    ASSERT_EQ(found.size(), 1);  // nine searches, one candidate
    // Every search is answered; merging the answers into one candidate is the client's work.
    EXPECT_EQ(replies.size(), 9);
    // A wildcard address would be useless to the sender, which has to connect to the address it is
    // given.
    EXPECT_FALSE(replies.contains(QHostAddress::AnyIPv4));
    EXPECT_EQ(found[0].address, QHostAddress::LocalHost);
    EXPECT_EQ(found[0].location,
              QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(server->port())));
    EXPECT_EQ(found[0].friendlyName, "リビングの TV");
    // Same host and port as the advertised location, with only the path changed.
    EXPECT_EQ(found[0].handoffUrl(),
              QUrl(QStringLiteral("http://127.0.0.1:%1/handoff").arg(server->port())));

    QNetworkAccessManager nam;
    QNetworkRequest request(found[0].handoffUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    DiscoveredDevice tuner{
        "4d696e69-5475-6e65-7230-000000000001", QHostAddress::LocalHost, "KRV-100_SN1", {}, 8000};
    QNetworkReply* reply = nam.post(request, handoff::body(tuner));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), R"({"status":"ok"})");
    // The caller owns the reply that post() returns.
    delete reply;
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 1; }));
    // The whole trip keeps the tuner intact: written by handoff::body(), parsed by the server and
    // passed to the callback.
    EXPECT_EQ(received[0], tuner);
}

TEST_F(HandoffDiscoveryTest, TheResponderAnswersOnlyItsOwnSearch) {
    // A name of blanks only counts as no name, so the answer must lack the X-FRIENDLY-NAME line.
    responder->setDeviceName(QStringLiteral("   "));
    QUdpSocket asker;
    ASSERT_TRUE(asker.bind(QHostAddress::LocalHost, 0));
    asker.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    // Each datagram breaks one condition: the blank after "ST:", the search target, the method,
    // or, with 9000 bytes of 'M', the form of a request at all.
    const QList<QByteArray> ignored{
        "M-SEARCH * HTTP/1.1\r\nST:urn:dovrel-jp:app:VelkamoTV:1\r\n\r\n",  // no blank after "ST:"
        "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n",
        "NOTIFY * HTTP/1.1\r\nST: urn:dovrel-jp:app:VelkamoTV:1\r\n\r\n",
        QByteArray(9000, 'M'),
    };
    for (const QByteArray& d : ignored)
        asker.writeDatagram(d, QHostAddress::LocalHost, lan.ssdpPort);
    // Sent last and in changed case: the method, the header name and the target must match
    // regardless of case.
    asker.writeDatagram("m-search * HTTP/1.1\r\nst: urn:DOVREL-jp:app:velkamotv:1\r\n\r\n",
                        QHostAddress::LocalHost, lan.ssdpPort);
    ASSERT_TRUE(test::waitUntil([&] { return asker.hasPendingDatagrams(); }));
    // Leaves time for late answers to the ignored datagrams, so the count of one covers them all.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(replies.size(), 1);
    const QByteArray answer = asker.receiveDatagram().data();
    EXPECT_EQ(answer, ssdp::tvReply(ssdp::kTvUniqueServiceName, "127.0.0.1", server->port(), {}));
    EXPECT_FALSE(answer.contains("X-FRIENDLY-NAME"));
    EXPECT_TRUE(answer.startsWith(
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=2\r\nEXT:\r\nST: "
        "urn:dovrel-jp:app:VelkamoTV:1\r\n"
        "USN: uuid:tv-xxxxxx::urn:dovrel-jp:app:VelkamoTV:1\r\nLOCATION: http://127.0.0.1:"));
    // Only the end is compared, because the port in the middle changes from run to run.
    EXPECT_TRUE(answer.endsWith(" UPnP/1.1 VelkamoTV/1.0\r\n\r\n"));

    responder->stop();
    EXPECT_FALSE(responder->isRunning());
    // Stopping must leave the responder able to start again.
    ASSERT_TRUE(responder->start());
}

}  // namespace
