// The points programme's pages as a person uses them, desktop and TV, against the simulated
// points backend and tuner: the entry screen for each opener and sign-in state, the code
// entry and its failures, the completion, the missions, the history and the account.

#include "points_fixture.h"

#include "app/global_env.h"
#include "app/wizard_window_size.h"
#include "core/app_preferences.h"
#include "core/string_util.h"
#include "points/account_info_page.h"
#include "points/clear_history_page.h"
#include "points/dazovare_setting_screen.h"
#include "points/focusable_list_row.h"
#include "points/intro_page.h"
#include "points/mission_clear_page.h"
#include "points/mission_item.h"
#include "points/points_card.h"
#include "points/setup_step1.h"
#include "points/setup_step2.h"
#include "points/setup_step3.h"
#include "points/setup_step4.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/qr_code_view.h"
#include "ui/snack_bar.h"
#include "ui/top_overlay_toast.h"
#include "vendor/daily_operation_limiter.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QTimeZone>

using namespace korvane;
using namespace korvane::points;
using korvane::test::EditionScope;
using korvane::test::PointsPagesTest;
using korvane::test::settle;
using korvane::test::waitUntil;

namespace {

const AppEnv kDesktop{false, true};
const AppEnv kTv{true, false};
const QString kCode = QStringLiteral("ZEL-2468");    // the first user: nothing collected
const QString kSeeded = QStringLiteral("ZEL-1357");  // the second: 620 collected, 120 exchanged

// Each TEST_P on this class runs once per edition listed in the instantiation at the end. The
// edition is set before the window opens, so pages that ask ui::isTv() while they are built get
// the right answer.
class PointsTest : public PointsPagesTest, public ::testing::WithParamInterface<AppEnv> {
  protected:
    void SetUp() override {
        PointsPagesTest::SetUp();
        useEdition(GetParam());
        openWindow(GetParam().isTv ? QSize(1920, 1080) : QSize(1280, 800));
    }
    // Only the setup variant carries a device. From the menu the screen gets none, and onGoHome is
    // what its introduction calls on start.
    DazovareSettingScreen* openScreen(bool fromSetup, std::function<void()> onGoHome = {}) {
        auto* screen = new DazovareSettingScreen(
            env(), fromSetup, fromSetup ? std::optional<DiscoveredDevice>(device()) : std::nullopt,
            std::move(onGoHome));
        nav->push(screen, {QStringLiteral("/points"), {}});
        settle();
        return screen;
    }
    SetupStep3* openStep3(bool fromSetup) {
        auto* page = new SetupStep3(env(), fromSetup);
        nav->push(page, {QStringLiteral("/points/step3"), {}});
        settle();
        return page;
    }
    void typeCode(SetupStep3* page, const QString& code) {
        page->codeField()->setText(code);
        settle();
    }
    // Signs in on step 3 and waits for the page to settle.
    void signInOn(SetupStep3* page, const QString& code) {
        typeCode(page, code);
        page->signIn();
        EXPECT_TRUE(waitUntil([&] { return !page->isBusy(); }));
        settle();
    }
};

}  // namespace

// ---- the entry screen ----------------------------------------------------------------------

TEST_P(PointsTest, TheMenuShowsTheIntroductionSignedOutAndTheMissionsSignedIn) {
    int started = 0;
    auto* screen = openScreen(false, [&] { ++started; });
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == DazovareSettingScreen::Shown::intro; }));
    auto* intro = qobject_cast<IntroPage*>(screen->currentPage());
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->hasOnGoHome());
    // The skip button exists only on the way through setup; the setup test below expects the
    // opposite of this line.
    EXPECT_EQ(intro->skipButton(), nullptr);
    EXPECT_TRUE(IntroPage::legalNotice().startsWith(IntroPage::kLegalFirst));
    shot(QStringLiteral("points_intro_menu_%1").arg(edName()));
    QTest::mouseClick(intro->startButton(), Qt::LeftButton);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(nav->routes().size(), 2);  // the start went to the shell, nothing pushed here

    signIn(kSeeded);
    ASSERT_TRUE(
        waitUntil([&] { return screen->shown() == DazovareSettingScreen::Shown::missions; }));
    auto* missions = qobject_cast<MissionClearPage*>(screen->currentPage());
    ASSERT_NE(missions, nullptr);
    ASSERT_TRUE(waitUntil([&] { return missions->heldPoints().has_value(); }));
    // 620 collected less 120 exchanged gives 500. This balance also brings up the cap warning,
    // which stays hidden for the user who holds 0.
    EXPECT_EQ(missions->card()->balanceText(), QStringLiteral("500"));
    EXPECT_FALSE(missions->capWarning()->isHidden());
    shot(QStringLiteral("points_missions_%1").arg(edName()));

    // A sign-out (from the account page or elsewhere) shows the introduction again.
    awaitVoid(points().signOut());
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == DazovareSettingScreen::Shown::intro; }));
    // The same screen object swaps its content when the user changes; no route is pushed or
    // replaced, so the pointer taken at the start is still the top page.
    EXPECT_EQ(top<DazovareSettingScreen>(), screen);
    EXPECT_TRUE(homeOpened.empty());
}

TEST_P(PointsTest, FromSetupSignedInOnlyTheShellRemainsWithoutARegistration) {
    // The user is signed in before the screen opens, so there is no new sign-in to complete: the
    // home opens without the bonus flag and nothing is registered. The single remaining route is
    // the one the home opener pushed after clearing the stack.
    signIn(kCode);
    openScreen(true);
    ASSERT_TRUE(waitUntil([&] { return homeOpened.size() == 1; }));
    EXPECT_EQ(homeOpened, std::vector<bool>{false});
    EXPECT_EQ(nav->routes().size(), 1);
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 0);
}

TEST_P(PointsTest, FromSetupASignInOnStep3RegistersTheSetUpTunerOnceAndOpensStep4WithTheBonus) {
    auto* screen = openScreen(true);
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == DazovareSettingScreen::Shown::intro; }));
    auto* intro = qobject_cast<IntroPage*>(screen->currentPage());
    ASSERT_NE(intro->skipButton(), nullptr);
    shot(QStringLiteral("points_intro_setup_%1").arg(edName()));
    // From here the test walks the whole chain: introduction, step 1, step 2, step 3, step 4. Each
    // waitTop also proves that the previous page opened the next one, as the test itself pushes
    // nothing after the first screen.
    intro->start();
    auto* step1 = waitTop<SetupStep1>();
    ASSERT_NE(step1, nullptr);
    shot(QStringLiteral("points_step1_%1").arg(edName()));
    QTest::mouseClick(step1->continueButton(), Qt::LeftButton);
    auto* step2 = waitTop<SetupStep2>();
    ASSERT_NE(step2, nullptr);
    EXPECT_TRUE(step2->appStoreCode()->isValidCode());
    EXPECT_TRUE(step2->googlePlayCode()->isValidCode());
    shot(QStringLiteral("points_step2_%1").arg(edName()));
    QTest::mouseClick(step2->doneButton(), Qt::LeftButton);
    auto* step3 = waitTop<SetupStep3>();
    ASSERT_NE(step3, nullptr);
    shot(QStringLiteral("points_step3_%1").arg(edName()));
    typeCode(step3, kCode);
    step3->signIn();
    auto* step4 = waitTop<SetupStep4>();
    ASSERT_NE(step4, nullptr);
    EXPECT_TRUE(step4->showBonus());  // the tuner's serial went with the registration
    // The dialog may come a little after step 4 is on top, so the count is waited for. The pointer
    // is tested first because the provider may not have been created yet.
    ASSERT_TRUE(waitUntil([&] { return dazovareUi && dazovareUi->bonusDialogs == 1; }));
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 1);
    EXPECT_TRUE(homeOpened.empty());
    shot(QStringLiteral("points_step4_%1").arg(edName()));
    // Back does nothing; "完了" leaves setup for the home.
    EXPECT_TRUE(nav->maybePop());
    EXPECT_EQ(top<SetupStep4>(), step4);
    QTest::mouseClick(step4->doneButton(), Qt::LeftButton);
    // The flag is false because the bonus was already shown with step 4; true would announce it a
    // second time on the home.
    EXPECT_EQ(homeOpened, std::vector<bool>{false});
    EXPECT_EQ(nav->routes().size(), 1);
    // The counts are read again once events have run, to catch a dialog or registration that
    // leaving step 4 might have set off.
    settle();
    EXPECT_EQ(dazovareUi->bonusDialogs, 1);
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 1);
}

TEST_P(PointsTest, FromSetupASignInElsewhereRegistersOnceAndOpensTheHomeWithTheBonus) {
    auto* screen = openScreen(true);
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == DazovareSettingScreen::Shown::intro; }));
    // This sign-in does not go through step 3, so the entry screen itself has to notice the new
    // user, register the tuner and open the home. No step 4 appears on this path, which is why the
    // bonus flag travels with the home call and is true here.
    signIn(kCode);
    ASSERT_TRUE(waitUntil([&] { return homeOpened.size() == 1; }));
    EXPECT_EQ(homeOpened, std::vector<bool>{true});
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 1);
    EXPECT_EQ(nav->routes().size(), 1);
}

TEST_P(PointsTest, TheCompletionRunsOncePerScreen) {
    // Stays open (no navigator to replace): later rebuilds must not register again.
    auto* screen = new DazovareSettingScreen(env(), true, device());
    screen->resize(800, 600);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == DazovareSettingScreen::Shown::intro; }));
    signIn(kCode);
    ASSERT_TRUE(waitUntil([&] { return homeOpened.size() == 1; }));
    // Toggling the provider and repeating userChanged gives the screen new reasons to look at its
    // state while the same user is still signed in. The completion must be remembered per screen,
    // or each of these could register the tuner again.
    scope->read(showSignInViewProvider).set(true);
    scope->read(showSignInViewProvider).set(false);
    emit points().userChanged();
    settle();
    settle();
    EXPECT_EQ(homeOpened.size(), 1u);
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 1);
    // Nothing else owns this screen, and it has to go before TearDown disposes the scope it uses.
    delete screen;
}

TEST_P(PointsTest, ClosingTheScreenRestoresTheUsualMinimum) {
    auto* screen = openScreen(false);
    // The minimum size includes the window frame, which differs by platform, so the expected
    // values are the measured overhead plus the content size: 1280 x 720 while the screen is open,
    // 500 x 281 once it is gone.
    const QSizeF overhead(windowFrameOverhead());
    ASSERT_TRUE(
        waitUntil([&] { return windowManager.minimumSize() == overhead + QSizeF(1280, 720); }));
    QPointer<DazovareSettingScreen> gone(screen);
    nav->pop();
    ASSERT_TRUE(waitUntil([&] {
        // A widget released with deleteLater dies only when its DeferredDelete event is delivered,
        // which plain event processing may not do inside a test. Sending that event by hand lets
        // the QPointer turn null, and the minimum is read only after the destructor has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
    EXPECT_EQ(windowManager.minimumSize(), overhead + QSizeF(500, 281));
}

// ---- step 3 --------------------------------------------------------------------------------

TEST_P(PointsTest, Step3RefusesBlankAndWrongCodesAndUnreadableReplies) {
    auto* page = openStep3(false);
    typeCode(page, QStringLiteral("   "));
    // The button counts as blocked when either flag is off, so the check holds whether the page
    // disables it or merely marks it invalid.
    EXPECT_FALSE(page->linkButton()->isEnabled() && page->linkButton()->options().isValid);
    // Calling signIn() directly goes around the button, so this proves that the page refuses three
    // spaces by itself: it never becomes busy and no request leaves.
    page->signIn();
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(functionCalls(QStringLiteral("getCustomTokenFromSessionToken")), 0);

    signInOn(page, QStringLiteral("ZEL-0000"));
    EXPECT_TRUE(page->isFailed());
    EXPECT_TRUE(page->failureShown());
    EXPECT_FALSE(scope->read(showSignInViewProvider).value());
    // The rejected code stays in the field, so a person can correct it instead of typing it again.
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("ZEL-0000"));
    shot(QStringLiteral("points_step3_failed_%1").arg(edName()));

    // A 200 reply whose token does not decrypt: a failed sign-in, not a spinner for ever.
    fault(customTokenPath(), 200, R"({"result":"bm90LWEtdG9rZW4="})");
    signInOn(page, kCode);
    EXPECT_TRUE(page->isFailed());
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(scope->read(showSignInViewProvider).value());
    EXPECT_FALSE(points().currentUser().has_value());
}

TEST_P(PointsTest, Step3FromTheMenuRegistersOnceAndStep4LeadsToTheRightPane) {
    // The tuner is connected before the sign-in so that the registration has a device to name,
    // which the bonus on step 4 depends on.
    connectTuner();
    auto* page = openStep3(false);
    signInOn(page, kCode);
    auto* step4 = waitTop<SetupStep4>();
    ASSERT_NE(step4, nullptr);
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 1);
    EXPECT_TRUE(step4->showBonus());
    ASSERT_TRUE(waitUntil([&] { return dazovareUi && dazovareUi->bonusDialogs == 1; }));
    QTest::mouseClick(step4->doneButton(), Qt::LeftButton);
    // From the menu, the done button does not call the home opener. It leaves a pending route for
    // the right pane in the provider and closes the points pages down to the shell, hence one
    // route and an empty homeOpened.
    EXPECT_EQ(scope->read(pendingRightRouteProvider).value(),
              PendingRightRoute::dazovareAfterSetup);
    EXPECT_EQ(nav->routes().size(), 1);
    EXPECT_TRUE(homeOpened.empty());
}

TEST_P(PointsTest, Step3ClosedMidSignInPushesNothing) {
    auto* page = openStep3(false);
    typeCode(page, kCode);
    vendorsim::SimFault slow;
    slow.path = customTokenPath();
    // The 300 ms delay keeps the reply outstanding long enough for the page to be popped while it
    // is still busy.
    slow.delayMs = 300;
    sim->addFault(slow);
    page->signIn();
    ASSERT_TRUE(page->isBusy());
    nav->pop();
    settle();
    // The sign-in itself still completes without the page. Waiting for the user first matters:
    // before that moment, the checks below would pass simply because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return points().currentUser().has_value(); }));
    settle();
    EXPECT_EQ(nav->routes().size(), 1);
    EXPECT_EQ(functionCalls(QStringLiteral("registerDovApp")), 0);
}

// ---- missions ------------------------------------------------------------------------------

TEST(PointsBalance, HeldPointsAreAcquiredMinusExchangedAndNeverNegative) {
    // An invalid QVariant leaves the whole inner map out, which stands for a reply that lacks that
    // figure.
    auto reply = [](QVariant acquired, QVariant exchanged) {
        QVariantMap m;
        if (acquired.isValid()) m.insert("acquiredRights", QVariantMap{{"Zel", acquired}});
        if (exchanged.isValid())
            m.insert("acquiredPointsPerProduct", QVariantMap{{"Zel", exchanged}});
        return m;
    };
    struct Case {
        QVariantMap reply;
        std::optional<qint64> held;
    };
    // A missing, textual or fractional figure gives no value rather than 0, so an unreadable reply
    // is not taken for an empty account. 620.0 is a whole number and counts as 620, while 620.5 is
    // refused. 100 less 120 would be -20 and is raised to 0.
    for (const Case& c :
         {Case{reply(620, 120), 500}, Case{reply(619, 120), 499},
          Case{reply(620, QVariant()), std::nullopt}, Case{reply(QVariant(), 120), std::nullopt},
          Case{reply(100, 120), 0}, Case{reply(QStringLiteral("620"), 120), std::nullopt},
          Case{reply(620.0, 120.0), 500}, Case{reply(620.5, 120), std::nullopt}}) {
        EXPECT_EQ(MissionClearPage::heldPointsOf(c.reply), c.held);
    }
}

TEST(PointsBalance, TheResetLineFollowsTheLimitersClock) {
    struct Case {
        const char* japan;
        const char* line;
    };
    for (const Case& c : {Case{"2026-03-10T19:56:20", "00:00に更新 （あと4時間3分）"},
                          Case{"2026-03-10T23:59:30", "00:00に更新 （あと0時間0分）"},
                          Case{"2026-03-10T00:00:00", "00:00に更新 （あと24時間0分）"}}) {
        const QDateTime japan = QDateTime::fromString(QString::fromLatin1(c.japan), Qt::ISODate);
        // Japan is nine hours ahead of UTC all year, so 19:56:20 there is 10:56:20 UTC. The time
        // left to midnight is then 4:03:40, shown as 4 hours 3 minutes because seconds are
        // dropped. At 23:59:30 the same rounding gives 0 and 0, and exactly at midnight a full 24
        // hours remain, not none.
        const QDateTime utc = QDateTime(japan.date(), japan.time(), Qt::UTC).addSecs(-9 * 3600);
        vendor::DailyOperationLimiter::setClockForTests([utc] { return utc; });
        EXPECT_EQ(MissionClearPage::resetLineText(vendor::DailyOperationLimiter::timeUntilReset()),
                  QString::fromUtf8(c.line))
            << c.japan;
    }
    // The clock is static and would outlive this test, so the fixed time is taken out again for
    // the tests that follow.
    vendor::DailyOperationLimiter::setClockForTests({});
}

TEST_P(PointsTest, TheMissionCardsShowTodaysCountsAndTheTunerNote) {
    signIn(kCode);
    // Two uses of the first mission are left, none of the second.
    ASSERT_TRUE(vendor::DailyOperationLimiter::reserve(vendor::kMissionLikeProgram));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(vendor::DailyOperationLimiter::reserve(vendor::kMissionLikeProgramEngaged));
    auto* page = new MissionClearPage(env());
    nav->push(page, {QStringLiteral("/points/missions"), {}});
    ASSERT_TRUE(waitUntil([&] { return page->heldPoints().has_value(); }));
    EXPECT_EQ(page->card()->balanceText(), QStringLiteral("0"));
    EXPECT_TRUE(page->capWarning()->isHidden());
    EXPECT_EQ(page->mission(0)->remainingText(), QStringLiteral("残り2回"));
    EXPECT_FALSE(page->mission(0)->showsNiceClear());
    EXPECT_EQ(page->mission(1)->remainingText(), QStringLiteral("残り0回"));
    EXPECT_TRUE(page->mission(1)->showsNiceClear());
    // Tunerless: the note only under the recording mission.
    EXPECT_FALSE(page->mission(0)->showsTunerNote());
    EXPECT_TRUE(page->mission(1)->showsTunerNote());
    shot(QStringLiteral("points_missions_clear_%1").arg(edName()));
    // A done card still opens its description.
    QTest::mouseClick(page->mission(1), Qt::LeftButton);
    settle();
    EXPECT_NE(window->findChild<ui::DialogOverlay*>(), nullptr);
}

TEST_P(PointsTest, AnUnreadableCounterShowsUnknownCounts) {
    // A real reservation comes first, so there is a good counter to overwrite. The replacement is
    // encoded with the limiter's own key but holds a list, so its content is what cannot be used.
    // The cards must then show "--" instead of claiming that all three uses are left.
    ASSERT_TRUE(vendor::DailyOperationLimiter::reserve(vendor::kMissionLikeProgram));
    AppPreferences::instance().setString(
        prefkeys::dailyLimiterCounts,
        StringX::valueEncode(QStringLiteral("[1,2]"), codec_keys::kDailyLimiter));
    connectTuner();
    auto* page = new MissionClearPage(env());
    nav->push(page, {QStringLiteral("/points/missions"), {}});
    settle();
    EXPECT_EQ(page->mission(0)->remainingText(), QStringLiteral("残り--回"));
    EXPECT_EQ(page->mission(1)->remainingText(), QStringLiteral("残り--回"));
    // The note is gone here because a tuner is connected; the previous test shows it without one.
    EXPECT_FALSE(page->mission(1)->showsTunerNote());
    // Signed out: the balance stays "-".
    settle();
    EXPECT_EQ(page->card()->balanceText(), QStringLiteral("-"));
}

TEST_P(PointsTest, TheBalanceReloadsOnResumeAndTheNewestLoadWins) {
    signIn(kSeeded);
    auto* page = new MissionClearPage(env());
    nav->push(page, {QStringLiteral("/points/missions"), {}});
    ASSERT_TRUE(waitUntil([&] { return page->heldPoints() == 500; }));
    const QString balance = functionPath(QStringLiteral("getPointInfoFromDovApp"));
    // A lost focus is no resume; back from hidden is.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(page->loadsStarted(), 1);
    // The first reload answers late with the old figures; the second, newer, with new ones.
    vendorsim::SimFault slow;
    slow.path = balance;
    slow.status = 200;
    slow.body =
        R"({"result":{"acquiredRights":{"Zel":620},"acquiredPointsPerProduct":{"Zel":120}}})";
    slow.delayMs = 400;
    // The fault serves a single request. The reload caused by the resume uses it up, and the next
    // request for the same path gets the simulator's live figures without delay.
    slow.times = 1;
    sim->addFault(slow);
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(page->loadsStarted(), 2);
    // The newer load starts once the simulator holds the older one.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& c : sim->calls())
            if (c.path == balance && c.fault == balance) return true;
        return false;
    }));
    // The change is made after the older request was caught, so the two answers differ: 620 less
    // 320 is 300, against the 500 in the delayed body.
    sim->scenario().cloudApps.pointsUsers[QStringLiteral("tallymo-user-0002")].exchanged = 320;
    page->loadPointInfo();
    ASSERT_TRUE(waitUntil([&] { return page->heldPoints() == 300; }));
    // The late answer of the older load comes and is dropped.
    ASSERT_TRUE(waitUntil([&] { return page->loadsAnswered() == 3; }));
    settle();
    EXPECT_EQ(page->heldPoints(), 300);
}

// ---- history -------------------------------------------------------------------------------

TEST_P(PointsTest, TheHistoryShowsLoadingRowsOrNone) {
    signIn(kSeeded);
    auto& model = scope->read(pointHistoryModelProvider);
    // The fetch starts before the page exists and no events run between the push and the first
    // check, so the reply cannot have been handled yet and the page must show loading.
    model.fetchHistory();
    auto* page = new ClearHistoryPage(env());
    nav->push(page, {QStringLiteral("/points/history"), {}});
    EXPECT_EQ(page->shown(), ClearHistoryPage::Shown::loading);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    settle();
    ASSERT_EQ(page->shown(), ClearHistoryPage::Shown::rows);
    ASSERT_EQ(page->rowCount(), 6);
    const QDateTime newest = model.history()->first().value("dateTime").toDateTime();
    EXPECT_EQ(page->rowTexts(0)[0], newest.toUTC().toString("yyyy/MM/dd HH:mm"));
    EXPECT_EQ(page->rowTexts(0)[2], QStringLiteral("5"));
    // The first number of the pair is applied to the first row and the second to the last, so with
    // six rows index 0 has 48, index 5 has 112 and index 2 has neither. The next test covers a
    // lone row, which is first and last at once and gets both.
    EXPECT_EQ(page->rowMargins(0).first, 48);
    EXPECT_EQ(page->rowMargins(5).second, 112);
    EXPECT_EQ(page->rowMargins(2), qMakePair(0, 0));
    if (ui::isTv()) {
        // On TV the remote needs a focused row to start from. Focus may take several attempts
        // after the rows appear, and the page must stop within its own limit.
        ASSERT_TRUE(waitUntil([&] { return page->firstRowFocused(); }));
        EXPECT_LE(page->focusTries(), ClearHistoryPage::kMaxFocusTries);
    }
    shot(QStringLiteral("points_history_%1").arg(edName()));
}

TEST(PointsHistory, RowTimesAreTheJapanWallClockAsStored) {
    // The value is labelled UTC but carries Japan's clock time, so it is printed unchanged.
    // Converting it to Japan time would add nine hours and show 08:05 on the next day.
    const QDateTime stored(QDate(2026, 3, 10), QTime(23, 5), Qt::UTC);
    EXPECT_EQ(ClearHistoryPage::rowTime(stored), QStringLiteral("2026/03/10 23:05"));
}

TEST_P(PointsTest, AnEmptyHistoryAndOneRowsMargins) {
    signIn(kCode);
    auto& model = scope->read(pointHistoryModelProvider);
    model.fetchHistory();
    auto* page = new ClearHistoryPage(env());
    nav->push(page, {QStringLiteral("/points/history"), {}});
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    settle();
    EXPECT_EQ(page->shown(), ClearHistoryPage::Shown::empty);
    EXPECT_FALSE(page->firstRowFocused());
    shot(QStringLiteral("points_history_empty_%1").arg(edName()));
    // Reporting one mission gives this user a first history entry on the backend. The open page
    // then has to move from empty to one row through the model alone, as it is not built again.
    ASSERT_EQ(await(vendor::ZeradeveZudud::notifyPointRightsFromDovApp(
                  QStringLiteral("5"), vendor::kMissionLikeProgram)),
              0);
    model.fetchHistory();
    ASSERT_TRUE(waitUntil([&] { return page->rowCount() == 1 && !model.isLoading(); }));
    EXPECT_EQ(page->rowMargins(0), qMakePair(48, 112));
}

// ---- account -------------------------------------------------------------------------------

TEST_P(PointsTest, TheAccountAsksForTheIdOnceAndForgetsItWithItsUser) {
    signIn(kCode);
    const QString expected = QStringLiteral("zel-tallymo-user-0001");
    auto* first = new AccountInfoPage(env());
    nav->push(first, {QStringLiteral("/points/account"), {}});
    ASSERT_TRUE(waitUntil([&] { return first->userId() == expected; }));
    if (ui::isTv()) {
        ASSERT_TRUE(waitUntil([&] { return first->userIdRow()->hasFocus(); }));
        EXPECT_LE(first->focusTries(), AccountInfoPage::kMaxFocusTries);
    }
    shot(QStringLiteral("points_account_%1").arg(edName()));
    nav->pop();
    // The second page has to take the id from the shared repository: the call count stays at 1
    // although two pages have shown it.
    auto* second = new AccountInfoPage(env());
    nav->push(second, {QStringLiteral("/points/account"), {}});
    ASSERT_TRUE(waitUntil([&] { return second->userId() == expected; }));
    EXPECT_EQ(functionCalls(QStringLiteral("userIdFetch")), 1);

    // Copy by the row: the snack bar; by the icon (desktop): the toast.
    QTest::mouseClick(second->userIdRow(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_NE(ui::currentSnackBar(), nullptr);
    if (!ui::isTv()) {
        QTest::mouseClick(second->copyButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(ui::activeToasts(second).isEmpty());
    }
    shot(QStringLiteral("points_account_copied_%1").arg(edName()));

    // Another user: no page shows the previous user's id.
    awaitVoid(points().signOut());
    // The second page stays open across the change of user, so it has to follow the repository
    // itself. An id kept from the first user would make this wait time out.
    signIn(kSeeded);
    ASSERT_TRUE(
        waitUntil([&] { return second->userId() == QStringLiteral("zel-tallymo-user-0002"); }));
}

TEST_P(PointsTest, AFailedIdLookupIsAskedAgain) {
    signIn(kCode);
    sim->scenario().cloudApps.userIdShape = QStringLiteral("error");
    auto* page = new AccountInfoPage(env());
    nav->push(page, {QStringLiteral("/points/account"), {}});
    // Both conditions are needed. The call is counted before its reply has been processed, and
    // isLookingUp() is also false before the lookup has begun.
    ASSERT_TRUE(waitUntil([&] {
        return functionCalls(QStringLiteral("userIdFetch")) == 1 &&
               !UidRepository::instance().isLookingUp();
    }));
    settle();
    EXPECT_TRUE(page->userId().isEmpty());
    // A failure is not stored, which is what lets the next page ask again and brings the count to
    // 2. Until an id is there, neither the button nor the row offers to copy.
    EXPECT_FALSE(UidRepository::instance().cached().has_value());
    EXPECT_FALSE(page->copyButton()->isEnabled());
    EXPECT_FALSE(page->userIdRow()->hasTap());
    sim->scenario().cloudApps.userIdShape = QStringLiteral("map");
    nav->pop();
    auto* again = new AccountInfoPage(env());
    nav->push(again, {QStringLiteral("/points/account"), {}});
    ASSERT_TRUE(waitUntil([&] { return !again->userId().isEmpty(); }));
    EXPECT_EQ(functionCalls(QStringLiteral("userIdFetch")), 2);
}

TEST_P(PointsTest, UnlinkSignsOutAndLeadsToTheIntroduction) {
    signIn(kCode);
    auto* page = new AccountInfoPage(env());
    nav->push(page, {QStringLiteral("/points/account"), {}});
    ASSERT_TRUE(waitUntil([&] { return !page->userId().isEmpty(); }));
    // unlink() only opens the confirmation; the sign-out follows from the button in it, so the
    // dialog has to be found and answered first.
    page->unlink();
    settle();
    auto* dialog = window->findChild<ui::DialogOverlay*>();
    ASSERT_NE(dialog, nullptr);
    shot(QStringLiteral("points_unlink_dialog_%1").arg(edName()));
    // The confirming button is the one labelled "連携を解除する".
    ui::CommonButton* confirm = nullptr;
    for (auto* b : dialog->findChildren<ui::CommonButton*>())
        if (b->labelView() && b->labelView()->text() == QStringLiteral("連携を解除する"))
            confirm = b;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !points().currentUser().has_value(); }));
    settle();
    EXPECT_FALSE(UidRepository::instance().cached().has_value());
    // The editions end differently. TV returns to the shell alone, while desktop puts an
    // introduction on top of it, making two routes. That introduction has no go-home callback,
    // unlike the one shown inside the entry screen.
    if (ui::isTv()) {
        EXPECT_EQ(nav->routes().size(), 1);
    } else {
        ASSERT_NE(top<IntroPage>(), nullptr);
        EXPECT_EQ(nav->routes().size(), 2);
        EXPECT_FALSE(top<IntroPage>()->hasOnGoHome());
    }
}

// The sign-in cannot be forgotten (the credential store refuses): the user stays signed in,
// the page stays, and a toast says so.
TEST_P(PointsTest, AnUnlinkTheStoreRefusesSaysSoAndKeepsThePage) {
    signIn(kCode);
    auto* page = new AccountInfoPage(env());
    nav->push(page, {QStringLiteral("/points/account"), {}});
    ASSERT_TRUE(waitUntil([&] { return !page->userId().isEmpty(); }));
    const auto routes = nav->routes().size();
    // The store is switched off only after the sign-in and the id lookup have succeeded, so
    // forgetting the sign-in is the one step that meets the refusal.
    secrets.setAvailable(false);
    page->unlink();
    settle();
    auto* dialog = window->findChild<ui::DialogOverlay*>();
    ASSERT_NE(dialog, nullptr);
    ui::CommonButton* confirm = nullptr;
    for (auto* b : dialog->findChildren<ui::CommonButton*>())
        if (b->labelView() && b->labelView()->text() == QStringLiteral("連携を解除する"))
            confirm = b;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The toast marks the end of the attempt. Checking the routes and the user before it appears
    // would prove nothing, as the page is also unchanged while the sign-out is still running.
    ASSERT_TRUE(waitUntil([&] { return !ui::activeToasts(page).isEmpty(); }));
    secrets.setAvailable(true);
    EXPECT_EQ(ui::activeToasts(page).front()->type(), ui::ToastType::dazovare);
    EXPECT_EQ(nav->routes().size(), routes);
    EXPECT_EQ(top<AccountInfoPage>(), page);
    EXPECT_EQ(top<IntroPage>(), nullptr);
    // Still signed in, as the store still holds the sign-in for the next start.
    EXPECT_TRUE(points().currentUser().has_value());
    shot(QStringLiteral("points_unlink_failed_%1").arg(edName()));
}

INSTANTIATE_TEST_SUITE_P(Editions, PointsTest, ::testing::Values(kDesktop, kTv),
                         [](const auto& info) {
                             // The suffix becomes part of the test name, so it must be unique per
                             // edition and made of letters, digits or underscores, which
                             // GoogleTest requires.
                             return info.param.isTv ? std::string("Tv") : std::string("Desktop");
                         });
