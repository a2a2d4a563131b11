// The player screen as a person sees it: a live channel opened from the entry, shown by the
// desktop overlay, closed by its close. With a picture: needs OpenGL, so under xvfb-run.

#include "../playback/playback_fixture.h"

#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "player/player_overlay_view.h"
#include "player/video_player_screen.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

class VideoPlayerScreenTest : public PlaybackFixture {
  protected:
    static bool hasGl() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }
};

TEST_F(VideoPlayerScreenTest, ALiveChannelPlaysInTheOverlayAndItsCloseEndsIt) {
    if (!hasGl()) GTEST_SKIP() << "needs OpenGL (run under xvfb-run)";
    QWidget window;
    window.resize(1280, 720);
    auto* overlay = new PlayerOverlayView(*scope, {true, false, &registry}, &window);
    overlay->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    OpenPlayerRequest request;
    request.isLive = true;
    request.url = base() + "/live/tr1";
    request.liveId = "tr1";
    request.streamingUrl = base() + "/static/default_live/master.m3u8";
    request.urlList = {channel("tr1"), channel("tr2")};
    PlayerEntryHooks hooks;
    int events = 0;
    hooks.sendEvent = [&](const QString& name, WaveSource, const QList<QVariantMap>&,
                          const QString&) { events += name == "live_play" ? 1 : 0; };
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
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }, 20s));
    ASSERT_TRUE(screen->videoView());
    ASSERT_TRUE(waitUntil([&] { return screen->videoView()->framesRendered() > 5; }, 10s));
    const QImage shot = screen->videoView()->grabFramebuffer();
    ASSERT_FALSE(shot.isNull());
    shot.save(outputDir() + "/player_live_channel.png");
    window.grab().save(outputDir() + "/player_window.png");
    // The picture is the test pattern, not a black view.
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(centre.red() + centre.green() + centre.blue(), 60);

    // Escape outside full screen leaves the desktop player open; its close ends it.
    QTest::keyClick(screen, Qt::Key_Escape);
    QTest::qWait(100);
    ASSERT_EQ(overlay->screen(), screen);
    screen->close();
    ASSERT_TRUE(waitUntil([&] { return overlay->screen() == nullptr; }));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(scope->read(videoInfoProvider).value().videoUrl.isEmpty());
    EXPECT_EQ(scope->read(playerOverlayProvider).value().mode, VideoPlayerMode::hidden);
    EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating());
    EXPECT_EQ(registry.count(), 0);
}

TEST_F(VideoPlayerScreenTest, WithoutPictureTheScreenStillPlaysAndDisposesItsPlayer) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    QWidget window;
    auto* screen = new VideoPlayerScreen(*scope, {}, {false, false, &registry}, &window);
    int frames = 0;
    QObject::connect(&screen->session(), &PlaybackSession::firstFrame, &window, [&] { ++frames; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }, 20s));
    EXPECT_EQ(registry.count(), 1);
    delete screen;
    EXPECT_EQ(registry.count(), 0);
    EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating());
}

}  // namespace
