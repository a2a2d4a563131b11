// End to end on the simulated tuner's transport-stream form: a real libmpv player plays the
// live stream through the local proxy; the proxy takes the caption PES out of the segments,
// the gate releases each when the player's position reaches it, the engine draws it and
// the caption layer shows it over the player's picture. The text super's built-in sound
// plays through the second, audio-only player.

#include "core/app_preferences.h"
#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "host/hls_proxy_server.h"
#include "playback/captions/caption_player_link.h"
#include "playback/captions/caption_setup.h"
#include "support/test_env.h"
#include "tuner_http_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <mpv/client.h>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The smallest player that reports its position: libmpv without a window, position polled.
class TestPlayer final : public QObject {
  public:
    explicit TestPlayer(CaptionPlayerListener* listener) : _listener(listener) {
        _mpv = mpv_create();
        for (auto [k, v] : {std::pair{"vo", "null"},
                            {"ao", "null"},
                            {"config", "no"},
                            {"terminal", "no"},
                            {"cache", "yes"},
                            {"ytdl", "no"}})
            mpv_set_option_string(_mpv, k, v);
        const int init = mpv_initialize(_mpv);
        if (init < 0) qWarning("mpv_initialize: %s", mpv_error_string(init));
        _poll.setInterval(10);
        connect(&_poll, &QTimer::timeout, this, [this] {
            double pos = 0;
            if (mpv_get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &pos) >= 0 && pos >= 0) {
                position = static_cast<qint64>(pos * 1000);
                _listener->onPlayerPosition(position);
            }
            while (mpv_wait_event(_mpv, 0)->event_id != MPV_EVENT_NONE) {
            }
        });
        _poll.start();
    }
    ~TestPlayer() override { mpv_terminate_destroy(_mpv); }
    void load(const QString& url) {
        const QByteArray u = url.toUtf8();
        const char* args[] = {"loadfile", u.constData(), nullptr};
        const int r = mpv_command(_mpv, args);
        if (r < 0) qWarning("loadfile: %s", mpv_error_string(r));
    }
    // The picture being shown, as an image.
    QImage picture() {
        mpv_node node{};
        const char* args[] = {"screenshot-raw", "video", nullptr};
        if (mpv_command_ret(_mpv, args, &node) < 0) return {};
        QImage out;
        if (node.format == MPV_FORMAT_NODE_MAP) {
            int w = 0, h = 0, stride = 0;
            const uchar* data = nullptr;
            for (int i = 0; i < node.u.list->num; ++i) {
                const QByteArray key = node.u.list->keys[i];
                const mpv_node& v = node.u.list->values[i];
                if (key == "w") w = int(v.u.int64);
                if (key == "h") h = int(v.u.int64);
                if (key == "stride") stride = int(v.u.int64);
                if (key == "data") data = static_cast<const uchar*>(v.u.ba->data);
            }
            if (data && w > 0) out = QImage(data, w, h, stride, QImage::Format_RGB32).copy();
        }
        mpv_free_node_contents(&node);
        return out;
    }
    qint64 position = -1;

  private:
    CaptionPlayerListener* _listener;
    mpv_handle* _mpv = nullptr;
    QTimer _poll;
};

}  // namespace

TEST(CaptionEndToEnd, CaptionsFollowThePlayersPositionAndTheTextSuperSoundPlays) {
    AppPreferences::instance().init(nullptr, test::freshDir("prefs") + "/preferences.ini");
    setSubtitleModeToSP(SubtitleMode::lang1);
    setTextsuperModeToSP(SubtitleMode::lang1);

    sim::TunerHttpSim sim;
    QString error;
    ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
    sim.setLiveReadyDelayMs(0);
    sim.setLiveTransportStream(true);
    host::HlsProxyServer proxy;
    host::CaptionPacketGate gate;
    proxy.setAllowedUpstreams({{"127.0.0.1", sim.ports().main}, {"127.0.0.1", sim.ports().video}});
    proxy.setCaptionGate(&gate);
    ASSERT_TRUE(proxy.start("TEST12345"));

    host::MpvInternalSoundChannel sounds(QStringLiteral("null"));
    std::vector<int> soundsStarted;
    QObject::connect(&sounds, &host::InternalSoundChannel::started, &sounds,
                     [&](int id) { soundsStarted.push_back(id); });
    CaptionSetup::Dependencies deps;
    deps.metadata = &gate;
    deps.sounds = &sounds;
    deps.library = std::make_shared<host::VosketaLibrary>(QStringLiteral(KORVANE_VOSKETA_PATH));
    CaptionSetup setup(deps);
    ASSERT_TRUE(setup.init());
    ASSERT_TRUE(test::waitUntil([&] { return setup.soundPlayer()->isRegistered(); }));

    // Every packet leaves the gate only once the player is at or past its time.
    struct Release {
        qint64 pts, position;
    };
    std::vector<Release> releases;
    QObject::connect(&gate, &host::SubtitleMetadataChannel::event, &gate, [&](const QVariant& e) {
        releases.push_back({e.toMap().value("ptsMs").toLongLong(), gate.position()});
    });
    CaptionPlayerLink link(&gate, setup.bridge());
    TestPlayer player(&link);
    std::vector<std::pair<qint64, qint64>> shows;  // (player position, newest released pts)
    setup.engine()->frameNotifier().listen(&player, [&](const auto& f) {
        if (f) shows.push_back({player.position, releases.empty() ? -1 : releases.back().pts});
    });

    QNetworkAccessManager nam;
    QNetworkReply* tune = nam.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/live/live/tr1?quality=TC-MID-RES&client_id=e2e")
                 .arg(sim.ports().main))));
    ASSERT_TRUE(test::waitUntil([&] { return tune->isFinished(); }));
    const QString id =
        QJsonDocument::fromJson(tune->readAll()).object().value("session_id").toString();
    delete tune;
    link.onContentChanged(true);
    const QString masterUrl = proxy.reverseProxyUrl(
        QStringLiteral("http://127.0.0.1:%1/static/default_live/master.m3u8?session_id=%2")
            .arg(sim.ports().main)
            .arg(id));
    player.load(masterUrl);

    ASSERT_TRUE(test::waitUntil([&] { return !shows.empty(); }, std::chrono::seconds(20)))
        << "released " << releases.size() << ", position " << player.position;
    for (const Release& r : releases) EXPECT_LE(r.pts, r.position);
    for (const auto& [position, pts] : shows) EXPECT_GE(position, pts);

    // The picture with the caption layer over it.
    auto* video = new QLabel;
    video->setScaledContents(true);
    video->setPixmap(QPixmap::fromImage(player.picture()));
    std::unique_ptr<QWidget> view(setup.wrapWithSubtitleOverlay(video));
    view->resize(960, 540);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTest::qWait(50);
    view->grab().save(test::outputDir() + QStringLiteral("/caption_end_to_end.png"));

    // A text super with a built-in sound comes every fifth segment (10 s).
    ASSERT_TRUE(test::waitUntil([&] { return !soundsStarted.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(soundsStarted.front(), 1);
    for (const Release& r : releases) EXPECT_LE(r.pts, r.position);
    setup.dispose();
}
