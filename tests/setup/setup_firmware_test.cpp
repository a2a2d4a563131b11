// The firmware update page against the simulated tuner (its update command and restart)
// and a firmware information file on loopback.

#include "connection/connection_providers.h"
#include "connection/saved_tuner.h"
#include "core/providers.h"
#include "setup/setup_update_firmware.h"
#include "setup_fixture.h"

using namespace korvane;
using namespace korvane::setup;
using namespace korvane::test;
using ui::FwUpdateState;

namespace {

const AppEnv kDesktop{false, true};

// Each case calls begin() to set up the tuner and the firmware file, changes the scenario if it
// needs to, and then calls open(). What the page does to the outside is collected in the fields:
// its result when closed and the one-shot actions it sends.
class SetupFirmwareTest : public SetupFixture {
  protected:
    void begin(const QString& tunerVersion, const QString& after = QStringLiteral("10.0.31"),
               const AppEnv& edition = kDesktop, QSize size = {}) {
        // A default QSize is -1 by -1 and so not valid, which is how a case asks for the edition's
        // usual size. The height cases pass their own.
        if (!size.isValid()) size = edition.isTv ? QSize(1920, 1080) : QSize(1280, 800);
        start(edition, size);
        firmwareReply = sim::HttpResponse::json(
            200,
            R"({"VERSION":"10.0.31","FORCE_VERSION":"10.0.31","URL":"https://firmware.example.test/KRV-100.bin","RELEASE_NOTE":"fixes"})");
        grpc.mutateScenario([&](sim::SimScenario& s) {
            s.mutable_device()->set_version(tunerVersion.toStdString());
            s.set_updatedversion(after.toStdString());
            s.set_rebootms(300);
            // Put back to their plain values because one case calls begin() twice, after setting
            // neverback in its first round.
            s.set_neverback(false);
            s.set_rebootuntilms(0);
        });
        mutableEnv->lan.pairedWaitMs = 300;
        addTuner(1);
        // Records the actions in the order they are sent, so a case can check the sequence and not
        // just the last value.
        scope->read(deviceActionProvider).listen(scope.get(), [this](OneShotAction a) {
            actions.append(a);
        });
    }
    // Returns the page at once, without waiting for what it may ask of the tuner. The callback
    // records that the route was closed and with what result.
    SetupUpdateFirmware* open(bool canGoBack = true) {
        route = push(new SetupUpdateFirmware(env, simTuner(), canGoBack, true));
        route->whenPopped(window.get(), [this](const QVariant& r) {
            popped = true;
            result = r;
        });
        return top<SetupUpdateFirmware>();
    }
    [[nodiscard]] bool supervisorEnabled() const {
        return scope->read(isKrConnectionUpdateEnabledProvider).value();
    }

    enum class Look { filled, outlined, text };
    // Tells the looks apart by what is painted: any background makes it filled, whatever the
    // border; without one, a visible border makes it outlined; with neither it is plain text.
    static Look lookOf(const ui::CommonButton* b) {
        const ui::ButtonColors c = b->currentColors();
        if (c.background.alpha() > 0) return Look::filled;
        return c.border.alpha() > 0 ? Look::outlined : Look::text;
    }

    Route* route = nullptr;
    // Kept apart from the result, since a page closed by going back leaves an invalid result, just
    // as a page still open does.
    bool popped = false;
    QVariant result;
    QList<OneShotAction> actions;
};

TEST_F(SetupFirmwareTest, AnUpdateSendsTheCommandWaitsAndEndsWithTheConnectionBack) {
    begin("10.0.30");
    auto* page = open();
    EXPECT_EQ(page->state(), FwUpdateState::begin);
    EXPECT_EQ(lookOf(page->mainButton()), Look::filled);
    screenshot("firmware_begin");
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::wait; }, 5s));
    // "5分以上経過しても更新が完了しない" is an outlined button.
    EXPECT_EQ(lookOf(page->mainButton()), Look::outlined);
    const auto calls = grpc.callsTo("FuncXKrcX_UpdateFirmware");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls.front().request.contains("updateMode: \"immediately\""));
    EXPECT_TRUE(calls.front().request.contains("https://firmware.example.test/KRV-100.bin"));
    EXPECT_FALSE(supervisorEnabled());
    // By the time the page waits, the supervisor is off and the end action is out. The start
    // action follows only when the update is over, which the second comparison below shows.
    EXPECT_EQ(actions, QList<OneShotAction>{OneShotAction::end});
    screenshot("firmware_wait");
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::end; }, 10s));
    EXPECT_TRUE(supervisorEnabled());
    EXPECT_EQ(actions, (QList<OneShotAction>{OneShotAction::end, OneShotAction::start}));
    screenshot("firmware_end");
    EXPECT_EQ(lookOf(page->mainButton()), Look::filled);
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return popped; }));
    EXPECT_EQ(result, QVariant(true));
}

TEST_F(SetupFirmwareTest, BackOnTheOldVersionShowsTheFailureAndBegin) {
    begin("10.0.30", QString());
    auto* page = open();
    click(page->mainButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            return dialogTexts().contains(QStringLiteral(
                "ファームウェアの更新に失敗しました\nもう一度、更新を行なってください"));
        },
        10s));
    // Already on again while the failure dialog is still open, so it does not depend on the person
    // closing it.
    EXPECT_TRUE(supervisorEnabled());
    closeDialog();
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::begin; }));
    EXPECT_FALSE(page->isBusy());
}

TEST_F(SetupFirmwareTest, ARefusedCommandIsAFailureAndAllowsAnotherAttempt) {
    begin("10.0.30");
    grpc.mutateScenario([](sim::SimScenario& s) { s.set_updaterefused(true); });
    auto* page = open();
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !dialogTexts().isEmpty(); }, 5s));
    EXPECT_EQ(page->state(), FwUpdateState::begin);
    EXPECT_TRUE(supervisorEnabled());
    // A refused command sends neither action, whereas an accepted one has sent the end action by
    // the time the page waits.
    EXPECT_TRUE(actions.isEmpty());
    closeDialog();
    grpc.mutateScenario([](sim::SimScenario& s) { s.set_updaterefused(false); });
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::wait; }, 5s));
}

TEST_F(SetupFirmwareTest, ARecordingTunerGivesSkip) {
    begin("10.0.30");
    grpc.mutateScenario(
        [](sim::SimScenario& s) { s.mutable_runningrecording()->set_serviceid(1); });
    auto* page = open();
    // Nothing is clicked before this: the page finds out about the recording on its own after
    // opening.
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::skip; }, 5s));
    screenshot("firmware_skip");
    // "スキップ" is a plain text button.
    EXPECT_EQ(lookOf(page->mainButton()), Look::text);
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return popped; }));
    // Skipping closes with the same result as a finished update, so whoever opened the page goes
    // on the same way.
    EXPECT_EQ(result, QVariant(true));
    EXPECT_TRUE(grpc.callsTo("FuncXKrcX_UpdateFirmware").isEmpty());
}

TEST_F(SetupFirmwareTest, ASilentTunerGivesErrorAndBackClosesWhenNothingStarted) {
    begin("10.0.30");
    // Stopped before the page opens, so no command can have been sent and the page has nothing to
    // wait for.
    grpc.stop();
    auto* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::error; }, 8s));
    EXPECT_TRUE(page->unsolvedButton()->isVisible());
    EXPECT_EQ(lookOf(page->mainButton()), Look::filled);
    EXPECT_EQ(lookOf(page->unsolvedButton()), Look::outlined);
    screenshot("firmware_error");
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return popped; }));
    // Closed without a result, unlike the true given by a finished or skipped update.
    EXPECT_FALSE(result.isValid());
    EXPECT_TRUE(supervisorEnabled());
}

// A window 700 pixels high or less gets the compact layout: a 40-pixel app bar, smaller gaps
// and warning texts in proportion to the height; below 555 pixels the picture shrinks with the
// window.
struct HeightCase {
    int height;
    bool compact;
    int barHeight;
    int pictureHeight;
    int warningPx;
};

class SetupFirmwareHeightTest : public SetupFirmwareTest,
                                public ::testing::WithParamInterface<HeightCase> {};

TEST_P(SetupFirmwareHeightTest, ALowWindowGetsTheCompactLayout) {
    const HeightCase c = GetParam();
    begin("10.0.30", QStringLiteral("10.0.31"), kDesktop, QSize(1280, c.height));
    auto* page = open();
    QApplication::processEvents();
    EXPECT_EQ(page->isCompact(), c.compact);
    ASSERT_NE(page->backButton(), nullptr);
    // The app bar has no accessor of its own here; it is reached as the parent of the back button.
    EXPECT_EQ(page->backButton()->parentWidget()->height(), c.barHeight);
    auto* picture = page->findChild<QWidget*>("images/fw_update_begin.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->height(), c.pictureHeight);
    auto* warning = page->findChild<QWidget*>("firmWarning")->findChild<ui::TextView*>();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->look().font.pixelSize(), c.warningPx);
    if (c.height == 700) {
        // Everything fits: the button stands whole inside the window.
        const QRect b(page->mainButton()->mapTo(window.get(), QPoint(0, 0)),
                      page->mainButton()->size());
        // QRect::bottom() is the last row inside the rectangle, so in a window 700 pixels high the
        // largest allowed value is 699.
        EXPECT_LE(b.bottom(), window->height() - 1);
    }
    screenshot(QStringLiteral("firmware_begin_%1px_high").arg(c.height));
}

// 701 and 700 stand on either side of the compact limit. The text sizes follow the height from 12
// at 700: 12 * 600 / 700 is about 10.3 and 12 * 500 / 700 about 8.6, which round to 10 and 9. At
// 500 the picture is 144 * 500 / 555, which integer division makes 129.
INSTANTIATE_TEST_SUITE_P(Heights, SetupFirmwareHeightTest,
                         ::testing::Values(HeightCase{800, false, 56, 144, 12},
                                           HeightCase{701, false, 56, 144, 12},
                                           HeightCase{700, true, 40, 144, 12},
                                           HeightCase{600, true, 40, 144, 10},
                                           HeightCase{500, true, 40, 144 * 500 / 555, 9}));

// The tuner already has the version that the file offers, so the click leads straight to the end
// state.
TEST_F(SetupFirmwareTest, UpToDateEndsWithoutACommand) {
    begin("10.0.31");
    auto* page = open();
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::end; }, 5s));
    EXPECT_TRUE(grpc.callsTo("FuncXKrcX_UpdateFirmware").isEmpty());
}

TEST_F(SetupFirmwareTest, APausedAppIdlesThePoll) {
    begin("10.0.30");
    auto* page = open();
    page->setActive(false);
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::wait; }, 5s));
    // Forgets the calls made up to now, so that the check below sees only those of the paused
    // time. The restart is set to 300 ms, so the tuner should be back well within the 800 ms, and
    // a poll that was still running would show up.
    grpc.clearCalls();
    spin(800ms);
    EXPECT_TRUE(grpc.callsTo("FuncXKrcGetDeviceInfo").isEmpty());
    page->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::end; }, 10s));
}

TEST_F(SetupFirmwareTest, TheSupervisorIsResumedOnEveryWayOut) {
    for (bool viaError : {false, true}) {
        SCOPED_TRACE(viaError ? "closed in error" : "closed while waiting");
        begin("10.0.30", QStringLiteral("10.0.31"));
        // Set after begin(), which clears it. With the tuner staying away the page cannot finish
        // by itself, so it is still waiting when it is closed.
        grpc.mutateScenario([](sim::SimScenario& s) { s.set_neverback(true); });
        auto* page = open();
        click(page->mainButton());
        ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::wait; }, 5s));
        EXPECT_FALSE(supervisorEnabled());
        if (viaError) {
            click(page->mainButton());  // "5分以上経過しても更新が完了しない"
            EXPECT_EQ(page->state(), FwUpdateState::error);
        }
        // Takes the page away from outside, without any of its own buttons, so the resuming has to
        // come from the page being closed.
        nav->popUntil([](Route* r) { return r->isFirst(); });
        settle();
        EXPECT_TRUE(supervisorEnabled());
        EXPECT_EQ(actions, (QList<OneShotAction>{OneShotAction::end, OneShotAction::start}));
        // Called by hand so that the next round's begin() starts from a torn-down fixture; gtest
        // calls it once more after the body. The fields cleared below are not touched by begin()
        // and would otherwise carry over.
        TearDown();
        actions.clear();
        popped = false;
    }
}

TEST_F(SetupFirmwareTest, FromTheHomeViewThereIsNoWayBackInBegin) {
    begin("10.0.30");
    auto* page = open(false);
    EXPECT_FALSE(page->backButton()->isVisible());
    // Asks for an ordinary back step, which the page has to refuse; hiding the button alone would
    // not stop it.
    nav->maybePop();
    settle();
    EXPECT_EQ(top<SetupUpdateFirmware>(), page);
}

TEST_F(SetupFirmwareTest, ATunerThatComesBackAtAnotherAddressIsFollowed) {
    begin("10.0.30");
    // Saved at the old address first, so that the check at the end shows the entry being changed
    // by the page.
    saved_tuner::write(simTuner());
    QList<DiscoveredDevice> moved;
    // Pushed directly because open() has no parameter for the callback that reports the new
    // address.
    route = push(new SetupUpdateFirmware(env, simTuner(), true, true,
                                         [&](const DiscoveredDevice& d) { moved.append(d); }));
    auto* page = top<SetupUpdateFirmware>();
    click(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::wait; }, 5s));
    // While it restarts the tuner is given another address: its old one answers nothing.
    const QHostAddress elsewhere(QStringLiteral("127.0.0.2"));
    QString error;
    // Both move, after the command was accepted: SSDP so that the tuner can be found again, and
    // gRPC so that it answers there.
    ASSERT_TRUE(grpc.moveTo(elsewhere.toString(), &error)) << error.toStdString();
    ASSERT_TRUE(ssdp.front()->moveTo(elsewhere, &error)) << error.toStdString();

    ASSERT_TRUE(waitUntil([&] { return page->state() == FwUpdateState::end; }, 10s));
    // Reported once, although the page polls repeatedly. The new address then has to agree in
    // three places: the callback, the page's own target and the saved tuner.
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.front().address, elsewhere);
    EXPECT_EQ(page->target().address, elsewhere);
    // The saved tuner follows it: the next start looks for it there.
    EXPECT_EQ(saved_tuner::read().address, elsewhere);
    EXPECT_EQ(saved_tuner::read().uuid, tunerUuid(1));
    EXPECT_TRUE(supervisorEnabled());
}

}  // namespace
