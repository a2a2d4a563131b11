/*
 * Checks the local network prompt, the device name fallback and the SVG icon cache with the view
 * that shows its icons, using loopback sockets. IconServer lives on the test's own thread, so it
 * accepts and answers only while the event loop runs inside waitUntil or spin. A cache test fills
 * the server's replies, points an SvgIconCache at base() and a fresh directory, and then requests
 * names through fetch. The outcome is judged from three sides: the path delivered, the files left
 * in the directory, and the requests counted by the server or the cache.
 */
#include "host/device_methods.h"
#include "ui/cached_svg.h"
#include "ui/local_network_prompt.h"
#include "ui_test_util.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

using namespace korvane;
using namespace korvane::ui;

namespace {

// Builds an interface from address literals and keeps their order, which matters because the tests
// below expect the first usable address to win.
NetInterfaceInfo iface(const QString& name, const QStringList& addresses) {
    NetInterfaceInfo i;
    i.name = name;
    for (const QString& a : addresses) i.addresses << QHostAddress(a);
    return i;
}

TEST(LocalNetworkPrompt, DatagramBytes) {
    const QByteArray expected =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: "
        "1\r\nST: ssdp:all\r\n\r\n";
    EXPECT_EQ(localNetworkPermissionDatagram(), expected);
    // The 94 bytes are lines of 21, 28, 22, 7 and 14 bytes, each with its CRLF, plus the closing
    // empty line of 2. The size check catches a lost CRLF that would leave the request
    // unterminated.
    EXPECT_EQ(localNetworkPermissionDatagram().size(), 94);
}

TEST(LocalNetworkPrompt, PicksTheFirstPrivateIPv4) {
    struct Case {
        QList<NetInterfaceInfo> interfaces;
        std::optional<QString> picked;
    };
    const std::vector<Case> cases = {
        {{iface("en0", {"2001:db8::5", "192.168.1.20"})}, "192.168.1.20"},
        {{iface("en0", {"172.15.0.2", "100.64.0.1"})}, std::nullopt},
        {{iface("lo", {"127.0.0.1"}), iface("en1", {"169.254.3.4", "10.0.0.7"})}, "10.0.0.7"},
        {{iface("a", {"172.16.0.1"}), iface("b", {"192.168.0.2"})}, "172.16.0.1"},
        {{iface("a", {"172.31.255.254"})}, "172.31.255.254"},
        {{iface("a", {"172.32.0.1", "192.169.0.1", "11.0.0.1"})}, std::nullopt},
        {{iface("a", {"fe80::1"})}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = pickLocalNetworkAddress(c.interfaces);
        EXPECT_EQ(got.has_value(), c.picked.has_value());
        // The strings are compared only when both sides hold a value; a mismatch in presence is
        // already reported by the check above, and dereferencing an empty optional would be
        // undefined.
        if (got && c.picked) {
            EXPECT_EQ(got->toString(), *c.picked);
        }
    }
    // Loopback counts only where the configuration allows it (tests, the loopback demo).
    EXPECT_FALSE(pickLocalNetworkAddress({iface("lo", {"127.0.0.1"})}).has_value());
    EXPECT_EQ(pickLocalNetworkAddress({iface("lo", {"127.0.0.1"})}, true)->toString(), "127.0.0.1");
}

TEST(LocalNetworkPrompt, SendsExactlyOneDatagramFromTheChosenAddress) {
    QUdpSocket receiver;
    // Port 0 lets the system choose a free port, which is read back below, so parallel runs do not
    // collide.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    LocalNetworkPromptTarget target;
    // A loopback address takes the place of the multicast group, so the datagram reaches this
    // receiver and does not leave the machine.
    target.group = QHostAddress::LocalHost;
    target.port = receiver.localPort();
    target.allowLoopback = true;
    // The first interface has only an IPv6 address, so the sender has to move on to the second one
    // to find 127.0.0.1.
    const QList<NetInterfaceInfo> interfaces = {iface("utun", {"2001:db8::1"}),
                                                iface("lo", {"127.0.0.1"})};
    const auto from = promptLocalNetworkPermissionOnce(interfaces, target);
    ASSERT_TRUE(from.has_value());
    EXPECT_EQ(from->toString(), "127.0.0.1");
    ASSERT_TRUE(test::waitUntil([&] { return receiver.hasPendingDatagrams(); }));
    const QNetworkDatagram d = receiver.receiveDatagram();
    EXPECT_EQ(d.data(), localNetworkPermissionDatagram());
    // Comparing the numeric IPv4 form keeps the check independent of whether the socket reports
    // the sender as plain IPv4 or as an IPv4-mapped IPv6 address.
    EXPECT_EQ(d.senderAddress().toIPv4Address(),
              QHostAddress(QHostAddress::LocalHost).toIPv4Address());
    // A second datagram would arrive a little later than the first, so the absence check needs
    // this pause; checked at once it would prove nothing.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(receiver.hasPendingDatagrams());  // one call, one datagram

    // Nothing usable: nothing is sent.
    LocalNetworkPromptTarget strict = target;
    // With loopback refused, the same two interfaces offer only an IPv6 and a loopback address, so
    // no sender address is left.
    strict.allowLoopback = false;
    EXPECT_FALSE(promptLocalNetworkPermissionOnce(interfaces, strict).has_value());
    test::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(receiver.hasPendingDatagrams());
}

TEST(DeviceName, EmptyNameIsMac) {
    host::FakeDeviceMethods d;
    d.deviceName.clear();
    EXPECT_EQ(myDeviceName(d), "Mac");
    // A name of blanks alone counts as empty, so the fallback cannot be bypassed by whitespace.
    d.deviceName = "  ";
    EXPECT_EQ(myDeviceName(d), "Mac");
    d.deviceName = "居間のPC";
    EXPECT_EQ(myDeviceName(d), "居間のPC");
    // The overload without an argument reads the real machine, whose name is unknown here; only
    // the promise of a non-empty result can be checked.
    EXPECT_FALSE(myDeviceName().isEmpty());
}

// ---------------------------------------------------------------------------------------------

// A small HTTP server on loopback: answers each path as told, counts requests, and can cut a
// body short (Content-Length says more, then the connection closes).
class IconServer final : public QObject {
  public:
    // One canned answer. A declaredLength of 0 or more goes out as Content-Length whatever the
    // body's size, which is how a test stages a body that ends early.
    struct Reply {
        int status = 200;
        QByteArray body;
        qint64 declaredLength = -1;  // -1: the body's own length
    };
    // Keyed by the percent-decoded last segment of the path. A name without an entry is answered
    // with 404, so a test for a missing icon needs no setup.
    std::map<QString, Reply> replies;
    // Holds the paths as they came over the wire, still percent-encoded, one entry per complete
    // request header.
    QStringList requested;

    IconServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained.
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                // The socket is the context object of this connection, so the lambda cannot run
                // after the socket is gone.
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1/v1/AUTH_test/icons/").arg(_server.serverPort());
    }

  private:
    // Collects bytes per socket until the empty line that ends the header, then answers once and
    // closes. A header split over several reads simply returns early and waits for the next
    // readyRead.
    void serve(QTcpSocket* s) {
        QByteArray& buf = _buffers[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n")) return;
        const QList<QByteArray> line = buf.left(buf.indexOf("\r\n")).split(' ');
        // value(1) yields an empty array when the request line has no second word, where indexing
        // would be out of range.
        const QString path = QString::fromLatin1(line.value(1));
        requested << path;
        // This ends the life of the array that buf refers to, so buf must not be used below this
        // line.
        _buffers.remove(s);
        // The segment is cut out before decoding, so an encoded slash inside a name does not shift
        // the split.
        const QString name = QUrl::fromPercentEncoding(path.section('/', -1).toLatin1());
        auto it = replies.find(name);
        const Reply r = it != replies.end() ? it->second : Reply{404, "not found"};
        const qint64 length = r.declaredLength >= 0 ? r.declaredLength : r.body.size();
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error") +
            "\r\nContent-Type: image/svg+xml\r\nContent-Length: " + QByteArray::number(length) +
            "\r\nConnection: close\r\n\r\n";
        s->write(head + r.body);
        s->flush();
        // Closes only after pending bytes are written. For a reply with a larger declared length
        // this close is what makes the body end short.
        s->disconnectFromHost();
    }
    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
};

// The root's width and height give the 40 by 20 size the view test expects, and the red rectangle
// covers the centre, where that test samples a pixel. The first 40 bytes stop inside the opening
// svg tag, so left(40) is not a parsable document.
const QByteArray kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
    "<rect x=\"2\" y=\"2\" width=\"36\" height=\"16\" rx=\"4\" fill=\"#ff0000\"/></svg>";

// Turns the asynchronous call into a blocking one. A failed download delivers an empty string, so
// a missing answer gets the distinct text "<timeout>" and cannot pass for a failure the test
// expects.
QString fetch(SvgIconCache& cache, const QString& name) {
    std::optional<QString> out;
    cache.getOrDownload(name).then(nullptr, [&](const QString& p) { out = p; });
    test::waitUntil([&] { return out.has_value(); });
    return out.value_or(QStringLiteral("<timeout>"));
}

// Hidden files are listed too, so a temporary file left behind under a dotted name would also show
// up.
QStringList cacheFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(SvgIconCacheTest, DownloadsOnceThenServesTheCache) {
    IconServer server;
    server.replies["special_logo.svg"] = {200, kSvg};
    const QString dir = test::freshDir("icons");
    SvgIconCache cache(dir, server.base());
    const QString path = fetch(cache, "special_logo.svg");
    EXPECT_EQ(path, dir + "/special_logo.svg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kSvg);
    EXPECT_EQ(server.requested, QStringList({"/v1/AUTH_test/icons/special_logo.svg"}));
    // A cache hit never touches the network.
    EXPECT_EQ(fetch(cache, "special_logo.svg"), path);
    EXPECT_EQ(cache.requestsMade(), 1);
    EXPECT_EQ(cacheFiles(dir), QStringList({"special_logo.svg"}));
}

// Scheme, host, port, user and container path must all match the base, and the rest must be one
// plain name without a query. Names are judged after decoding: "..%2Fsecret.svg" becomes
// "../secret.svg" and is refused, while the encoded Japanese name comes back readable.
TEST(SvgIconCacheTest, OnlyAddressesInsideTheContainerGiveAName) {
    const QString box = QStringLiteral("http://127.0.0.1:9000/v1/AUTH_test/icons/");
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://127.0.0.1:9000/v1/AUTH_test/icons/special_logo.svg", "special_logo.svg"},
        {"http://127.0.0.1:9000/v1/AUTH_test/icons/%E3%83%AD%E3%82%B4.svg", "ロゴ.svg"},
        {"https://127.0.0.1:9000/v1/AUTH_test/icons/special_logo.svg", ""},  // another scheme
        {"http://evil.example/v1/AUTH_test/icons/special_logo.svg", ""},
        {"http://127.0.0.1:9001/v1/AUTH_test/icons/special_logo.svg", ""},
        {"http://127.0.0.1:9000/v1/AUTH_test/other/special_logo.svg", ""},
        {"http://127.0.0.1:9000/v1/AUTH_test/icons/sub/special_logo.svg", ""},
        {"http://127.0.0.1:9000/v1/AUTH_test/icons/..%2Fsecret.svg", ""},
        {"http://127.0.0.1:9000/v1/AUTH_test/icons/a.svg?x=1", ""},
        {"http://user@127.0.0.1:9000/v1/AUTH_test/icons/a.svg", ""},
        {"special_logo.svg", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgIconCache::containerFileName(QString::fromUtf8(c.url), box),
                  QString::fromUtf8(c.name))
            << c.url;
    // With no base configured no address can be inside the container, even one that is otherwise
    // well formed.
    EXPECT_EQ(SvgIconCache::containerFileName(
                  QStringLiteral("http://127.0.0.1:9000/v1/AUTH_test/icons/a.svg"), QString()),
              QString());
    // The base is given without its trailing slash here, and addresses below it must still be
    // recognised.
    SvgIconCache cache(test::freshDir("icons"), box.chopped(1));
    EXPECT_EQ(cache.fileNameOfUrl(box + "a.svg"), "a.svg");
    EXPECT_EQ(cache.fileNameOfUrl(QStringLiteral("http://evil.example/a.svg")), QString());
}

TEST(SvgIconCacheTest, RefusesNamesThatAreNotPlain) {
    IconServer server;
    const QString dir = test::freshDir("icons");
    SvgIconCache cache(dir, server.base());
    // Both separators, the dot names, an absolute path and a control character are covered, since
    // each name would become part of a file path in the cache directory.
    for (const QString& bad :
         {QStringLiteral("../escape.svg"), QStringLiteral("a/b.svg"), QStringLiteral("..\\x.svg"),
          QStringLiteral(".."), QStringLiteral("."), QStringLiteral("sub\\x.svg"),
          QStringLiteral("/etc/passwd"), QStringLiteral("a\nb.svg")}) {
        EXPECT_FALSE(SvgIconCache::isPlainFileName(bad)) << bad.toStdString();
        EXPECT_EQ(fetch(cache, bad), QString()) << bad.toStdString();
    }
    EXPECT_EQ(fetch(cache, QString()), QString());
    // The names are turned away before any request, seen from the server's side here and from the
    // cache's own counter below.
    EXPECT_TRUE(server.requested.isEmpty());
    EXPECT_EQ(cache.requestsMade(), 0);
    EXPECT_TRUE(SvgIconCache::isPlainFileName("logo_2024.v2.svg"));
}

TEST(SvgIconCacheTest, FailedCutAndBrokenDownloadsLeaveNothing) {
    IconServer server;
    server.replies["partial.svg"] = {200, kSvg.left(40),
                                     kSvg.size()};        // connection closed mid-body
    server.replies["broken.svg"] = {200, kSvg.left(40)};  // complete reply, not an SVG
    server.replies["html.svg"] = {200, "<html><body>maintenance</body></html>"};
    server.replies["gone.svg"] = {404, "not here"};
    // The body is a complete SVG, so only the status can be the reason to reject this one.
    server.replies["oops.svg"] = {500, kSvg};
    const QString dir = test::freshDir("icons");
    SvgIconCache cache(dir, server.base());
    for (const char* name : {"partial.svg", "broken.svg", "html.svg", "gone.svg", "oops.svg"}) {
        EXPECT_EQ(fetch(cache, QString::fromLatin1(name)), QString()) << name;
    }
    // Checked after all five failures, so a leftover from any of them is found.
    EXPECT_TRUE(cacheFiles(dir).isEmpty()) << cacheFiles(dir).join(",").toStdString();
    // Nothing was cached, so the next use tries again.
    const int before = cache.requestsMade();
    server.replies["partial.svg"] = {200, kSvg};
    EXPECT_FALSE(fetch(cache, "partial.svg").isEmpty());
    EXPECT_EQ(cache.requestsMade(), before + 1);
}

// All three calls are made before waitUntil, and the server can answer only once events run, so
// the later calls meet a download still in flight. Each caller must still get its own callback.
TEST(SvgIconCacheTest, ConcurrentRequestsShareOneDownload) {
    IconServer server;
    server.replies["a.svg"] = {200, kSvg};
    SvgIconCache cache(test::freshDir("icons"), server.base());
    int done = 0;
    for (int i = 0; i < 3; ++i)
        cache.getOrDownload("a.svg").then(nullptr, [&](const QString&) { ++done; });
    test::waitUntil([&] { return done == 3; });
    EXPECT_EQ(server.requested.size(), 1);
}

TEST(CachedSvgView, ShowsTheIconWhiteAndFollowsNameChanges) {
    registerThemeFonts();
    IconServer server;
    server.replies["one.svg"] = {200, kSvg};
    server.replies["two.svg"] = {200, kSvg};
    const QString dir = test::freshDir("icons");
    // Declared before the window, so the views, which hold a pointer to the cache, are destroyed
    // first.
    SvgIconCache cache(dir, server.base());
    auto win = test::makeWindow(200, 100);
    auto* view = new CachedSvg("missing.svg", &cache, win.get());
    view->show();
    test::waitUntil([&] { return server.requested.size() == 1; });
    // The server has seen the request at this point, but the view may not have handled the reply;
    // without the pause the empty size could be the state before any answer.
    test::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(view->sizeHint(), QSize(0, 0));  // a 404 leaves it empty
    view->setFileName("one.svg");
    test::waitUntil([&] { return !view->cachedFile().isEmpty(); });
    EXPECT_EQ(view->cachedFile(), dir + "/one.svg");
    EXPECT_EQ(view->sizeHint(), QSize(40, 20));
    // 160 by 80 is four times the icon's own size in the same proportions, so at a pixel ratio of
    // 1 the sample at (80, 40) falls in the middle of the rectangle.
    view->setGeometry(10, 10, 160, 80);
    test::saveShot(win.get(), "cached_svg_white");
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(80, 40)), QColor(Qt::white));  // the red icon is painted white
    const int requests = static_cast<int>(server.requested.size());
    view->setFileName("one.svg");  // the same name: nothing
    test::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(server.requested.size(), requests);
    // A view closed before its download ends: the file is stored all the same.
    auto* closing = new CachedSvg("two.svg", &cache, win.get());
    // Deleted before the event loop runs, so the reply arrives with no view left. The download
    // belongs to the cache, and its completion must not touch the deleted view.
    delete closing;
    test::waitUntil([&] { return QFile::exists(dir + "/two.svg"); });
    EXPECT_TRUE(QFile::exists(dir + "/two.svg"));
}

}  // namespace
