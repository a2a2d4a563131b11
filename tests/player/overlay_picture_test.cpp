// The mini player's picture, as a person sees it: a live channel playing at full size is
// swiped into the mini window, whose own view shows the same stream, and tapped back to full
// size, without a new tune. Needs OpenGL: run under xvfb-run.

#include "../playback/playback_fixture.h"

#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "player/player_overlay_controller.h"
#include "player/video_player_screen.h"

#include <QGuiApplication>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

// A tune to its first pictures decodes and draws with software OpenGL: on a machine running
// many tests and builds at once that takes far longer than alone. Waits still end on their
// event; this only bounds a failure.
constexpr std::chrono::seconds kPictureLimit{90};

namespace {

bool hasGlDisplay() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

// The picture is the simulator's test pattern, not a black box: some bright pixels in the
// middle of the image.
bool showsPicture(const QImage& image) {
    if (image.isNull()) return false;
    int bright = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 4) {
        for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 4) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > 120) ++bright;
        }
    }
    return bright > 10;
}

class OverlayPictureTest : public PlaybackFixture {
  protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        host = new PlayerOverlayController(*scope, {true, false, &registry}, window.get());
        host->setGeometry(window->rect());
        window->show();
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlaybackFixture::TearDown();
    }
    PlayerOverlayState state() const { return scope->read(playerOverlayProvider).value(); }
    // Frames drawn by `view` from now on.
    static bool framesArrive(host::MpvVideoView* view, int count) {
        const qint64 from = view->framesRendered();
        return waitUntil([&] { return view->framesRendered() >= from + count; }, kPictureLimit);
    }

    void swipeToMini() {
        host->handleSwipeStart(300);
        host->handleSwipeUpdate(30);
        host->handleSwipeUpdate(200);
        host->handleSwipeEnd(0);
        ASSERT_TRUE(waitUntil([&] { return state().mode == VideoPlayerMode::pip; }));
        ASSERT_TRUE(waitUntil([&] { return host->screen() == nullptr; }));
        ASSERT_TRUE(host->miniWindow()->videoView());
    }

    std::unique_ptr<QWidget> window;
    PlayerOverlayController* host = nullptr;
};

TEST_F(OverlayPictureTest, TheMiniWindowShowsThePictureAndHandsItBack) {
    if (!hasGlDisplay()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playLive({channel("tr1"), channel("tr2")}, "tr1");
    scope->read(playerOverlayProvider).openFullscreen(true);
    ASSERT_TRUE(waitUntil([&] { return host->screen() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return scope->read(videoControllerReadyProvider).value(); },
                          kPictureLimit));
    VideoPlayerScreen* screen = host->screen();
    host::MpvVideoView* fullView = screen->videoView();
    ASSERT_TRUE(fullView);
    ASSERT_TRUE(framesArrive(fullView, 5));
    const auto tunes = sim.requestsTo("/live/").size();

    // Swiped down into the mini window: the view moves in with the controller and draws on
    // (its render context stays, so the picture does not wait for a keyframe).
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(30);
    host->handleSwipeUpdate(200);
    host->handleSwipeEnd(0);
    ASSERT_TRUE(waitUntil([&] { return state().mode == VideoPlayerMode::pip; }));
    ASSERT_TRUE(waitUntil([&] { return host->screen() == nullptr; }));
    MiniPlayerWindow* mini = host->miniWindow();
    ASSERT_TRUE(mini->isVisible());
    host::MpvVideoView* miniView = mini->videoView();
    ASSERT_TRUE(miniView);
    EXPECT_EQ(miniView, fullView);
    EXPECT_TRUE(miniView->isVisible());
    EXPECT_EQ(miniView->geometry(), mini->rect());
    EXPECT_EQ(miniView->controller(), state().controller.get());
    ASSERT_TRUE(framesArrive(miniView, 5));
    EXPECT_TRUE(miniView->hasRenderContext());
    const QImage shot = mini->grab().toImage();
    shot.save(outputDir() + "/overlay_mini_picture.png");
    window->grab().save(outputDir() + "/overlay_mini_picture_window.png");
    EXPECT_TRUE(showsPicture(shot));

    // Tapped back to full size: the new screen takes the view in and it draws on.
    QTest::mouseClick(mini, Qt::LeftButton, {}, QPoint(120, 70));
    ASSERT_TRUE(waitUntil([&] { return host->screen() && host->screen()->videoView(); }));
    host::MpvVideoView* back = host->screen()->videoView();
    EXPECT_EQ(back, miniView);
    EXPECT_FALSE(mini->videoView());
    ASSERT_TRUE(waitUntil([&] { return back->controller() == state().controller.get(); }));
    ASSERT_TRUE(framesArrive(back, 5));
    EXPECT_TRUE(back->hasRenderContext());
    ASSERT_TRUE(waitUntil([&] { return !host->isFullscreenEntering(); }));
    QImage full;
    const bool pictureBack = waitUntil(
        [&] {
            full = back->grabFramebuffer();
            return showsPicture(full);
        },
        10s);
    full.save(outputDir() + "/overlay_picture_back.png");
    EXPECT_TRUE(pictureBack);
    EXPECT_EQ(sim.requestsTo("/live/").size(), tunes);
}

TEST_F(OverlayPictureTest, AnotherProgrammeWhileMiniAndASecondTripKeepThePicture) {
    if (!hasGlDisplay()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    playLive({channel("tr1"), channel("tr2")}, "tr1");
    scope->read(playerOverlayProvider).openFullscreen(true);
    ASSERT_TRUE(waitUntil([&] { return scope->read(videoControllerReadyProvider).value(); },
                          kPictureLimit));
    swipeToMini();
    const host::VideoPlayerControllerPtr old = state().controller;
    ASSERT_TRUE(framesArrive(host->miniWindow()->videoView(), 5));

    // Another channel opened while mini: the full player takes the view in, the old
    // controller is disposed and the new one draws the new channel into it.
    playLive({channel("tr1"), channel("tr2")}, "tr2");
    scope->read(playerOverlayProvider).openFullscreen(true);
    ASSERT_TRUE(waitUntil([&] { return old->isDisposed(); }));
    ASSERT_TRUE(waitUntil(
        [&] {
            return host->screen() && host->screen()->session().controller() &&
                   host->screen()->session().controller() != old &&
                   scope->read(videoControllerReadyProvider).value();
        },
        20s));
    host::MpvVideoView* view = host->screen()->videoView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(framesArrive(view, 5));
    QImage full;
    EXPECT_TRUE(waitUntil(
        [&] {
            full = view->grabFramebuffer();
            return showsPicture(full);
        },
        10s));

    // A second trip into the mini window takes this screen's view along.
    swipeToMini();
    EXPECT_EQ(host->miniWindow()->videoView(), view);
    ASSERT_TRUE(framesArrive(view, 5));
    const QImage shot = host->miniWindow()->grab().toImage();
    shot.save(outputDir() + "/overlay_mini_second_trip.png");
    EXPECT_TRUE(showsPicture(shot));
}

}  // namespace
