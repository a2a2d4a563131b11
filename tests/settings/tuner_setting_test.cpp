// The tuner settings against a simulated tuner: which rows the recording, the mini player
// and a connection from outside leave enabled (an unknown recording state counts as
// recording), the attenuator's round trip, the area the channel scan starts from and the
// way back to the page after a scan, the signal level, the notices hub's restriction, and
// the tuner pages' frame.

#include "settings/tuner_setting.h"
#include "app/placeholder_page.h"
#include "settings/next_view_button.h"
#include "settings/tuner_info_setting.h"
#include "settings/tuner_message_setting.h"
#include "settings_fixture.h"
#include "setup/setup_korvane_area.h"
#include "setup/setup_korvane_channel_list.h"
#include "setup/setup_page.h"
#include "ui/common_button.h"
#include "ui/setting_buttons.h"
#include "ui/size_ratio.h"

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;
using Row = TunerSetting::Row;

namespace {

// Each test opens a fresh page on the simulated tuner and presses real widgets. The page's loads()
// counter is the signal that its tuner data has been read, so tests wait on that count and not on
// a fixed time.
class TunerSettingTest : public SettingsTest {
  protected:
    // Builds the page and pushes it on the navigator. Pass waitForLoad as false to look at the
    // page while its first load is still running. The wait uses EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value, so after a timeout the page is
    // still returned.
    TunerSetting* open(bool inPinP = false, bool waitForLoad = true) {
        auto* page = push(new TunerSetting(makeEnv(), device(), inPinP), TunerSetting::kRouteName);
        if (waitForLoad) {
            EXPECT_TRUE(waitUntil([&] { return page->loads() >= 1; }, 10s));
            settle();
        }
        return page;
    }
    // Changes the simulated tuner's state, not the page. Call it before open(), so that the page's
    // first load already finds the recording.
    void startRecording() {
        tuner.mutateScenario([](sim::SimScenario& sc) {
            auto* r = sc.mutable_runningrecording();
            r->set_id(99);
            r->set_title("録画中の番組");
            r->set_serviceid(1024);
        });
    }
    // The hub the notices row opens, and back.
    std::optional<bool> hubRestriction(TunerSetting* page) {
        // Works through the visible row, so the page must be current when this is called. An empty
        // result means the press led somewhere other than the hub, which callers see as a mismatch
        // with both true and false.
        QTest::mouseClick(page->row(Row::notices), Qt::LeftButton);
        settle();
        auto* hub = qobject_cast<TunerMessageSetting*>(nav->currentPage());
        if (hub == nullptr) return std::nullopt;
        const bool restricted = hub->restricted();
        // Restriction closes the csBoard row alone; the two mail and message rows stay open in
        // both states.
        EXPECT_EQ(hub->row(TunerMessageSetting::Row::csBoard)->rowEnabled(), !restricted);
        EXPECT_TRUE(hub->row(TunerMessageSetting::Row::emmMail)->rowEnabled());
        EXPECT_TRUE(hub->row(TunerMessageSetting::Row::receiverMessage)->rowEnabled());
        // Leaves the caller's page current again, so further presses and screenshots act on it.
        nav->pop();
        settle();
        return restricted;
    }
};

TEST_F(TunerSettingTest, TheRecordingTheMiniPlayerAndTheOutsideDecideTheRows) {
    struct Case {
        const char* name;
        bool recording;
        bool inPinP;
        bool outside;
        // scan, level, attenuator, notices, info, licence, restriction, reset
        std::array<bool, TunerSetting::kRowCount> enabled;
        bool hubRestricted;
    };
    // The array is indexed by the numeric value of Row, so its order must match the enum. For
    // example, "from outside" has ones at 1, 3 and 4: level, notices and info stay enabled. Its
    // hub is unrestricted, since a recording or the mini player restricts the hub and an outside
    // connection does not.
    const Case cases[] = {
        {"idle on the LAN", false, false, false, {1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"recording", true, false, false, {0, 0, 0, 1, 1, 1, 0, 0}, true},
        {"from outside", false, false, true, {0, 1, 0, 1, 1, 0, 0, 0}, false},
        {"mini player", false, true, false, {0, 0, 0, 1, 1, 1, 1, 0}, true},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.recording) startRecording();
        connect(c.outside ? KrConnectionState::connectOutside : KrConnectionState::connectLan,
                c.outside);
        auto* page = open(c.inPinP);
        // Compares against a filled optional, so an unknown state fails here even where false is
        // expected.
        EXPECT_EQ(page->recordingState(), std::optional<bool>(c.recording));
        for (int i = 0; i < TunerSetting::kRowCount; ++i) {
            EXPECT_EQ(page->row(static_cast<Row>(i))->rowEnabled(), c.enabled[i]) << "row " << i;
            EXPECT_EQ(page->row(static_cast<Row>(i))->isPressable(), c.enabled[i]) << "row " << i;
        }
        EXPECT_EQ(hubRestriction(page), std::optional<bool>(c.hubRestricted));
        if (std::string(c.name) == "idle on the LAN")
            shot(QStringLiteral("settings_tuner_desktop"));
        if (c.recording) shot(QStringLiteral("settings_tuner_recording_desktop"));
        // The cases share one window. Dropping the page makes the next case build a new one, which
        // reads the state set up for that case.
        nav->popToFirst();
        settle();
        // Without this the recording would carry over into the outside and mini player cases and
        // disable more rows than they expect.
        tuner.mutateScenario([](sim::SimScenario& sc) { sc.clear_runningrecording(); });
    }
}

// The page stays open while the provider changes, so this covers the live update and not just the
// state at construction. Licence and scan close from outside, while level stays open.
TEST_F(TunerSettingTest, TheRowsFollowAChangeOfConnection) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = open();
    EXPECT_TRUE(page->row(Row::licence)->rowEnabled());
    scope->read(outsideConnectProvider).set(true);
    settle();
    EXPECT_FALSE(page->row(Row::licence)->rowEnabled());
    EXPECT_FALSE(page->row(Row::scan)->rowEnabled());
    EXPECT_TRUE(page->row(Row::level)->rowEnabled());
}

TEST_F(TunerSettingTest, BeforeTheFirstLoadEveryRowThatNeedsAnIdleTunerIsDisabled) {
    useEdition(EditionScope::desktop());
    openWindow();
    // Holding back the recording state keeps the first load unfinished for 800 ms, and the checks
    // up to the wait for loads() rely on that window.
    tuner.setFault(QStringLiteral("FuncXSRGetRecordState"), sim::SimFault::delayBy(800ms));
    connect(KrConnectionState::connectLan);
    auto* page = open(false, false);
    EXPECT_EQ(page->recordingState(), std::nullopt);
    for (Row r : {Row::scan, Row::level, Row::attenuator, Row::restriction, Row::reset})
        EXPECT_FALSE(page->row(r)->isPressable()) << static_cast<int>(r);
    for (Row r : {Row::notices, Row::info, Row::licence})
        EXPECT_TRUE(page->row(r)->isPressable()) << static_cast<int>(r);
    // A press on a disabled row does nothing.
    QTest::mouseClick(page->row(Row::reset), Qt::LeftButton);
    // The attenuator is a control of its own inside its row, so it is pressed directly. A press
    // that got through would show up as a set call at the tuner.
    QTest::mouseClick(page->attenuator(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_TRUE(tuner.callsTo(QStringLiteral("FuncXKrcX_SetTunerSetting")).isEmpty());
    // Once the delayed answer arrives the same page enables its rows, without being opened again.
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 1; }, 10s));
    EXPECT_TRUE(page->row(Row::reset)->isPressable());
}

TEST_F(TunerSettingTest, AnUnknownRecordingStateCountsAsRecording) {
    struct Case {
        const char* name;
        sim::SimFault fault;
    };
    // Two different failures: the call is answered but carries a failing result code, or the call
    // itself fails with a gRPC status. Both must leave the state empty, not false.
    const Case cases[] = {
        {"a failure code", sim::SimFault::answerResultCode(0x1234)},
        {"no answer", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE)},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.setFault(QStringLiteral("FuncXSRGetRecordState"), c.fault);
        // A failed read still completes a load, otherwise the wait inside open() would time out
        // here.
        auto* page = open();
        EXPECT_EQ(page->recordingState(), std::nullopt);
        for (Row r : {Row::scan, Row::level, Row::attenuator, Row::restriction, Row::reset})
            EXPECT_FALSE(page->row(r)->rowEnabled()) << static_cast<int>(r);
        EXPECT_TRUE(page->row(Row::notices)->rowEnabled());
        EXPECT_EQ(hubRestriction(page), std::optional<bool>(true));
        nav->popToFirst();
        settle();
    }
}

// Loads are counted through the test: 1 on opening, 2 after the accepted change, 3 after the
// failed one. A change is thus followed by a reload whether or not it succeeded.
TEST_F(TunerSettingTest, TheAttenuatorShowsWhatTheTunerReportsAfterTheChange) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = open();
    EXPECT_FALSE(page->attenuator()->value());
    // Forgets the calls of the first load, so the counts below cover just the press and the reload
    // it causes.
    tuner.clearCalls();
    QTest::mouseClick(page->attenuator(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 2; }, 10s));
    const auto sent = tuner.callsTo(QStringLiteral("FuncXKrcX_SetTunerSetting"));
    ASSERT_EQ(sent.size(), 1);
    // The request carries both fields, so the power supply value travels along although only the
    // attenuator was pressed.
    EXPECT_EQ(sent.front().request, "onAttenuator: true onPowerSupply: true");
    EXPECT_TRUE(page->attenuator()->value());
    EXPECT_TRUE(tuner.scenario().tunerinfo().krattenuator());
    // The reload asked the tuner again.
    EXPECT_EQ(tuner.callsTo(QStringLiteral("FuncCdsGetTunerInfoProperty")).size(), 1);

    // A failed change: the reload shows the value the tuner kept.
    tuner.setFault(QStringLiteral("FuncXKrcX_SetTunerSetting"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    // The attenuator is on at this point, so the press asks for off. The call fails, the tuner
    // keeps true, and the reload has to bring the switch back to true.
    QTest::mouseClick(page->attenuator(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 3; }, 10s));
    EXPECT_TRUE(page->attenuator()->value());
}

TEST_F(TunerSettingTest, TheScanStartsFromTheTunersAreaAndComesBackHere) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    struct Case {
        const char* name;
        std::optional<sim::SimFault> infoFault;
        int area;
    };
    // The scenario holds 47 in all three cases, so a result of 23 can only come from the page's
    // fallback when the info read fails.
    tuner.mutateScenario([](sim::SimScenario& sc) { sc.mutable_tunerinfo()->set_krareacode(47); });
    const Case cases[] = {
        {"the tuner's", std::nullopt, 47},
        {"no reply", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), 23},
        {"a failure code", sim::SimFault::answerResultCode(0x1234), 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults stay set between cases, so they are cleared before each one installs its own or
        // none.
        tuner.clearFaults();
        if (c.infoFault)
            tuner.setFault(QStringLiteral("FuncCdsGetTunerInfoProperty"), *c.infoFault);
        auto* page = open();
        EXPECT_EQ(page->areaCode(), c.area);
        QTest::mouseClick(page->row(Row::scan), Qt::LeftButton);
        settle();
        auto* area = setup::SetupPage::pageIn<setup::SetupKorvaneArea>(nav->currentPage());
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->selectedAreaCode(), c.area);
        EXPECT_NE(area->waveSelector(), nullptr);  // the settings' form
        EXPECT_EQ(area->skipButton(), nullptr);
        EXPECT_EQ(nav->top()->settings().name, QStringLiteral("/setup_scan_root"));
        if (c.area == 47) shot(QStringLiteral("settings_tuner_scan_area_desktop"));
        nav->popToFirst();
        settle();
    }
    // The scan's result page ends on this page.
    tuner.clearFaults();
    auto* page = open();
    QTest::mouseClick(page->row(Row::scan), Qt::LeftButton);
    settle();
    auto env = makeEnv();
    auto* list = new setup::SetupKorvaneChannelList(env->setupEnv(), device(), false, false, true);
    // The result page is pushed over the area page that the scan row opened. Its main button
    // therefore has to go back past the area page, not just one step, to reach the settings page.
    push(list, QStringLiteral("/channel_list"));
    ASSERT_TRUE(waitUntil([&] { return list->isLoaded(); }, 10s));
    QTest::mouseClick(list->mainButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->currentPage(), page);
}

TEST_F(TunerSettingTest, TheSignalLevelOpensForTheTuner) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto env = makeEnv();
    QList<DiscoveredDevice> shownFor;
    // The opener is replaced before the page is built with this environment. The press then
    // records the device it was called with, and comparing whole lists also proves that it was
    // called exactly once.
    env->openers.showSignalLevel = [&](QWidget*, ProviderScope&, const DiscoveredDevice& d) {
        shownFor << d;
    };
    auto* page = push(new TunerSetting(env, device(), false), TunerSetting::kRouteName);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 1; }, 10s));
    QTest::mouseClick(page->row(Row::level), Qt::LeftButton);
    settle();
    EXPECT_EQ(shownFor, QList<DiscoveredDevice>{device()});
}

TEST_F(TunerSettingTest, TheRowsOpenTheirPages) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = open();
    struct Case {
        Row row;
        const char* className;
        QString title;
    };
    const Case cases[] = {
        {Row::info, "korvane::settings::TunerInfoSetting", QStringLiteral("チューナー情報")},
        {Row::notices, "korvane::settings::TunerMessageSetting", QStringLiteral("お知らせ")},
        {Row::licence, "korvane::settings::SettingTunerLicenses",
         QStringLiteral("ライセンス(チューナー)")},
        {Row::restriction, "korvane::settings::TunerRemoteRestriction",
         QStringLiteral("機能を制限する")},
        {Row::reset, "korvane::settings::SettingResetTuner", QStringLiteral("チューナーの初期化")},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(page->row(c.row), Qt::LeftButton);
        settle();
        QWidget* opened = nav->currentPage();
        ASSERT_NE(opened, page) << c.className;
        // Comparing the meta-object's class name checks the page's exact type without needing its
        // header.
        EXPECT_STREQ(opened->metaObject()->className(), c.className);
        EXPECT_EQ(nav->top()->settings().name, QStringLiteral("/setup_root"));
        if (auto* p = qobject_cast<PlaceholderPage*>(opened)) {
            EXPECT_EQ(p->title(), c.title);
        }
        if (auto* p = qobject_cast<ui::SettingPageBase*>(opened)) {
            EXPECT_EQ(p->title(), c.title);
        }
        // Returns to the settings page, whose rows the next case has to press.
        nav->pop();
        settle();
    }
}

TEST_F(TunerSettingTest, TheFrameOfTheTunerPages) {
    for (bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "TV" : "desktop");
        useEdition(tv ? EditionScope::tv() : EditionScope::desktop());
        openWindow(tv ? QSize(1920, 1080) : QSize(1280, 800));
        connect(KrConnectionState::connectLan);
        auto* page = open();
        const double r = ui::sizeRatio(page);
        EXPECT_EQ(page->title(), "チューナー設定");
        EXPECT_EQ(page->headerMetrics().titlePx, 16);
        // TV sizes scale with the window: at a ratio of 0.5 the title would be 13 px. Desktop
        // sizes are fixed.
        EXPECT_EQ(page->titleView()->look().font.pixelSize(), tv ? qRound(26 * r) : 16);
        // The gap under the header.
        const QWidget* body = page->body();
        // QRect::bottom() is top + height - 1, so one is added to get the first pixel below the
        // header. A header at 0 with height 56 gives 56, and a body starting at 80 then has the
        // desktop gap of 24.
        const int headerBottom = page->titleView()->parentWidget()->geometry().bottom() + 1;
        EXPECT_EQ(body->geometry().top() - headerBottom, tv ? qRound(40 * r) : 24);
        // The TV edition has no back button; there the remote's keys lead back, as the branch
        // below checks with Escape on the info page and Backspace on this one.
        EXPECT_EQ(page->backButton() == nullptr, tv);
        if (tv) {
            shot(QStringLiteral("settings_tuner_tv"));
            // Escape pops the page while it is the current one.
            QTest::mouseClick(page->row(Row::info), Qt::LeftButton);
            settle();
            auto* info = qobject_cast<TunerInfoSetting*>(nav->currentPage());
            ASSERT_NE(info, nullptr);
            pressKey(Qt::Key_Escape);
            EXPECT_EQ(nav->currentPage(), page);
            pressKey(Qt::Key_Backspace);
            EXPECT_NE(nav->currentPage(), page);
        } else {
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
            settle();
            EXPECT_NE(nav->currentPage(), page);
        }
        // The window goes before the edition, so the widgets are destroyed while their edition is
        // still in force, and the next round starts with neither.
        window.reset();
        edition.reset();
    }
}

}  // namespace
