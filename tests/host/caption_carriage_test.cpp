// Caption carriage: the simulated tuner's transport-stream form with its caption streams,
// the proxy taking the caption PES out of what it forwards, and the gate that releases
// each packet only when the player's position reaches it.

#include "caption_data.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "host/hls_proxy_server.h"
#include "host/ts_caption_extractor.h"
#include "host/vosketa/arib_caption.h"
#include "support/test_env.h"
#include "tuner_http_sim.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

struct Reply {
    int status = 0;
    QByteArray body;
};

QString statementText(const QByteArray& pes) {
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if (!vosketa::pesPayload(reinterpret_cast<const uint8_t*>(pes.constData()), size_t(pes.size()),
                             &payload, &length))
        return {};
    const auto group = vosketa::readDataPacket(payload, length);
    if (!group || group->management) return {};
    for (const auto& step : group->steps) {
        if (!step.glyphs.empty()) return QString::fromStdU32String(vosketa::plainText(step.glyphs));
    }
    return {};
}

class CaptionCarriageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim.setLiveReadyDelayMs(0);
        sim.setLiveTransportStream(true);
        proxy.setAllowedUpstreams(
            {{"127.0.0.1", sim.ports().main}, {"127.0.0.1", sim.ports().video}});
        proxy.setCaptionGate(&gate);
        ASSERT_TRUE(proxy.start("TEST12345"));
        QObject::connect(&gate, &host::SubtitleMetadataChannel::event, &gate,
                         [this](const QVariant& e) { released.push_back(e.toMap()); });
    }
    Reply get(const QString& url) {
        QNetworkReply* r = nam.get(QNetworkRequest(QUrl(url)));
        test::waitUntil([&] { return r->isFinished(); });
        Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll()};
        delete r;
        return out;
    }
    QString session() {
        const Reply tuned =
            get(QStringLiteral("http://127.0.0.1:%1/live/live/tr1?quality=TC-MID-RES&client_id=c")
                    .arg(sim.ports().main));
        return QJsonDocument::fromJson(tuned.body).object().value("session_id").toString();
    }
    QString videoUrl(const QString& rest, const QString& id) {
        return QStringLiteral("http://127.0.0.1:%1/static/default_live/%2?session_id=%3")
            .arg(sim.ports().video)
            .arg(rest, id);
    }
    sim::TunerHttpSim sim;
    host::HlsProxyServer proxy;
    host::CaptionPacketGate gate;
    QNetworkAccessManager nam;
    std::vector<QVariantMap> released;
};

}  // namespace

TEST_F(CaptionCarriageTest, TheTransportStreamFormNamesTsSegments) {
    const QString id = session();
    const Reply master =
        get(QStringLiteral("http://127.0.0.1:%1/static/default_live/master.m3u8?session_id=%2")
                .arg(sim.ports().main)
                .arg(id));
    ASSERT_EQ(master.status, 200);
    EXPECT_TRUE(master.body.contains("/ts.m3u8?session_id="));
    const Reply media = get(videoUrl("ts.m3u8", id));
    ASSERT_EQ(media.status, 200);
    EXPECT_TRUE(media.body.contains("ts/0.ts") || media.body.contains(".ts\n"));
    EXPECT_FALSE(media.body.contains("EXT-X-MAP"));
}

TEST_F(CaptionCarriageTest, TheProxyForwardsSegmentsUnchangedAndHandsTheirCaptionsToTheGate) {
    const QString id = session();
    const Reply direct = get(videoUrl("ts/5.ts", id));
    ASSERT_EQ(direct.status, 200);
    ASSERT_EQ(direct.body.size() % 188, 0);
    const Reply proxied = get(proxy.reverseProxyUrl(videoUrl("ts/5.ts", id)));
    ASSERT_EQ(proxied.status, 200);
    EXPECT_TRUE(proxied.body == direct.body);
    ASSERT_TRUE(gate.hasStreamStart());
    // Segment 5: management and two statements on the subtitle plane, management and a
    // statement on the text-super plane; nothing is out before the player gets there.
    EXPECT_EQ(gate.held(), 5);
    EXPECT_TRUE(released.empty());

    gate.setPosition(250);
    ASSERT_EQ(released.size(), 1u);  // the text super's management at +300 ms is not due yet
    EXPECT_EQ(released[0].value("plane").toString(), QStringLiteral("subtitle"));
    EXPECT_EQ(released[0].value("kind").toString(), QStringLiteral("pes"));
    EXPECT_EQ(released[0].value("ptsMs").toLongLong(), 100);
    gate.setPosition(600);
    ASSERT_EQ(released.size(), 5u);
    QStringList texts;
    for (const auto& e : released) {
        EXPECT_LE(e.value("ptsMs").toLongLong(), 600);
        const QString t = statementText(e.value("data").toByteArray());
        if (!t.isEmpty()) texts << e.value("plane").toString() + ":" + t;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("subtitle:字幕テスト第5場面")))
        << texts.join(",").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("subtitle:Captiontest5")))
        << texts.join(",").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("textsuper:お知らせ文字スーパーの試験中")))
        << texts.join(",").toStdString();
}

TEST_F(CaptionCarriageTest, LaterSegmentsStandOnTheFirstSegmentsTimeLine) {
    const QString id = session();
    ASSERT_EQ(get(proxy.reverseProxyUrl(videoUrl("ts/2.ts", id))).status, 200);
    ASSERT_EQ(get(proxy.reverseProxyUrl(videoUrl("ts/3.ts", id))).status, 200);
    gate.setPosition(2000 + 1499);
    // Segment 3 (2 s after segment 2) holds a clear at +1500 ms: it waits.
    EXPECT_EQ(gate.held(), 2);
    gate.setPosition(2000 + 1500 + 20);
    EXPECT_EQ(gate.held(), 0);
    gate.clear();
    EXPECT_FALSE(gate.hasStreamStart());
}

TEST(TsCaptionExtractor, ChunkBoundariesAndNoiseDoNotChangeWhatIsFound) {
    sim::TunerHttpSim sim;
    QString error;
    ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error));
    const QString dir = QStringLiteral(KORVANE_SIM_MEDIA_DIR "/ts/seg_000.ts");
    QFile f(dir);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray segment = sim::captions::withCaptions(f.readAll(), 10);
    auto run = [&](int chunk, const QByteArray& data) {
        QStringList found;
        host::TsCaptionExtractor x([&](quint64 pts, const QString& plane, const QByteArray& pes) {
            found << plane + QString::number(pts) + ":" + QString::number(pes.size());
        });
        for (qsizetype i = 0; i < data.size(); i += chunk) x.feed(data.mid(i, chunk));
        return found;
    };
    const QStringList whole = run(int(segment.size()), segment);
    EXPECT_EQ(whole.size(), 5);
    EXPECT_EQ(run(100, segment), whole);
    EXPECT_EQ(run(1, segment.left(188 * 40)), run(188 * 40, segment.left(188 * 40)));
    // Garbage in front and a cut-off tail are skipped.
    EXPECT_EQ(run(4096, QByteArray(77, '\x13') + segment + QByteArray(100, '\x47')), whole);
}

TEST(CaptionPacketGate, ReleasesInPtsOrderOnlyWhenThePositionArrives) {
    host::CaptionPacketGate gate;
    std::vector<qint64> out;
    QObject::connect(&gate, &host::SubtitleMetadataChannel::event, &gate, [&](const QVariant& e) {
        out.push_back(e.toMap().value("ptsMs").toLongLong());
    });
    gate.push(90 * 500, "subtitle", "x");  // no time line yet: dropped
    gate.setStreamStart(90 * 1000);
    gate.push(90 * 3000, "subtitle", "a");
    gate.push(90 * 2000, "textsuper", "b");
    gate.push(90 * 500, "subtitle", "early");  // before the start: dropped
    gate.setPosition(999);
    EXPECT_TRUE(out.empty());
    gate.setPosition(1000);
    EXPECT_EQ(out, std::vector<qint64>{1000});
    gate.setPosition(5000);
    EXPECT_EQ(out, (std::vector<qint64>{1000, 2000}));
    gate.push(90 * 4000, "subtitle", "late");  // already due: out at once
    EXPECT_EQ(out.back(), 3000);
    // The 33-bit PTS wraps: a start near the top still orders what follows.
    gate.clear();
    out.clear();
    gate.setStreamStart((1ULL << 33) - 90 * 100);
    gate.push(90 * 100, "subtitle", "w");
    gate.setPosition(199);
    EXPECT_TRUE(out.empty());
    gate.setPosition(200);
    EXPECT_EQ(out, std::vector<qint64>{200});
}
