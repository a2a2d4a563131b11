// The app settings and the usage-data consent against a simulated tuner: the reset row's
// rule (connection, outside, the tuner's recording, the mini player), the rows that need
// the tuner, the consent switch and its return to the app settings, and the web pages.

#include "settings/setting_application.h"
#include "app/placeholder_page.h"
#include "settings/setting_user_data_sending.h"
#include "settings_fixture.h"
#include "ui/common_button.h"
#include "ui/setting_buttons.h"
#include "ui/setting_page_base.h"

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;
using Row = SettingApplication::Row;

namespace {

// Shared ground for the app settings tests. The page asks the tuner on opening whether it is
// recording and counts as loaded once that is settled, so a test prepares the connection, the
// scenario and any faults first, opens the page, and then reads the rows.
class AppSettingsTest : public SettingsTest {
  protected:
    // Returns a page that has finished loading. The wait uses EXPECT because a fatal assertion
    // can't stand in a function that returns a value, so on a timeout the test carries on with an
    // unloaded page.
    SettingApplication* openApp(bool inPinP = false) {
        auto* page =
            push(new SettingApplication(makeEnv(), inPinP), QStringLiteral("/setting_app"));
        EXPECT_TRUE(waitUntil([&] { return page->loaded(); }, 10s));
        settle();
        return page;
    }
    void startRecording() {
        // Changes what the tuner answers from now on, so it has to run before the page is opened.
        // The recording stays in the scenario until it is cleared.
        tuner.mutateScenario([](sim::SimScenario& sc) {
            auto* r = sc.mutable_runningrecording();
            r->set_id(99);
            r->set_title("録画中の番組");
            r->set_serviceid(1024);
        });
    }
};

// The bare rule as a function of four values, with no window or tuner. Tunerless allows the reset
// whatever the other three say. States still on their way to a connection refuse it. On the LAN it
// takes both no recording and no mini player. Offline and the connection errors allow it too, but
// a mini player still blocks it, as the last case shows.
TEST(AppSettingsRule, TheResetRowRule) {
    using S = KrConnectionState;
    struct Case {
        S state;
        bool outside;
        bool recording;
        bool inPinP;
        bool enabled;
    };
    const Case cases[] = {
        {S::tunerless, false, false, true, true},  // nothing to touch on a tuner
        {S::tunerless, true, true, true, true},
        {S::standby, false, false, false, false},
        {S::searching, false, false, false, false},
        {S::tryOutSide, false, false, false, false},
        {S::connectLan, false, false, false, true},
        {S::connectLan, false, false, true, false},
        {S::connectLan, false, true, false, false},
        {S::connectOutside, true, false, false, false},
        {S::connectOutsideOnLan, true, false, false, false},
        {S::offline, false, false, false, true},
        {S::connectErrorLan, false, false, false, true},
        {S::connectErrorOutside, false, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingApplication::resetEnabled(c.state, c.outside, c.recording, c.inPinP),
                  c.enabled)
            << toString(c.state).toStdString() << " outside " << c.outside << " recording "
            << c.recording << " inPinP " << c.inPinP;
    }
}

// Three rows with three different rules. Parental lock needs only a connection, from outside or
// during a recording too; sharing also needs to be at home with the tuner idle; reset adds the
// mini player to that, but comes back on without a tuner.
TEST_F(AppSettingsTest, TheRowsFollowTheConnectionTheRecordingAndTheMiniPlayer) {
    struct Case {
        const char* name;
        KrConnectionState state;
        bool outside;
        bool withTuner;
        bool recording;
        bool inPinP;
        bool parental;
        bool sharing;
        bool reset;
    };
    const Case cases[] = {
        {"tunerless while playing", KrConnectionState::tunerless, false, false, false, true, false,
         false, true},
        {"on the LAN, idle", KrConnectionState::connectLan, false, true, false, false, true, true,
         true},
        {"on the LAN, mini player", KrConnectionState::connectLan, false, true, false, true, true,
         true, false},
        {"from outside", KrConnectionState::connectOutside, true, true, false, false, true, false,
         false},
        {"recording", KrConnectionState::connectLan, false, true, true, false, true, false, false},
        {"searching", KrConnectionState::searching, false, true, false, false, false, false, false},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before openApp(), because the page takes the recording state from the tuner while
        // it loads.
        if (c.recording) startRecording();
        connect(c.state, c.outside, c.withTuner);
        auto* page = openApp(c.inPinP);
        EXPECT_EQ(page->recording(), c.recording);
        EXPECT_TRUE(page->row(Row::dataSending)->rowEnabled());
        EXPECT_EQ(page->row(Row::parentalLock)->rowEnabled(), c.parental);
        EXPECT_EQ(page->row(Row::sharing)->rowEnabled(), c.sharing);
        EXPECT_EQ(page->row(Row::reset)->rowEnabled(), c.reset);
        EXPECT_EQ(page->row(Row::reset)->isPressable(), c.reset);
        EXPECT_TRUE(page->row(Row::terms)->rowEnabled());
        EXPECT_TRUE(page->row(Row::licences)->rowEnabled());
        // Made a std::string so that the text is compared; two const char pointers would compare
        // addresses.
        if (std::string(c.name) == "on the LAN, idle") shot(QStringLiteral("settings_app_desktop"));
        nav->popToFirst();
        settle();
        // Clears the recording for the next case, as the simulated tuner is shared by the whole
        // table.
        tuner.mutateScenario([](sim::SimScenario& sc) { sc.clear_runningrecording(); });
    }
}

TEST_F(AppSettingsTest, AFailedRecordStateQueryReadsAsNotRecording) {
    useEdition(EditionScope::desktop());
    openWindow();
    // The tuner really is recording here, so a page that reads "not recording" can have got that
    // only from the failed query.
    startRecording();
    tuner.setFault(QStringLiteral("FuncXSRGetRecordState"),
                   sim::SimFault::answerResultCode(0x1234));
    connect(KrConnectionState::connectLan);
    auto* page = openApp();
    EXPECT_FALSE(page->recording());
    EXPECT_TRUE(page->row(Row::reset)->rowEnabled());
    // Shows that the query was made at all, without fixing how many tries it takes.
    EXPECT_GE(tuner.callsTo(QStringLiteral("FuncXSRGetRecordState")).size(), 1);
}

// Until the answer arrives the page assumes a recording, so the reset can't be pressed during the
// gap. With the answer held back for 600 ms, that first state can be observed.
TEST_F(AppSettingsTest, TheResetRowWaitsForTheTunersAnswer) {
    useEdition(EditionScope::desktop());
    openWindow();
    tuner.setFault(QStringLiteral("FuncXSRGetRecordState"), sim::SimFault::delayBy(600ms));
    connect(KrConnectionState::connectLan);
    // Pushed directly, since openApp() would wait for the load and skip the state under test.
    auto* page = push(new SettingApplication(makeEnv(), false), QStringLiteral("/setting_app"));
    EXPECT_TRUE(page->recording());
    EXPECT_FALSE(page->row(Row::reset)->rowEnabled());
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }, 10s));
    EXPECT_TRUE(page->row(Row::reset)->rowEnabled());
}

// Switches the consent off on its own page and checks that the app settings underneath, which stay
// open all the while, take the new value on return.
TEST_F(AppSettingsTest, OffShowsAfterTheConsentPageCloses) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The consent lives in two places, the stored preference and the provider the running app
    // reads. Both start as on here, and one click has to turn both off.
    AppPreferences::instance().setBool(prefkeys::activityLogAgreed, true);
    scope->read(activityLogProvider).set(true);
    auto* app = openApp();
    ASSERT_TRUE(app->consent());
    EXPECT_EQ(app->row(Row::dataSending)->valueText(), "オン");
    QTest::mouseClick(app->row(Row::dataSending), Qt::LeftButton);
    settle();
    auto* consent = qobject_cast<SettingUserDataSending*>(nav->currentPage());
    ASSERT_NE(consent, nullptr);
    EXPECT_EQ(consent->title(), "利用データの送信");
    // The switch takes its stored value some time after the page opens; a click before that would
    // start from the wrong position.
    ASSERT_TRUE(waitUntil([&] { return consent->toggle()->value(); }));
    shot(QStringLiteral("settings_consent_desktop"));
    QTest::mouseClick(consent->toggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(consent->toggle()->value());
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::activityLogAgreed), false);
    EXPECT_FALSE(scope->read(activityLogProvider).value());
    // The usage-data terms.
    QTest::mouseClick(consent->termsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(launcher.urls, QStringList{"https://www.dovrel.jp/korvane/activity_terms/"});
    // Back on the app settings without opening them again.
    QTest::mouseClick(consent->backButton(), Qt::LeftButton);
    settle();
    // The same object as before, not a new page, so the row's "オフ" has to come from a refresh and
    // not from building the page again.
    ASSERT_EQ(nav->currentPage(), app);
    ASSERT_TRUE(waitUntil([&] { return app->row(Row::dataSending)->valueText() == "オフ"; }));
    EXPECT_FALSE(app->consent());
}

// A missing preference must read as no on both pages, without a tuner too. The first click on the
// switch then gives consent and writes it to the preference and the provider.
TEST_F(AppSettingsTest, TheConsentIsReadAsNoWhenNothingIsStored) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::tunerless, false, false);
    auto* app = openApp();
    EXPECT_EQ(app->row(Row::dataSending)->valueText(), "オフ");
    auto* consent = push(new SettingUserDataSending(makeEnv()), QStringLiteral("/setup_root"));
    settle();
    EXPECT_FALSE(consent->toggle()->value());
    QTest::mouseClick(consent->toggle(), Qt::LeftButton);
    settle();
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::activityLogAgreed), true);
    EXPECT_TRUE(scope->read(activityLogProvider).value());
}

TEST_F(AppSettingsTest, TheRowsOpenTheirPagesAndTheTerms) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The opener below captures this list by reference, so it is declared ahead of the env that
    // holds the opener.
    QList<DiscoveredDevice> sentFor;
    auto env = makeEnv();
    env->openers.sendToTvBegin = [&](ProviderScope&, const DiscoveredDevice& d) {
        sentFor << d;
        // A bare label is enough as the opened page, but it has no title to check, which is why
        // the sharing row is tested outside the loop.
        return new QLabel(QStringLiteral("送信"));
    };
    auto* page = push(new SettingApplication(env, false), QStringLiteral("/setting_app"));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }, 10s));
    struct Case {
        Row row;
        QString title;
    };
    for (const Case& c :
         {Case{Row::parentalLock, "視聴年齢制限"}, Case{Row::licences, "ライセンス情報"},
          Case{Row::reset, "アプリの初期化"}}) {
        QTest::mouseClick(page->row(c.row), Qt::LeftButton);
        settle();
        // The real pages now, no longer stand-ins.
        EXPECT_EQ(qobject_cast<PlaceholderPage*>(nav->currentPage()), nullptr);
        auto* opened = qobject_cast<ui::SettingPageBase*>(nav->currentPage());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->title(), c.title);
        EXPECT_EQ(nav->top()->settings().name, "/setup_root");
        nav->pop();
        settle();
    }
    QTest::mouseClick(page->row(Row::sharing), Qt::LeftButton);
    settle();
    // One entry equal to the connected tuner: a single click opens a single page, for the right
    // device.
    EXPECT_EQ(sentFor, QList<DiscoveredDevice>{device()});
    nav->pop();
    settle();
    QTest::mouseClick(page->row(Row::terms), Qt::LeftButton);
    settle();
    EXPECT_EQ(launcher.urls, QStringList{"https://www.dovrel.jp/korvane/terms/"});
}

// Walks the TV edition by keys alone: focus on the first row, Return into the consent page, Return
// on its switch, Escape back.
TEST_F(AppSettingsTest, TheTvEditionHasNoSharingRowAndFocusesTheFirstRow) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    // Only the stored preference is set, not the provider, so the switch found on further down
    // must have been read from storage.
    AppPreferences::instance().setBool(prefkeys::activityLogAgreed, true);
    auto* page = openApp();
    // The row isn't built on TV, so row() gives null for it and code that goes through all the
    // rows has to allow for that.
    EXPECT_EQ(page->row(Row::sharing), nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == page->row(Row::dataSending); }));
    EXPECT_EQ(page->row(Row::dataSending)->height(), 98);
    shot(QStringLiteral("settings_app_tv"));
    // OK opens the consent page, whose switch takes the focus; Escape comes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    auto* consent = qobject_cast<SettingUserDataSending*>(nav->currentPage());
    ASSERT_NE(consent, nullptr);
    // The Return sent below goes to the focused widget, so it flips the consent only once the
    // switch has the focus.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == consent->toggle(); }));
    ASSERT_TRUE(waitUntil([&] { return consent->toggle()->value(); }));
    shot(QStringLiteral("settings_consent_tv"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(consent->toggle()->value());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    ASSERT_EQ(nav->currentPage(), page);
    EXPECT_EQ(page->row(Row::dataSending)->valueText(), "オフ");
}

}  // namespace
