// The settings top page against a simulated tuner: the tuner button's status for every
// connection state, which rows the connection enables, this device's registration expiry on
// a fixed clock, the pairing list's tries (and what closing the page does to them), the
// mini-player flag, the version line, the ways back on the desktop and the TV edition, and
// where the rows lead.

#include "settings/overall_setting_view.h"
#include "app/placeholder_page.h"
#include "connection/remote_setting.h"
#include "settings/overall_setting_tuner_button.h"
#include "settings/setting_application.h"
#include "settings/setting_tuner_connection.h"
#include "settings_fixture.h"
#include "ui/common_button.h"
#include "ui/setting_buttons.h"
#include "ui/text_view.h"

#include <QKeyEvent>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;
using Row = OverallSettingView::Row;

namespace {

// Shared ground for the top page's tests, built on the settings fixture. A test picks the edition,
// opens the window, sets the connection and the registration, and then opens the page, because the
// page starts its own pairing load when it opens. After that it waits for the load where the
// outcome depends on it.
class TopPageTest : public SettingsTest {
  protected:
    // Pushes a fresh page over the base route and lets it settle. Pass an env only to change
    // timings, version or the like; it must be filled in before this call. The returned pointer is
    // good only while the page is on the navigator: once popped, the page is deleted.
    OverallSettingView* openTop(std::shared_ptr<SettingsEnv> env = {}) {
        if (!env) env = makeEnv();
        auto* page = push(new OverallSettingView(env), QStringLiteral("/setup_root"));
        settle();
        return page;
    }
    // Waits for the pairing load that the page started after its first frame.
    void awaitPairing(OverallSettingView* page, int loads = 1) {
        // The count grows over the page's life, so a second load is awaited with loads = 2. A
        // timeout here ends only this helper, as a fatal assertion returns from the function it
        // stands in, and the test itself goes on.
        ASSERT_TRUE(waitUntil([&] { return page->pairingLoads() >= loads; }, 20s));
    }
    // Turns each index from 0 to kRowCount - 1 into a Row, so the enum has to stay contiguous from
    // zero. The labels come out in row order, which makes a comparison with a QStringList check
    // the order as well.
    static QStringList enabledRows(OverallSettingView* page) {
        QStringList out;
        for (int i = 0; i < OverallSettingView::kRowCount; ++i) {
            auto* row = page->row(static_cast<Row>(i));
            if (row->rowEnabled()) out << row->label();
        }
        return out;
    }
};

// A single page stays open through the whole table, so each state has to reach the button live,
// without reopening. The static text function and the shown text are compared with the same
// expectation to keep the two from drifting apart.
TEST_F(TopPageTest, TheStatusTextOfEachConnectionState) {
    struct Case {
        KrConnectionState state;
        QString status;
    };
    const Case cases[] = {
        {KrConnectionState::offline, "ネットワーク接続がありません"},
        {KrConnectionState::tunerless, ""},
        {KrConnectionState::standby, ""},
        {KrConnectionState::searching, "チューナーを検索しています"},
        {KrConnectionState::connectLan, "宅内で接続しています"},
        {KrConnectionState::tryOutSide, "チューナーを検索しています"},
        {KrConnectionState::connectOutside, "宅外から接続しています"},
        {KrConnectionState::connectOutsideOnLan, "宅外から接続しています"},
        {KrConnectionState::connectErrorLan, "接続されていません"},
        {KrConnectionState::connectErrorOutside, "接続されていません"},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page = openTop();
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.state).toStdString());
        connect(c.state);
        EXPECT_EQ(OverallSettingTunerButton::statusText(c.state), c.status);
        EXPECT_EQ(page->tunerButton()->statusText(), c.status);
        // Tunerless and standby both have an empty status, but only tunerless changes the heading
        // and fills the pitch; standby keeps the ordinary heading with no pitch.
        const bool tunerless = c.state == KrConnectionState::tunerless;
        EXPECT_EQ(page->tunerButton()->heading(),
                  tunerless ? "チューナーに接続されていません" : "ご利用のチューナー");
        EXPECT_EQ(page->tunerButton()->pitch().isEmpty(), !tunerless);
    }
}

TEST_F(TopPageTest, TheConnectionDecidesWhichRowsAreEnabled) {
    struct Case {
        const char* name;
        KrConnectionState state;
        bool outside;
        QStringList enabled;
    };
    // Written in row order, since enabledRows() returns the labels that way and list equality is
    // sensitive to order.
    const QStringList all{
        "チャンネルの表示切り替え", "画質",       "録画設定", "お使いの端末を登録",
        "チューナー設定",           "アプリ設定", "ヘルプ"};
    // Three outcomes: at home every row is on; from outside, over the LAN or not, only "お使いの端末を登録"
    // drops out; with no working connection just the app settings and the help remain, as they
    // need no tuner.
    const Case cases[] = {
        {"home", KrConnectionState::connectLan, false, all},
        {"outside: only registration off",
         KrConnectionState::connectOutside,
         true,
         {"チャンネルの表示切り替え", "画質", "録画設定", "チューナー設定", "アプリ設定",
          "ヘルプ"}},
        {"outside over the LAN",
         KrConnectionState::connectOutsideOnLan,
         true,
         {"チャンネルの表示切り替え", "画質", "録画設定", "チューナー設定", "アプリ設定",
          "ヘルプ"}},
        {"searching", KrConnectionState::searching, false, {"アプリ設定", "ヘルプ"}},
        {"tunerless", KrConnectionState::tunerless, false, {"アプリ設定", "ヘルプ"}},
        {"offline", KrConnectionState::offline, false, {"アプリ設定", "ヘルプ"}},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page = openTop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect(c.state, c.outside);
        // Checked on the same page after each change, so rows must switch back on as well as off:
        // the table starts with all seven enabled and ends with two.
        EXPECT_EQ(enabledRows(page), c.enabled);
        // A disabled row has nothing to open; the tuner button is always pressable.
        for (int i = 0; i < OverallSettingView::kRowCount; ++i) {
            auto* row = page->row(static_cast<Row>(i));
            EXPECT_EQ(row->isPressable(), row->rowEnabled()) << row->label().toStdString();
        }
        EXPECT_TRUE(page->tunerButton()->isEnabled());
    }
    // Connected with no tuner in the list: "録画設定" looks enabled but opens nothing.
    connect(KrConnectionState::connectLan, false, false);
    // Here the two flags part, unlike in the loop above: rowEnabled() follows the connection,
    // while isPressable() also needs something to open.
    EXPECT_TRUE(page->row(Row::recording)->rowEnabled());
    EXPECT_FALSE(page->row(Row::recording)->isPressable());
}

// Follows one registration from the simulated tuner through the page's load to the row's text and
// colour. Dates are shown in Japanese time: 20 days from the clock is 2027-01-16 20:00 UTC, which
// is 05:00 on the 17th in Japan, hence "2027/01/17 まで". An hour ago is 04:00 on the 28th there. 30
// hours is cut down to one whole day.
TEST_F(TopPageTest, TheRegistrationRowShowsTheExpiryOnTheInjectedClock) {
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> fromNow;
        QString text;
        bool errorColour;
    };
    // The fixed clock is 2026-12-27 20:00 UTC, already the 28th in Japan.
    const Case cases[] = {
        {"30 hours", 30h, "残り1日", true},
        {"5 hours", 5h, "残り5時間", true},
        {"20 days", 20 * 24h, "2027/01/17 まで", false},
        {"expired an hour ago", -1h, "期限切れ：2026/12/28", false},
        {"not registered", std::nullopt, "未登録", false},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before openTop(), as the page asks for the list on opening. Without this
        // device the list still holds one entry, so the page must pick out its own registration
        // and not take whatever it finds.
        registerThisApp(c.fromNow);
        auto* page = openTop();
        awaitPairing(page);
        EXPECT_EQ(page->ownRegistration().has_value(), c.fromNow.has_value());
        auto* row = page->row(Row::registration);
        EXPECT_EQ(row->valueText(), c.text);
        EXPECT_EQ(row->valueTextColor().has_value(), c.errorColour);
        // The colour is an optional: set to the theme's error colour when the time is short, and
        // empty for far-off, expired and missing registrations, which keep the row's ordinary
        // colour.
        if (c.errorColour) {
            EXPECT_EQ(*row->valueTextColor(), defaultTheme().colorScheme.error);
        }
        // The list is shared with the rest of the app.
        EXPECT_EQ(scope->read(pairingListProvider).value().size(), c.fromNow ? 2 : 1);
        if (c.fromNow == 30h) shot(QStringLiteral("settings_top_desktop_connected"));
        // Drops this page so that the next case opens a new one, with its load count starting
        // again and the changed registration being read.
        nav->popToFirst();
        settle();
    }
}

// Calls the formatting functions directly, with the remaining time given apart from the expiry, so
// that each edge can be hit exactly without moving a clock. The expiry supplies the date only;
// 15:30 UTC on the 10th is 00:30 on the 11th in Japan.
TEST_F(TopPageTest, ExpiryTextsAndColourAtTheirEdges) {
    const QDateTime expiry(QDate(2027, 1, 10), QTime(15, 30), Qt::UTC);  // 11th in Japan
    struct Case {
        std::chrono::seconds remaining;
        bool simple;
        QString text;
        bool coloured;
    };
    // Whole units are cut, not rounded: 30 minutes gives 0 hours, and 10 days 23 hours gives 10
    // days. At 10 days 23 hours the text still counts down in colour; at 11 days it has become a
    // plain date. Zero seconds still counts as remaining, and only a negative value reads as
    // expired. The simple form leaves out the "有効期限：" prefix.
    const Case cases[] = {
        {30min, false, "有効期限：残り0時間", true},
        {30min, true, "残り0時間", true},
        {24h, false, "有効期限：残り1日", true},
        {10 * 24h + 23h, true, "残り10日", true},
        {11 * 24h, true, "2027/01/11 まで", false},
        {-1min, false, "期限切れ：2027/01/11", false},
        {0s, true, "残り0時間", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RemoteSetting::expireDay(c.remaining, expiry, c.simple), c.text);
        EXPECT_EQ(RemoteSetting::expireColor(c.remaining, expiry, defaultTheme()).has_value(),
                  c.coloured);
    }
    // An invalid date means no registration and wins over the remaining time, so 0s gives "未登録"
    // here but "残り0時間" with a valid expiry.
    EXPECT_EQ(RemoteSetting::expireDay(0s, QDateTime()), "未登録");
    EXPECT_FALSE(RemoteSetting::expireColor(0s, QDateTime(), defaultTheme()).has_value());
    EXPECT_EQ(RemoteSetting::remainingTime(QDateTime(), expiry).count(), 0);
}

// The first answer carries an error code and the second is good, so the list can appear only by
// way of a retry.
TEST_F(TopPageTest, AListWhoseFirstTryFailsIsPublishedAfterTheRetryDelay) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    registerThisApp(5h);
    tuner.setFault(QStringLiteral("FuncGetRegisteredRemotePlayClientList"),
                   sim::SimFault::answerResultCode(0x1234).onlyTimes(1));
    auto env = makeEnv();
    // Long enough to be told apart from an immediate retry, and set before the page is created.
    env->timings.pairingRetryDelay = 600ms;
    QElapsedTimer opened;
    // Started before the page opens, so the measured time covers the whole wait between the tries
    // and can't come out shorter than the delay.
    opened.start();
    auto* page = openTop(env);
    ASSERT_TRUE(
        waitUntil([&] { return !scope->read(pairingListProvider).value().isEmpty(); }, 20s));
    // Not before the delay between the two tries.
    EXPECT_GE(opened.elapsed(), 600);
    // One failed call and one good one; a success must end the tries.
    EXPECT_EQ(tuner.callsTo(QStringLiteral("FuncGetRegisteredRemotePlayClientList")).size(), 2);
    awaitPairing(page);
    EXPECT_EQ(page->row(Row::registration)->valueText(), "残り5時間");
}

// The fault has no limit on its number of uses, so no try succeeds. The page has to give up
// quietly and show the same text as for a device that isn't registered.
TEST_F(TopPageTest, ATunerThatDoesNotAnswerLeavesThePageUsableAndUnregistered) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    registerThisApp(5h);
    tuner.setFault(QStringLiteral("FuncGetRegisteredRemotePlayClientList"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    auto env = makeEnv();
    env->timings.pairingRetryDelay = 50ms;
    auto* page = openTop(env);
    // Usable while the tries go on.
    QTest::mouseClick(page->row(Row::app), Qt::LeftButton);
    settle();
    ASSERT_EQ(nav->top()->settings().name, "/setting_app");
    nav->pop();
    settle();
    // A load counts as finished even when all its tries failed, otherwise this wait would time
    // out.
    awaitPairing(page);
    // Three calls make up the one load. The visit to the app settings in between has added none.
    EXPECT_EQ(tuner.callsTo(QStringLiteral("FuncGetRegisteredRemotePlayClientList")).size(), 3);
    EXPECT_FALSE(page->ownRegistration().has_value());
    EXPECT_EQ(page->row(Row::registration)->valueText(), "未登録");
    // A failed load publishes nothing, so the rest of the app sees an empty list, not a partial
    // one.
    EXPECT_TRUE(scope->read(pairingListProvider).value().isEmpty());
}

// Fault mended: closing the page ends the wait between two tries at once (no further try,
// no timer left running); a list that was already asked for is still shared.
TEST_F(TopPageTest, ClosingThePageEndsTheWaitButALateListIsStillShared) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    registerThisApp(5h);
    const QString list = QStringLiteral("FuncGetRegisteredRemotePlayClientList");

    // In the wait: the first try failed, the next would come ten minutes later.
    tuner.setFault(list, sim::SimFault::answerResultCode(0x1234).onlyTimes(1));
    QObject holder;
    // Its destruction is the stop signal for the tries. Deleting it early by hand is fine although
    // it has a parent, since a QObject takes itself off its parent when destroyed.
    auto* stopWith = new QObject(&holder);
    RemoteSetting::Tries tries;
    // Far longer than the test's own timeouts, so a finish within five seconds can come only from
    // the stop, not from the delay running out.
    tries.delay = 10min;
    tries.stopWith = stopWith;
    auto reader = std::make_shared<BasicStateReader>();
    reader->setGrpcPorts(tuner.ports().toGrpcPorts());
    auto waiting = RemoteSetting::updateListWithTries(device(), reader, "id", tries);
    ASSERT_TRUE(waitUntil([&] { return tuner.callsTo(list).size() == 1; }, 10s));
    // The call count shows only that the request reached the tuner. This short spin lets the
    // failed answer come back, so that the tries are in their wait when the stop arrives.
    spin(50ms);
    EXPECT_FALSE(waiting.isFinished());
    delete stopWith;
    ASSERT_TRUE(settle(waiting, 5s));
    // The future still finishes after a stop, but with no value, so nobody waiting on it hangs.
    EXPECT_FALSE(waiting.value().has_value());
    EXPECT_EQ(tuner.callsTo(list).size(), 1);

    // In flight: the page goes while the tuner is answering; the answer is still shared.
    tuner.clearCalls();
    // Holds the answer back long enough to pop and delete the page while the request is under way.
    tuner.setFault(list, sim::SimFault::delayBy(800ms));
    auto* page = openTop();
    ASSERT_TRUE(waitUntil([&] { return tuner.callsTo(list).size() == 1; }, 10s));
    QPointer<OverallSettingView> gone(page);
    nav->pop();
    // Popped pages are deleted by a deferred event. Delivering it by hand destroys the page now,
    // without running the event loop and giving the answer a chance to arrive first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(gone.isNull());
    // Two entries, this device's and the one already there: the answer is published although the
    // page that asked for it is gone, so publishing must not touch the page.
    ASSERT_TRUE(
        waitUntil([&] { return scope->read(pairingListProvider).value().size() == 2; }, 10s));
    EXPECT_EQ(tuner.callsTo(list).size(), 1);
}

// The flag needs both an address and a player that is not full screen. Each case checks it three
// times: in the static rule, on the page, and in its effect on the app settings opened from there.
TEST_F(TopPageTest, TheMiniPlayerFlagAndWhereItGoes) {
    struct Case {
        const char* name;
        QString url;
        bool fullscreen;
        bool flag;
    };
    const Case cases[] = {
        {"full screen with an address", "http://127.0.0.1:8000/live", true, false},
        {"mini player", "http://127.0.0.1:8000/live", false, true},
        {"nothing open", "", false, false},
        {"full screen without an address", "", true, false},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoInfoState info;
        info.videoUrl = c.url;
        info.isFullscreen = c.fullscreen;
        EXPECT_EQ(OverallSettingView::miniPlayerFlag(info), c.flag);
        // Set before the page is opened, which then has to pick the value up from the shared
        // provider.
        scope->read(videoInfoProvider).set(info);
        auto* page = openTop();
        EXPECT_EQ(page->miniPlayerFlag(), c.flag);
        // The app settings get it as their inPinP: the reset waits while the mini player plays.
        QTest::mouseClick(page->row(Row::app), Qt::LeftButton);
        settle();
        auto* app = qobject_cast<SettingApplication*>(nav->currentPage());
        ASSERT_NE(app, nullptr);
        // The reset row stays off until the tuner has answered about recording, so checking it
        // earlier would fail in the cases without a mini player.
        ASSERT_TRUE(waitUntil([&] { return app->loaded(); }, 10s));
        EXPECT_EQ(app->row(SettingApplication::Row::reset)->rowEnabled(), !c.flag);
        nav->popToFirst();
        settle();
    }
}

TEST_F(TopPageTest, TheVersionLineAndTheNotices) {
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page = openTop();
    EXPECT_EQ(page->versionLine()->text(), "Ver. 1.2.3 (45)");
    EXPECT_EQ(page->fontNotice()->text(),
              "本製品はVLゴシック（字幕）とNoto CJKのフォントを使用しています");
    EXPECT_FALSE(page->fontNotice()->text().contains("フォントワークス"));
    EXPECT_TRUE(page->trendsNotice()->text().contains("https://trends.google.co.jp/trends/"));
    EXPECT_FALSE(page->rightsNotice()->text().isEmpty());
    nav->pop();
    // A version that could not be read.
    auto env = makeEnv();
    // The line is a fixed pattern around two values. With both empty, "Ver. " is followed by
    // nothing and then " ()", which gives the two spaces expected below.
    env->version = {};
    page = openTop(env);
    EXPECT_EQ(page->versionLine()->text(), "Ver.  ()");
}

TEST_F(TopPageTest, OnTheDesktopBackLeavesTheTopPageButItsButtonClosesIt) {
    useEdition(EditionScope::desktop());
    openWindow();
    // Without a tuner the app settings row is still enabled, which the test needs in order to open
    // a page from here.
    connect(KrConnectionState::tunerless, false, false);
    auto* page = openTop();
    shot(QStringLiteral("settings_top_desktop_tunerless"));
    // The app's Back (the navigator's pop request) and Escape leave it alone.
    nav->maybePop();
    settle();
    // Two routes are the base and the top page: the request was refused and nothing was popped.
    EXPECT_EQ(nav->routes().size(), 2);
    // A page opened from it goes back by Back.
    QTest::mouseClick(page->row(Row::app), Qt::LeftButton);
    settle();
    ASSERT_EQ(nav->routes().size(), 3);
    nav->maybePop();
    settle();
    EXPECT_EQ(nav->routes().size(), 2);
    // The button closes the page directly, past the refusal that meets the pop request above.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->routes().size(), 1);
}

// The TV edition turns the desktop rule round: the pop request closes the page, and so do Escape
// and Backspace, since there is no back button on it. Each key gets its own fresh page.
TEST_F(TopPageTest, OnTvBackAndTheBackKeysCloseIt) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    registerThisApp(30h);
    for (int key : {Qt::Key_Escape, Qt::Key_Backspace}) {
        auto* page = openTop();
        awaitPairing(page);
        // Keys are sent to whichever widget has the focus, so the page must have placed it before
        // the first one goes out.
        ASSERT_TRUE(waitUntil([&] { return page->tunerButton()->hasFocus(); }));
        EXPECT_EQ(page->backButton(), nullptr);
        if (key == Qt::Key_Escape) shot(QStringLiteral("settings_top_tv_connected"));
        // A repeat does nothing.
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        // The event is marked as auto-repeat. Ignoring it keeps a held key from closing this page
        // just after it closed the one above.
        QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        settle();
        EXPECT_EQ(nav->routes().size(), 2);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        settle();
        EXPECT_EQ(nav->routes().size(), 1);
    }
    auto* page = openTop();
    nav->maybePop();
    settle();
    EXPECT_EQ(nav->routes().size(), 1);
    connect(KrConnectionState::tunerless, false, false);
    page = openTop();
    ASSERT_TRUE(waitUntil([&] { return page->tunerButton()->hasFocus(); }));
    shot(QStringLiteral("settings_top_tv_tunerless"));
    // The remote walks down the list to its last line.
    for (int i = 0; i < 12; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    settle();
    // The walk ends on a text, not a row, so the notice has to accept the focus for the foot of
    // the page to be reachable by remote.
    EXPECT_EQ(QApplication::focusWidget(), page->rightsNotice());
    shot(QStringLiteral("settings_top_tv_foot"));
}

TEST_F(TopPageTest, TheRowsOpenTheirPages) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    registerThisApp(std::nullopt);
    auto* page = openTop();
    // Gets the first load out of the way, so that the second one counted further down can come
    // only from the return from the registration page.
    awaitPairing(page);
    struct Case {
        Row row;
        QString route;
        QString title;
    };
    const Case cases[] = {
        {Row::channelDisplay, "/setup_root", "チャンネルの表示切り替え"},
        {Row::quality, "/setup_root", "画質"},
        {Row::recording, "/setting_storage", "録画設定"},
        {Row::registration, "/tuner_setting", "お使いの端末を登録"},
        {Row::tuner, "/tuner_setting", "チューナー設定"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QTest::mouseClick(page->row(c.row), Qt::LeftButton);
        settle();
        ASSERT_EQ(nav->routes().size(), 3);
        EXPECT_EQ(nav->top()->settings().name, c.route);
        // What a row opens may be a placeholder, a real settings page or a bare label, and the
        // title is read in the way that fits each kind.
        QWidget* opened = nav->currentPage();
        if (auto* placeholder = qobject_cast<PlaceholderPage*>(opened)) {
            EXPECT_EQ(placeholder->title(), c.title);
        } else if (auto* settingsPage = qobject_cast<ui::SettingPageBase*>(opened)) {
            EXPECT_EQ(settingsPage->title(), c.title);
        } else {
            EXPECT_EQ(qobject_cast<QLabel*>(opened)->text(), c.title);
        }
        nav->pop();
        settle();
    }
    // Exactly one entry: the channel row called its opener once and handed it the connected tuner.
    EXPECT_EQ(channelSettingTuners, QList<DiscoveredDevice>{device()});
    // Back from the registration page the list is read again.
    ASSERT_TRUE(waitUntil([&] { return page->pairingLoads() == 2; }, 10s));
    // The tuner button opens the connection page, the help row the help page.
    QTest::mouseClick(page->tunerButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->routes().size(), 3);
    EXPECT_EQ(nav->top()->settings().name, "/setup_root");
    EXPECT_NE(qobject_cast<SettingTunerConnection*>(nav->currentPage()), nullptr);
    nav->pop();
    settle();
    QTest::mouseClick(page->row(Row::help), Qt::LeftButton);
    settle();
    // Help goes to the launcher as a web address and pushes no route, so the count stays at two.
    EXPECT_EQ(launcher.urls, QStringList{"https://www.dovrel.jp/korvane/help/"});
    EXPECT_EQ(nav->routes().size(), 2);
}

}  // namespace
