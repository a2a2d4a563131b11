// The player screen as a person sees it: a live channel opened from the entry, shown by the
// desktop overlay, closed by its close. With a picture: needs OpenGL, so under xvfb-run.

#include "../playback/playback_fixture.h"

#include "app/assets.h"
#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "player/player_overlay_view.h"
#include "player/video_player_screen.h"
#include "tuner/live_thumbnail.h"

#include "connection/connection_providers.h"
#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "playback/captions/caption_painter.h"
#include "playback/captions/caption_player_link.h"
#include "playback/captions/caption_setup.h"
#include "playback/captions/subtitle_setting.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

// A tune to its first pictures decodes and draws with software OpenGL: on a machine running
// many tests and builds at once that takes far longer than alone. Waits still end on their
// event; this only bounds a failure.
constexpr std::chrono::seconds kPictureLimit{90};

namespace {

// Judged by the platform plugin's name alone: offscreen counts as having no OpenGL, every other
// platform as having it. No context is created to find out.
bool hasGlDisplay() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

class VideoPlayerScreenTest : public PlaybackFixture {
  protected:
    static bool hasGl() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }
};

// Follows one channel through the whole chain: the entry function fills the shared state, the
// overlay reacts by creating a screen, and closing that screen has to clear everything again. The
// overlay view exists before the request so that it is there to react.
TEST_F(VideoPlayerScreenTest, ALiveChannelPlaysInTheOverlayAndItsCloseEndsIt) {
    if (!hasGl()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    QWidget window;
    window.resize(1280, 720);
    auto* overlay = new PlayerOverlayView(*scope, {true, false, &registry}, &window);
    overlay->setGeometry(window.rect());
    window.show();
    // An OpenGL widget draws only once its window is exposed, so the frame counts below would stay
    // at zero without this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    OpenPlayerRequest request;
    request.isLive = true;
    request.url = base() + "/live/tr1";
    request.liveId = "tr1";
    request.streamingUrl = base() + "/static/default_live/master.m3u8";
    request.urlList = {channel("tr1"), channel("tr2")};
    PlayerEntryHooks hooks;
    int events = 0;
    // Counts only the event named live_play. Others may pass through the hook without disturbing
    // the expected total of one.
    hooks.sendEvent = [&](const QString& name, WaveSource, const QList<QVariantMap>&,
                          const QString&) { events += name == "live_play" ? 1 : 0; };
    // The entry knows the overlay only through this hook, which passes the request on to the same
    // provider whose mode is checked after the close.
    hooks.openFullscreen = [&](bool change) {
        scope->read(playerOverlayProvider).openFullscreen(change);
    };
    ASSERT_TRUE(openVideoPlayer(*scope, request, hooks));
    EXPECT_EQ(events, 1);
    ASSERT_TRUE(waitUntil([&] { return overlay->screen() != nullptr; }));
    VideoPlayerScreen* screen = overlay->screen();
    ASSERT_TRUE(screen->isVisible());
    int frames = 0;
    QObject::connect(&screen->session(), &PlaybackSession::firstFrame, &window, [&] { ++frames; });
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }, kPictureLimit));
    ASSERT_TRUE(screen->videoView());
    // The session's first frame does not yet mean that the view has drawn it. Waiting for more
    // than five drawn frames keeps the grab below from catching an empty buffer.
    ASSERT_TRUE(
        waitUntil([&] { return screen->videoView()->framesRendered() > 5; }, kPictureLimit));
    const QImage shot = screen->videoView()->grabFramebuffer();
    ASSERT_FALSE(shot.isNull());
    shot.save(outputDir() + "/player_live_channel.png");
    window.grab().save(outputDir() + "/player_window.png");
    // The picture is the test pattern, not a black view.
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // The three channels add up to 765 for white and 0 for black, so a sum above 60 is a low bar
    // that still rules out a black view.
    EXPECT_GT(centre.red() + centre.green() + centre.blue(), 60);

    // Escape outside full screen leaves the desktop player open; its close ends it.
    QTest::keyClick(screen, Qt::Key_Escape);
    // Nothing should happen here, and nothing cannot be waited for. The pause gives a mistaken
    // close time to take effect before the screen is compared.
    QTest::qWait(100);
    ASSERT_EQ(overlay->screen(), screen);
    screen->close();
    // The overlay lets go of its screen through the event loop, so the checks that follow hold
    // only after this wait: no address, hidden mode, no heartbeat and no player left in the
    // registry.
    ASSERT_TRUE(waitUntil([&] { return overlay->screen() == nullptr; }));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(scope->read(videoInfoProvider).value().videoUrl.isEmpty());
    EXPECT_EQ(scope->read(playerOverlayProvider).value().mode, VideoPlayerMode::hidden);
    EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating());
    EXPECT_EQ(registry.count(), 0);
}

// Has no OpenGL check because it creates no picture, so it also runs on the offscreen platform.
TEST_F(VideoPlayerScreenTest, WithoutPictureTheScreenStillPlaysAndDisposesItsPlayer) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    QWidget window;
    // The first flag is false here, while the tests that read videoView() pass true. First frames
    // are still reported, as the wait below needs.
    auto* screen = new VideoPlayerScreen(*scope, {}, {false, false, &registry}, &window);
    int frames = 0;
    QObject::connect(&screen->session(), &PlaybackSession::firstFrame, &window, [&] { ++frames; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }, kPictureLimit));
    EXPECT_EQ(registry.count(), 1);
    delete screen;
    // Checked straight after the delete, with no wait: the player has to leave the registry within
    // the screen's destructor.
    EXPECT_EQ(registry.count(), 0);
    EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating());
}

// Tuning a live channel, the loading screen shows the channel's cached live picture, or its
// logo without one; the default logo only when there is neither.
TEST_F(VideoPlayerScreenTest, TheTuningScreenShowsTheChannelsPictureOrLogo) {
    // A minute is far longer than any case takes, so the channel is still tuning when the
    // indicator is read and photographed.
    sim.setLiveReadyDelayMs(60000);
    QImage live(160, 90, QImage::Format_RGB32);
    // Two clearly different flat colours, so the centre pixel alone tells the cached picture from
    // the logo.
    live.fill(QColor(30, 160, 90));
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(QColor(200, 40, 40));
    QByteArray png, logoPng;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        live.save(&b, "PNG");
        QBuffer l(&logoPng);
        l.open(QIODevice::WriteOnly);
        logo.save(&l, "PNG");
    }
    struct Case {
        bool thumbnail;
        bool withLogo;
        QColor expected;  // the picture's colour; invalid: the default logo
        const char* shot;
    };
    // The first case offers both pictures, so it proves that the cached one wins over the logo.
    // The second takes the cached one away and the third takes both.
    for (const Case& c : {Case{true, true, QColor(30, 160, 90), "player_tuning_live_picture"},
                          Case{false, true, QColor(200, 40, 40), "player_tuning_logo"},
                          Case{false, false, QColor(), "player_tuning_default_logo"}}) {
        // Built anew for each case, or the logo of an earlier round would still be there in the
        // last one.
        QVariantMap ch = channel("tr1");
        ch["ts_id"] = 32736;
        ch["service_id"] = 1024;
        ch["title"] = QStringLiteral("ニュース");
        ch["channel_name"] = QStringLiteral("テストテレビ");
        if (c.withLogo) ch["logo_image_base64"] = QString::fromLatin1(logoPng.toBase64());
        QMap<QString, LiveThumbnailEntry> cache;
        if (c.thumbnail)
            cache.insert(liveThumbnailKey(32736, 1024),
                         LiveThumbnailEntry{png, QDateTime::currentDateTimeUtc()});
        // Set even when the map is empty, since this is what removes the picture left by the round
        // before.
        scope->read(liveThumbnailCacheProvider).set(cache);
        playLive({ch}, "tr1");
        QWidget window;
        window.resize(1280, 720);
        auto* screen = new VideoPlayerScreen(*scope, {}, {false, false, &registry}, &window);
        screen->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return screen->session().isTuning(); })) << c.shot;
        // Read from the indicator's data and not from the screen, so the colour is exact and no
        // OpenGL is needed.
        const QImage shown = screen->tuningIndicator()->info().picture;
        ASSERT_FALSE(shown.isNull()) << c.shot;
        if (c.expected.isValid()) {
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), c.expected)
                << c.shot;
        } else {
            // The default logo has no flat colour to compare, so its size stands in for its
            // identity.
            QImage fallback(assetPath(QStringLiteral("images/logo_default.png")));
            EXPECT_EQ(shown.size(), fallback.size()) << c.shot;
        }
        QTest::qWait(100);
        window.grab().save(outputDir() + "/" + c.shot + ".png");
        delete screen;
    }
}

}  // namespace

namespace {

// The screen straight on a window, as the overlay host shows it, with the process's caption
// channels: the proxy's gate and a silent sound player.
class PlayerScreenPictureTest : public PlaybackFixture {
  protected:
    // The base class comes first because the scope and the proxy used here are its own. The
    // override has to be in place before a screen first asks for the caption channels. The proxy
    // and the screens share one gate, so a test can listen to the very packets the captions are
    // made from.
    void SetUp() override {
        PlaybackFixture::SetUp();
        proxy.setCaptionGate(&gate);
        scope->overrideWith<CaptionHostChannels>(
            captionHostChannelsProvider, [this](ProviderScope&) {
                // The struct only points to the gate and the sound player. Both belong to the
                // fixture and have to outlive every screen opened in the test.
                return std::make_unique<CaptionHostChannels>(CaptionHostChannels{&gate, &sounds});
            });
        scope->read(isPhoneProvider).set(false);
    }
    // The caller deletes the returned screen, although the window is its parent. An edition that
    // is left out stays unset in the parameters.
    VideoPlayerScreen* open(QWidget* window, std::optional<AppEnv> edition = {}) {
        VideoPlayerScreenParams p;
        p.edition = edition;
        // Closing does nothing to the window here, so each test decides by itself when the screen
        // goes.
        p.onClose = [] {};
        auto* s = new VideoPlayerScreen(*scope, std::move(p), {true, false, &registry}, window);
        s->setGeometry(window->rect());
        // The tests show the window first, and Qt keeps a child hidden when it is added to a
        // window that is already visible.
        s->show();
        return s;
    }
    void shot(QWidget& window, const QString& name) {
        // Lets pending layout and paint events run, so that the grab shows the state the test has
        // just set.
        QTest::qWait(150);
        window.grab().save(outputDir() + "/" + name + ".png");
    }
    host::CaptionPacketGate gate;
    host::MpvInternalSoundChannel sounds{QStringLiteral("null")};
};

TEST_F(PlayerScreenPictureTest, CaptionsShowOverThePlayerAtTheirTime) {
    if (!hasGlDisplay()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    // Both caption settings are made before the screen opens, so its caption engine finds them
    // switched on from the start.
    setSubtitleModeToSP(SubtitleMode::lang1);
    setTextsuperModeToSP(SubtitleMode::lang1);
    sim.setLiveReadyDelayMs(0);
    sim.setLiveTransportStream(true);
    playLive({channel("tr1")}, "tr1");
    QWidget window;
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VideoPlayerScreen* screen = open(&window);
    ASSERT_TRUE(screen->captions() && screen->captions()->engine());
    // The caption layer lies over the screen's video view.
    auto* layer = screen->findChild<SubtitleOverlay*>("subtitleOverlay");
    ASSERT_TRUE(layer);
    // Lying in the video layer and not directly on the screen, the captions cover exactly the
    // picture's area, as the size check below confirms.
    EXPECT_EQ(layer->parentWidget(), screen->videoLayer());

    std::vector<std::pair<qint64, qint64>> shows;  // (player position, newest released pts)
    // Starts below any real time, so a caption shown before the first packet is recorded with -1.
    qint64 newest = -1;
    QObject::connect(&gate, &host::SubtitleMetadataChannel::event, &window,
                     [&](const QVariant& e) { newest = e.toMap().value("ptsMs").toLongLong(); });
    // Notes both times at the moment a caption appears. Notifications without a caption, or while
    // no controller exists, are passed over.
    screen->captions()->engine()->frameNotifier().listen(&window, [&](const auto& f) {
        const auto c = screen->session().controller();
        if (f && c) shows.push_back({c->value().positionMs, newest});
    });
    ASSERT_TRUE(waitUntil([&] { return !shows.empty(); }, kPictureLimit));
    // A caption must wait for the picture: one stamped 5000 ms may appear at position 5000 or
    // later, but at 4200 it would fail here.
    for (const auto& [position, pts] : shows) EXPECT_GE(position, pts);
    ASSERT_TRUE(waitUntil([&] { return layer->paints() > 0; }));
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->size(), screen->videoLayer()->size());
    shot(window, "player_captions");

    // A seek drops what was held for the old position; the stream goes on.
    screen->notifySeekStarted();
    delete screen;
    EXPECT_EQ(registry.count(), 0);
}

// Closing a screen that shows a picture: its player's video is taken down after the screen
// has gone, the view waiting for it in the window, out of sight, and going itself once done.
TEST_F(PlayerScreenPictureTest, AClosedScreenLeavesItsPictureToTheWindowUntilItIsDown) {
    if (!hasGlDisplay()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    sim.setLiveReadyDelayMs(0);
    playLive({channel("tr1")}, "tr1");
    QWidget window;
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VideoPlayerScreen* screen = open(&window);
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, kPictureLimit));
    // The view must really have drawn, or there would be no picture for it to take down after the
    // close.
    ASSERT_TRUE(
        waitUntil([&] { return screen->videoView()->framesRendered() > 5; }, kPictureLimit));
    // A QPointer turns null by itself when the view is destroyed, so it can be asked safely both
    // after the screen has gone and while waiting for the view to delete itself.
    const QPointer<host::MpvVideoView> view = screen->videoView();
    delete screen;
    EXPECT_EQ(registry.count(), 0);
    ASSERT_TRUE(view) << "the view went with the screen, its picture freed on the spot";
    // The view has moved from the screen to the window and waits there hidden with its one player.
    // The registry is already empty by now, so it does not count a player that is only being taken
    // down.
    EXPECT_EQ(view->parentWidget(), &window);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->retiringPlayers(), 1);
    ASSERT_TRUE(waitUntil([&] { return !view; }));
    shot(window, "player_closed");
}

TEST_F(PlayerScreenPictureTest, WhatThePlayerShowsInEachState) {
    if (!hasGlDisplay()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    // Long enough to photograph the tuning indicator, which takes 150 ms, and short enough that
    // the same screen goes on to play.
    sim.setLiveReadyDelayMs(2500);
    QVariantMap ch = channel("tr1");
    ch["title"] = QStringLiteral("ニュース7");
    ch["channel_name"] = QStringLiteral("テストテレビ");
    playLive({ch}, "tr1");
    QWidget window;
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VideoPlayerScreen* screen = open(&window);
    ASSERT_TRUE(waitUntil([&] { return screen->session().isTuning(); }));
    EXPECT_TRUE(screen->tuningIndicator()->isVisible());
    shot(window, "player_tuning");

    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, kPictureLimit));
    ASSERT_TRUE(
        waitUntil([&] { return screen->videoView()->framesRendered() > 5; }, kPictureLimit));
    EXPECT_FALSE(screen->tuningIndicator()->isVisible());
    shot(window, "player_playing");
    screen->controls().showControls();
    shot(window, "player_controls");
    screen->controls().openHelp();
    EXPECT_TRUE(screen->helpOverlay()->isVisible());
    shot(window, "player_help");
    // The help is closed along with the controls, although nothing asks for it directly.
    screen->controls().hideControls();
    EXPECT_FALSE(screen->helpOverlay()->isVisible());

    // Buffering is announced by hand instead of by slowing the stream. The state follows the event
    // with a delay, hence the wait.
    scope->read(videoEventProvider).emitEvent(VideoEvent::bufferingStarted());
    ASSERT_TRUE(waitUntil([&] { return scope->read(bufferingStateProvider).value(); }));
    shot(window, "player_buffering");
    // Ends the buffering again, so that its sign does not run into the pictures of the next
    // states.
    scope->read(videoEventProvider).emitEvent(VideoEvent::bufferingEnded());

    // Given to the provider directly, so no tuner has to fail for the notice to appear. The box is
    // then closed with its own button, as a person would do it.
    scope->read(tunerStateProvider).notify(0x8002F023, true);
    ASSERT_TRUE(waitUntil([&] { return screen->noticeBox()->isVisible(); }));
    shot(window, "player_notice_pin");
    QTest::mouseClick(screen->noticeBox()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->noticeBox()->isVisible());

    // An error: the stream recovers by itself; meanwhile the notice says so.
    scope->read(videoEventProvider).emitEvent(VideoEvent::videoError(VideoErrorCategory::network));
    shot(window, "player_recovering");
    // The test only reports the error and sends nothing further; the stream has to become ready
    // again through the player's own recovery.
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, kPictureLimit));

    window.resize(540, 960);
    // No layout ties the screen to the window, so its size has to follow by hand. At 540x960 it is
    // taller than wide and counts as portrait.
    screen->setGeometry(window.rect());
    EXPECT_TRUE(screen->isPortrait());
    shot(window, "player_portrait");
    delete screen;

    window.resize(1280, 720);
    // The edition is handed over when the screen is created, so this state needs a new screen,
    // opened after the old one has gone.
    screen = open(&window, AppEnv{true, false});
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, kPictureLimit));
    ASSERT_TRUE(
        waitUntil([&] { return screen->videoView()->framesRendered() > 5; }, kPictureLimit));
    screen->controls().showControls();
    shot(window, "player_tv_edition");
    delete screen;
}

}  // namespace
