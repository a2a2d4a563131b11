#include "support/test_env.h"
#include "tuner_http_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace korvane;
using sim::TunerHttpSim;

namespace {

// A recording of `segments` 2 s segments; with a start time, one still in progress.
TunerHttpSim::Recording recording(int segments, const QDateTime& startedAt = {}) {
    TunerHttpSim::Recording r;
    r.segments = segments;
    r.inProgress = startedAt.isValid();
    r.startedAt = startedAt;
    return r;
}

struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

class HttpSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim.setLiveReadyDelayMs(200);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(sim.ports().main); }
    Reply get(const QString& url, int timeoutMs = 3000) {
        QNetworkRequest req{QUrl(url)};
        req.setTransferTimeout(timeoutMs);
        QNetworkReply* r = nam.get(req);
        test::waitUntil([&] { return r->isFinished(); },
                        std::chrono::milliseconds(timeoutMs + 2000));
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(),
                  r->error()};
        r->deleteLater();
        return out;
    }
    QString tune(const QString& target = "live/tr1024") {
        const Reply r =
            get(base() + "/live/" + target + "?quality=TC-MID-RES&prtllvl=20&client_id=abc");
        EXPECT_EQ(r.status, 200);
        return QJsonDocument::fromJson(r.body).object().value("session_id").toString();
    }
    TunerHttpSim sim;
    QNetworkAccessManager nam;
};

TEST_F(HttpSimTest, TuneThenLiveStatusBecomesComplete) {
    // Held at "tuning" until the test lets it go, however long the first answer takes.
    sim.setLiveNeverCompletes(true);
    const QString id = tune();
    ASSERT_FALSE(id.isEmpty());
    auto status = [&] {
        const Reply r = get(base() + "/live_check_status?session_id=" + id);
        return QJsonDocument::fromJson(r.body).object().value("status").toString();
    };
    EXPECT_EQ(status(), "tuning");
    sim.setLiveNeverCompletes(false);
    EXPECT_TRUE(test::waitUntil([&] { return status() == "complete"; }));
    EXPECT_EQ(get(base() + "/live_check_status?session_id=nope").status, 404);
    // Tuning without a client id is refused as the tuner does.
    const Reply refused = get(base() + "/live/live/tr1024?quality=TC-MID-RES");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, TunerHttpSim::bodyUnauthorized());
    const auto logged = sim.requestsTo("/live/");
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].query.contains("client_id=abc"));
}

TEST_F(HttpSimTest, LivePlaylistsSlideOverTheMediaPorts) {
    const QString id = tune();
    const Reply master =
        get(base() + "/static/default_live/master.m3u8?nocache=1&session_id=" + id);
    ASSERT_EQ(master.status, 200);
    EXPECT_TRUE(master.body.contains(
        QStringLiteral(":%1/static/default_live/video.m3u8").arg(sim.ports().video).toUtf8()));
    EXPECT_EQ(master.body.count("TYPE=AUDIO"), 2);
    EXPECT_EQ(get(base() + "/static/default_live/master.m3u8?session_id=unknown").status, 403);
    const QString video =
        QStringLiteral("http://127.0.0.1:%1/static/default_live/video.m3u8").arg(sim.ports().video);
    const Reply playlist = get(video);
    ASSERT_EQ(playlist.status, 200);
    EXPECT_TRUE(playlist.body.contains("#EXT-X-MEDIA-SEQUENCE:0"));
    EXPECT_EQ(playlist.body.count("#EXTINF"), 6);
    EXPECT_FALSE(playlist.body.contains("ENDLIST"));
    EXPECT_FALSE(playlist.body.contains("DISCONTINUITY"));
    const Reply segment = get(QStringLiteral("http://127.0.0.1:%1/static/default_live/video/37.m4s")
                                  .arg(sim.ports().video));
    EXPECT_EQ(segment.status, 200);
    EXPECT_GT(segment.body.size(), 1000);
    // Like a broadcast, the stream keeps one time line over the rounds of the media (30
    // segments): each round starts a round's length after the one before.
    const auto decodeTime = [&](int seq) {
        const Reply r = get(QStringLiteral("http://127.0.0.1:%1/static/default_live/video/%2.m4s")
                                .arg(sim.ports().video)
                                .arg(seq));
        const qsizetype at = r.body.indexOf("tfdt");
        if (r.status != 200 || at < 4 || at + 16 > r.body.size()) return quint64(0);
        const auto* d = reinterpret_cast<const uchar*>(r.body.constData() + at + 8);
        const int bytes = r.body[at + 4] == 1 ? 8 : 4;
        quint64 t = 0;
        for (int i = 0; i < bytes; ++i) t = (t << 8) | d[i];
        return t;
    };
    const quint64 round = decodeTime(30) - decodeTime(0);
    EXPECT_GT(decodeTime(30), decodeTime(29));
    EXPECT_GT(round, 0U);
    EXPECT_EQ(decodeTime(61) - decodeTime(31), round);
    const Reply audio =
        get(QStringLiteral("http://127.0.0.1:%1/static/default_live/audio_1/init.mp4")
                .arg(sim.ports().audio));
    EXPECT_EQ(audio.status, 200);
}

TEST_F(HttpSimTest, RecordingsFinishedAndInProgress) {
    sim.setRecording(42, recording(10));
    sim.setRecording(43, recording(100, QDateTime::currentDateTimeUtc().addSecs(-9)));
    const Reply session = get(base() + "/content/rec.000?hls=&client_id=abc");
    ASSERT_EQ(session.status, 200);
    const QString id =
        QJsonDocument::fromJson(session.body).object().value("session_id").toString();
    EXPECT_EQ(get(base() + "/content/rec.000/42/master.m3u8?session_id=" + id).status, 200);
    EXPECT_EQ(get(base() + "/content/rec.000/99/master.m3u8?session_id=" + id).status, 404);
    const QString media =
        QStringLiteral("http://127.0.0.1:%1/content/rec.000/").arg(sim.ports().video);
    const Reply done = get(media + "42/video.m3u8");
    EXPECT_EQ(done.body.count("#EXTINF"), 10);
    EXPECT_TRUE(done.body.contains("#EXT-X-ENDLIST"));
    const Reply growing = get(media + "43/video.m3u8");
    EXPECT_EQ(growing.body.count("#EXTINF"), 4);
    EXPECT_FALSE(growing.body.contains("#EXT-X-ENDLIST"));
    const Reply chapters = get(base() + "/content/rec.000/42/navigation/auto_chapter.vtt");
    EXPECT_TRUE(chapters.body.startsWith("WEBVTT"));
    EXPECT_TRUE(chapters.body.contains("00:00:00.000 --> 00:00:06.667"));
    const Reply thumbs = get(base() + "/content/rec.000/42/thumbnails/thumbnails.vtt");
    EXPECT_TRUE(thumbs.body.contains("thumb_001.jpg"));
    EXPECT_EQ(get(base() + "/content/rec.000/42/thumbnails/thumb_001.jpg").status, 200);
    EXPECT_EQ(get(base() + "/content/rec.000/42/thumbnails/..%2f..%2fvideo%2finit.mp4").status,
              404);
}

TEST_F(HttpSimTest, HeartbeatCountsAndFaults) {
    const QString id = tune();
    EXPECT_EQ(get(base() + "/heartbeat?session_id=" + id).status, 200);
    EXPECT_EQ(get(base() + "/heartbeat?session_id=" + id).status, 200);
    EXPECT_EQ(sim.heartbeats(id), 2);
    EXPECT_EQ(get(base() + "/heartbeat?session_id=other").status, 404);

    const struct {
        int status;
        QByteArray body;
    } errors[] = {{403, TunerHttpSim::bodySimultaneous()},
                  {403, TunerHttpSim::bodyProhibited()},
                  {409, TunerHttpSim::bodyConflict()}};
    for (const auto& e : errors) {
        sim.setFault("/live/", {e.status, e.body, 0, false, false, 1});
        const Reply r = get(base() + "/live/live/tr1024?quality=TC-MID-RES&client_id=abc");
        EXPECT_EQ(r.status, e.status);
        EXPECT_EQ(r.body, e.body);
    }
    EXPECT_EQ(get(base() + "/live/live/tr1024?quality=TC-MID-RES&client_id=abc").status,
              200);  // used up
    // A late answer for one request delays that one only.
    sim.setFault("/heartbeat", {0, {}, 60000, false, false, 1});
    EXPECT_NE(get(base() + "/heartbeat?session_id=" + id, 500).error, QNetworkReply::NoError);
    EXPECT_EQ(get(base() + "/heartbeat?session_id=" + id).status, 200);

    sim.setFault("/heartbeat", {0, {}, 0, true, false, -1});
    const Reply hung = get(base() + "/heartbeat?session_id=" + id, 500);
    EXPECT_NE(hung.error, QNetworkReply::NoError);
    sim.setFault("/heartbeat", {0, {}, 0, false, true, -1});
    const Reply dropped = get(base() + "/heartbeat?session_id=" + id);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    sim.clearFaults();
    EXPECT_EQ(get(base() + "/heartbeat?session_id=" + id).status, 200);
}

TEST_F(HttpSimTest, GarbageRequestsDoNotStopTheServer) {
    // Client and server share this thread: wait by running the event loop, never blocking.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.ports().main);
    ASSERT_TRUE(test::waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write("NONSENSE\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return s.bytesAvailable() > 0; }));
    EXPECT_TRUE(s.readAll().startsWith("HTTP/1.1 400"));
    QTcpSocket big;  // a header that never ends is cut off
    big.connectToHost(QHostAddress::LocalHost, sim.ports().main);
    ASSERT_TRUE(test::waitUntil([&] { return big.state() == QAbstractSocket::ConnectedState; }));
    big.write(QByteArray(64 * 1024, 'x'));
    EXPECT_TRUE(test::waitUntil([&] { return big.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(tune().isEmpty());
}

// The platform player plays the simulated live stream and a recording over loopback.
TEST_F(HttpSimTest, TheMainPortAlsoAnswersTlsWithTheLicencePages) {
    // Trusting the simulator's own authority, the certificate checks pass for 127.0.0.1.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({sim.tlsIdentity().ca});
    const QString https = QStringLiteral("https://127.0.0.1:%1").arg(sim.ports().main);
    auto fetch = [&](const QString& url) {
        QNetworkRequest req{QUrl(url)};
        req.setSslConfiguration(tls);
        req.setTransferTimeout(10000);
        QNetworkReply* r = nam.get(req);
        test::waitUntil([&] { return r->isFinished(); }, std::chrono::seconds(15));
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(),
                  r->error()};
        EXPECT_EQ(r->sslConfiguration().peerCertificate(), sim.tlsIdentity().certificate);
        r->deleteLater();
        return out;
    };
    const Reply page = fetch(https + "/license");
    ASSERT_EQ(page.status, 200) << page.error;
    EXPECT_TRUE(page.body.contains("href=\"/license/notices\""));
    EXPECT_EQ(fetch(https + "/license/notices").status, 200);
    // The same port in plain text, side by side.
    EXPECT_EQ(get(base() + "/license").status, 200);
    const auto logged = sim.requestsTo("/license");
    ASSERT_EQ(logged.size(), 3);
    EXPECT_TRUE(logged[0].tls);
    EXPECT_TRUE(logged[1].tls);
    EXPECT_FALSE(logged[2].tls);

    // A client that refuses the certificate gets nothing, and the port goes on serving.
    // (Another manager: one that met the certificate would reuse its open connection.)
    QNetworkAccessManager fresh;
    QNetworkRequest strict{QUrl(https + "/license")};
    strict.setTransferTimeout(10000);
    QNetworkReply* refused = fresh.get(strict);
    test::waitUntil([&] { return refused->isFinished(); }, std::chrono::seconds(15));
    EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError);
    refused->deleteLater();
    EXPECT_EQ(sim.requestsTo("/license").size(), 3);
    EXPECT_EQ(fetch(https + "/license").status, 200);

    // A connection that closes before its first byte is let go.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, sim.ports().main);
    ASSERT_TRUE(test::waitUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    idle.close();
    EXPECT_EQ(get(base() + "/license").status, 200);

    // Each start makes a new certificate.
    const QSslCertificate first = sim.tlsIdentity().certificate;
    sim.stop();
    QString error;
    ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
    EXPECT_NE(sim.tlsIdentity().certificate, first);
}

TEST_F(HttpSimTest, MpvPlaysLiveAndRecording) {
    if (QStandardPaths::findExecutable("mpv").isEmpty()) KORVANE_SKIP_NEEDS("mpv");
    sim.setLiveReadyDelayMs(0);
    sim.setRecording(7, recording(5));
    const QString live = tune();
    const Reply session = get(base() + "/content/rec.000?hls=&client_id=abc");
    const QString rec =
        QJsonDocument::fromJson(session.body).object().value("session_id").toString();
    const QStringList urls = {base() + "/static/default_live/master.m3u8?session_id=" + live,
                              base() + "/content/rec.000/7/master.m3u8?session_id=" + rec};
    for (const QString& url : urls) {
        QProcess mpv;
        mpv.start("mpv", {"--no-config", "--vo=null", "--ao=null", "--frames=45", "--aid=2",
                          "--network-timeout=10", "--msg-level=all=info", url});
        ASSERT_TRUE(mpv.waitForStarted());
        // The server lives on this thread: keep the event loop running while mpv plays.
        ASSERT_TRUE(test::waitUntil([&] { return mpv.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(40)));
        const QString out =
            QString::fromUtf8(mpv.readAllStandardOutput() + mpv.readAllStandardError());
        EXPECT_EQ(mpv.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("h264")) << out.toStdString();
        EXPECT_TRUE(out.contains("aac")) << out.toStdString();
    }
    EXPECT_FALSE(sim.requestsTo("/static/default_live/video/").isEmpty());
    EXPECT_FALSE(sim.requestsTo("/content/rec.000/7/audio_1/").isEmpty());
}

}  // namespace
