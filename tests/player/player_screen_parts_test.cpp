// The player screen's parts as a person meets them, on the offscreen platform: the layout's
// measures, the self-hiding controls and the cursor, the keys and the window's full screen,
// the volume, the indicators, the programme texts and the notice box. Time moves by hand.

#include "../playback/playback_fixture.h"

#include "core/resource_converter.h"
#include "host/credential_store.h"
#include "player/player_controls_state.h"
#include "player/player_help_overlay.h"
#include "player/player_indicators.h"
#include "player/player_layout.h"
#include "player/player_window.h"
#include "player/tuner_notice_box.h"
#include "player/video_player_screen.h"
#include "ui/common_button.h"
#include "ui/pin_input.h"

#include "connection/connection_providers.h"
#include "ui/text_view.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleHints>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;
namespace pl = korvane::player_layout;

namespace {

// Stands in for the real window and keeps its state in a plain flag. A request through
// setFullScreen is counted and answered but emits no signal; the signals come from userChanges
// alone, so a test can tell a change the player asked for from one made at the window.
class FakePlayerWindow final : public PlayerWindow {
  public:
    bool refuse = false;
    bool full = false;
    int calls = 0;
    [[nodiscard]] bool isFullScreen() const override { return full; }
    // The count goes up before the refusal is looked at, so a refused request shows in calls while
    // full stays as it was. The return value tells the caller whether the state was taken over.
    bool setFullScreen(bool on) override {
        ++calls;
        if (refuse) return false;
        full = on;
        return true;
    }
    // Plays the window's own full-screen control. The flag changes before the signal goes out, so
    // a slot that asks isFullScreen() gets the new state, and calls stays untouched.
    void userChanges(bool on) {
        full = on;
        if (on)
            emit enteredFullScreen();
        else
            emit leftFullScreen();
    }
};

// ---- layout -------------------------------------------------------------------------------

TEST(PlayerLayout, MeasuresOfTheLabelTheBoxesAndTheMiniView) {
    // An aspect of 0 means that none is known yet, and the layout then falls back to 16:9. A real
    // one, here 4:3, passes through unchanged.
    EXPECT_DOUBLE_EQ(pl::effectiveAspect(0), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(pl::effectiveAspect(4.0 / 3), 4.0 / 3);
    EXPECT_FALSE(pl::isPortrait({800, 800}));  // a square window is landscape
    EXPECT_TRUE(pl::isPortrait({799, 800}));
    // Width must be strictly smaller than height to count as portrait, so an empty size, 0 by 0,
    // falls on the landscape side like the square one.
    EXPECT_FALSE(pl::isPortrait({0, 0}));

    // The expected values hang together: from the font size 34 come the margin 68 (twice) and the
    // padding 17 (half), the minimum width 480 is a quarter of 1920, and the maximum 612 is 18
    // times 34.
    const auto m = pl::autoMessageMetrics({1920, 1080});
    EXPECT_EQ(m.fontSize, 34);
    EXPECT_EQ(m.margin, 68);
    EXPECT_DOUBLE_EQ(m.padding, 17);
    EXPECT_DOUBLE_EQ(m.minWidth, 480);
    EXPECT_DOUBLE_EQ(m.maxWidth, 612);

    // Both boxes are 16:9. For 1280 the box takes half the width, 640, but half of 3000 would be
    // 1500, so the width stops at 720 and the height follows as 720 * 9 / 16 = 405.
    EXPECT_EQ(pl::tuningBox({3000, 1000}), QSizeF(720, 405));
    EXPECT_EQ(pl::tuningBox({1280, 720}), QSizeF(640, 360));

    // The picture at 16:9 when the player says 0; at 70 % of the width with fit screen off.
    EXPECT_EQ(pl::videoRect({1600, 900}, 0, true), QRectF(0, 0, 1600, 900));
    // 1600 * 0.7 = 1120 and 900 * 0.7 = 630; the rest is split evenly, (1600 - 1120) / 2 = 240 at
    // the left and (900 - 630) / 2 = 135 at the top.
    EXPECT_EQ(pl::videoRect({1600, 900}, 0, false), QRectF(240, 135, 1120, 630));

    // The mini view stays inside its margins; too narrow a screen keeps it at the left one.
    const QMarginsF margins(10, 10, 10, 10);
    // The height is not rounded: 300 * 9 / 16 = 168.75. The offsets below are therefore compared
    // with the fraction in them.
    const QSizeF mini = pl::miniSize(1280);
    EXPECT_EQ(mini, QSizeF(300, 168.75));
    // The arguments are the present offset, the movement, the view's size, the margins and the
    // screen. 10 - 50 = -40 lies outside on both axes and comes back to the margin of 10.
    EXPECT_EQ(pl::updateOffset({10, 10}, {-50, -50}, mini, margins, {1280, 720}), QPointF(10, 10));
    // The far limit is the screen less the margin less the view: 970 across and 541.25 down.
    EXPECT_EQ(pl::updateOffset({10, 10}, {5000, 5000}, mini, margins, {1280, 720}),
              QPointF(1280 - 10 - 300, 720 - 10 - 168.75));
    // On a screen 200 wide the right limit is 200 - 10 - 300 = -110, which lies below the left
    // limit of 10. The limits cross, so the order in which they are applied matters: the left
    // margin has to win.
    EXPECT_EQ(pl::updateOffset({10, 10}, {100, 0}, {300, 168.75}, margins, {200, 720}).x(), 10);
}

TEST(PlayerLayout, HelpGroupsAndVolumeIcons) {
    // 975 and 976 are the two sides of the step from two rows to one. The column comes from the
    // flags, which are swapped in the third call.
    EXPECT_EQ(pl::helpLayout(975, true, false), pl::HelpLayout::twoRows);
    EXPECT_EQ(pl::helpLayout(976, true, false), pl::HelpLayout::oneRow);
    EXPECT_EQ(pl::helpLayout(500, false, true), pl::HelpLayout::column);
    // The pairs sit on both sides of the steps: 0.2 and 0.5 already belong to the higher icon, so
    // the lower bound of a range is inclusive.
    const std::vector<std::pair<double, QString>> icons = {{0, "vol_0.svg"},   {0.19, "vol_1.svg"},
                                                           {0.2, "vol_2.svg"}, {0.49, "vol_2.svg"},
                                                           {0.5, "vol_3.svg"}, {1, "vol_3.svg"}};
    // The volume is streamed into the message, since a failure inside the loop would not otherwise
    // say which pair it was.
    for (const auto& [v, icon] : icons) EXPECT_EQ(pl::volumeIcon(v), icon) << v;
}

TEST(PlayerLayout, TheHelpOverlayLaysItsGroupsOutByWidth) {
    PlayerHelpOverlay help({}, true);
    // One pixel below the width at which the groups fit in one row, so the widget has to agree
    // with helpLayout about the limit.
    help.resize(975, 600);
    auto rects = help.groupRects();
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(help.layoutMode(), pl::HelpLayout::twoRows);
    // In two rows the third group wraps: it starts below the first one and lines up with its left
    // edge.
    EXPECT_GT(rects[2].top(), rects[0].bottom());
    EXPECT_EQ(rects[2].left(), rects[0].left());
    help.resize(976, 600);
    // The rectangles are fetched again after the resize, as the earlier list describes the layout
    // for 975.
    rects = help.groupRects();
    EXPECT_EQ(help.layoutMode(), pl::HelpLayout::oneRow);
    EXPECT_EQ(rects[0].top(), rects[2].top());
    EXPECT_EQ(rects[0].width(), rects[2].width());
    // The close button: 12 from the right, 90 in full screen.
    EXPECT_EQ(help.closeButtonRect().right() + 1, 976 - 12);
    // Full screen moves the button without a resize: its right edge goes from 976 - 12 = 964 to
    // 976 - 90 = 886. QRect::right() is the last pixel inside the rectangle, hence the + 1 in
    // these checks.
    help.setWindowFullScreen(true);
    EXPECT_EQ(help.closeButtonRect().right() + 1, 976 - 90);
    EXPECT_EQ(help.closeButtonRect().top(), 10);
}

// ---- controls -----------------------------------------------------------------------------

class ControlsTest : public ::testing::Test {
  protected:
    // Declared before c, which is built with it: members are destroyed in reverse order, so the
    // state goes first and its timers are still there while it does.
    ManualPlayerTimers timers;
    // Read through the hook whenever the state asks, so a test can enter the mini view after c has
    // been built by setting this flag.
    bool pinP = false;
    std::unique_ptr<PlayerControlsState> c = std::make_unique<PlayerControlsState>(
        timers, PlayerControlsState::Hooks{true, [this] { return pinP; }, [] { return false; }});
};

TEST_F(ControlsTest, BlockingMenusAndTheDragHoldTheControlsUp) {
    for (MenuState menu :
         {MenuState::setting, MenuState::chapter, MenuState::program, MenuState::episode}) {
        // The show starts the 3 s countdown and the menu then has to stop it; 10 s without a hide
        // proves that no countdown is left running.
        c->showControls();
        c->setMenuState(menu);
        timers.advance(10000);
        EXPECT_TRUE(c->controlsVisible()) << int(menu);
        // Back to none: the 3 s start again.
        c->setMenuState(MenuState::none);
        // 2999 + 1 is exactly 3000 counted from the menu's closing. The 10 s spent in the menu do
        // not count towards it.
        timers.advance(2999);
        EXPECT_TRUE(c->controlsVisible());
        timers.advance(1);
        EXPECT_FALSE(c->controlsVisible());
        // Longer than the 500 ms fade, so the next menu starts with the layer gone and no timer of
        // this round pending.
        timers.advance(1000);
    }
    // These two menus do not hold the controls: the countdown begun by showControls runs on and
    // ends after its 3 s although the menu is still set.
    for (MenuState menu : {MenuState::like, MenuState::rec}) {
        c->showControls();
        c->setMenuState(menu);
        timers.advance(3000);
        EXPECT_FALSE(c->controlsVisible()) << int(menu);
    }
    c->showControls();
    c->setSliderDragging(true);
    timers.advance(10000);
    EXPECT_TRUE(c->controlsVisible());
    // Letting go of the slider starts a full new countdown, just as closing a blocking menu does.
    c->setSliderDragging(false);
    timers.advance(2999);
    EXPECT_TRUE(c->controlsVisible());
    timers.advance(1);
    EXPECT_FALSE(c->controlsVisible());
    // The help overlay holds them too; closing it hides them 3 s later.
    c->showControls();
    c->openHelp();
    timers.advance(10000);
    EXPECT_TRUE(c->controlsVisible());
    c->closeHelp();
    timers.advance(3000);
    EXPECT_FALSE(c->controlsVisible());
    // The help was closed by closeHelp, and the later auto-hide must not bring it back.
    EXPECT_FALSE(c->helpOpen());
}

TEST_F(ControlsTest, TheAutoHideFadesAndATapHidesAtOnce) {
    c->showControls();
    timers.advance(3000);
    EXPECT_FALSE(c->controlsVisible());
    // Two states are kept apart here: controlsVisible() turns false at once, while the layer stays
    // for the 500 ms in which it fades out.
    EXPECT_TRUE(c->layerPresent());
    EXPECT_EQ(c->fadeDurationMs(), 500);
    timers.advance(499);
    EXPECT_TRUE(c->layerPresent());
    timers.advance(1);
    EXPECT_FALSE(c->layerPresent());
    // A show during the fade keeps the layer.
    c->showControls();
    // The hide starts a fade whose removal of the layer is due after 500 ms. The show comes at 200
    // ms and the check at 600 ms, so a removal that was not cancelled would already have taken the
    // layer away.
    c->hideControls(true);
    timers.advance(200);
    c->showControls();
    timers.advance(400);
    EXPECT_TRUE(c->layerPresent());
    EXPECT_TRUE(c->controlsVisible());
    // Time is not moved after the toggle: a hide by tap removes the layer within the call and
    // leaves a fade duration of 0.
    c->toggleControls();
    EXPECT_FALSE(c->layerPresent());
    EXPECT_EQ(c->fadeDurationMs(), 0);
}

TEST_F(ControlsTest, TheCursorHidesAfterThePointerStopsButNeverInTheMiniView) {
    c->showControls();
    // Hiding the controls takes the cursor along; a pointer movement brings back the cursor alone.
    c->hideControls();
    EXPECT_FALSE(c->cursorVisible());
    c->notePointerActivity();
    EXPECT_TRUE(c->cursorVisible());
    timers.advance(100);
    c->notePointerActivity();  // 100 ms later: the same one
    // The movement at 100 ms is swallowed, which spares the work on a stream of move events. The
    // count stays at 1.
    EXPECT_EQ(c->pointerEventsActedOn(), 1);
    // 100 + 2899 + 1 = 3000 ms after the first movement. The swallowed one did not push the hiding
    // back, or the cursor would still show at this point.
    timers.advance(2899);
    EXPECT_TRUE(c->cursorVisible());
    timers.advance(1);
    EXPECT_FALSE(c->cursorVisible());
    // The next movement comes 3249 ms after the one acted on, far enough away to count as a new
    // one.
    timers.advance(249);
    c->notePointerActivity();
    EXPECT_EQ(c->pointerEventsActedOn(), 2);

    // From here the hook answers that the mini view is on, and the same hide and movement as above
    // leave the cursor visible for 10 s.
    pinP = true;
    c->showControls();
    c->hideControls();
    c->notePointerActivity();
    timers.advance(10000);
    EXPECT_TRUE(c->cursorVisible());
}

// ---- window and volume --------------------------------------------------------------------

TEST(PlayerFullScreenTest, F11NeedsAStreamAndIgnoresASecondPressWhileSettling) {
    ManualPlayerTimers timers;
    FakePlayerWindow window;
    bool ready = false;
    int settled = 0;
    // The hooks answer whether a stream is ready and count the settlings. The window is declared
    // earlier than fs and so outlives it.
    PlayerFullScreen fs(timers, &window, {[&] { return ready; }, [&] { ++settled; }, {}});
    fs.toggle();  // still tuning
    EXPECT_EQ(window.calls, 0);
    ready = true;
    fs.toggle();
    fs.toggle();  // within the 300 ms
    // The second press was dropped rather than queued: had it been carried out or kept for later,
    // the window would have been asked twice and would be back at its old size.
    EXPECT_EQ(window.calls, 1);
    timers.advance(300);
    EXPECT_TRUE(fs.windowFullScreen());
    // One settling for the one accepted change; the dropped press and the one during tuning add
    // none.
    EXPECT_EQ(settled, 1);
    // Leaving works whatever the stream does.
    ready = false;
    // Entering asks for a stream and leaving does not, or a viewer whose stream broke off would be
    // stuck in full screen.
    fs.toggle();
    timers.advance(300);
    EXPECT_FALSE(fs.windowFullScreen());
    // The window's own control is followed.
    window.userChanges(true);
    // No time passes between the signal and the check: a change made at the window is taken over
    // directly, without the 300 ms.
    EXPECT_TRUE(fs.windowFullScreen());
    window.userChanges(false);
    EXPECT_FALSE(fs.windowFullScreen());
    // A refusing window manager leaves the state and the toggle usable.
    ready = true;
    window.refuse = true;
    fs.toggle();
    EXPECT_FALSE(fs.windowFullScreen());
    // After a refusal the settling time must not be running, because a press during it is dropped
    // and the retry below would do nothing.
    EXPECT_FALSE(fs.busy());
    window.refuse = false;
    fs.toggle();
    timers.advance(300);
    EXPECT_TRUE(fs.windowFullScreen());
    // The screen goes: the window leaves full screen.
    fs.dispose();
    // The check reads the window's own flag, since it is the window that has to be back at its
    // size once the screen is gone.
    EXPECT_FALSE(window.full);
}

TEST(PlayerVolumeTest, ClampingMutingAndWhatIsStored) {
    // The preferences are one shared object. Pointing them at a fresh folder keeps a volume stored
    // by another test out of this one.
    AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
    PlayerVolume v(true);
    std::vector<double> heard;
    v.controller().addListener([&](double x) { heard.push_back(x); });
    // The value is clamped before it is kept, so the stored copy is 1.0 too and a next start does
    // not read 1.3.
    v.setVolume(1.3);
    EXPECT_DOUBLE_EQ(v.volume(), 1.0);
    EXPECT_DOUBLE_EQ(AppPreferences::instance().playerVolume(), 1.0);
    // Silence by slider is not muting. Muted is a state of its own, and 0 is an ordinary volume.
    v.setVolume(0);
    EXPECT_FALSE(v.muted());
    // An audible volume is set before muting, so the check below can tell the kept choice, 0.4,
    // from the effective 0.
    v.setVolume(0.4);
    v.toggleMute();
    EXPECT_TRUE(v.muted());
    EXPECT_TRUE(AppPreferences::instance().playerMuted());
    EXPECT_DOUBLE_EQ(v.effective(), 0);
    EXPECT_EQ(pl::volumeIcon(v.effective()), "vol_0.svg");
    EXPECT_DOUBLE_EQ(v.volume(), 0.4);  // the slider keeps the choice
    v.setVolume(0.6);
    EXPECT_FALSE(v.muted());
    EXPECT_FALSE(AppPreferences::instance().playerMuted());
    // What the listener hears is the effective volume: the clamped 1.0, the 0 by slider, 0.4, the
    // 0 of the mute and 0.6. Unmuting by a new volume sends just the new value, without a return
    // to 0.4 in between.
    EXPECT_EQ(heard, (std::vector<double>{1.0, 0, 0.4, 0, 0.6}));
    // The next screen starts where this one stopped.
    PlayerVolume next(true);
    EXPECT_DOUBLE_EQ(next.volume(), 0.6);
}

TEST(PlayerVolumeTest, TheSwitchAndTheVolumeControlAsAPersonUsesThem) {
    AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
    ProviderScope scope;
    FitScreenSwitch fit(scope);
    EXPECT_EQ(fit.size(), QSize(178, 48));
    // The icon shows what a click will bring, not the present state: "on" while the picture is not
    // fitted, "off" after the click has set the provider to true.
    EXPECT_EQ(fit.iconAsset(), "assets/icons/fit_screen_on.svg");
    QTest::mouseClick(&fit, Qt::LeftButton);
    EXPECT_TRUE(scope.read(fitScreenProvider).value());
    EXPECT_EQ(fit.iconAsset(), "assets/icons/fit_screen_off.svg");

    PlayerVolume volume(true);
    // The two directions are wired apart: these callbacks carry the person's actions to the
    // volume, and bindVolumeControl brings the volume's changes back to the icon and the slider.
    VolumeControlWidget control([&] { volume.toggleMute(); },
                                [&](double v) { volume.setVolume(v); });
    bindVolumeControl(&control, &volume);
    // Set on the volume and not on the control, so the icon below can only have changed through
    // the binding.
    volume.setVolume(0.19);
    EXPECT_EQ(control.iconAsset(), "assets/icons/vol_1.svg");
    QTest::mouseClick(control.iconButton(), Qt::LeftButton);
    EXPECT_TRUE(volume.muted());
    EXPECT_EQ(control.iconAsset(), "assets/icons/vol_0.svg");
    // The slider stays at the chosen volume while muted. QSlider counts in whole steps, so the
    // value is compared with a tolerance.
    EXPECT_NEAR(control.sliderValue(), 0.19, 0.001);
    // Raising the slider unmutes.
    control.slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(volume.muted());
    EXPECT_GT(volume.volume(), 0.19);
    EXPECT_FALSE(AppPreferences::instance().playerMuted());
}

// ---- indicators and texts -----------------------------------------------------------------

TEST(PlayerIndicators, ABufferingShowsTheSpinnerOnlyAfter300Ms) {
    ProviderScope scope;
    ManualPlayerTimers timers;
    BufferingDelay delay(scope, timers);
    auto& events = scope.read(videoEventProvider);
    auto& buffering = scope.read(bufferingStateProvider);
    events.emitEvent(VideoEvent::bufferingStarted());
    // The buffering ends 50 ms before the limit. The long wait that follows shows that the pending
    // delay was cancelled and not merely outrun.
    timers.advance(250);
    events.emitEvent(VideoEvent::bufferingEnded());
    timers.advance(1000);
    EXPECT_FALSE(buffering.value());
    // A new start gets the whole 300 ms again; the 250 ms of the earlier one are not carried over.
    events.emitEvent(VideoEvent::bufferingStarted());
    timers.advance(299);
    EXPECT_FALSE(buffering.value());
    timers.advance(1);
    EXPECT_TRUE(buffering.value());
    timers.advance(100);
    EXPECT_TRUE(buffering.value());
    // The end has no delay: the state falls within the event, without time being moved.
    events.emitEvent(VideoEvent::bufferingEnded());
    EXPECT_FALSE(buffering.value());
}

TEST(PlayerIndicators, TheTapIconFadesASecondAfterTheLastJumpAndKeepsANewOne) {
    ProviderScope scope;
    ManualPlayerTimers timers;
    TapActionIcon icon(scope, timers);
    setTapAction(scope, TapAction::fowardTo15sec);
    // The second jump restarts the second. At the check 1500 ms have passed since the first jump
    // and 900 since the last, so the icon is still full; 100 ms more complete the second.
    timers.advance(600);
    setTapAction(scope, TapAction::fowardTo15sec);
    timers.advance(900);
    EXPECT_DOUBLE_EQ(icon.targetOpacity(), 1);
    timers.advance(100);
    EXPECT_DOUBLE_EQ(icon.targetOpacity(), 0);
    // A hold arriving during the fade keeps its image after the fade's clean-up.
    timers.advance(100);
    // The hold comes 100 ms into the fade. The 1000 ms after it run past the old fade's clean-up
    // and past the time after which a jump would vanish, and the icon stays, because a hold lasts
    // until its end is reported.
    setTapAction(scope, TapAction::startPlaySpeedx2);
    timers.advance(1000);
    EXPECT_EQ(icon.action(), TapAction::startPlaySpeedx2);
    EXPECT_EQ(icon.iconAsset(), "assets/icons/ic_x2.svg");
    setTapAction(scope, TapAction::endPlaySpeedx2);
    timers.advance(300);
    EXPECT_EQ(icon.action(), TapAction::none);
    // The clean-up empties the shared provider as well as the widget, so another reader does not
    // find an action that is over.
    EXPECT_EQ(scope.read(tapActionStateProvider).value().action, TapAction::none);
}

TEST(PlayerIndicators, ProgrammeTextsInJapanTime) {
    // 2026-12-27 is a Sunday; 10:00 in Japan is 01:00 UTC.
    const QDateTime start(QDate(2026, 12, 27), QTime(1, 0), Qt::UTC);
    QVariantMap item{
        {"title", "ニュース"},
        {"start_time", start},
        {"end_time", start.addSecs(3600)},
        {"channel_name", "テスト1"},
        {"genre", 0x01000010},
        {"epg_base", QVariantMap{{"dc_description", "短い"},
                                 {"arib_long_description", QVariantList{"一", "", "三"}}}}};
    // The times go in as UTC and come out nine hours later. Both texts are built from the same
    // pair: the long one has the weekday, the short one leaves it out.
    ProgramExplanation e = explanationFor(item, true);
    EXPECT_EQ(e.title, "ニュース");
    EXPECT_EQ(e.range, "12/27 (日) 10:00 - 11:00");
    EXPECT_EQ(e.shortRange, "12/27 10:00 ~ 11:00");
    EXPECT_EQ(e.genre, "スポーツ");
    EXPECT_EQ(e.description, "短い");
    // The parts are joined with a blank line, and the empty middle one keeps its place: two line
    // breaks before it and two after it make four.
    EXPECT_EQ(e.longDescription, "一\n\n\n\n三");
    // Without an end the dash stays and nothing follows it. The date and the weekday move on with
    // the start.
    item["start_time"] = start.addDays(1);
    item.remove("end_time");
    e = explanationFor(item, true);
    EXPECT_EQ(e.range, "12/28 (月) 10:00 - ");
    // With the end alone just its time is left, with neither date nor dash.
    item.remove("start_time");
    item["end_time"] = start;
    e = explanationFor(item, true);
    EXPECT_EQ(e.range, "10:00");
    // An empty entry gives empty texts instead of placeholders, apart from the genre, which has a
    // word for unknown.
    e = explanationFor({}, false);
    EXPECT_TRUE(e.title.isEmpty() && e.range.isEmpty() && e.channelName.isEmpty());
    EXPECT_EQ(e.genre, "不明");
}

TEST(PlayerIndicators, TheTuningIndicatorsPictureAndTexts) {
    QImage thumb(16, 9, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    // A live programme shows the thumbnail handed in, and its second line is the channel's name.
    TuningInfo live = tuningInfoFor({{"title", "番組"}, {"channel_name", "CH"}}, true, thumb, {});
    EXPECT_EQ(live.picture.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(live.subtitle, "CH");
    live = tuningInfoFor({{"title", "番組"}}, true, {}, {});
    EXPECT_FALSE(live.picture.isNull());  // the default logo
    // Data that cannot be decoded must not leave a null picture behind; the default takes its
    // place, as the logo does for a live programme.
    const TuningInfo rec =
        tuningInfoFor({{"title", "録画"}, {"thumbnail", "!!not base64 png!!"}}, false, {}, {});
    EXPECT_FALSE(rec.picture.isNull());  // the default thumbnail
    // Without a programme even a valid thumbnail is ignored, so no picture appears without the
    // title it belongs to.
    const TuningInfo none = tuningInfoFor({}, true, thumb, {});
    EXPECT_TRUE(none.picture.isNull() && none.title.isEmpty() && none.subtitle.isEmpty());
    TuningIndicator view;
    view.resize(1280, 720);
    view.setInfo(rec);
    // The widget takes its box from the same measures as the layout test: 1280 by 720 gives 640 by
    // 360.
    EXPECT_EQ(view.boxRect().size(), QSize(640, 360));
    EXPECT_EQ(view.stateText(), "再生準備中");
}

// ---- the screen ---------------------------------------------------------------------------

TEST(TunerNoticeBoxTest, InPictureInPictureOnlyTheTitleIn300) {
    int closed = 0;
    TunerNoticeBox box({{}, {}, [&](const TunerStateValue&) { ++closed; }, {}}, false);
    // A notice points at its error's entry and holds no copy of it, so the entry has to outlive
    // the notice.
    TunerStateValue pin{&getErr(0x8002F023), true};
    box.setNotice(pin);
    EXPECT_EQ(box.width(), 380);
    EXPECT_TRUE(box.pinInput());
    EXPECT_EQ(box.closeButton()->labelView()->text(), "キャンセル");
    // The same notice is laid out anew: the PIN field and the button are gone, not just hidden,
    // and their accessors return null. Callers have to check them before use.
    box.setInSystemPip(true);
    EXPECT_EQ(box.width(), 300);
    EXPECT_FALSE(box.pinInput());
    EXPECT_FALSE(box.closeButton());
    EXPECT_EQ(box.titleText(), pin.error->title());
    // An entry without a title shows no box.
    box.setInSystemPip(false);
    // The box is taken out of picture-in-picture first, so the missing title is the one reason
    // left for it to stay hidden. shows() gives the same answer without a box.
    box.setNotice({&getErr(0x8002E210), true});
    EXPECT_TRUE(box.isHidden());
    EXPECT_FALSE(TunerNoticeBox::shows({&getErr(0x8002E210), true}));
}

// Back closes a notice as its close (or cancel) button does: the Back key, Escape, a
// Backspace that the PIN field does not take, and the mouse's back button; a Backspace in
// the PIN field stays an edit of the PIN.
TEST(TunerNoticeBoxTest, BackKeysAndTheMouseBackButtonCloseTheNotice) {
    QWidget host;
    host.resize(800, 600);
    // Keeps the code of every notice the close hook receives, so a case can check both how often
    // it ran and for which notice.
    std::vector<std::int64_t> closed;
    TunerNoticeBox box(
        {{}, {}, [&](const TunerStateValue& v) { closed.push_back(v.error->code()); }, {}}, false,
        &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const TunerStateValue normal{&getErr(0x8002E230), true};
    const TunerStateValue pin{&getErr(0x8002F023), true};
    // One way of pressing Back: the notice to show, the input to send and whether the notice
    // should close. The press gets the box when it runs, as the button and the field depend on the
    // notice on show.
    struct Case {
        const char* name;
        TunerStateValue notice;
        std::function<void(TunerNoticeBox&)> press;
        bool closes;
    };
    const Case cases[] = {
        {"Escape on the button", normal,
         [](TunerNoticeBox& b) { QTest::keyClick(b.closeButton(), Qt::Key_Escape); }, true},
        {"the Back key", normal,
         [](TunerNoticeBox& b) { QTest::keyClick(b.focusTarget(), Qt::Key_Back); }, true},
        {"Backspace on the button", normal,
         [](TunerNoticeBox& b) { QTest::keyClick(b.closeButton(), Qt::Key_Backspace); }, true},
        {"the mouse's back button", normal,
         [](TunerNoticeBox& b) { QTest::mouseClick(&b, Qt::BackButton); }, true},
        {"Escape in the PIN field", pin,
         [](TunerNoticeBox& b) { QTest::keyClick(b.pinInput(), Qt::Key_Escape); }, true},
        {"Backspace in the PIN field", pin,
         [](TunerNoticeBox& b) {
             // Two digits are typed so that the Backspace has something to remove; the "1" left
             // over shows that the field itself took the key.
             QTest::keyClicks(b.pinInput(), "12");
             QTest::keyClick(b.pinInput(), Qt::Key_Backspace);
         },
         false},
        {"a letter", normal, [](TunerNoticeBox& b) { QTest::keyClick(b.closeButton(), Qt::Key_A); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One box serves all cases, so the list is emptied first and the size below counts this
        // press alone.
        closed.clear();
        box.setNotice(c.notice);
        ASSERT_TRUE(box.isVisible());
        c.press(box);
        // Exactly one close is expected: a key handled by the button and once more by the box
        // around it would give two.
        EXPECT_EQ(closed.size(), c.closes ? 1u : 0u);
        if (c.closes && !closed.empty()) {
            EXPECT_EQ(closed.front(), c.notice.error->code());
        }
        // Picks out the one case in which a PIN notice stays open, and looks at what the Backspace
        // did to the field.
        if (c.notice.error->code() == pin.error->code() && !c.closes) {
            EXPECT_EQ(box.pinInput()->text(), "1");
        }
    }
    // In the picture-in-picture box there is no button, and Back does nothing there.
    closed.clear();
    box.setNotice(normal);
    box.setInSystemPip(true);
    // The key goes to the box itself, because closeButton() is null in this mode.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(closed.empty());
}

// Runs the whole screen on two clocks: the screen's own delays move by timers.advance(), while
// playback runs in real time and is awaited with waitUntil. Advancing the timers does not bring a
// stream closer.
class PlayerScreenPartsTest : public PlaybackFixture {
  protected:
    // The base comes first, as the scope used in the next line belongs to it. With the phone flag
    // off the tests get the desktop behaviour.
    void SetUp() override {
        PlaybackFixture::SetUp();
        scope->read(isPhoneProvider).set(false);
    }
    // Builds a 1280 by 720 screen on the fixture's timers and window. The parent owns it, and the
    // tests declare that parent locally, so the screen is gone before the members it points to.
    // Without an edition the screen chooses its own.
    VideoPlayerScreen* makeScreen(QWidget* parent, std::optional<AppEnv> edition = {}) {
        VideoPlayerScreenParams p;
        p.timers = &timers;
        p.window = &window;
        p.edition = edition;
        p.onClose = [this] { ++closes; };
        auto* s = new VideoPlayerScreen(*scope, std::move(p), {false, false, &registry}, parent);
        s->resize(1280, 720);
        return s;
    }
    // Waits in real time, up to 20 s, until the stream is ready. Input that needs a picture has to
    // come after it.
    bool playing(VideoPlayerScreen* s) {
        return waitUntil([&] { return s->streamReady(); }, 20s);
    }
    ManualPlayerTimers timers;
    FakePlayerWindow window;
    // Counts how often the screen asked to be closed; it does not remove the screen.
    int closes = 0;
};

TEST_F(PlayerScreenPartsTest, TapsDoubleTapsKeysAndTheBottomPanel) {
    const QVariantMap rec = recording(1001, "rec", 60);
    playRecording({rec}, rec, true);
    QWidget host;
    // Made before the host is shown, so it becomes visible together with it. A child added to a
    // visible parent would need its own show().
    auto* screen = makeScreen(&host);
    host.resize(1280, 720);
    host.show();
    ASSERT_TRUE(playing(screen));
    // Fills: not the eco quality.
    EXPECT_TRUE(waitUntil([&] { return screen->videoRect() == QRect(0, 0, 1280, 720); }));

    // A tap on the picture shows the controls once the double-tap time has passed.
    QTest::mouseClick(screen->gestureLayer(), Qt::LeftButton, {}, {300, 300});
    // Nothing yet: until the double-tap time is over, this click could be the first half of a
    // jump.
    EXPECT_FALSE(screen->controls().controlsVisible());
    timers.advance(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    EXPECT_TRUE(screen->controls().controlsVisible());
    EXPECT_TRUE(screen->controlsOverlay()->isVisible());
    // A tap on the dark overlay hides them at once.
    QTest::mouseClick(screen->controlsOverlay(), Qt::LeftButton, {}, {300, 300});
    EXPECT_FALSE(screen->controls().controlsVisible());
    EXPECT_FALSE(screen->controlsOverlay()->isVisible());
    // The auto-hide fades, letting taps through to the picture meanwhile.
    screen->controls().showControls();
    timers.advance(3000);
    EXPECT_TRUE(screen->controlsOverlay()->isVisible());
    // While fading the overlay is still drawn but takes no mouse input, so a tap made meanwhile
    // reaches the gesture layer beneath.
    EXPECT_TRUE(screen->controlsOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    timers.advance(500);
    EXPECT_FALSE(screen->controlsOverlay()->isVisible());

    // A double tap exactly on the middle line jumps back.
    ASSERT_TRUE(waitUntil([&] { return screen->session().controller()->value().positionMs > 0; }));
    // The middle of 1280 is 640, and that column still belongs to the left half; 641 is the first
    // one that jumps forward.
    QTest::mouseDClick(screen->gestureLayer(), Qt::LeftButton, {}, {640, 300});
    EXPECT_EQ(scope->read(tapActionStateProvider).value().action, TapAction::backTo15sec);
    QTest::mouseDClick(screen->gestureLayer(), Qt::LeftButton, {}, {641, 300});
    EXPECT_EQ(scope->read(tapActionStateProvider).value().action, TapAction::fowardTo15sec);
    // Long enough for a waiting single tap to show the controls, and shorter than the 3 s after
    // which they would hide again, so such a tap would be seen here.
    timers.advance(2000);
    EXPECT_FALSE(screen->controls().controlsVisible());  // no tap came with them

    // Escape outside full screen does nothing here; F11 enters, Escape leaves.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(window.calls, 0);
    EXPECT_EQ(closes, 0);
    QTest::keyClick(screen, Qt::Key_F11);
    // Lets the change settle before Escape; a toggle within the 300 ms would be dropped.
    timers.advance(300);
    EXPECT_TRUE(screen->fullScreen().windowFullScreen());
    QTest::keyClick(screen, Qt::Key_Escape);
    timers.advance(300);
    EXPECT_FALSE(screen->fullScreen().windowFullScreen());

    // The bottom panel: half a pixel lays out nothing.
    EXPECT_TRUE(screen->noteBottomPanelHeight(100));
    // Read after the first height was taken, so the comparison covers the half pixel alone.
    const int passes = screen->layoutPasses();
    EXPECT_FALSE(screen->noteBottomPanelHeight(100.5));
    EXPECT_EQ(screen->layoutPasses(), passes);
    // Measured against the last accepted height: 101 is a whole pixel from 100, while 100.5 was
    // not taken over.
    EXPECT_TRUE(screen->noteBottomPanelHeight(101));

    // Closing in full screen returns the window to its size.
    QTest::keyClick(screen, Qt::Key_F11);
    timers.advance(300);
    ASSERT_TRUE(window.full);
    // Deleted by hand so that the window can be checked afterwards. Qt takes the child off the
    // host's list, and the host does not delete it again.
    delete screen;
    EXPECT_FALSE(window.full);
}

TEST_F(PlayerScreenPartsTest, EcoFromOutsideStartsAt70PercentAndTheLanFills) {
    // Quality, connection and pairing are in place before the screen is built, which finds them
    // when it starts.
    AppPreferences::instance().setInt(prefkeys::defaultOutsideLiveQuality,
                                      dovur::v1::DMS_X_SRS_QUALITY_TC_LOW_4_RES);
    scope->read(outsideConnectProvider).set(true);
    scope->read(pairingListProvider)
        .set({{"this", AppPreferences::instance().getOrCreateId(), {}}});
    playLive({channel("tr1")}, "tr1");
    QWidget host;
    auto* screen = makeScreen(&host);
    host.resize(1280, 720);
    host.show();
    ASSERT_TRUE(playing(screen));
    // Two separate facts: the switch is offered, and its setting starts at false, which gives the
    // picture 1280 * 0.7 = 896 pixels.
    EXPECT_TRUE(scope->read(showFitScreenSwitchProvider).value());
    EXPECT_FALSE(scope->read(fitScreenProvider).value());
    EXPECT_TRUE(waitUntil([&] { return screen->videoRect().width() == qRound(1280 * 0.7); }));
    // The auto message keeps to the 16:9 box.
    screen->setAutoMessage({true, QStringLiteral("お知らせ"), Qt::AlignLeft | Qt::AlignBottom});
    const QRect label = screen->autoMessageLabel()->geometry();
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(label));
    EXPECT_GE(label.width(), 1280 / 4);
    // Counted from the window's edge. The reduced picture starts at (1280 - 896) / 2 = 192, and
    // the message does not move in with it.
    EXPECT_EQ(label.left(), 2 * pl::labelUnit({1280, 720}));
    // The switch: the picture fills.
    ASSERT_TRUE(screen->fitScreenSwitch());
    screen->controls().showControls();
    EXPECT_TRUE(screen->fitScreenSwitch()->isVisibleTo(screen));
    QTest::mouseClick(screen->fitScreenSwitch(), Qt::LeftButton);
    EXPECT_TRUE(scope->read(fitScreenProvider).value());
    // No waiting: the click writes the provider, and the screen has laid the picture out again by
    // the time the click returns.
    EXPECT_EQ(screen->videoRect().width(), 1280);
    delete screen;

    scope->read(outsideConnectProvider).set(false);
    screen = makeScreen(&host);
    // The host is already visible, and Qt does not show children added later by itself.
    screen->show();
    ASSERT_TRUE(playing(screen));
    EXPECT_FALSE(scope->read(showFitScreenSwitchProvider).value());
    EXPECT_TRUE(scope->read(fitScreenProvider).value());
    screen->controls().showControls();
    EXPECT_FALSE(screen->fitScreenSwitch()->isVisibleTo(screen));
    EXPECT_EQ(screen->videoRect().width(), 1280);
}

TEST_F(PlayerScreenPartsTest, F11IsRefusedWhileTuningAndTheMiniViewKeepsItsMargins) {
    // Holds the live stream back for 3 s of real time, which leaves room to act while the screen
    // is still tuning.
    sim.setLiveReadyDelayMs(3000);
    playLive({channel("tr1")}, "tr1");
    QWidget host;
    auto* screen = makeScreen(&host);
    host.resize(1280, 720);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return screen->session().isTuning(); }));
    QTest::keyClick(screen, Qt::Key_F11);
    timers.advance(300);
    // The settling time has passed as well, so the key was refused and not just delayed.
    EXPECT_EQ(window.calls, 0);
    EXPECT_TRUE(screen->tuningIndicator()->isVisible());
    EXPECT_EQ(screen->tuningIndicator()->stateText(), "選局中");
    // An error while tuning: neither picture nor indicator, only the recovering notice.
    scope->read(videoEventProvider).emitEvent(VideoEvent::videoError(VideoErrorCategory::network));
    EXPECT_FALSE(screen->tuningIndicator()->isVisible());
    EXPECT_TRUE(screen->findChild<QWidget*>("streamRecoveringIndicator")->isVisible());
    // Takes the error away again before the mini view is tried.
    scope->read(videoEventProvider).clear();

    screen->setPinP(true);
    EXPECT_TRUE(screen->miniView()->isVisible());
    // The widget's rectangle has whole pixels, so the height of 168.75 becomes 169; miniOffset()
    // below keeps the fraction.
    EXPECT_EQ(screen->miniView()->geometry(), QRect(10, 10, 300, 169));
    // 10 - 100 falls below the left margin and returns to 10, and 5010 is held at the lower limit
    // of 541.25.
    screen->moveMiniBy({-100, 5000});
    EXPECT_EQ(screen->miniOffset(), QPointF(10, 720 - 10 - 168.75));
    screen->controls().hideControls();
    EXPECT_TRUE(screen->controls().cursorVisible());
}

TEST_F(PlayerScreenPartsTest, NoticesByPriorityFatalLeavesNormalStays) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    QWidget host;
    auto* screen = makeScreen(&host);
    host.resize(1280, 720);
    host.show();
    ASSERT_TRUE(playing(screen));
    auto& tuner = scope->read(tunerStateProvider);
    // Both notices are sent before the box is looked at. The larger priority number wins although
    // it came second, and the other one waits.
    tuner.notify(0x8002E220, true);  // normal, priority 1
    tuner.notify(0x8002E230, true);  // normal, priority 3
    TunerNoticeBox* box = screen->noticeBox();
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(box->notice().error->code(), 0x8002E230);
    EXPECT_EQ(box->closeButton()->labelView()->text(), "閉じる");
    QTest::mouseClick(box->closeButton(), Qt::LeftButton);
    // Closing uncovers the waiting notice: the box hides once none is left.
    ASSERT_TRUE(waitUntil([&] { return box->notice().error->code() == 0x8002E220; }));
    EXPECT_EQ(box->titleText(), "信号が受信できません。");
    QTest::mouseClick(box->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !box->isVisible(); }));
    EXPECT_EQ(closes, 0);

    // The sub-code line, then a fatal notice that leaves.
    tuner.notify(0x9000FFFF, true, 0x1A);
    // The sub-code 0x1A appears in hexadecimal, without its prefix.
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(box->secondLine(), "エラーコード(1A)");
    QTest::mouseClick(box->closeButton(), Qt::LeftButton);
    // The recording's position is saved first.
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }));
}

TEST_F(PlayerScreenPartsTest, TheParentalPinWrongThenRightAndCancel) {
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, freshDir("prefs-pin") + "/preferences.ini");
    // Secrets are written asynchronously. The wait below keeps the screen from asking for a PIN
    // that is not stored yet.
    bool written = false;
    AppPreferences::instance().writeSecret(
        prefkeys::parentalLockPin, "1234",
        [&](const host::CredentialResult& r) { written = r.ok; });
    ASSERT_TRUE(waitUntil([&] { return written; }));
    ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::parentalLevel_12);
    const QVariantMap rated = recording(1001, "rec", std::nullopt, 0, 10);
    playRecording({rated}, rated, false);
    QWidget host;
    auto* screen = makeScreen(&host);
    host.resize(1280, 720);
    host.show();
    TunerNoticeBox* box = screen->noticeBox();
    // Waits for the notice and not for the stream, which is held back until the PIN is right.
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }, 20s));
    EXPECT_EQ(box->notice().error->code(), 0x8002F023);
    ASSERT_TRUE(box->pinInput());
    EXPECT_EQ(box->closeButton()->labelView()->text(), "キャンセル");
    // Four digits are enough: the field checks them without an Enter.
    QTest::keyClicks(box->pinInput(), "9999");
    ASSERT_TRUE(waitUntil([&] { return box->pinError(); }));
    EXPECT_TRUE(box->findChild<QLabel*>("noticePinError")->isVisibleTo(box));
    EXPECT_EQ(box->findChild<QLabel*>("noticePinError")->text(), "暗証番号が正しくありません");
    // Emptying the field also takes the error away, so a new try starts clean. Up to here no
    // content was requested.
    box->pinInput()->clear();
    EXPECT_FALSE(box->pinError());
    EXPECT_TRUE(sim.requestsTo("/content/").isEmpty());
    QTest::keyClicks(box->pinInput(), "1234");
    ASSERT_TRUE(waitUntil([&] { return !box->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, 20s));
    EXPECT_FALSE(sim.requestsTo("/content/").isEmpty());
    delete screen;

    // "キャンセル" removes the notice and starts nothing.
    const int opened = sim.requestsTo("/content/").size();
    screen = makeScreen(&host);
    screen->show();
    // The new screen asks again; the PIN accepted by the first one does not carry over.
    box = screen->noticeBox();
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }, 20s));
    QTest::mouseClick(box->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    // Real time for a request that should not come; checking straight away would prove little.
    QTest::qWait(500);
    EXPECT_EQ(sim.requestsTo("/content/").size(), opened);
    // Cancelling drops the notice and leaves the person on the screen, unlike the close of a fatal
    // notice.
    EXPECT_EQ(closes, 0);
}

TEST_F(PlayerScreenPartsTest, TheTvPromptTakesThePinOnTheWheel) {
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, freshDir("prefs-wheel") + "/preferences.ini");
    bool written = false;
    AppPreferences::instance().writeSecret(
        prefkeys::parentalLockPin, "1234",
        [&](const host::CredentialResult& r) { written = r.ok; });
    ASSERT_TRUE(waitUntil([&] { return written; }));
    ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::parentalLevel_12);
    const QVariantMap rated = recording(1001, "rec", std::nullopt, 0, 10);
    playRecording({rated}, rated, false);
    QWidget host;
    auto* screen = makeScreen(&host, AppEnv{true, false});
    host.resize(1280, 720);
    host.show();
    // Keys follow the focus, and Qt gives a widget the focus only in an active window.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    TunerNoticeBox* box = screen->noticeBox();
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }, 20s));
    EXPECT_EQ(box->pinInput(), nullptr);
    ui::PinWheelWidget* wheel = box->pinWheel();
    ASSERT_NE(wheel, nullptr);
    // The box's main focus is on the first wheel.
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == wheel->input()->digitWidget(0); }));
    // Sends U, D and E as Up, Down and Enter. The focus is looked up for every key, because Enter
    // moves it on to the next digit.
    const auto keys = [](const QString& sequence) {
        for (const QChar k : sequence) {
            QWidget* f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            QTest::keyClick(f, k == u'U' ? Qt::Key_Up : k == u'D' ? Qt::Key_Down : Qt::Key_Enter);
        }
    };
    // After the fourth Enter the focus has to be on the button. The spy is set up before the key,
    // and the click is awaited, as it need not come within the key press.
    const auto submit = [&] {
        ASSERT_EQ(QApplication::focusWidget(), wheel->submitButton());
        QSignalSpy clicked(wheel->submitButton(), &QAbstractButton::clicked);
        QTest::keyClick(wheel->submitButton(), Qt::Key_Select);
        ASSERT_TRUE(waitUntil([&] { return clicked.count() > 0; }));
    };
    // 9999 is wrong; the wheel stays for another try.
    keys(QStringLiteral("DEDEDEDE"));
    submit();
    ASSERT_TRUE(waitUntil([&] { return box->pinError(); }));
    EXPECT_EQ(box->pinWheel(), wheel);
    EXPECT_TRUE(sim.requestsTo("/content/").isEmpty());
    // Back to the first digit: 9 turns to 1, then 2, 3 and 4.
    QTest::mouseClick(wheel->input()->digitWidget(0), Qt::LeftButton);
    // The wheel kept its nines, so the counting starts there: two Ups go 9, 0, 1, three reach 2,
    // four reach 3 and five reach 4.
    keys(QStringLiteral("UUEUUUEUUUUEUUUUUE"));
    EXPECT_EQ(wheel->text(), "1234");
    submit();
    ASSERT_TRUE(waitUntil([&] { return !box->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, 20s));
    EXPECT_FALSE(sim.requestsTo("/content/").isEmpty());
}

TEST_F(PlayerScreenPartsTest, TheTvEditionBacksOutOfTheControlsFirst) {
    const QVariantMap rec = recording(1001);
    playRecording({rec}, rec, false);
    QWidget host;
    auto* screen = makeScreen(&host, AppEnv{true, false});
    host.resize(1280, 720);
    host.show();
    EXPECT_EQ(screen->objectName(), "video-player");
    ASSERT_TRUE(playing(screen));
    EXPECT_TRUE(waitUntil([&] { return screen->videoRect() == QRect(0, 0, 1280, 720); }));
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Return);
    EXPECT_TRUE(screen->controls().controlsVisible());
    // The first Escape is used up by the visible controls; the second finds them hidden and leaves
    // the screen.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(screen->controls().controlsVisible());
    EXPECT_EQ(closes, 0);
    QTest::keyClick(screen, Qt::Key_Escape);
    // Leaving is awaited, since the close need not arrive within the key press.
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }));
}

}  // namespace
