// End to end on the simulated tuner's transport-stream form: the app's libmpv player plays
// the live stream through the local proxy into its video view (OpenGL: under a virtual
// display); the proxy takes the caption PES out of the segments,
// the gate releases each when the player's position reaches it, the engine draws it and
// the caption layer shows it over the player's picture. The text super's built-in sound
// plays through the second, audio-only player.

#include "core/app_preferences.h"
#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "host/hls_proxy_server.h"
#include "host/mpv_player_controller.h"
#include "host/video_view.h"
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

#include <gtest/gtest.h>

using namespace korvane;

// A tune to its first pictures decodes and draws with software OpenGL: on a machine running
// many tests and builds at once that takes far longer than alone. Waits still end on their
// event; this only bounds a failure.
constexpr std::chrono::seconds kPictureLimit{90};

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
    QNetworkAccessManager nam;
    QNetworkReply* tune = nam.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/live/live/tr1?quality=TC-MID-RES&client_id=e2e")
                 .arg(sim.ports().main))));
    ASSERT_TRUE(test::waitUntil([&] { return tune->isFinished(); }));
    const QString id =
        QJsonDocument::fromJson(tune->readAll()).object().value("session_id").toString();
    delete tune;
    const QString masterUrl = proxy.reverseProxyUrl(
        QStringLiteral("http://127.0.0.1:%1/static/default_live/master.m3u8?session_id=%2")
            .arg(sim.ports().main)
            .arg(id));

    QWidget window;
    window.resize(960, 540);
    auto* view = new host::MpvVideoView;
    std::unique_ptr<QWidget> stack(setup.wrapWithSubtitleOverlay(view, &window));
    stack->setGeometry(0, 0, 960, 540);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto controller = std::make_shared<host::MpvPlayerController>(
        masterUrl, host::MpvPlayerOptions{true, false}, nullptr);
    ControllerCaptionFeed feed(controller.get(), &link);
    link.onContentChanged(true);
    view->setController(controller.get());
    controller->attachView(view);
    (void)controller->initialize();
    (void)controller->play();
    const auto position = [&] { return controller->value().positionMs; };
    std::vector<std::pair<qint64, qint64>> shows;  // (player position, newest released pts)
    setup.engine()->frameNotifier().listen(&window, [&](const auto& f) {
        if (f) shows.push_back({position(), releases.empty() ? -1 : releases.back().pts});
    });

    ASSERT_TRUE(test::waitUntil([&] { return !shows.empty(); }, kPictureLimit))
        << "released " << releases.size() << ", position " << position();
    for (const Release& r : releases) EXPECT_LE(r.pts, r.position);
    for (const auto& [position, pts] : shows) EXPECT_GE(position, pts);

    // The picture with the caption layer over it.
    QTest::qWait(100);
    window.grab().save(test::outputDir() + QStringLiteral("/caption_end_to_end.png"));

    // A text super with a built-in sound comes every fifth segment (10 s).
    ASSERT_TRUE(test::waitUntil([&] { return !soundsStarted.empty(); }, kPictureLimit));
    EXPECT_EQ(soundsStarted.front(), 1);
    for (const Release& r : releases) EXPECT_LE(r.pts, r.position);
    stack.reset();
    setup.dispose();
    (void)controller->dispose();
}
