/*
 * Runs the proxy on loopback in front of a simulated tuner that listens on three ports, and checks
 * address mapping, playlist rewriting, refusal of foreign targets and playback in mpv. Every test
 * starts from a fresh fixture, where the simulator must start first because the proxy's allowed
 * set is built from its ports. A test usually builds a tuner address, maps it through the proxy,
 * fetches it, and puts the session id from the reply into the playlist request. The simulator's
 * record of requests then shows what reached the upstream side.
 */
#include "host/hls_proxy_server.h"
#include "support/test_env.h"
#include "tuner_http_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace korvane;
using host::HlsProxyServer;
using sim::TunerHttpSim;

namespace {

// The status stays 0 when no HTTP answer arrived, because the missing attribute converts to 0.
struct Reply {
    int status = 0;
    QByteArray body;
};

class HlsProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        // Port 0 leaves the choice to the system, so the real numbers are known only after this
        // call. A failure here keeps the test body from running.
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim.setLiveReadyDelayMs(0);
        proxy.setAllowedUpstreams({{"127.0.0.1", sim.ports().main},
                                   {"127.0.0.1", sim.ports().video},
                                   {"127.0.0.1", sim.ports().audio}});
        ASSERT_TRUE(proxy.start("TEST12345"));
    }
    // The path needs its leading slash. It is filled in last, so a percent escape in it cannot be
    // taken for a place marker.
    QString tuner(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(sim.ports().main).arg(path);
    }
    Reply get(const QString& url) {
        QNetworkReply* r = nam.get(QNetworkRequest(QUrl(url)));
        test::waitUntil([&] { return r->isFinished(); });
        // Status and body are copied out before the reply, which the caller owns, is deleted.
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
        delete r;
        return out;
    }
    // A body that is not JSON, or has no such field, gives an empty string.
    QString sessionFrom(const Reply& r) {
        return QJsonDocument::fromJson(r.body).object().value("session_id").toString();
    }
    // Members are destroyed in reverse order: the client goes first, then the proxy, then the
    // simulator it forwards to.
    TunerHttpSim sim;
    HlsProxyServer proxy;
    QNetworkAccessManager nam;
};

TEST_F(HlsProxyTest, MapsOnlyAllowedHttpUpstreams) {
    const QString url = tuner("/live/live/tr1?quality=TC-MID-RES&client_id=c");
    const QUrl mapped(proxy.reverseProxyUrl(url));
    EXPECT_EQ(mapped.host(), "127.0.0.1");
    EXPECT_EQ(mapped.port(), proxy.localPortFor({"127.0.0.1", sim.ports().main}));
    EXPECT_EQ(mapped.path(), "/live/live/tr1");
    // The original address has its own question mark and ampersand, so it travels percent-encoded
    // and must be fully decoded to compare equal.
    EXPECT_EQ(QUrlQuery(mapped).queryItemValue("__hls_origin_url", QUrl::FullyDecoded), url);
    EXPECT_EQ(QUrlQuery(mapped).queryItemValue("client_id"), "c");
    // Another host, another scheme on an allowed host and port, a local file and plain text must
    // all come back unchanged.
    for (const QString& other : {QString("http://192.168.1.9:8000/live/x"),
                                 QString("https://127.0.0.1:%1/x").arg(sim.ports().main),
                                 QString("file:///etc/passwd"), QString("not a url")}) {
        EXPECT_EQ(proxy.reverseProxyUrl(other), other);
    }
    // Once stopped, the proxy hands back even an allowed address, so callers are not sent to a
    // closed port.
    proxy.stop();
    EXPECT_EQ(proxy.reverseProxyUrl(url), url);
}

TEST_F(HlsProxyTest, SessionEndpointsAndPlaylistsGoThroughTheProxy) {
    const Reply tuned =
        get(proxy.reverseProxyUrl(tuner("/live/live/tr1?quality=TC-MID-RES&client_id=c")));
    ASSERT_EQ(tuned.status, 200);
    const QString id = sessionFrom(tuned);
    const Reply master =
        get(proxy.reverseProxyUrl(tuner("/static/default_live/master.m3u8?session_id=" + id)));
    ASSERT_EQ(master.status, 200);
    // Every absolute address in the playlist now points at the proxy.
    EXPECT_FALSE(
        master.body.contains(QByteArray(":") + QByteArray::number(sim.ports().video) + "/"));
    const quint16 videoPort = proxy.localPortFor({"127.0.0.1", sim.ports().video});
    QString videoUrl;
    // Playlist tags start with a hash sign, so only address lines match; the last one is kept.
    for (const QByteArray& line : master.body.split('\n')) {
        if (line.startsWith("http://")) videoUrl = QString::fromUtf8(line);
    }
    ASSERT_TRUE(videoUrl.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(videoPort)))
        << videoUrl.toStdString();
    const Reply playlist = get(videoUrl);
    ASSERT_EQ(playlist.status, 200);
    EXPECT_TRUE(playlist.body.contains("video/init.mp4"));
    // Resolving against the proxied playlist keeps the proxy's host and port: /a/b.m3u8 leads to
    // /a/video/3.m4s. The playlist's own query is dropped.
    const QString segment = QUrl(videoUrl).resolved(QUrl("video/3.m4s")).toString();
    const Reply seg = get(segment);
    EXPECT_EQ(seg.status, 200);
    EXPECT_GT(seg.body.size(), 1000);
    // The tuner's own error replies come back as they were sent.
    sim.setFault("/live/", {403, TunerHttpSim::bodySimultaneous(), 0, false, false, 1});
    const Reply refused =
        get(proxy.reverseProxyUrl(tuner("/live/live/tr1?quality=TC-MID-RES&client_id=c")));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, TunerHttpSim::bodySimultaneous());
}

TEST_F(HlsProxyTest, SessionIdAppendedToAMappedRecordingAddress) {
    TunerHttpSim::Recording rec;
    rec.segments = 5;
    sim.setRecording(5, rec);
    const QString id =
        sessionFrom(get(proxy.reverseProxyUrl(tuner("/content/rec.000?hls=&client_id=c"))));
    ASSERT_FALSE(id.isEmpty());
    const QString mapped = proxy.reverseProxyUrl(tuner("/content/rec.000/5/master.m3u8"));
    const Reply master = get(mapped + "?session_id=" + id);
    EXPECT_EQ(master.status, 200);
    // The tuner must see the session id alone, without the proxy's origin parameter.
    EXPECT_EQ(sim.requestsTo("/content/rec.000/5/master.m3u8").last().query, "session_id=" + id);
}

TEST_F(HlsProxyTest, RequestsCannotNameAnotherUpstream) {
    const quint16 port = proxy.localPortFor({"127.0.0.1", sim.ports().main});
    // An origin parameter naming another host changes nothing: the port decides.
    const Reply r = get(
        QStringLiteral("http://127.0.0.1:%1/"
                       "heartbeat?session_id=x&__hls_origin_url=http%3A%2F%2F10.1.2.3%3A80%2Fsteal")
            .arg(port));
    EXPECT_EQ(r.status, 404);  // the simulated tuner answered: unknown session
    // The recorded request proves that the 404 came from the tuner and not from the proxy.
    EXPECT_EQ(sim.requestsTo("/heartbeat").size(), 1);
    // An absolute-form request target is refused.
    QTcpSocket s;
    // A raw socket is used because the network client would not send a full address as its request
    // target to this port.
    s.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write("GET http://10.1.2.3/ HTTP/1.1\r\nHost: 10.1.2.3\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return s.bytesAvailable() > 0; }));
    EXPECT_TRUE(s.readAll().startsWith("HTTP/1.1 400"));
    // The count of one also shows that the earlier request with a foreign origin parameter was not
    // refused.
    EXPECT_EQ(proxy.refusedRequests(), 1);
    // Not reachable from any other interface than loopback.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        QTcpSocket outside;
        outside.connectToHost(a, port);
        test::waitUntil([&] {
            return outside.state() == QAbstractSocket::UnconnectedState ||
                   outside.state() == QAbstractSocket::ConnectedState;
        });
        EXPECT_NE(outside.state(), QAbstractSocket::ConnectedState) << a.toString().toStdString();
    }
}

TEST_F(HlsProxyTest, ForbiddenUpstreamsAreClosedWhenTheSetChanges) {
    const quint16 audio = proxy.localPortFor({"127.0.0.1", sim.ports().audio});
    // A port must exist first, or the zero expected below would prove nothing.
    ASSERT_NE(audio, 0);
    // The new set replaces the old one, so leaving out the audio port withdraws it.
    proxy.setAllowedUpstreams({{"127.0.0.1", sim.ports().main}});
    EXPECT_EQ(proxy.localPortFor({"127.0.0.1", sim.ports().audio}), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/static/default_live/audio_0.m3u8")
                            .arg(sim.ports().audio);
    EXPECT_EQ(proxy.reverseProxyUrl(url), url);
}

TEST_F(HlsProxyTest, MpvPlaysTheLiveStreamThroughTheProxy) {
    if (QStandardPaths::findExecutable("mpv").isEmpty()) KORVANE_SKIP_NEEDS("mpv");
    const QString id = sessionFrom(
        get(proxy.reverseProxyUrl(tuner("/live/live/tr1?quality=TC-MID-RES&client_id=c"))));
    const QString play =
        proxy.reverseProxyUrl(tuner("/static/default_live/master.m3u8?nocache=1&session_id=" + id));
    // Forgets the tune above, so the checks below see only what mpv requested.
    sim.clearRequests();
    QProcess mpv;
    // User settings are kept out, null outputs need no screen or sound device, and the frame limit
    // makes mpv exit by itself on an endless live stream.
    mpv.start("mpv", {"--no-config", "--vo=null", "--ao=null", "--frames=45",
                      "--network-timeout=10", play});
    ASSERT_TRUE(mpv.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return mpv.state() == QProcess::NotRunning; },
                                std::chrono::seconds(40)));
    EXPECT_EQ(mpv.exitCode(), 0) << mpv.readAllStandardError().toStdString();
    // Exit code 0 alone would not show that both the picture and the sound were fetched.
    EXPECT_FALSE(sim.requestsTo("/static/default_live/video/").isEmpty());
    EXPECT_FALSE(sim.requestsTo("/static/default_live/audio_0/").isEmpty());
    for (const auto& r : sim.requests()) EXPECT_EQ(r.peer, "127.0.0.1");
}

}  // namespace
