// The overlay host as a person uses it, against the simulated tuner with real players
// without picture: the swipe and the PiP button into the mini player, the mini window's
// drags, docking and closing, the hand-back without a new tune, and the mini player's
// supervision. The thresholds are tables of gestures.

#include "../playback/playback_fixture.h"

#include "connection/connection_providers.h"
#include "core/err_message.h"
#include "playback/video_info_state.h"
#include "player/mini_supervision.h"
#include "player/overlay_geometry.h"
#include "player/player_overlay.h"
#include "player/player_overlay_controller.h"
#include "player/video_player_screen.h"
#include "store/db/database_service.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;
using overlay::Area;
using overlay::HiddenEdge;

namespace {

// ---- geometry ------------------------------------------------------------------------------

TEST(OverlayGeometry, MiniWidthFollowsTheWindowUpTo240) {
    // The expected values come from one rule: 24 px less than the area, capped at 240. So 200
    // gives 176, 263 gives 239, 264 just reaches 240 and 1280 stays there.
    struct Case {
        double W;
        double w;
    };
    for (const Case& c : {Case{200, 176}, Case{263, 239}, Case{264, 240}, Case{1280, 240}}) {
        const Area a{QSizeF(c.W, 800)};
        EXPECT_DOUBLE_EQ(overlay::miniSize(a).width(), c.w) << c.W;
        // The height depends on the width alone and not on the 800 px of the area: 176 wide gives
        // 99 high, 240 wide gives 135.
        EXPECT_DOUBLE_EQ(overlay::miniSize(a).height(), c.w * 9 / 16) << c.W;
    }
    // A window too narrow pins the mini player at x = 12.
    EXPECT_EQ(overlay::clampOffset({400, 100}, Area{QSizeF(20, 800)}).x(), 12);
}

// Both decisions take the raw, unclamped position of the drag, because the clamped one could never
// show how far past a limit the pointer went. They also take where the drag began, so a window
// merely pulled across the whole area neither closes nor docks.
TEST(OverlayGeometry, ClosingPastTheBottomAndDockingAtTheSides) {
    const Area a{QSizeF(1280, 720)};
    const double mx = overlay::maxX(a);
    const double my = overlay::maxY(a);
    // The three flags say whether the drag began at the left, the right and the bottom limit, in
    // that order. An empty start means it began away from those limits.
    const overlay::DragStart bottom{false, false, true};
    const overlay::DragStart bottomRight{false, true, true};
    struct Case {
        const char* what;
        overlay::DragStart start;
        QPointF raw;
        QPointF v;
        bool closes;
    };
    // The rows come in pairs around a limit. Distance has to exceed 48 px, so 49 closes and 48
    // does not, while the fling limit is inclusive, so 900 closes and 899 does not. A drag that is
    // further past the side than the bottom, or faster sideways than down, is not a closing one.
    const Case cases[] = {
        {"49 px below", bottom, {600, my + 49}, {}, true},
        {"48 px below", bottom, {600, my + 48}, {}, false},
        {"49 below, 60 past the side", bottomRight, {mx + 60, my + 49}, {}, false},
        {"not begun at the bottom", {}, {600, my + 300}, {}, false},
        {"downward fling 900", bottom, {600, my}, {100, 900}, true},
        {"downward fling 899", bottom, {600, my}, {100, 899}, false},
        {"fling more sideways than down", bottom, {600, my}, {950, 900}, false},
    };
    for (const Case& c : cases) {
        // The third argument stands in for the clamped position: y is held at the bottom limit, so
        // the overshoot is raw y minus my, for example 49 in the first row.
        EXPECT_EQ(overlay::shouldCloseForBottomDrag(c.raw, c.v, {c.raw.x(), my}, c.start, a),
                  c.closes)
            << c.what;
    }
    struct Dock {
        const char* what;
        overlay::DragStart start;
        QPointF raw;
        QPointF v;
        // An empty optional means the window stays where it is and is not docked.
        std::optional<HiddenEdge> edge;
    };
    const overlay::DragStart left{true, false, false};
    const overlay::DragStart right{false, true, false};
    // Docking has the same two limits as closing, more than 48 px past the side or a fling of at
    // least 900, and works only at the side where the drag began. That is why the fastest fling
    // from the middle still gives no edge.
    const Dock docks[] = {
        {"49 past the left", left, {12 - 49, 300}, {}, HiddenEdge::left},
        {"48 past the left", left, {12 - 48, 300}, {}, std::nullopt},
        {"49 past the right", right, {mx + 49, 300}, {}, HiddenEdge::right},
        {"fling left 900 from the left", left, {12, 300}, {-900, 0}, HiddenEdge::left},
        {"fling left 899", left, {12, 300}, {-899, 0}, std::nullopt},
        {"fling right 900 from the middle", {}, {600, 300}, {900, 0}, std::nullopt},
        {"fling right 900 from the right", right, {mx, 300}, {900, 100}, HiddenEdge::right},
    };
    for (const Dock& d : docks)
        EXPECT_EQ(overlay::hiddenEdgeForDrag(d.raw, d.v, d.start, a), d.edge) << d.what;
}

// A glide needs a sideways speed of at least 450 here. Its length is 0.18 times the speed, so 450
// moves the window by 81 px, and the result is empty when there is nothing to glide.
TEST(OverlayGeometry, GlidesAreAtMost220PxAndNeedAFling) {
    const Area a{QSizeF(1280, 720)};
    const QPointF from(600, 300);
    EXPECT_FALSE(overlay::glideTarget(from, {449, 0}, a));
    // This has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(overlay::glideTarget(from, {450, 0}, a));
    EXPECT_NEAR(overlay::glideTarget(from, {450, 0}, a)->x(), 600 + 81, 1e-9);
    const QPointF far = *overlay::glideTarget(from, {3000, 0}, a);
    EXPECT_NEAR(far.x(), 820, 1e-9);  // 0.18 * 3000 = 540, cut to 220
    // Against a limit, a glide of less than a pixel does nothing.
    EXPECT_FALSE(overlay::glideTarget({overlay::maxX(a), 300}, {2000, 0}, a));
}

// The frame is a function of progress alone, from 0 at full size to 1 on the mini rectangle, so
// the same geometry serves a drag that follows the pointer and an animation.
TEST(OverlayGeometry, TheFullPlayerShrinksOntoTheMiniRectangle) {
    const Area a{QSizeF(1280, 720)};
    const QPointF p = overlay::bottomRightMini(a);
    const auto f0 = overlay::fullscreenFrame(0, p, a);
    EXPECT_EQ(f0.rect, QRectF(0, 0, 1280, 720));
    EXPECT_DOUBLE_EQ(f0.backdropOpacity, 1);
    const auto f1 = overlay::fullscreenFrame(1, p, a);
    EXPECT_NEAR(f1.rect.left(), p.x(), 1e-9);
    EXPECT_NEAR(f1.rect.width(), 240, 1e-9);
    EXPECT_NEAR(f1.rect.height(), 135, 1e-9);  // a 16:9 window lands exactly on it
    EXPECT_DOUBLE_EQ(f1.backdropOpacity, 0);
    EXPECT_DOUBLE_EQ(f1.cornerRadius, 10);
    // The swipe zone leaves out 80 px at the top and at the bottom, and both limits belong to the
    // zone: in a 720 px area y may run from 80 to 640.
    EXPECT_TRUE(overlay::swipeMayStart(80, a));
    EXPECT_FALSE(overlay::swipeMayStart(79, a));
    EXPECT_TRUE(overlay::swipeMayStart(640, a));
    EXPECT_FALSE(overlay::swipeMayStart(641, a));
}

// ---- the host ------------------------------------------------------------------------------

class PlayerOverlayTest : public PlaybackFixture {
  protected:
    // The database is closed and opened again in a fresh directory before the base fixture starts,
    // so that nothing a former test stored can reach the content list or the player. The host is
    // built last, since it takes the scope with its override already in place.
    void SetUp() override {
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("overlay-db"));
        PlaybackFixture::SetUp();
        // The heartbeat reports to the overlay while the mini player plays, as in the app.
        scope->overrideWith<HeartbeatManager>(heartbeatManagerProvider, [](ProviderScope& s) {
            // The default reporter is kept and just two hooks are replaced, so the other reports
            // go the way they do by default. The hooks copy a pointer to the scope, because they
            // run long after this factory has returned.
            HeartbeatReporter reporter = defaultHeartbeatReporter(s);
            ProviderScope* sc = &s;
            reporter.overlayIsMiniPlayer = [sc] {
                return sc->read(playerOverlayProvider).value().mode == VideoPlayerMode::pip;
            };
            reporter.setOverlayHeartbeatError = [sc] {
                // A failed heartbeat goes to the overlay's notifier and not to a screen, because
                // in mini mode the full player's screen no longer exists.
                sc->read(playerOverlayProvider).setHeartbeatError();
            };
            auto m = makeHeartbeatManager(s, std::move(reporter));
            m->setTimingForTests(300, 300);
            return m;
        });
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        // This button fills the window and is created before the host, so the host stacks above
        // it. Asking childAt for a point then tells whether the overlay takes input there or lets
        // it through to the app.
        below = new QPushButton(QStringLiteral("below"), window.get());
        below->setGeometry(window->rect());
        // The host is a child of the window, which deletes it. No layout manages it, so its
        // geometry is set by hand here and again after a resize in a test.
        host = new PlayerOverlayController(*scope, {false, false, &registry}, window.get());
        host->setGeometry(window->rect());
        window->show();
        dialogs = 0;
        // The window is the context object of the connection, so the handler is cut off when
        // TearDown destroys the window, before the base fixture takes the scope down.
        QObject::connect(&scope->read(dialogEventProvider), &NotifierBase::changed, window.get(),
                         [this] {
                             const quint32 code = scope->read(dialogEventProvider).value().code;
                             // Code 0 means no dialog and is not counted. The comma joins both
                             // effects under the one condition: the code is remembered and the
                             // count goes up.
                             if (code != 0) lastDialog = code, ++dialogs;
                         });
    }
    void TearDown() override {
        // The host goes first, while the scope it reads from still exists. Objects that were
        // handed to deleteLater need the explicit DeferredDelete pass, as no event loop runs here
        // to delete them. The base fixture and the database follow, in the reverse order of SetUp.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlaybackFixture::TearDown();
        store::DatabaseService::instance().closeForTests();
    }
    PlayerOverlayState state() const { return scope->read(playerOverlayProvider).value(); }
    int counter(const StateProvider<int>& p) const { return scope->read(p).value(); }
    // Writes readiness straight into the provider the host listens to, so a test can give or take
    // it at an exact point of a gesture. With a tune that completes, the player would write it
    // too.
    void setReady(bool ready) { scope->read(videoControllerReadyProvider).set(ready); }
    // A full player whose tune never completes: readiness is the test's.
    void openStalledFullscreen() {
        // The stall has to be set before playLive, or the tune could finish and make the player
        // ready on its own.
        sim.setLiveNeverCompletes(true);
        playLive({channel("tr1"), channel("tr2")}, "tr1");
        scope->read(playerOverlayProvider).openFullscreen(true);
        ASSERT_TRUE(waitUntil([&] { return host->screen() != nullptr; }));
        // The tune has begun (and set readiness false): from now on readiness is ours.
        ASSERT_TRUE(waitUntil([&] { return host->screen()->session().isTuning(); }));
    }
    // A mini player over a controller of its own.
    host::VideoPlayerControllerPtr openMini(PlayerSession session = {}) {
        // The session is optional, so a test of the window alone needs no programme. The caller
        // gets the shared pointer back and can still ask the controller whether it was disposed
        // after the overlay has let go of it. One pass of the event loop lets posted work run
        // before the test looks at the window.
        auto c = std::make_shared<host::MpvPlayerController>(
            base() + "/static/default_live/master.m3u8", host::MpvPlayerOptions{false, false},
            &registry);
        scope->read(playerOverlayProvider).openMini(c, "sid", {}, session);
        QCoreApplication::processEvents();
        return c;
    }
    // Opens through the entry, as a card does.
    void open(const OpenPlayerRequest& request) {
        PlayerEntryHooks hooks;
        // This hook joins the entry to the overlay: the entry decides whether the programme
        // changes and the notifier receives that flag with the request for full size.
        hooks.openFullscreen = [this](bool change) {
            scope->read(playerOverlayProvider).openFullscreen(change);
        };
        ASSERT_TRUE(openVideoPlayer(*scope, request, hooks));
    }
    OpenPlayerRequest liveRequest(const QString& key) const {
        OpenPlayerRequest r;
        r.isLive = true;
        // The url names the channel and is what the tests count at the simulated tuner. The
        // streaming url is the same playlist for each key, so tr1 and tr2 differ by their tune and
        // not by their picture. Both are in the list, which lets a test change from one to the
        // other.
        r.url = base() + "/live/" + key;
        r.liveId = key;
        r.streamingUrl = base() + "/static/default_live/master.m3u8";
        r.urlList = {channel("tr1"), channel("tr2")};
        return r;
    }
    OpenPlayerRequest recordingRequest(const QVariantMap& rec) const {
        OpenPlayerRequest r;
        r.isLive = false;
        r.url = rec.value("target_uri").toString();
        // The key goes through toString, so a map that holds an integer key gives the same text as
        // one that holds a string.
        r.keyId = rec.value("key").toString();
        r.urlList = {rec};
        return r;
    }
    // Plays until the first frame and swipes the player into the mini player.
    void playAndSwipeToMini() {
        ASSERT_TRUE(waitUntil([&] { return host->screen() != nullptr; }));
        // The long wait covers a real player opening a real stream. Swiping earlier would fail,
        // because a swipe without a ready controller is dropped at 12 px.
        ASSERT_TRUE(
            waitUntil([&] { return scope->read(videoControllerReadyProvider).value(); }, 20s));
        host->handleSwipeStart(300);
        // The updates are steps and not positions. The first 30 px pass the 12 px threshold and
        // begin the swipe, the next 200 bring it to 230, well over the 120 needed, so a release
        // without any speed is accepted.
        host->handleSwipeUpdate(30);
        host->handleSwipeUpdate(200);
        host->handleSwipeEnd(0);
        ASSERT_TRUE(waitUntil([&] { return state().mode == VideoPlayerMode::pip; }));
        // The mode changes before the full player's widget is gone. Without this second wait a
        // test could still find the old screen and take it for a new one.
        ASSERT_TRUE(waitUntil([&] { return host->screen() == nullptr; }));
    }
    // The picture is written for a person to look at; the tests do not compare it with anything.
    void save(const QString& name) { window->grab().save(outputDir() + "/" + name); }

    // The window owns the two widgets below it, so their raw pointers are valid from SetUp until
    // TearDown resets the window.
    std::unique_ptr<QWidget> window;
    QPushButton* below = nullptr;
    PlayerOverlayController* host = nullptr;
    int dialogs = 0;
    // Keeps the last code that was not 0, even after the dialog has been cleared. A test with
    // several causes has to set it back to 0 before each one.
    quint32 lastDialog = 0;
};

// The host covers the whole window, so hiding is what lets the centre of the window fall through
// to the button. The default wait for readiness is pinned here because the other tests replace it
// with short ones.
TEST_F(PlayerOverlayTest, HiddenItDrawsNothingAndTakesNoInput) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(window->childAt(640, 360), below);
    EXPECT_EQ(PlayerOverlayController::Timings{}.readyWaitMs, 15000);
}

TEST_F(PlayerOverlayTest, ASwipeStartsOnlyAwayFromTheEdgesAndAfter12PxDown) {
    openStalledFullscreen();
    EXPECT_EQ(window->childAt(640, 360) == below, false);  // the full player takes it all
    struct Case {
        double y;
        bool pending;
    };
    // The window is 720 px high, so the limits are those of the geometry test, now reached through
    // the host. Each case ends its drag, or the next start would meet one still pending.
    for (const Case& c : {Case{79, false}, Case{80, true}, Case{640, true}, Case{641, false}}) {
        host->handleSwipeStart(c.y);
        EXPECT_EQ(host->isSwipePending(), c.pending) << c.y;
        host->handleSwipeEnd(0);
    }
    // 5 down then 10 up ends the pending drag.
    setReady(true);
    // The sum counts, not the single step: 5 then -10 gives -5, and a drag that is above its start
    // is over. The later 20 px down cannot revive it, because a new drag needs a new start.
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(5);
    host->handleSwipeUpdate(-10);
    EXPECT_FALSE(host->isSwipePending());
    host->handleSwipeUpdate(20);
    EXPECT_FALSE(host->isSwiping());
    host->handleSwipeEnd(0);
    // 11 px is still pending; 12 px with a ready controller swipes and hides the controls once.
    const int hides = counter(hideVideoControlsSignalProvider);
    // 11 and 1 add up to exactly 12, so the threshold is inclusive. The signal is a counter, and
    // comparing it with the value from before shows that the 40 px that follow do not hide the
    // controls a second time.
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(11);
    EXPECT_TRUE(host->isSwipePending());
    host->handleSwipeUpdate(1);
    EXPECT_TRUE(host->isSwiping());
    EXPECT_EQ(counter(hideVideoControlsSignalProvider), hides + 1);
    host->handleSwipeUpdate(40);
    EXPECT_EQ(counter(hideVideoControlsSignalProvider), hides + 1);
    // A cancel returns the player with an animation, so the test waits for its end before it
    // starts the next drag.
    host->handleSwipeCancel();
    ASSERT_TRUE(waitUntil([&] { return !host->isSwiping(); }));
    // Without a ready controller, 12 px drops the drag.
    setReady(false);
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(12);
    EXPECT_FALSE(host->isSwiping());
    EXPECT_FALSE(host->isSwipePending());
}

// A release lands if the swipe covered at least 120 px or ends with a speed of at least 500.
// Either is enough: 30 px with 500 lands, 30 px with 499 and 119 px at rest do not.
TEST_F(PlayerOverlayTest, ReleasingASwipeReturnsOrLandsOnTheMiniRectangle) {
    openStalledFullscreen();
    struct Case {
        double distance;
        double velocity;
        bool lands;
    };
    for (const Case& c :
         {Case{119, 0, false}, Case{120, 0, true}, Case{30, 500, true}, Case{30, 499, false}}) {
        setReady(true);
        // The counter goes up over the loop, so each case compares it with its own starting value.
        const int requests = counter(swipeToPipRequestProvider);
        host->handleSwipeStart(300);
        // The first 12 px begin the swipe and the second step brings the sum to the case's
        // distance, for example 12 + 107 = 119.
        host->handleSwipeUpdate(12);
        host->handleSwipeUpdate(c.distance - 12);
        ASSERT_TRUE(host->isSwiping());
        // A blocked hand-over keeps the player in full mode for the next case.
        if (c.lands) setReady(true);
        host->handleSwipeEnd(c.velocity);
        if (c.lands) {
            EXPECT_EQ(counter(swipeToPipRequestProvider), requests + 1) << c.distance;
            // On landing the offset of the mini window is already set to the bottom right
            // rectangle. The mini window then appears where the player ended, without an animation
            // of its own.
            EXPECT_EQ(host->offset(), overlay::bottomRightMini(host->area()));
            EXPECT_TRUE(host->isSnapNoAnimation());
            EXPECT_NEAR(host->playerFrame().width(), 240, 0.5);
            save("overlay_swipe_landed.png");
            // No screen answers here (the tune stalls): put the player back by hand.
            host->handleSwipeCancel();
        } else {
            EXPECT_EQ(counter(swipeToPipRequestProvider), requests) << c.distance;
            // The return runs over 250 ms: it has not jumped back.
            EXPECT_TRUE(host->isSwiping()) << c.distance;
            EXPECT_GT(host->swipeDistance(), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return !host->isSwiping(); })) << c.distance;
        // The player has to fill the host again to the pixel. A remainder from one case would
        // falsify the distances of the next.
        EXPECT_EQ(host->playerFrame(), QRectF(host->rect()));
    }
}

TEST_F(PlayerOverlayTest, AnAcceptedSwipeWaitsForReadinessAtMostTheWait) {
    openStalledFullscreen();
    // The wait is shortened to 300 ms so that the first half can run into its end without holding
    // up the tests.
    host->setTimings({300});
    setReady(true);
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(150);
    // Readiness is taken away after the swipe has begun and before the release. Taken away
    // earlier, the swipe would be dropped at 12 px and never be accepted.
    setReady(false);
    const int requests = counter(swipeToPipRequestProvider);
    host->handleSwipeEnd(0);
    EXPECT_TRUE(host->isAwaitingReady());
    EXPECT_EQ(counter(swipeToPipRequestProvider), requests);
    // Not ready in time: back to full size.
    ASSERT_TRUE(waitUntil([&] { return !host->isAwaitingReady() && !host->isSwiping(); }));
    EXPECT_EQ(counter(swipeToPipRequestProvider), requests);
    // Readiness within the wait hands over.
    host->setTimings({5000});
    setReady(true);
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(150);
    setReady(false);
    host->handleSwipeEnd(0);
    // No event loop runs between this line and the checks, so the hand-over has to happen directly
    // in the change of the provider. The request goes out once.
    setReady(true);
    EXPECT_FALSE(host->isAwaitingReady());
    EXPECT_EQ(counter(swipeToPipRequestProvider), requests + 1);
}

TEST_F(PlayerOverlayTest, ThePipButtonShrinksOnlyAReadyPlayerNotDuringASwipe) {
    openStalledFullscreen();
    // The request is a counter and not a flag: raising it makes each press a change, so there is
    // nothing to reset between two presses.
    auto press = [&] {
        auto& b = scope->read(buttonToPipRequestProvider);
        b.set(b.value() + 1);
    };
    setReady(false);
    press();
    EXPECT_FALSE(host->isButtonPipAnimating());
    setReady(true);
    // 20 px put a swipe under way, and the press must not start a second movement of the same
    // player frame.
    host->handleSwipeStart(300);
    host->handleSwipeUpdate(20);
    press();
    EXPECT_FALSE(host->isButtonPipAnimating());
    host->handleSwipeCancel();
    ASSERT_TRUE(waitUntil([&] { return !host->isSwiping(); }));
    const int hides = counter(hideVideoControlsSignalProvider);
    const int requests = counter(swipeToPipRequestProvider);
    press();
    EXPECT_TRUE(host->isButtonPipAnimating());
    EXPECT_EQ(counter(hideVideoControlsSignalProvider), hides + 1);
    // A swipe cannot start while it runs.
    host->handleSwipeStart(300);
    EXPECT_FALSE(host->isSwipePending());
    // The request for the mini player comes at the end of the shrinking and not at the press, so
    // it has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return counter(swipeToPipRequestProvider) == requests + 1; }));
    // Readiness lost before the end: back to full size at once.
    scope->read(playerOverlayProvider).openFullscreen(false);
    auto& b = scope->read(buttonToPipRequestProvider);
    b.set(b.value() - 1);  // a decrease is a change as well
    EXPECT_TRUE(host->isButtonPipAnimating());
    setReady(false);
    ASSERT_TRUE(waitUntil([&] { return !host->isButtonPipAnimating(); }));
    // The count is still the one from the first press: a shrink that was broken off asks for no
    // mini player.
    EXPECT_EQ(counter(swipeToPipRequestProvider), requests + 1);
}

// The return value says whether the host used up the back action. When it is hidden or in the mini
// player it answers false, so back stays with the app beneath.
TEST_F(PlayerOverlayTest, BackIsConsumedOnlyAtFullSize) {
    EXPECT_FALSE(host->handleSystemBack());
    openStalledFullscreen();
    EXPECT_TRUE(host->handleSystemBack());
    (void)openMini();
    EXPECT_FALSE(host->handleSystemBack());
}

TEST_F(PlayerOverlayTest, TheMiniWindowDragsDocksGlidesAndClosesPastTheBottom) {
    (void)openMini();
    ASSERT_TRUE(host->miniWindow()->isVisible());
    EXPECT_EQ(host->miniWindow()->size(), QSize(240, 135));
    // This is where a mini player opened without a position of its own appears. The point (20,
    // 110) tested below lies just inside it.
    EXPECT_EQ(host->miniWindow()->pos(), QPoint(16, 100));
    // Only the mini window takes input.
    EXPECT_EQ(window->childAt(640, 360), below);
    EXPECT_NE(window->childAt(20, 110), below);
    save("overlay_mini.png");
    const Area a = host->area();
    const double mx = overlay::maxX(a);
    const double my = overlay::maxY(a);
    // Two drags are needed because the host notes at the start of a drag which limits it begins
    // at. The first places the window and ends without speed, and the second then begins exactly
    // at `from`, for example at the left limit for x = 12.
    auto dragTo = [&](QPointF from, QPointF by, QPointF v) {
        // Put the window at `from` first (a slow drag that glides nowhere).
        host->handleOverlayPanStart();
        host->handleOverlayPanUpdate(from - host->offset());
        host->handleOverlayPanEnd({});
        host->handleOverlayPanStart();
        host->handleOverlayPanUpdate(by);
        host->handleOverlayPanEnd(v);
    };
    // 48 px past the left stays, 49 docks.
    dragTo({12, 300}, {-48, 0}, {});
    EXPECT_FALSE(host->hiddenEdge());
    dragTo({12, 300}, {-49, 0}, {});
    ASSERT_EQ(host->hiddenEdge(), HiddenEdge::left);
    // The hidden edge is set at the release, while the window slides out and the tab grows to its
    // 28 px over time. Hence the check at once for the edge and the waits for the widgets.
    ASSERT_TRUE(waitUntil([&] { return !host->miniWindow()->isVisible(); }));
    EXPECT_TRUE(host->dockedTab()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return host->dockedTab()->width() == 28; }));
    EXPECT_EQ(host->dockedTab()->x(), 0);
    save("overlay_docked.png");
    // A tap on the tab brings it back at its old height.
    QTest::mouseClick(host->dockedTab(), Qt::LeftButton, {}, QPoint(14, 20));
    EXPECT_FALSE(host->hiddenEdge());
    // The window returns to the left limit, x = 12, and not to the -37 where the pointer let go.
    ASSERT_TRUE(waitUntil([&] { return host->miniWindow()->pos() == QPoint(12, 300); }));
    // A fling from the middle glides at most 220 px; a slow release stays.
    dragTo({500, 300}, {10, 0}, {449, 0});
    EXPECT_EQ(host->offset(), QPointF(510, 300));
    dragTo({500, 300}, {10, 0}, {3000, 0});
    EXPECT_TRUE(host->isMomentum());
    // The offset holds the target from the start, 510 + 220 = 730, while the window on the screen
    // is still gliding there.
    EXPECT_EQ(host->offset(), QPointF(730, 300));
    ASSERT_TRUE(waitUntil([&] { return !host->isMomentum(); }));
    // 49 px below and 60 past the right: not closed.
    dragTo({mx, my}, {60, 49}, {});
    EXPECT_EQ(state().mode, VideoPlayerMode::pip);
    // From the bottom limit 49 px down: closed, without a dialog.
    host->undock();
    dragTo({600, my}, {0, 49}, {});
    ASSERT_TRUE(waitUntil([&] { return state().mode == VideoPlayerMode::hidden; }));
    EXPECT_FALSE(host->isVisible());
    // The mode is hidden before the player is completely gone; the registry reaching 0 shows that
    // no player is left behind.
    ASSERT_TRUE(waitUntil([&] { return registry.count() == 0; }));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(PlayerOverlayTest, TheMiniWindowByPointerTapCloseAndResize) {
    auto c = openMini();
    MiniPlayerWindow* mini = host->miniWindow();
    // A pointer drag moves it.
    // Positions are given where the pointer is on the window as it was at the press.
    const QPoint start = mini->pos();
    // Mouse positions are relative to the mini window, which itself moves under the pointer.
    // Subtracting how far it has moved gives the right local point: once it has followed the first
    // step by (40, 30), the pointer at (180, 120) is at (140, 90) on the window.
    auto at = [&](QPoint p) { return p - (mini->pos() - start); };
    QTest::mousePress(mini, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseMove(mini, at(QPoint(140, 90)));
    QTest::mouseMove(mini, at(QPoint(180, 120)));
    // The pointer rests before it lets go, so the drag flings nothing however fast (or, on a
    // loaded machine, slowly) the moves came.
    spin(150ms);
    QTest::mouseRelease(mini, Qt::LeftButton, {}, at(QPoint(180, 120)));
    // The pointer went from (100, 60) to (180, 120), so the window moves by (80, 60) from its
    // first place at (16, 100), whatever the steps between.
    EXPECT_EQ(host->offset(), QPointF(16 + 80, 100 + 60));
    // Resizing the window re-clamps it.
    window->resize(400, 300);
    host->setGeometry(window->rect());
    QCoreApplication::processEvents();
    // The expected place is computed with the area after the resize. The offset of (96, 160) from
    // the drag is what gets clamped to it.
    EXPECT_EQ(host->offset(), overlay::clampOffset(QPointF(96, 160), host->area()));
    window->resize(1280, 720);
    host->setGeometry(window->rect());
    // The close button stops it without a dialog.
    QTest::mouseClick(mini->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state().mode == VideoPlayerMode::hidden; }));
    ASSERT_TRUE(waitUntil([&] { return c->isDisposed(); }));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(PlayerOverlayTest, MiniAndBackKeepTheTuneTheSessionAndTheController) {
    open(liveRequest("tr1"));
    playAndSwipeToMini();
    // The number of tunes is taken once the player is small and compared after the return: a new
    // request to /live/ would mean the stream had been opened again.
    const auto tunes = sim.requestsTo("/live/").size();
    const auto sessionId = scope->read(heartbeatManagerProvider).currentSessionId();
    ASSERT_TRUE(sessionId);
    // Holding the shared pointer lets the test compare identity later and ask for disposal after
    // the overlay has dropped its own.
    const host::VideoPlayerControllerPtr kept = state().controller;
    ASSERT_TRUE(kept);
    EXPECT_EQ(state().sessionId, *sessionId);
    ASSERT_TRUE(state().session);
    EXPECT_TRUE(state().session->isLive);
    EXPECT_EQ(state().session->liveId, QString("tr1"));
    EXPECT_FALSE(scope->read(videoInfoProvider).value().isFullscreen);
    EXPECT_TRUE(scope->read(heartbeatManagerProvider).isBeating());
    EXPECT_FALSE(kept->isDisposed());
    const qint64 before = kept->value().positionMs;
    save("overlay_live_in_mini.png");
    // Tap: full size again, growing out of the mini rectangle.
    QTest::mouseClick(host->miniWindow(), Qt::LeftButton, {}, QPoint(120, 70));
    ASSERT_EQ(state().mode, VideoPlayerMode::fullscreen);
    EXPECT_TRUE(host->isFullscreenEntering());
    host->handleSwipeStart(300);
    EXPECT_FALSE(host->isSwipePending());  // no swipe while it grows
    ASSERT_TRUE(waitUntil([&] { return !host->isFullscreenEntering(); }));
    ASSERT_TRUE(host->screen());
    // Pointer equality is the point of this test: the new screen adopts the very controller that
    // played in the mini window and does not open one of its own.
    ASSERT_TRUE(waitUntil([&] { return host->screen()->session().controller() == kept; }));
    EXPECT_TRUE(scope->read(videoControllerReadyProvider).value());
    EXPECT_EQ(scope->read(heartbeatManagerProvider).currentSessionId(), sessionId);
    EXPECT_EQ(host->screen()->session().sessionId(), *sessionId);
    // An unchanged controller could still have stopped. A position beyond the one noted in the
    // mini player shows that it plays on.
    ASSERT_TRUE(waitUntil([&] { return kept->value().positionMs > before; }));
    EXPECT_EQ(sim.requestsTo("/live/").size(), tunes);
    EXPECT_EQ(registry.count(), 1);
    // Closing after the round trip disposes through the overlay and stops the heartbeat.
    host->screen()->close();  // the controls bar's close
    ASSERT_TRUE(waitUntil([&] { return kept->isDisposed(); }));
    EXPECT_EQ(state().mode, VideoPlayerMode::hidden);
    EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating());
    ASSERT_TRUE(waitUntil([&] { return registry.count() == 0; }));
}

TEST_F(PlayerOverlayTest, F11PutsTheAppWindowInFullScreenUntilThePlayerShrinks) {
    open(liveRequest("tr1"));
    // The key goes to the screen widget, so it has to exist, and the stream has to be ready. The
    // window's state is waited for both on the way in and on the way out, as a window system may
    // apply it later.
    ASSERT_TRUE(waitUntil([&] { return host->screen() && host->screen()->streamReady(); }, 20s));
    QTest::keyClick(host->screen(), Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); }));
    playAndSwipeToMini();
    // The full player's end leaves the window's full screen.
    EXPECT_TRUE(waitUntil([&] { return !window->isFullScreen(); }));
}

TEST_F(PlayerOverlayTest, ARecordingKeepsItsPositionAndSpeedThroughTheMiniPlayer) {
    const QVariantMap rec = recording(1001);
    // The recording has to be in the content list before it is opened, as in the app, where the
    // card that opens it comes from there.
    scope->read(contentListProvider).set({rec});
    open(recordingRequest(rec));
    ASSERT_TRUE(waitUntil(
        [&] {
            return host->screen() && host->screen()->session().controller() &&
                   scope->read(videoControllerReadyProvider).value();
        },
        20s));
    host::VideoPlayerControllerPtr c = host->screen()->session().controller();
    (void)c->setPlaybackSpeed(1.5);
    // The speed is set on the controller and not on the session. The session checked below can
    // therefore have 1.5 only if the hand-over read it from the running player.
    ASSERT_TRUE(waitUntil([&] { return c->value().playbackSpeed == 1.5; }));
    auto& b = scope->read(buttonToPipRequestProvider);
    b.set(b.value() + 1);
    ASSERT_TRUE(waitUntil([&] { return state().mode == VideoPlayerMode::pip; }));
    ASSERT_TRUE(state().session);
    EXPECT_EQ(state().session->contentId, 1001);
    EXPECT_DOUBLE_EQ(state().session->speed, 1.5);
    EXPECT_GT(state().session->position.count(), 0);
    // Counts the requests for the recording's file, so that the check after the return shows the
    // file was not opened a second time.
    const auto opens = sim.requestsTo("/content/rec.000").size();
    scope->read(playerOverlayProvider).openFullscreen(false);
    ASSERT_TRUE(
        waitUntil([&] { return host->screen() && host->screen()->session().controller() == c; }));
    EXPECT_DOUBLE_EQ(c->value().playbackSpeed, 1.5);
    EXPECT_EQ(sim.requestsTo("/content/rec.000").size(), opens);
    // The new screen shows where the mini player was and loads the recording's highlights and
    // chapters again.
    PlaybackSession& back = host->screen()->session();
    // The position is compared with the one stored at the hand-over. Playback went on in between,
    // so it may be larger but not smaller.
    EXPECT_GE(back.seek().positionNotifier().value(), state().session->position.count());
    ASSERT_TRUE(waitUntil([&] {
        const NavigationState n = back.navigation().state().value();
        return n.highlights && n.chapters;
    }));
    EXPECT_FALSE(back.navigation().state().value().highlights->isEmpty());
    EXPECT_FALSE(back.navigation().state().value().chapters->isEmpty());
}

TEST_F(PlayerOverlayTest, EveryWayOutOfTheFullPlayerSavesTheRecordingAndEndsPlayback) {
    const QVariantMap rec = recording(1001);
    // Each way is a name for the failure message and an action on the open screen. The checks
    // after it are shared, so a further way out is one more row.
    struct Way {
        const char* what;
        std::function<void(VideoPlayerScreen*)> act;
    };
    const Way ways[] = {
        {"the controls bar's close",
         [](VideoPlayerScreen* s) {
             // The controls may have faded out by now, and a hidden or disabled button would
             // swallow the click without an effect.
             s->controls().showControls();
             auto* close = s->playerControlsBar()->findChild<QAbstractButton*>("close-button");
             ASSERT_TRUE(close);
             ASSERT_TRUE(waitUntil([&] { return close->isEnabled() && close->isVisible(); }));
             QTest::mouseClick(close, Qt::LeftButton);
         }},
        {"a fatal notice's close",
         [this](VideoPlayerScreen* s) {
             scope->read(tunerStateProvider).notify(0x9000FFFF, true, 0x1A);
             ASSERT_TRUE(waitUntil([&] { return s->noticeBox()->isVisible(); }));
             QTest::mouseClick(s->noticeBox()->closeButton(), Qt::LeftButton);
         }},
    };
    for (const Way& way : ways) {
        // Each way starts from a copy of the untouched recording. A position saved by the first
        // way could otherwise satisfy the check of the second.
        QVariantMap fresh = rec;
        scope->read(contentListProvider).set({fresh});
        open(recordingRequest(fresh));
        ASSERT_TRUE(waitUntil(
            [&] {
                return host->screen() && host->screen()->session().controller() &&
                       scope->read(videoControllerReadyProvider).value();
            },
            20s))
            << way.what;
        const host::VideoPlayerControllerPtr c = host->screen()->session().controller();
        // The player has to have moved on before it is closed, since the test then expects a saved
        // position greater than 0.
        ASSERT_TRUE(waitUntil([&] { return c->value().positionMs > 1000; }, 20s)) << way.what;
        ASSERT_TRUE(scope->read(heartbeatManagerProvider).isBeating()) << way.what;
        way.act(host->screen());
        ASSERT_TRUE(waitUntil([&] { return c->isDisposed(); })) << way.what;
        EXPECT_EQ(state().mode, VideoPlayerMode::hidden) << way.what;
        EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating()) << way.what;
        EXPECT_FALSE(scope->read(isVideoPlayingProvider).value()) << way.what;
        EXPECT_FALSE(scope->read(playingContentsIdProvider).value()) << way.what;
        EXPECT_FALSE(scope->read(videoEventProvider).value()) << way.what;
        EXPECT_TRUE(scope->read(videoInfoProvider).value().videoUrl.isEmpty()) << way.what;
        const auto list = scope->read(contentListProvider).value();
        // One entry means the saved position went into the existing recording and was not added as
        // a second one.
        ASSERT_EQ(list.size(), 1);
        EXPECT_GT(list[0].value("resume_position").toLongLong(), 0) << way.what;
        EXPECT_EQ(dialogs, 0) << way.what;
        // The next round waits for a screen that exists. If the old one were still there, that
        // wait would end at once on the wrong screen.
        ASSERT_TRUE(waitUntil([&] { return host->screen() == nullptr; }));
        // The same notice is withdrawn with false, so that it does not greet the next player.
        scope->read(tunerStateProvider).notify(0x9000FFFF, false, 0x1A);
    }
}

TEST_F(PlayerOverlayTest, AnotherProgrammeWhileMiniStartsAtFullSizeAndDisposesTheOld) {
    open(liveRequest("tr1"));
    playAndSwipeToMini();
    // Holding the old controller also keeps its address in use, so the comparison with the new one
    // further down cannot be fooled by a reused address.
    const host::VideoPlayerControllerPtr old = state().controller;
    open(liveRequest("tr2"));
    EXPECT_EQ(state().mode, VideoPlayerMode::fullscreen);
    EXPECT_TRUE(state().changeContents);
    ASSERT_TRUE(waitUntil([&] { return old->isDisposed(); }));
    // Exactly one request: the change of programme tunes once and not a second time when the
    // player returns to full size.
    ASSERT_TRUE(waitUntil([&] { return sim.requestsTo("/live/tr2").size() == 1; }, 20s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return host->screen() && host->screen()->session().controller() &&
                   host->screen()->session().controller() != old;
        },
        20s));
}

TEST_F(PlayerOverlayTest, HidingTheAppPausesTheMiniPlayerAndResumingPlaysOn) {
    open(liveRequest("tr1"));
    playAndSwipeToMini();
    const host::VideoPlayerControllerPtr c = state().controller;
    ASSERT_TRUE(waitUntil([&] { return c->value().isPlaying; }));
    // The state is handed to the host directly, so the test does not depend on a window system
    // really hiding the application.
    host->onApplicationStateChanged(Qt::ApplicationHidden);
    ASSERT_TRUE(waitUntil([&] { return !c->value().isPlaying; }));
    EXPECT_FALSE(scope->read(isVideoPlayingProvider).value());
    host->onApplicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return c->value().isPlaying; }));
    EXPECT_FALSE(c->isDisposed());
}

// ---- supervision ---------------------------------------------------------------------------

TEST_F(PlayerOverlayTest, ARecordingsVideoErrorStopsTheMiniPlayerAndSavesItsPosition) {
    const QVariantMap rec = recording(1001);
    scope->read(contentListProvider).set({rec});
    open(recordingRequest(rec));
    playAndSwipeToMini();
    const host::VideoPlayerControllerPtr c = state().controller;
    ASSERT_TRUE(waitUntil([&] { return c->value().positionMs > 1000; }, 20s));
    // A seek error never stops it.
    scope->read(videoEventProvider)
        .emitEvent(VideoEvent::videoError(VideoErrorCategory::seekError));
    QCoreApplication::processEvents();
    EXPECT_EQ(state().mode, VideoPlayerMode::pip);
    // The seek error is cleared first, so that the stream error stands alone as a new event.
    scope->read(videoEventProvider).clear();
    scope->read(videoEventProvider).emitEvent(VideoEvent::videoError(VideoErrorCategory::stream));
    // The code is there without a wait: the dialog is raised while the event is being emitted. The
    // disposal that follows takes its time and is waited for.
    EXPECT_EQ(lastDialog, kErrPlayerVideoErrOccurred);
    EXPECT_EQ(getErr(kErrPlayerVideoErrOccurred).title(), QString("視聴を停止しました"));
    ASSERT_TRUE(waitUntil([&] { return c->isDisposed(); }));
    EXPECT_EQ(state().mode, VideoPlayerMode::hidden);
    EXPECT_TRUE(scope->read(videoInfoProvider).value().videoUrl.isEmpty());
    const auto list = scope->read(contentListProvider).value();
    ASSERT_EQ(list.size(), 1);
    EXPECT_GT(list[0].value("resume_position").toLongLong(), 0);
}

// The session's isLive is what makes the difference to the test before: the same stream error
// neither stops the player nor shows a dialog.
TEST_F(PlayerOverlayTest, ALiveChannelsVideoErrorKeepsTheMiniPlayer) {
    PlayerSession live;
    live.isLive = true;
    auto c = openMini(live);
    scope->read(videoEventProvider).emitEvent(VideoEvent::videoError(VideoErrorCategory::stream));
    QCoreApplication::processEvents();
    EXPECT_EQ(state().mode, VideoPlayerMode::pip);
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(c->isDisposed());
}

TEST_F(PlayerOverlayTest, StandbyVolumeRatingAndHeartbeatStopTheMiniPlayerWithTheirCodes) {
    struct Case {
        const char* what;
        std::function<void()> cause;
        quint32 code;
    };
    // The session names content 1002, the key of the map below. That is how a change in the
    // content list can be matched to what is playing.
    PlayerSession chase;
    chase.contentId = 1002;
    chase.isChaseVod = true;
    // Content maps as the store keeps them: integer keys.
    auto content = [&](int rating) {
        QVariantMap m = recording(1002, "rec", std::nullopt, 0, rating);
        m.insert("key", qint64(1002));
        return m;
    };
    const QVariantMap rated = content(0);
    const QList<Case> cases = {
        {"standby", [&] { scope->read(krConnectionStateProvider).set(KrConnectionState::standby); },
         kErrTunerDisconnected},
        {"volume used up", [&] { scope->read(dovCloudDownloadFlowProvider).set(false); },
         kErrCloudRecDownloadOver},
        {"refused rating",
         [&] {
             // The lock level is set before the list changes, so that the rating of 15 is judged
             // against 12 when the new list arrives.
             ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::parentalLevel_12);
             scope->read(contentListProvider).set({content(15)});
         },
         kErrParentalRestricted},
    };
    for (const Case& c : cases) {
        // The three providers go back to harmless values before the mini player opens. This way
        // the cause is a real change, and what the case before left behind cannot stop the new
        // player.
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        scope->read(dovCloudDownloadFlowProvider).set(true);
        scope->read(contentListProvider).set({rated});
        auto controller = openMini(chase);
        lastDialog = 0;
        c.cause();
        EXPECT_EQ(lastDialog, c.code) << c.what;
        ASSERT_TRUE(waitUntil([&] { return controller->isDisposed(); })) << c.what;
        EXPECT_EQ(state().mode, VideoPlayerMode::hidden) << c.what;
    }
    // Other connection states and an accepted rating change do nothing.
    ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::unlimit);
    scope->read(contentListProvider).set({rated});
    auto controller = openMini(chase);
    lastDialog = 0;
    scope->read(krConnectionStateProvider).set(KrConnectionState::searching);
    scope->read(contentListProvider).set({content(15)});
    QCoreApplication::processEvents();
    EXPECT_EQ(lastDialog, 0u);
    EXPECT_EQ(state().mode, VideoPlayerMode::pip);
    (void)stopPinpPlay(*scope);
}

TEST_F(PlayerOverlayTest, ThreeFailedHeartbeatsOfARecordingStopTheMiniPlayer) {
    const QVariantMap rec = recording(1001);
    scope->read(contentListProvider).set({rec});
    open(recordingRequest(rec));
    // The collected events serve the failure message below, where they show what the player
    // reported instead of the expected code.
    QStringList events;
    QObject::connect(&scope->read(videoEventProvider), &NotifierBase::changed, window.get(), [&] {
        const auto& e = scope->read(videoEventProvider).value();
        if (e) events << e->kind + ":" + e->message().value_or("");
    });
    playAndSwipeToMini();
    const host::VideoPlayerControllerPtr c = state().controller;
    sim::HttpFault fail;
    fail.status = 500;
    // The fault is set once the player is small. Earlier failures would have been met by the full
    // player and not by the overlay.
    sim.setFault("/heartbeat", fail);
    ASSERT_TRUE(
        waitUntil([&] { return lastDialog == PlayerOverlayNotifier::kHeartbeatFailCode; }, 20s))
        << std::hex << lastDialog << " mode " << int(state().mode) << " beats "
        << sim.requestsTo("/heartbeat").size() << events.join("|").toStdString();
    ASSERT_TRUE(waitUntil([&] { return c->isDisposed(); }));
    EXPECT_EQ(state().mode, VideoPlayerMode::hidden);
    // A stopped mini player must end its heartbeat too, or the tuner would go on being told of a
    // session that nobody watches.
    EXPECT_FALSE(scope->read(heartbeatManagerProvider).isBeating());
}

}  // namespace
