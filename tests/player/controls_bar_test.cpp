// The controls bar as a person uses it: on the offscreen platform, by mouse and arrow keys,
// against stand-ins of the engine; screenshots go to the test output directory.

#include "controls_fakes.h"

#include "../ui/paint_recorder.h"
#include "../ui/ui_test_util.h"

#include "core/app_preferences.h"
#include "core/providers.h"
#include "playback/stream_setting_controller.h"
#include "playback/video_info_state.h"
#include "player/controls_bar.h"
#include "player/player_screen_state.h"
#include "tuner/tuner_providers.h"
#include "ui/size_ratio.h"

#include "dovur/v1/dovur.pb.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The bar's clock stands still at this moment, in milliseconds, through the nowMs hook. Programme
// starts written as an offset from it, such as kNow - 30'000, therefore give the same result
// however long a test runs.
constexpr qint64 kNow = 1'800'000'000'000;

class ControlsBarTest : public ::testing::Test {
  protected:
    // The preferences are one instance for the whole process, so they are pointed at a file in a
    // test directory before each test. Tests rely on starting with nothing stored: one checks that
    // the subtitle key is still absent after its current mode is chosen.
    void SetUp() override {
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        scope = std::make_unique<ProviderScope>();
        win = makeWindow(1280, 720);
    }
    void TearDown() override {
        bar = nullptr;
        win.reset();
        scope.reset();
    }
    // Sets the connection every time, so live() also puts a test back on the LAN. The service_id
    // of 1024 is the number the viewer ranking is matched on, and liveId is what a restart after a
    // change of quality must carry.
    void live(bool outside = false) {
        scope->read(outsideConnectProvider).set(outside);
        VideoInfoState info;
        info.isLive = true;
        info.videoUrl = "http://127.0.0.1:1/live/tr1";
        info.liveId = "tr1";
        info.contentId = 0;
        scope->read(videoInfoProvider).set(info);
        playback.item = {{"key", "tr1"}, {"service_id", 1024}, {"source", 1}};
    }
    // Differs from live() by isLive and a contentId other than 0. Chase playback is not set here:
    // a test adds it with seek.chase, on top of the same recording.
    void recording(bool highlight = false) {
        VideoInfoState info;
        info.isLive = false;
        info.contentId = 1001;
        info.videoUrl = "http://127.0.0.1:1/rec/1001/index.m3u8";
        info.isHighlightPlayback = highlight;
        scope->read(videoInfoProvider).set(info);
        playback.item = {{"key", "1001"}, {"target_uri", info.videoUrl}};
    }
    void make() {
        ControlsHooks hooks;
        hooks.nowMs = [] { return kNow; };
        hooks.toggleControls = [this] { ++toggles; };
        bar = new PlayerControlsBar(*scope, &playback, &seek, hooks, win.get());
        bar->setGeometry(win->rect());
        bar->show();
        ProgrammeTexts t;
        t.title = QStringLiteral("ニュース７");
        t.range = QStringLiteral("12/27(日) 19:00 - 19:30");
        t.shortRange = QStringLiteral("19:00 - 19:30");
        t.channelName = QStringLiteral("みなと総合");
        t.channelNumber = QStringLiteral("011");
        t.genre = QStringLiteral("ニュース／報道");
        t.description = QStringLiteral("きょうのニュースと天気。");
        bar->setProgrammeTexts(t);
        settle();
    }
    void shot(const QString& name) { saveShot(win.get(), name); }
    // A null widget ends just this helper, since ASSERT returns from the function it stands in.
    // The test itself carries on, so tests assert a sheet or menu on their own before they use it
    // further.
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Sends a press without its release, straight to the widget whether or not it has the focus.
    // With repeat set the event counts as auto-repeat, which is how a held key is played; such a
    // gesture stays open until keyUp() sends the release.
    void key(QWidget* w, int k, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(w, &e);
        settle();
    }
    void keyUp(QWidget* w, int k) {
        QKeyEvent e(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        settle();
    }

    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> win;
    FakePlayback playback;
    FakeSeek seek;
    PlayerControlsBar* bar = nullptr;
    int toggles = 0;
};

// Asks whether the widget would be visible if its window were, so the answer depends on hidden
// parents and not on the window really being on a screen. Null counts as not shown, so a false
// result does not tell a hidden part from one that was not built.
bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

TEST_F(ControlsBarTest, LiveBarHasTheRecordPlaceAndNoChapters) {
    live();
    seek.windowStart = 0;
    make();
    EXPECT_TRUE(shown(bar->recordSlot()));
    EXPECT_FALSE(shown(bar->menuButton(BottomSetting::chapter)));
    EXPECT_TRUE(shown(bar->liveHeader()));
    EXPECT_FALSE(shown(bar->positionRow()));
    EXPECT_TRUE(shown(bar->slider()));
    EXPECT_TRUE(shown(bar->programLabel()));
    // No ranking has been set in this test. A live bar then reads "0", while the chase bar further
    // down reads "-" for its count.
    EXPECT_EQ(bar->liveViewerCount()->countText(), QStringLiteral("0"));
    EXPECT_EQ(bar->streamKind(), StreamKind::live);
    // The centre button sits above the panel.
    EXPECT_LE(bar->centerButton()->geometry().center().y(),
              bar->height() - bar->bottomPanelHeight() - 32 + 1);
    shot("controls_live");
}

TEST_F(ControlsBarTest, RecordingBarHasChaptersAndThePosition) {
    recording();
    // 330 s is 5 x 60 + 30, written 05:30. The duration is in milliseconds: 3'723'000 is 3723 s,
    // or 3600 + 2 x 60 + 3, written 1:02:03.
    seek.vodSec = 330;
    playback.duration = 3'723'000;
    seek.chapterFractions = {0.25, 0.5, 0.75};
    make();
    EXPECT_FALSE(shown(bar->recordSlot()));
    EXPECT_TRUE(shown(bar->menuButton(BottomSetting::chapter)));
    EXPECT_FALSE(shown(bar->liveHeader()));
    EXPECT_TRUE(shown(bar->positionRow()));
    EXPECT_FALSE(shown(bar->highlightChip()));
    EXPECT_TRUE(bar->positionText()->text().startsWith(QStringLiteral("05:30")));
    EXPECT_TRUE(bar->positionText()->text().contains(QStringLiteral("1:02:03")));
    shot("controls_recording");
}

TEST_F(ControlsBarTest, ChaseAndHighlightPlayback) {
    recording();
    seek.chase = true;
    // The same length in two units: maxSec in seconds gives the slider its maximum of 1800, and
    // recLen holds it in milliseconds.
    seek.maxSec = 1800;
    seek.recLen = 1'800'000;
    seek.vodSec = 7;
    make();
    EXPECT_EQ(bar->streamKind(), StreamKind::chase);
    EXPECT_TRUE(shown(bar->recViewerCount()));
    EXPECT_EQ(bar->recViewerCount()->countText(), QStringLiteral("-"));
    EXPECT_TRUE(bar->positionText()->text().startsWith(QStringLiteral("0:07")));
    EXPECT_DOUBLE_EQ(bar->slider()->maximum(), 1800);
    shot("controls_chase");

    delete bar;
    seek.chase = false;
    recording(true);
    seek.highlights = {{0.1, 0.2}, {0.4, 0.5}};
    seek.vodSec = 1500;
    make();
    EXPECT_EQ(bar->streamKind(), StreamKind::highlight);
    EXPECT_TRUE(shown(bar->highlightChip()));
    EXPECT_TRUE(std::holds_alternative<ChapterIntervalSliderTrackShape>(bar->slider()->shape()));
    shot("controls_highlight");
    // The chip opens the highlight sheet; "オフ" turns it off and the markers come back.
    click(bar->highlightChip());
    ASSERT_TRUE(bar->openSheet());
    EXPECT_EQ(bar->openSheet()->options().title, QStringLiteral("ハイライト再生"));
    click(bar->openSheet()->tiles()[1]);
    EXPECT_FALSE(bar->highlightPlayback());
    EXPECT_TRUE(std::holds_alternative<ChapterMarkerSliderTrackShape>(bar->slider()->shape()));
}

TEST_F(ControlsBarTest, DraggingHidesTheBarAndShowsTheDragLabel) {
    recording();
    seek.vodSec = 100;
    make();
    PlayerSeekSlider* s = bar->slider();
    // The press alone starts the drag, with no move needed. The settings, the programme label, the
    // position and the centre button give way to the drag label until the release.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->width() / 2, s->height() / 2));
    settle();
    EXPECT_TRUE(bar->isDragging());
    EXPECT_FALSE(shown(bar->settingsBar()));
    EXPECT_FALSE(shown(bar->programLabel()));
    EXPECT_FALSE(shown(bar->positionRow()));
    EXPECT_FALSE(shown(bar->centerButton()));
    EXPECT_TRUE(shown(bar->dragLabel()));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() / 2, s->height() / 2));
    // The release finishes through the seek's futures, so the test waits for the log entry that
    // ends the seek pause before it checks that the bar's parts are back.
    ASSERT_TRUE(waitUntil([&] { return seek.log.contains("end pause"); }));
    EXPECT_FALSE(bar->isDragging());
    EXPECT_TRUE(shown(bar->settingsBar()));
    EXPECT_TRUE(seek.log.filter("end ").size() >= 1);
}

TEST_F(ControlsBarTest, MiniPlayerFlagDropsTheWindowButtons) {
    live();
    make();
    EXPECT_TRUE(shown(bar->miniPlayerButton()));
    EXPECT_TRUE(shown(bar->topRightGroup()));
    EXPECT_TRUE(shown(bar->volumeSlot()));
    bar->setMiniPlayer(true);
    EXPECT_FALSE(shown(bar->miniPlayerButton()));
    EXPECT_FALSE(shown(bar->topRightGroup()));
    EXPECT_FALSE(shown(bar->volumeSlot()));
}

TEST_F(ControlsBarTest, FitScreenSwitchStandsAboveThePanel) {
    recording();
    make();
    EXPECT_FALSE(shown(bar->fitScreenSwitch()));
    scope->read(showFitScreenSwitchProvider).set(true);
    settle();
    ASSERT_TRUE(shown(bar->fitScreenSwitch()));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. Adding
    // 1 gives the first row below the switch, which must be the panel's top row: no gap and no
    // overlap.
    EXPECT_EQ(bar->fitScreenSwitch()->geometry().bottom() + 1,
              bar->height() - bar->bottomPanelHeight());
    EXPECT_GT(bar->fitScreenSwitch()->x(), bar->width() / 2);
    shot("controls_fit_screen_switch");
}

TEST_F(ControlsBarTest, ProgramInfoIsDisabledWhileThePreviousProgrammeShows) {
    live();
    make();
    ProgrammeTexts t;
    // With a start 30 s ago and playback 60 s behind the edge, the picture is from 30 s before
    // this programme began, so its information would not match. At 10 s behind, playback is 20 s
    // into the programme and the button comes back.
    t.startMs = kNow - 30'000;              // began 30 s ago
    seek.target = seek.windowEnd - 60'000;  // watching 60 s behind the edge
    bar->setProgrammeTexts(t);
    EXPECT_FALSE(bar->menuButton(BottomSetting::info)->isEnabled());
    seek.target = seek.windowEnd - 10'000;
    // Writing seek.target tells the bar nothing by itself; the poke makes it look at the position
    // again.
    seek.poke();
    EXPECT_TRUE(bar->menuButton(BottomSetting::info)->isEnabled());
}

TEST_F(ControlsBarTest, PlayButtonTogglesPlayback) {
    recording();
    make();
    // One click must pause the player and also clear isVideoPlayingProvider, the state other parts
    // read. Space on the focused slider takes the same toggle back the other way. Only the first
    // two calls are compared, so calls after them do not matter here.
    click(bar->centerButton());
    // Playing: the centre shows pause, so it is hidden only by an open menu.
    EXPECT_EQ(playback.calls.mid(0, 2), QStringList({"pause", "background 1"}));
    EXPECT_FALSE(scope->read(isVideoPlayingProvider).value());
    bar->slider()->setFocus();
    key(bar->slider(), Qt::Key_Space);
    EXPECT_TRUE(playback.calls.contains("resume"));
    EXPECT_TRUE(scope->read(isVideoPlayingProvider).value());
}

// ---- track shapes ------------------------------------------------------------------------

QImage paintShape(const auto& shape, const SliderTrackTheme& theme, double thumbFraction) {
    // With an overlay 40 px wide the track keeps 20 px free at each side of these 440, so it is
    // 400 px long and a fraction f lies at x = 20 + 400 x f. The pixel positions in the tests
    // below come from this.
    QImage img(440, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRectF box(0, 0, 440, 40);
    const QRectF r = shape.preferredRect(box, theme);
    shape.paint(p, box, theme, r.left() + thumbFraction * r.width());
    // The painter has to let go of the image before the return hands it on; an image must not be
    // moved or destroyed while a painter is active on it.
    p.end();
    return img;
}

// Reads row 20, the middle of the 40 px high image and so inside the 8 px track. The alpha is
// forced to full, so the expected colours can be written as opaque values.
QRgb at(const QImage& img, double x) { return img.pixel(int(x), 20) | 0xFF000000; }

TEST(SeekTrackShapes, ChapterMarkersAtTheirFractions) {
    SliderTrackTheme t;
    t.trackHeight = 8;
    t.activeColor = QColor(0xFF2040E0u);
    t.inactiveColor = QColor(0xFF595959u);
    t.overlayWidth = 40;
    ChapterMarkerSliderTrackShape s{{0.25, 0.5}, 3};
    const QRectF r = s.preferredRect({0, 0, 440, 40}, t);
    EXPECT_DOUBLE_EQ(r.left(), 20);  // the overlay's room
    EXPECT_DOUBLE_EQ(r.width(), 400);
    const QImage img = paintShape(s, t, 0.4);
    img.save(outputDir() + "/track_chapter_markers.png");
    EXPECT_EQ(at(img, 120), 0xFF000000u);  // 20 + 0.25 x 400
    // 20 + 0.5 x 400. The thumb is at 0.4, x = 180, so this marker lies in the part not yet played
    // and the one at 120 in the played part; both are drawn in the same black.
    EXPECT_EQ(at(img, 220), 0xFF000000u);
    EXPECT_EQ(at(img, 100), 0xFF2040E0u);  // played
    EXPECT_EQ(at(img, 300), 0xFF595959u);  // not yet
}

TEST(SeekTrackShapes, HighlightIntervals) {
    SliderTrackTheme t;
    t.trackHeight = 8;
    t.activeColor = QColor(0xFFF09103u);
    t.inactiveColor = QColor(0xFF595959u);
    t.overlayWidth = 40;
    // In pixels the intervals run from 60 to 140 and from 260 to 340, and the thumb at 0.2 stands
    // at 100. The first interval is the current one and is split there: 90 lies before the thumb
    // and 120 after it.
    ChapterIntervalSliderTrackShape s{{{0.1, 0.3}, {0.6, 0.8}}, 1};
    const QImage img = paintShape(s, t, 0.2);
    img.save(outputDir() + "/track_highlights.png");
    EXPECT_EQ(at(img, 90), 0xFFF09103u);   // played part of the current interval
    EXPECT_EQ(at(img, 120), 0xFFD4D4D4u);  // rest of it
    EXPECT_EQ(at(img, 200), 0xFF595959u);  // between intervals
    EXPECT_EQ(at(img, 300), 0xFFD4D4D4u);  // a later interval
    // A 1 px line centred on x = 260 covers half of the pixel on each side, so its black is
    // blended with what lies below. The check is for a dark pixel, not for an exact colour.
    EXPECT_LT(qRed(at(img, 260)), 0xA0);   // its separator (1 px, centred on the start)
    // A thumb outside every interval draws no orange.
    const QImage outside = paintShape(s, t, 0.45);
    // The thumb at 0.45 stands at x = 200, in the gap between 140 and 260. The loop walks the
    // whole track from 20 to 419, since the active colour must not show up in an interval already
    // passed either.
    for (int x = 20; x < 420; ++x) EXPECT_NE(at(outside, x), 0xFFF09103u) << x;
}

TEST(SeekTrackShapes, LiveWindowAndProgrammeMarker) {
    SliderTrackTheme t;
    t.trackHeight = 8;
    t.activeColor = QColor(0xFF8A7ECBu);
    t.inactiveColor = QColor(0xFFA2A4AAu);
    t.overlayWidth = 40;
    LiveDvrMarkerSliderTrackShape s;
    s.windowStart = 0.4;
    s.markers = {0.7, -0.5};  // the second began before the window: at the left end
    const QImage img = paintShape(s, t, 0.9);
    img.save(outputDir() + "/track_live.png");
    // This grey is neither of the two theme colours set above: the shape brings its own for the
    // part of the bar the window does not reach.
    EXPECT_EQ(at(img, 100), 0xFF595959u);  // before the window (20 + 0.4 x 400 = 180)
    EXPECT_EQ(at(img, 250), 0xFF8A7ECBu);  // window behind the playing point
    EXPECT_EQ(at(img, 300), 0xFF000000u);  // programme start at 0.7
    EXPECT_EQ(at(img, 400), 0xFFA2A4AAu);  // after the thumb
    EXPECT_LT(qRed(at(img, 20)), 0x40);    // clamped marker at the left end
    // A window start of 0 leaves no darker part; out of range is clamped.
    s.windowStart = -3;
    s.markers = {};
    // The start of -3 is taken as 0, so the window fills the track and only the thumb at x = 220
    // divides it: active colour at 100, inactive at 300.
    const QImage full = paintShape(s, t, 0.5);
    EXPECT_EQ(at(full, 100), 0xFF8A7ECBu);
    EXPECT_EQ(at(full, 300), 0xFFA2A4AAu);
}

TEST(SeekTrackShapes, TvLiveTrackReachesTheEnds) {
    SliderTrackTheme t;
    t.overlayWidth = 0;
    t.thumbWidth = 19;
    const QRectF box(0, 0, 300, 40);
    // With no overlay the live track starts at the very edge of the box, while the chapter track
    // stays in by half a thumb, 19 / 2 = 9.5. With the 40 px overlay of the tests above, both
    // start at 20.
    EXPECT_DOUBLE_EQ(LiveDvrMarkerSliderTrackShape{}.preferredRect(box, t).left(), 0);
    EXPECT_DOUBLE_EQ(ChapterMarkerSliderTrackShape{}.preferredRect(box, t).left(), 9.5);
}

// ---- slider keys and the live header -------------------------------------------------------

TEST_F(ControlsBarTest, SliderKeysOfARecording) {
    recording();
    playback.duration = 100'000;
    seek.vodSec = 90;
    make();
    PlayerSeekSlider* s = bar->slider();
    s->setFocus();
    key(s, Qt::Key_Right);
    EXPECT_EQ(seek.log.filter("key "), QStringList({"key 100"}));  // stops at the end
    // A second key-down while that seek runs does not seek.
    key(s, Qt::Key_Left);
    EXPECT_EQ(seek.log.filter("key ").size(), 1);
    // The test holds the promise of the key seek and decides when it is done. Until it resolves
    // and keySeekInFlight() turns false, single presses are dropped, so each press below waits for
    // the one before.
    seek.keySeek->resolve();
    ASSERT_TRUE(waitUntil([&] { return !s->keySeekInFlight(); }));
    key(s, Qt::Key_Left);
    EXPECT_EQ(seek.log.filter("key ").last(), QStringLiteral("key 85"));
    seek.keySeek->resolve();
    ASSERT_TRUE(waitUntil([&] { return !s->keySeekInFlight(); }));
    // A held key: 30 s per repeat, ended by the key-up.
    seek.log.clear();
    // Starting from 85, the first repeat opens the gesture at 85 - 30 = 55 and the second goes on
    // to 25. The key-up closes it with the last value and no further step. The log was cleared
    // before, so the whole list can be compared.
    key(s, Qt::Key_Left, true);
    key(s, Qt::Key_Left, true);
    keyUp(s, Qt::Key_Left);
    EXPECT_EQ(seek.log, QStringList({"repeat start 55", "repeat 25", "repeat end 25"}));
    // Down goes to "設定"; Up stays.
    key(s, Qt::Key_Up);
    EXPECT_TRUE(s->hasFocus());
    key(s, Qt::Key_Down);
    EXPECT_TRUE(bar->menuButton(BottomSetting::setting)->hasFocus());
}

TEST_F(ControlsBarTest, LiveSliderStepsInMilliseconds) {
    live();
    make();
    PlayerSeekSlider* s = bar->slider();
    s->setFocus();
    key(s, Qt::Key_Left);
    // The live slider counts in milliseconds and has smaller steps than a recording: 5 s for one
    // press, 600000 - 5000 = 595000, and 15 s for a repeat, which brings it to 580000.
    EXPECT_EQ(seek.log.filter("key "), QStringList({"key 595000"}));
    seek.keySeek->resolve();
    ASSERT_TRUE(waitUntil([&] { return !s->keySeekInFlight(); }));
    key(s, Qt::Key_Left, true);
    EXPECT_EQ(seek.log.last(), QStringLiteral("repeat start 580000"));
}

TEST_F(ControlsBarTest, LiveHeaderBehindTextAndBackToLive) {
    live();
    make();
    // The header calls playback live while it is less than 10 s behind the edge. At 9 s both the
    // text and the button stay away; at exactly 10 s both appear.
    seek.target = seek.windowEnd - 9'000;
    seek.moved();
    EXPECT_FALSE(shown(bar->behindText()));
    EXPECT_FALSE(shown(bar->backToLiveButton()));
    seek.target = seek.windowEnd - 10'000;
    seek.moved();
    EXPECT_TRUE(shown(bar->behindText()));
    EXPECT_EQ(bar->behindText()->text(), QStringLiteral("-0:10"));
    EXPECT_TRUE(shown(bar->backToLiveButton()));
    shot("controls_live_behind");
    click(bar->backToLiveButton());
    // The log holds the player's id and then the position in milliseconds, here the window's end.
    // The jump also moves the shown position and sets the pending value at once, before the seek
    // has answered, and counts as one task until it ends.
    EXPECT_EQ(seek.log.filter("native"), QStringList({"native 7 600000"}));
    EXPECT_TRUE(seek.log.contains("position 600000"));
    EXPECT_EQ(seek.pending, 600'000);
    EXPECT_EQ(seek.tasks, 1);
    // A failed seek is logged and frees the task waiter.
    seek.native->rejectWith(std::runtime_error("seek failed"));
    ASSERT_TRUE(waitUntil([&] { return seek.tasks == 0; }));
}

TEST_F(ControlsBarTest, JumpBackButtonsByConnection) {
    live();
    make();
    seek.target = seek.windowEnd;
    // The button needs a window at least as long as its jump: 300 s on the LAN and 120 s from
    // outside. One second less hides it, since the whole jump could not be made.
    seek.windowStart = seek.windowEnd - 299'000;
    seek.moved();
    EXPECT_FALSE(shown(bar->jumpBackButton()));
    seek.windowStart = seek.windowEnd - 300'000;
    seek.moved();
    EXPECT_TRUE(shown(bar->jumpBackButton()));
    EXPECT_EQ(bar->jumpBackSeconds(), 300);
    click(bar->jumpBackButton());
    EXPECT_EQ(seek.log.filter("native"), QStringList({"native 7 300000"}));
    // The first seek has to end and give its task back before the connection changes, so that the
    // second half starts with nothing in flight.
    seek.native->resolve();
    ASSERT_TRUE(waitUntil([&] { return seek.tasks == 0; }));

    scope->read(outsideConnectProvider).set(true);
    seek.windowStart = seek.windowEnd - 119'000;
    seek.moved();
    EXPECT_FALSE(shown(bar->jumpBackButton()));
    seek.windowStart = seek.windowEnd - 120'000;
    seek.moved();
    EXPECT_EQ(bar->jumpBackSeconds(), 120);
    // Past the window's start: lands on it.
    seek.log.clear();
    seek.windowStart = seek.windowEnd - 100'000;
    // Called directly, as a window of 100 s is too short for the button. 300 s back from 600000
    // would be 300000, before the window's start at 500000, so the seek goes to 500000.
    bar->jumpBack(300);
    EXPECT_EQ(seek.log.filter("native"), QStringList({"native 7 500000"}));
    // Without a player id nothing happens.
    seek.log.clear();
    playback.id.reset();
    bar->jumpBack(120);
    // The log must be wholly empty: without an id neither the native seek nor the shown position
    // may move.
    EXPECT_TRUE(seek.log.isEmpty());
}

TEST_F(ControlsBarTest, ViewerCountFromTheRanking) {
    dovur::v1::VideoEPGInfo epg;
    // The ranking entry carries its service inside the programme message and not as a plain field.
    // This id equals the service_id of the item that live() sets, which ties the count of 1234 to
    // the channel being played.
    epg.mutable_stream()->set_krserviceid(1024);
    scope->read(dovPresentProgramsUnifiedRankingProvider)
        .set({{"PresentProgramsUnifiedRankingTrKey",
               {QVariantMap{
                   {"epgInfo", QVariant::fromValue(epg)}, {"waveSource", 0}, {"count", 1234}}}}});
    live();
    make();
    EXPECT_EQ(bar->liveViewerCount()->countText(), QStringLiteral("1234"));
    EXPECT_FALSE(bar->liveViewerCount()->isRec());
    bar->setRecordingThisProgramme(true);
    EXPECT_TRUE(bar->liveViewerCount()->isRec());
}

TEST_F(ControlsBarTest, AJumpWhoseSeekNeverAnswersIsLoggedAfterFiveSeconds) {
    live();
    make();
    bar->jumpBack(60);
    // The task is counted within the call itself, before the event loop runs. Nothing resolves the
    // seek here, so the count can come back to 0 only through the time-out; the 10 s below leave
    // room around its 5 s.
    EXPECT_EQ(seek.tasks, 1);
    // The native seek never answers: the time-out frees the task waiter.
    ASSERT_TRUE(waitUntil([&] { return seek.tasks == 0; }, std::chrono::seconds(10)));
}

TEST(ChapterThumbnailAddress, BesideThePlaylistAndOnlyForPlainNames) {
    // The playlist's file name and its query are both dropped and the thumbnails folder takes
    // their place, so the session id must not turn up in the result.
    const QString item = "http://127.0.0.1:8000/rec/1001/index.m3u8?session_id=abc";
    EXPECT_EQ(chapterThumbnailUrl(item, "t001.jpg").toString(),
              QStringLiteral("http://127.0.0.1:8000/rec/1001/thumbnails/t001.jpg"));
    // Each of these would change the address instead of naming a file in the thumbnails folder: by
    // a path separator, a step up, a query, or an escape that decodes to "..". They give an empty
    // URL, and so does an empty name.
    for (const char* bad : {"../../etc/passwd", "a/b.jpg", "..", "x.jpg?y=1", "%2e%2e", "a\\b"})
        EXPECT_TRUE(chapterThumbnailUrl(item, bad).isEmpty()) << bad;
    EXPECT_TRUE(chapterThumbnailUrl(item, "").isEmpty());
}

// ---- menus ---------------------------------------------------------------------------------

TEST_F(ControlsBarTest, TextButtonsOpenCloseAndSwitchMenus) {
    recording();
    make();
    click(bar->menuButton(BottomSetting::info));
    EXPECT_EQ(bar->menuState(), MenuState::program);
    ASSERT_TRUE(bar->programMenu());
    EXPECT_EQ(bar->programMenu()->expandButton(), nullptr);  // no long description
    EXPECT_FALSE(shown(bar->programLabel()));
    shot("controls_program_menu");
    click(bar->menuButton(BottomSetting::info));
    EXPECT_EQ(bar->menuState(), MenuState::none);
    // Pressing the button of the open menu closes it, as above. Pressing another one, as two lines
    // on from chapter to setting, switches directly without a click to close the first.
    click(bar->menuButton(BottomSetting::chapter));
    EXPECT_EQ(bar->menuState(), MenuState::chapter);
    click(bar->menuButton(BottomSetting::setting));
    EXPECT_EQ(bar->menuState(), MenuState::setting);
    ASSERT_TRUE(bar->settingsMenu());
    // Keys: Enter on a button toggles its menu.
    bar->menuButton(BottomSetting::setting)->setFocus();
    key(bar->menuButton(BottomSetting::setting), Qt::Key_Return);
    EXPECT_EQ(bar->menuState(), MenuState::none);
}

TEST_F(ControlsBarTest, ProgramMenuLongDescription) {
    recording();
    make();
    ProgrammeTexts t;
    t.title = QStringLiteral("映画　ある日の午後");
    t.range = QStringLiteral("12/27(日) 21:00 - 22:54");
    t.channelName = QStringLiteral("ＢＳみなと１");
    t.description = QStringLiteral("海辺の町の一日を描く。");
    t.longDescription = QStringLiteral(
        "【出演】山田花子、鈴木一郎\n\n【監督】佐藤次郎\n\n"
        "【あらすじ】夏の終わり、町に一通の手紙が届く。");
    // The new texts go in before the menu is opened. The expand button is there because
    // longDescription is not empty; with the texts of make() it is null.
    bar->setProgrammeTexts(t);
    click(bar->menuButton(BottomSetting::info));
    ProgramMenu* m = bar->programMenu();
    ASSERT_TRUE(m && m->expandButton());
    EXPECT_FALSE(m->longText()->isVisibleTo(m));
    // Down from "番組情報" to the expand button, Enter expands, focus to the scroll area.
    bar->menuButton(BottomSetting::info)->setFocus();
    key(bar->menuButton(BottomSetting::info), Qt::Key_Down);
    EXPECT_TRUE(m->expandButton()->hasFocus());
    key(m->expandButton(), Qt::Key_Return);
    // The focus has to reach the scroll area after the expansion, so the test waits for it instead
    // of reading it right after the key. From there the arrow keys can scroll the long text.
    ASSERT_TRUE(waitUntil([&] { return m->scrollArea()->hasFocus(); }));
    EXPECT_TRUE(m->longText()->isVisibleTo(m));
    shot("controls_program_menu_long");
}

TEST_F(ControlsBarTest, ChapterCardsSeekAndShowTheirBorderOnHover) {
    recording();
    // Cue times are in microseconds, while a seek from the bar is in seconds: the second cue
    // starts at 330'000'000, so a click on its card must log "seek ui 330".
    seek.cues = {{45'000'000, 330'000'000, QStringLiteral("オープニング")},
                 {330'000'000, 3'723'000'000, QStringLiteral("本編")},
                 {3'723'000'000, 3'900'000'000, QStringLiteral("エンディング")}};
    make();
    click(bar->menuButton(BottomSetting::chapter));
    ChapterMenu* m = bar->chapterMenu();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->cards().size(), 3);
    EXPECT_TRUE(m->cards()[0]->thumbnailBroken());  // no thumbnail names
    EXPECT_FALSE(m->cards()[1]->showsBorder());
    sendEnter(m->cards()[1]);
    settle();
    EXPECT_TRUE(m->cards()[1]->showsBorder());
    shot("controls_chapter_menu");
    click(m->cards()[1]);
    EXPECT_TRUE(seek.log.contains("seek ui 330"));
    // Keys: Right to the next card, Up to "設定".
    m->cards()[0]->setFocus();
    key(m->cards()[0], Qt::Key_Right);
    EXPECT_TRUE(m->cards()[1]->hasFocus());
    key(m->cards()[1], Qt::Key_Up);
    EXPECT_TRUE(bar->menuButton(BottomSetting::setting)->hasFocus());
}

// ---- settings and sheets -----------------------------------------------------------------

TEST_F(ControlsBarTest, QualitySheetOnTheLanAndFromOutside) {
    live(false);
    make();
    click(bar->menuButton(BottomSetting::setting));
    click(bar->settingsMenu()->entry(0));
    ActionSheet* sheet = bar->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tiles().size(), 3);
    // Four fifths of the 720 px window would be 576, so the sheet's own height is the smaller and
    // decides. In whole pixels the panel is 212: the 44 px header and three rows of 56.
    EXPECT_DOUBLE_EQ(sheet->options().height.height, std::min(0.8 * 720, 212.4));
    EXPECT_EQ(sheet->panel()->height(), 212);
    EXPECT_TRUE(sheet->tiles()[1]->isChecked());  // スタンダード by default
    shot("controls_quality_sheet_lan");
    sheet->close();
    settle();

    scope->read(outsideConnectProvider).set(true);
    // The change of connection must reach the open settings menu before its entry is pressed. The
    // entry is fetched again from the bar and not kept from before.
    settle();
    click(bar->settingsMenu()->entry(0));
    ASSERT_TRUE(bar->openSheet());
    EXPECT_EQ(bar->openSheet()->tiles().size(), 4);
    EXPECT_EQ(bar->openSheet()->options().title, QStringLiteral("画質（宅外）"));
    click(bar->openSheet()->tiles()[3]);
    // The fourth row is offered only from outside. Choosing it does four things: it stores the
    // quality under the outside key, restarts the same live stream once, toggles the controls and
    // closes the sheet.
    EXPECT_EQ(AppPreferences::instance().defaultOutsideLiveQuality(), 8);
    ASSERT_EQ(playback.restarts.size(), 1);
    EXPECT_EQ(playback.restarts[0].liveId, QStringLiteral("tr1"));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(bar->openSheet());
}

TEST_F(ControlsBarTest, StoredEcoOnTheLanShowsEcoWithNoRowChecked) {
    // Live on the LAN takes its quality from the record quality key, not from the outside live key
    // used above. Value 8 is not among the three LAN rows, so the entry can name it while no row
    // is checked. It is stored before make() so that the bar starts with it.
    AppPreferences::instance().setInt(prefkeys::defaultRecordQuality, 8);
    live(false);
    make();
    click(bar->menuButton(BottomSetting::setting));
    auto* entry = static_cast<QAbstractButton*>(bar->settingsMenu()->entry(0));
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral("エコ")));
    shot("controls_settings_live");
    click(entry);
    ASSERT_TRUE(bar->openSheet());
    EXPECT_EQ(bar->openSheet()->tiles().size(), 3);
    for (auto* t : bar->openSheet()->tiles())
        EXPECT_FALSE(t->isChecked()) << t->title().toStdString();
}

TEST_F(ControlsBarTest, SpeedSubtitlesAudioOfARecording) {
    recording();
    make();
    // An entry's number depends on the kind of stream. For a recording 0 is speed, 1 highlight, 2
    // subtitles, 3 text super and 4 audio; for live 0 is quality and 2 text super.
    click(bar->menuButton(BottomSetting::setting));
    click(bar->settingsMenu()->entry(0));
    ASSERT_TRUE(bar->openSheet());
    EXPECT_EQ(bar->openSheet()->options().title, QStringLiteral("再生速度"));
    // As tall as its content: the 44 px header and four 56 px rows, the last one whole.
    EXPECT_EQ(bar->openSheet()->panel()->height(), 268);
    FocusListTile* last = bar->openSheet()->tiles().last();
    EXPECT_LE(last->mapTo(bar->openSheet()->panel(), QPoint(0, last->height())).y(), 268);
    shot("controls_speed_sheet");
    click(bar->openSheet()->tiles()[2]);
    EXPECT_EQ(bar->playbackSpeed(), 1.5);
    EXPECT_EQ(playback.speed, 1.5);
    EXPECT_EQ(static_cast<QAbstractButton*>(bar->settingsMenu()->entry(0))->text(),
              QStringLiteral("再生速度　　　：1.5x"));
    shot("controls_settings_recording");
    // A new session plays at normal speed again.
    playback.replace();
    EXPECT_EQ(bar->playbackSpeed(), 1.0);
    EXPECT_EQ(static_cast<QAbstractButton*>(bar->settingsMenu()->entry(0))->text(),
              QStringLiteral("再生速度　　　：1x"));

    // The current subtitle mode writes nothing and closes the sheet.
    click(bar->settingsMenu()->entry(2));
    ASSERT_TRUE(bar->openSheet());
    click(bar->openSheet()->tiles()[0]);
    EXPECT_FALSE(bar->openSheet());
    EXPECT_FALSE(AppPreferences::instance().contains(prefkeys::subtitleMode));
    click(bar->settingsMenu()->entry(2));
    click(bar->openSheet()->tiles()[1]);
    EXPECT_EQ(bar->subtitleMode(), SubtitleMode::lang1);
    EXPECT_EQ(AppPreferences::instance().subtitleMode(), 1);

    // Audio before the controller exists: the sheet stays open.
    playback.controller = false;
    click(bar->settingsMenu()->entry(4));
    ASSERT_TRUE(bar->openSheet());
    click(bar->openSheet()->tiles()[1]);
    EXPECT_TRUE(bar->openSheet());
    bar->openSheet()->close();
    settle();
    // With one, a non-zero answer keeps the track and the sheet still closes.
    playback.controller = true;
    playback.audioAnswer = 5;
    click(bar->settingsMenu()->entry(4));
    click(bar->openSheet()->tiles()[1]);
    // The sheet closes once the controller has answered, so the test waits. Then it checks that
    // the refused track was not taken over: audio stays 0 here and becomes 1 after the answer 0
    // below.
    ASSERT_TRUE(waitUntil([&] { return !bar->openSheet(); }));
    EXPECT_EQ(playback.audio, 0);
    playback.audioAnswer = 0;
    click(bar->settingsMenu()->entry(4));
    click(bar->openSheet()->tiles()[1]);
    ASSERT_TRUE(waitUntil([&] { return !bar->openSheet(); }));
    EXPECT_EQ(playback.audio, 1);
}

TEST_F(ControlsBarTest, AChaseRecordingGetsTheRecordingMenu) {
    recording();
    seek.chase = true;
    make();
    click(bar->menuButton(BottomSetting::setting));
    ASSERT_TRUE(bar->settingsMenu());
    // The audio entry and the speed in first place mark the recording menu. A live bar would have
    // quality in that place, and a chase recording must not get it although it is still growing.
    EXPECT_TRUE(bar->settingsMenu()->entry(4));
    EXPECT_TRUE(static_cast<QAbstractButton*>(bar->settingsMenu()->entry(0))
                    ->text()
                    .startsWith(QStringLiteral("再生速度")));
}

TEST(SettingsMenuLayout, TwoColumnsBelow600) {
    auto win = makeWindow(800, 300);
    SettingsMenu menu(true, {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}, {}, win.get());
    // The width is passed in directly, so the 800 px window plays no part. 600 is the first width
    // with three columns; at 599 entry 3 shares the column of entry 1.
    menu.relayout(599);
    EXPECT_EQ(menu.columns().columns, 2);
    EXPECT_EQ(menu.entry(3)->x(), menu.entry(1)->x());  // audio in the combined column
    menu.relayout(600);
    EXPECT_EQ(menu.columns().columns, 3);
    EXPECT_GT(menu.entry(3)->x(), menu.entry(1)->x());
}

// ---- focus (TV edition) --------------------------------------------------------------------

TEST_F(ControlsBarTest, TvSettingsFocusAndSheetKeys) {
    // The edition is set before the window and the bar are made. The window from SetUp came before
    // it, so it is thrown away and made again at the TV's size.
    EditionScope tv(EditionScope::tv());
    win.reset();
    win = makeWindow(1920, 1080);
    live();
    make();
    click(bar->menuButton(BottomSetting::setting));
    SettingsMenu* m = bar->settingsMenu();
    ASSERT_TRUE(m);
    m->entry(0)->setFocus();
    key(m->entry(0), Qt::Key_Down);
    EXPECT_TRUE(m->entry(2)->hasFocus());  // text super, the only entry lower
    key(m->entry(2), Qt::Key_Down);
    EXPECT_TRUE(m->entry(2)->hasFocus());  // no wrap
    m->entry(0)->setFocus();
    key(m->entry(0), Qt::Key_Up);
    EXPECT_TRUE(bar->menuButton(BottomSetting::setting)->hasFocus());
    shot("controls_tv_settings");
    // A sheet: the first row focused; Right is consumed; Down moves; no wrap.
    m->entry(0)->setFocus();
    key(m->entry(0), Qt::Key_Return);
    ActionSheet* sheet = bar->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->tiles()[0]->hasFocus());
    key(sheet->tiles()[0], Qt::Key_Right);
    EXPECT_TRUE(sheet->tiles()[0]->hasFocus());
    key(sheet->tiles()[0], Qt::Key_Down);
    EXPECT_TRUE(sheet->tiles()[1]->hasFocus());
    key(sheet->tiles()[1], Qt::Key_Down);
    key(sheet->tiles()[2], Qt::Key_Down);
    EXPECT_TRUE(sheet->tiles()[2]->hasFocus());
    shot("controls_tv_quality_sheet");
}

TEST_F(ControlsBarTest, TvRecordingMenuRightFromHighlightGoesToTextSuper) {
    EditionScope tv(EditionScope::tv());
    win.reset();
    win = makeWindow(1920, 1080);
    recording();
    make();
    click(bar->menuButton(BottomSetting::setting));
    SettingsMenu* m = bar->settingsMenu();
    ASSERT_TRUE(m);
    // The step to the right depends on the layout, so the three columns are made certain first.
    // From entry 1 the focus goes to entry 3 and passes over 2, the next in number.
    ASSERT_EQ(m->columns().columns, 3);
    m->entry(1)->setFocus();
    key(m->entry(1), Qt::Key_Right);
    EXPECT_TRUE(m->entry(3)->hasFocus());
    shot("controls_tv_recording");
}

}  // namespace

namespace {

// The TV edition's controls at the window's scale, made as the player screen makes them: the
// bar is built before it is placed in the window. The programme label's title and time, the
// live header with the viewer count above the seek line, at two window widths.
TEST_F(ControlsBarTest, TvSizesFollowTheWindowTheBarIsPlacedIn) {
    EditionScope tv(EditionScope::tv());
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1920, 1080}, Case{1280, 720}}) {
        SCOPED_TRACE(c.width);
        // Deletes the window of the last round together with the bar placed in it, whose pointer
        // was cleared at the end of that round. Each width gets a new bar, built before it has a
        // window.
        win.reset();
        win = makeWindow(c.width, c.height);
        live();
        seek.target = seek.windowEnd - 60'000;  // behind: the back-to-live symbol shows
        ControlsHooks hooks;
        hooks.nowMs = [] { return kNow; };
        bar = new PlayerControlsBar(*scope, &playback, &seek, hooks);
        // Up to here the bar has no window to take a scale from, so sizes fixed in its constructor
        // would be wrong; they must follow once it is placed. setParent() also hides a widget,
        // which is why show() comes after it.
        bar->setParent(win.get());
        bar->setGeometry(win->rect());
        bar->show();
        ProgrammeTexts t;
        t.title = QStringLiteral("ニュース７");
        t.shortRange = QStringLiteral("19:00 - 19:30");
        t.startMs = kNow - 600'000;
        bar->setProgrammeTexts(t);
        settle();
        shot(QStringLiteral("controls_tv_live_%1").arg(c.width));

        const double r = ui::sizeRatio(win.get());
        const double k = 2 * r;  // the TV's design sizes are twice the desktop's
        auto* title = bar->programLabel()->findChild<QLabel*>("program-label-title");
        auto* range = bar->programLabel()->findChild<QLabel*>("program-label-range");
        ASSERT_TRUE(title && range);
        // Font sizes are cut to whole pixels, not rounded, so the expected value is cut the same
        // way. The label heights are then compared with the font's own height, as a label kept at
        // its old height would clip larger text.
        EXPECT_EQ(title->font().pixelSize(), int(16 * k));
        EXPECT_EQ(range->font().pixelSize(), int(12 * k));
        EXPECT_GE(title->height(), QFontMetrics(title->font()).height());
        EXPECT_GE(range->height(), QFontMetrics(range->font()).height());

        // The header holds its parts whole, above the seek line.
        QWidget* header = bar->liveHeader();
        ASSERT_TRUE(shown(header));
        for (QWidget* part : {static_cast<QWidget*>(bar->liveViewerCount()),
                              bar->backToLiveButton(), static_cast<QWidget*>(bar->behindText())}) {
            ASSERT_TRUE(shown(part)) << part->objectName().toStdString();
            EXPECT_GE(part->y(), 0) << part->objectName().toStdString();
            EXPECT_LE(part->geometry().bottom(), header->height() - 1)
                << part->objectName().toStdString();
        }
        EXPECT_GE(bar->liveViewerCount()->height(), bar->liveViewerCount()->sizeHint().height());
        // The header and the slider are mapped into the bar's coordinates, because positions
        // relative to different parents cannot be compared. The header's last row must lie above
        // the slider's first.
        const QRect headerBox(header->mapTo(bar, QPoint(0, 0)), header->size());
        const QRect sliderBox(bar->slider()->mapTo(bar, QPoint(0, 0)), bar->slider()->size());
        EXPECT_LE(headerBox.bottom(), sliderBox.top() - 1);
        // The viewer count draws its figure and word at the TV's scale.
        const QList<DrawnText> drawn = PaintRecorder::texts(bar->liveViewerCount());
        // The word is painted by the widget itself and is not a label with a font to ask, so its
        // size is read from the recorded drawing. The baseline check makes sure the larger text
        // still falls inside the widget.
        const auto word = PaintRecorder::find(drawn, QStringLiteral("viewer"));
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(word->font.pixelSize(), int(10 * k));
        EXPECT_LE(word->baseline.y(), bar->liveViewerCount()->height());
        bar = nullptr;
    }
}

}  // namespace
