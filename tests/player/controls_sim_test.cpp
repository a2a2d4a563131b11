// The controls bar on the real engine against the simulated tuner: a quality chosen from
// outside re-tunes with the stored quality; chapter thumbnails are fetched once per path.

#include "../playback/playback_fixture.h"
#include "../ui/ui_test_util.h"

#include "connection/connection_providers.h"
#include "player/controls_bar.h"
#include "player/controls_engine.h"
#include "player/video_player_screen.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Drives the player's controls bar with real clicks and keys and checks the outcome in what the
// simulated tuner was asked for and in the player's state. The first two tests start a session
// themselves and lay a bar over it, one with the engine's seek source, the other with a stub that
// supplies chosen chapters. The last lets a whole player screen build its own session and bar,
// then follows menu state and chapters between them. Playback and fetches finish on the event
// loop, so results are awaited before they are checked, and request counts are read against a
// known starting point.
class ControlsSimTest : public PlaybackFixture {
  protected:
    // The window takes its child bar with it, so the bar is gone before the fixture tears down the
    // scope and session it was built on.
    void TearDown() override {
        win.reset();
        PlaybackFixture::TearDown();
    }
    std::unique_ptr<QWidget> win;
};

// A seek source with chapters and thumbnail names, the rest of the session's.
class ChapterSeek final : public SeekPositions {
  public:
    // Matched by position with `names`: the third cue's card is the one that gets the third name.
    QList<ChapterCue> cues;
    QStringList names;
    [[nodiscard]] qint64 liveWindowStartMs() const override { return 0; }
    [[nodiscard]] qint64 liveWindowEndMs() const override { return 0; }
    [[nodiscard]] qint64 liveTargetMs() const override { return 0; }
    [[nodiscard]] double liveDisplayedSliderMs() const override { return 0; }
    [[nodiscard]] std::optional<double> livePendingSliderMs() const override { return {}; }
    [[nodiscard]] double liveSliderMsFromTargetMs(qint64) const override { return 0; }
    void setLivePending(double) override {}
    void setLiveTarget(qint64) override {}
    void setPositionMs(qint64) override {}
    [[nodiscard]] bool isChaseVod() const override { return false; }
    [[nodiscard]] double recMaxSec() const override { return 0; }
    [[nodiscard]] qint64 recLenMs() const override { return 0; }
    [[nodiscard]] double vodDisplayedSec() const override { return 0; }
    [[nodiscard]] double vodDisplayedClampedSec() const override { return 0; }
    // The futures here are already finished, so a caller that waits for a seek pause or a seek
    // goes on without delay.
    Future<void> ensureBeginSeekPauseStarted() override { return makeReadyFuture(); }
    Future<void> endSeekPause() override { return makeReadyFuture(); }
    void onChangeStart(bool, double) override {}
    void onChanged(bool, double) override {}
    void onChangeEnd(bool, double) override {}
    Future<void> onKeySeekTo(double) override { return makeReadyFuture(); }
    void onKeyRepeatSeekStart(double) override {}
    void onKeyRepeatSeek(double) override {}
    void onKeyRepeatSeekEnd(double) override {}
    void seekVodFromUi(double) override {}
    Future<void> nativeSeekTo(int, qint64) override { return makeReadyFuture(); }
    void onTaskStart() override {}
    void onTaskFinish() override {}
    // Empty although `cues` is filled: chapters reach the menu through chapters(), and this list
    // would be a second source to keep in step.
    [[nodiscard]] QList<double> chapterStartFractions() const override { return {}; }
    [[nodiscard]] QList<QPair<double, double>> highlightRanges() const override { return {}; }
    [[nodiscard]] QList<ChapterCue> chapters() const override { return cues; }
    [[nodiscard]] QStringList chapterThumbnails() const override { return names; }
};

TEST_F(ControlsSimTest, EcoFromOutsideIsStoredAndRetunes) {
    // Set before the session starts, so the first tune already counts as one from outside.
    scope->read(outsideConnectProvider).set(true);
    // The pairing carries this installation's own id and an expiry 30 days ahead, so it cannot run
    // out during the test.
    scope->read(pairingListProvider)
        .set({{"me", AppPreferences::instance().getOrCreateId(),
               QDateTime::currentDateTimeUtc().addDays(30)}});
    playLive({channel("tr1"), channel("tr2")}, "tr1");
    makeSession();
    (void)session->startNewPlayback();
    // The choice has to meet a stream that is really playing. The one request seen by then is the
    // baseline for the second tune below.
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    ASSERT_EQ(sim.requestsTo("/live/tr1").size(), 1);

    win = makeWindow(1280, 720);
    SessionControlsPlayback playback(*scope, *session);
    EngineSeekPositions seek(*scope, *session);
    // Owned by `win` through Qt's parent link, so it is never deleted by hand.
    auto* bar = new PlayerControlsBar(*scope, &playback, &seek, {}, win.get());
    bar->setGeometry(win->rect());
    bar->show();
    settle();
    EXPECT_TRUE(bar->slider()->isVisible());
    bar->setMenuState(MenuState::setting);
    QTest::mouseClick(bar->settingsMenu()->entry(0), Qt::LeftButton);
    settle();
    // The click on the first settings entry must have opened a sheet; the tiles below are read
    // through this pointer.
    ASSERT_TRUE(bar->openSheet());
    ASSERT_EQ(bar->openSheet()->tiles().size(), 4);
    QTest::mouseClick(bar->openSheet()->tiles()[3], Qt::LeftButton);
    // Checked straight after the click without a wait, so the preference must be written within
    // the click and not after the new tune.
    EXPECT_EQ(AppPreferences::instance().defaultOutsideLiveQuality(), 8);
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/live/tr1").size() == 2; }, 20s));
    // Index 1 is the tune made after the choice. The closing & pins the whole value: a longer
    // quality name with the same beginning would not match.
    EXPECT_TRUE(sim.requestsTo("/live/tr1")[1].query.startsWith("quality=TC-LOW-4-RES&"));
}

TEST_F(ControlsSimTest, ChapterThumbnailsAreFetchedOncePerPath) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    makeSession();
    // The first thumbnail's name from the recording's thumbnail list.
    QNetworkAccessManager nam;
    // The name is read from the list the simulator serves, so the test does not depend on how its
    // thumbnails are named.
    QNetworkReply* vtt =
        nam.get(QNetworkRequest(QUrl(base() + "/rec/1001/thumbnails/thumbnails.vtt")));
    ASSERT_TRUE(waitUntil([&] { return vtt->isFinished(); }));
    QString first;
    for (const QString& line : QString::fromUtf8(vtt->readAll()).split('\n'))
        if (line.endsWith(".jpg")) {
            first = line.trimmed();
            break;
        }
    vtt->deleteLater();
    // With an empty name the paths below would point at the folder, and the counts would say
    // nothing about a picture.
    ASSERT_FALSE(first.isEmpty());
    session->setProgramList({rec});

    win = makeWindow(1280, 720);
    SessionControlsPlayback playback(*scope, *session);
    ChapterSeek seek;
    // Three chapters without gaps, each 60'000'000 wide and starting where the one before ends.
    seek.cues = {{0, 60'000'000, QStringLiteral("オープニング")},
                 {60'000'000, 120'000'000, QStringLiteral("本編")},
                 {120'000'000, 180'000'000, QStringLiteral("エンディング")}};
    // Two cards share one path and the third names a file that does not exist: three cards, but
    // two distinct paths to download.
    seek.names = {first, first, QStringLiteral("missing.jpg")};
    auto* bar = new PlayerControlsBar(*scope, &playback, &seek, {}, win.get());
    bar->setGeometry(win->rect());
    bar->show();
    // Requests made so far, such as the test's own for the list, are dropped, so the counts below
    // begin with the opening of the menu.
    sim.clearRequests();
    bar->setMenuState(MenuState::chapter);
    ChapterMenu* menu = bar->chapterMenu();
    ASSERT_TRUE(menu);
    // Loading ends on failure as well as on success, so the wait also finishes for the missing
    // picture.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* c : menu->cards())
            if (c->thumbnailLoading()) return false;
        return true;
    }));
    EXPECT_FALSE(menu->cards()[0]->thumbnailBroken());
    EXPECT_TRUE(menu->cards()[2]->thumbnailBroken());
    saveShot(win.get(), "controls_chapter_thumbnails");
    // Built again: nothing fetched again, the failure not retried.
    bar->setMenuState(MenuState::none);
    bar->setMenuState(MenuState::chapter);
    ASSERT_TRUE(waitUntil([&] {
        // Asks the bar for its menu again instead of using `menu`, which points at the one from
        // the first opening.
        for (auto* c : bar->chapterMenu()->cards())
            if (c->thumbnailLoading()) return false;
        return true;
    }));
    // Two cards with this path in two openings make four uses, yet one request.
    EXPECT_EQ(sim.requestsTo("/rec/1001/thumbnails/" + first).size(), 1);
    EXPECT_EQ(sim.requestsTo("/rec/1001/thumbnails/missing.jpg").size(), 1);
    // One download per distinct path, the failed one included: `first` and missing.jpg make 2.
    EXPECT_EQ(bar->thumbnailCache().downloadsStarted(), 2);
    // The failure is remembered with the path, so the rebuilt card shows as broken without asking
    // the server.
    EXPECT_TRUE(bar->chapterMenu()->cards()[2]->thumbnailBroken());
}

TEST_F(ControlsSimTest, TheScreenShowsTheBarAndSharesItsMenuState) {
    const QVariantMap rec = recording(1001, "rec", 0);
    playRecording({rec}, rec, false);
    QWidget host;
    host.resize(1280, 720);
    VideoPlayerScreenParams params;
    // No makeSession() here: the screen creates the session that screen->session() returns.
    auto* screen =
        new VideoPlayerScreen(*scope, std::move(params), {false, false, &registry}, &host);
    screen->resize(1280, 720);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, 20s));
    auto* bar = qobject_cast<PlayerControlsBar*>(screen->controlsBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), screen->controlsOverlay());
    screen->controls().showControls();
    settle();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->slider()->isVisible());
    // Awaited, since the screen's copy of the height may follow the bar's only after a layout
    // pass.
    EXPECT_TRUE(waitUntil([&] { return screen->bottomPanelHeight() == bar->bottomPanelHeight(); }));
    // "設定" opens the settings menu, which holds the controls up; hiding them closes it.
    ASSERT_TRUE(screen->controls().controlsVisible());
    // A click on a disabled button would be swallowed, and the menu check below would fail for the
    // wrong reason.
    ASSERT_TRUE(bar->menuButton(BottomSetting::setting)->isEnabled());
    QTest::mouseClick(bar->menuButton(BottomSetting::setting), Qt::LeftButton);
    settle();
    // Clicked on the bar, read from the screen's controls. The close further down goes the other
    // way: hidden through the controls, read from the bar.
    EXPECT_EQ(screen->controls().menuState(), MenuState::setting);
    EXPECT_TRUE(screen->controls().blocksAutoHide());
    saveShot(&host, "controls_in_screen");
    screen->controls().hideControls(false);
    settle();
    EXPECT_EQ(bar->menuState(), MenuState::none);
    // The engine's chapters reach the slider and the chapter menu, its thumbnails too.
    screen->controls().showControls();
    settle();
    auto& nav = screen->session().navigation();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* shape = std::get_if<ChapterMarkerSliderTrackShape>(&bar->slider()->shape());
            // Two empty lists are equal too, so without the check for content this would pass
            // before any chapter had loaded.
            return shape && !shape->chapterStarts.isEmpty() &&
                   shape->chapterStarts == nav.chapterStartPositions();
        },
        10s));
    bar->setMenuState(MenuState::chapter);
    ASSERT_TRUE(bar->chapterMenu());
    ASSERT_EQ(bar->chapterMenu()->cards().size(), nav.state().value().chapters->size());
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* c : bar->chapterMenu()->cards())
                if (c->thumbnailLoading()) return false;
            return true;
        },
        10s));
    EXPECT_FALSE(bar->chapterMenu()->cards()[0]->thumbnailBroken());
    saveShot(&host, "controls_in_screen_chapters");
    bar->setMenuState(MenuState::none);
    // An arrow key on the slider seeks the real player 15 s on.
    bar->slider()->setFocus();
    QTest::keyClick(bar->slider(), Qt::Key_Right);
    // 14000 leaves a second of room below the 15 s step for a seek that lands a little early.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->session().controller()->value().positionMs >= 14000; }, 10s));
    // The centre button pauses the real player.
    screen->controls().showControls();
    settle();
    // The button toggles, so playback must be running again after the seek; a click on a paused
    // player would start it instead.
    ASSERT_TRUE(waitUntil([&] { return screen->session().controller()->value().isPlaying; }));
    QTest::mouseClick(bar->centerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->session().controller()->value().isPlaying; }));
    // Deleted while `host` and the scope still stand. Qt takes it out of the host's children, so
    // the host does not delete it a second time.
    delete screen;
}

}  // namespace
