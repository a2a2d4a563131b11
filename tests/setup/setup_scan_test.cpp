// The scan sequence of the wizard and of the tuner settings: area page, channel scan, scan
// result, against the simulated tuner's scan over loopback (short passes, fast ticks).

#include "core/providers.h"
#include "setup/growing_progress_bar.h"
#include "setup/setup_korvane_area.h"
#include "setup/setup_korvane_begin.h"
#include "setup/setup_korvane_channel_list.h"
#include "setup/setup_korvane_channel_scan.h"
#include "setup/setup_korvane_end.h"
#include "setup_fixture.h"
#include "store/channels/view_channels.h"
#include "store/store_providers.h"
#include "ui/custom_tab_bar.h"
#include "ui/menu_anchor.h"

#include <QRegularExpression>

using namespace korvane;
using namespace korvane::setup;
using namespace korvane::test;

namespace {

// The two flags are positional, so swapping them would run the tests against the other edition.
const AppEnv kDesktop{false, true};
const AppEnv kTv{true, false};

class SetupScanTest : public SetupFixture {
  protected:
    // The scan ids of the calls to `method`, in order.
    QList<int> idsOf(const QString& method) {
        // A request whose text has no scanId counts as 0 instead of being skipped. The list thus
        // keeps one entry per call, and comparing it with a one-element list also proves that the
        // call was made exactly once.
        QList<int> ids;
        static const QRegularExpression id(QStringLiteral("scanId: (\\d+)"));
        for (const auto& c : grpc.callsTo(method)) {
            const auto m = id.match(c.request);
            ids.append(m.hasMatch() ? m.captured(1).toInt() : 0);
        }
        return ids;
    }
    QStringList wavesStarted() {
        // A start request without a wave adds an empty string, because a failed match captures
        // nothing. The list length is therefore the number of passes started.
        QStringList waves;
        static const QRegularExpression wave(QStringLiteral("broadcastWave: \"(\\w+)\""));
        for (const auto& c : grpc.callsTo("FuncXKrcX_StartChannelScan"))
            waves.append(wave.match(c.request).captured(1));
        return waves;
    }
    // Opens the wizard form by default, and the form of the tuner settings with inSetup false.
    // Both forms share one route name. The returned page belongs to its route, so the pointer is
    // good until that route is popped; it is null if another page is on top.
    SetupKorvaneArea* openArea(int areaCode, bool inSetup = true) {
        push(new SetupKorvaneArea(env, simTuner(), areaCode, !inSetup, !inSetup, inSetup),
             "/setup_scan_root");
        return top<SetupKorvaneArea>();
    }
};

// --- progress bar --------------------------------------------------------------------------

TEST_F(SetupScanTest, TheBarClampsItsValue) {
    start(kDesktop);
    GlowingProgressBar bar(Qt::darkGray, Qt::white, QColor(255, 255, 255, 200));
    bar.resize(200, 20);
    struct Case {
        double value, width;
    };
    // The bar is 200 wide, so 0.5 fills 100. Values outside 0 to 1 are held at the ends: 1.5 gives
    // 200 and not 300, and -0.2 gives 0.
    for (const Case c : {Case{0, 0}, Case{1, 200}, Case{1.5, 200}, Case{-0.2, 0}, Case{0.5, 100}}) {
        bar.setValue(c.value);
        EXPECT_DOUBLE_EQ(bar.filledWidth(), c.width) << c.value;
        // Column 150 tells the cases apart: it lies inside a fill of 200 and outside a fill of 100
        // or 0. Row 10 is the middle of the 20 high bar, away from its edges.
        const QImage img = bar.grab().toImage();
        // The filled part is the bar colour, the rest the track.
        if (c.width >= 150) {
            EXPECT_EQ(img.pixelColor(150, 10), QColor(Qt::white)) << c.value;
        }
        if (c.width <= 100) {
            EXPECT_EQ(img.pixelColor(150, 10), QColor(Qt::darkGray)) << c.value;
        }
    }
}

// --- area ----------------------------------------------------------------------------------

TEST_F(SetupScanTest, AnUnknownAreaCodeSelectsTokyoAndTheScanSends23) {
    start(kDesktop);
    makeNewTuner();
    // Neither 0 nor 99 matches an entry, so the page falls back to 東京, code 23.
    for (int code : {0, 99}) {
        auto* page = openArea(code);
        EXPECT_EQ(page->selectedAreaCode(), 23) << code;
        EXPECT_EQ(page->areaSelector()->currentText(), QStringLiteral("東京"));
        // Back to the first route, so that the next page does not pile up on the previous one.
        nav->popUntil([](Route* r) { return r->isFirst(); });
    }
    // These codes are not the JIS prefecture numbers: there 47 is 沖縄, here it is 岡山, and 沖縄 has
    // 62.
    auto* page = openArea(47);
    EXPECT_EQ(page->areaSelector()->currentText(), QStringLiteral("岡山"));
    nav->popUntil([](Route* r) { return r->isFirst(); });
    page = openArea(0);
    // The wizard form offers no wave choice, so its start button can ask for the terrestrial wave
    // alone. That is why a single "tb" is expected below.
    EXPECT_EQ(page->waveSelector(), nullptr);
    EXPECT_NE(page->skipButton(), nullptr);
    screenshot("area_wizard");
    click(page->startButton());
    // The click returns before the request has reached the simulated tuner, so the call has to be
    // waited for before front() may be used.
    ASSERT_TRUE(waitUntil([&] { return !grpc.callsTo("FuncXKrcX_StartChannelScan").isEmpty(); }));
    EXPECT_TRUE(
        grpc.callsTo("FuncXKrcX_StartChannelScan").front().request.contains("areaCode: 23"));
    EXPECT_EQ(wavesStarted(), QStringList{"tb"});
}

TEST_F(SetupScanTest, ArrowKeysWrapThroughTheAreas) {
    start(kDesktop);
    // Code 10 is the first entry and 62 the last. Up from the first wraps to the last, and Down
    // from there wraps to the first again.
    auto* page = openArea(10);
    page->areaSelector()->setFocus();
    QTest::keyClick(page->areaSelector(), Qt::Key_Up);
    EXPECT_EQ(page->areaSelector()->currentText(), QStringLiteral("沖縄"));
    EXPECT_EQ(page->selectedAreaCode(), 62);
    QTest::keyClick(page->areaSelector(), Qt::Key_Down);
    EXPECT_EQ(page->selectedAreaCode(), 10);
}

TEST_F(SetupScanTest, TheSettingsFormChoosesAWave) {
    start(kDesktop);
    auto* page = openArea(23, false);
    EXPECT_EQ(page->skipButton(), nullptr);
    ASSERT_NE(page->waveSelector(), nullptr);
    EXPECT_EQ(page->waveSelector()->currentText(), QStringLiteral("すべて"));
    // No value means no restriction: すべて is expressed by the absence of a wave source, not by a
    // source of its own.
    EXPECT_EQ(page->toWaveSource(), std::nullopt);
    screenshot("area_settings");
    // Two steps down lead from すべて to BS. The three steps up that follow pass すべて and wrap to the
    // last entry, CS, so the wrap is tested in this selector too.
    QTest::keyClick(page->waveSelector(), Qt::Key_Down);
    QTest::keyClick(page->waveSelector(), Qt::Key_Down);
    EXPECT_EQ(page->toWaveSource(), WaveSource::BS);
    QTest::keyClick(page->waveSelector(), Qt::Key_Up);
    QTest::keyClick(page->waveSelector(), Qt::Key_Up);
    QTest::keyClick(page->waveSelector(), Qt::Key_Up);
    EXPECT_EQ(page->waveSelector()->currentText(), QStringLiteral("CS"));
}

TEST_F(SetupScanTest, TvBackClosesAnOpenMenuFirst) {
    start(kTv, {1920, 1080});
    auto* page = openArea(23, false);
    ASSERT_NE(page->areaMenu(), nullptr);
    click(page->areaMenu()->button());
    EXPECT_TRUE(page->areaMenu()->controller()->isOpen());
    screenshot("area_tv_menu");
    // Pressing the other selector's button closes the first menu, so the two are not open
    // together.
    click(page->waveMenu()->button());
    EXPECT_FALSE(page->areaMenu()->controller()->isOpen());
    EXPECT_TRUE(page->waveMenu()->controller()->isOpen());
    // The first Back is used up by the open menu and the page stays. With no menu left, the second
    // one pops the page.
    nav->maybePop();
    settle();
    EXPECT_FALSE(page->waveMenu()->controller()->isOpen());
    EXPECT_EQ(top<SetupKorvaneArea>(), page);
    nav->maybePop();
    settle();
    EXPECT_EQ(top<SetupKorvaneArea>(), nullptr);
}

// --- scan ----------------------------------------------------------------------------------

TEST_F(SetupScanTest, ATerrestrialScanShowsTheTunersValueAndEndsOnTheResult) {
    start(kDesktop);
    makeNewTuner(1);
    // With the peak at 37 the reported progress stops there, so the page can be caught in the
    // middle of a pass and must show the tuner's own number. Raising the peak to 100 further down
    // lets the pass finish.
    grpc.mutateScenario([](sim::SimScenario& s) { s.set_scanprogresspeak(37); });
    auto* area = openArea(23);
    click(area->startButton());
    auto* scan = top<SetupKorvaneChannelScan>();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(topName(), QStringLiteral("/setup_channel_scan"));
    EXPECT_EQ(scan->areaLine(), QStringLiteral("地域　：東京"));
    EXPECT_EQ(scan->waveLine(), QStringLiteral("放送波　：地上"));
    // The page takes one wake lock while it is shown. The count is compared exactly, so a second
    // lock taken by mistake would show up here.
    EXPECT_EQ(host::FakeWakeLock::heldCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return scan->percentText() == QStringLiteral("37%"); }));
    screenshot("scan_37");
    grpc.mutateScenario([](sim::SimScenario& s) { s.set_scanprogresspeak(100); });
    ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelList>() != nullptr; }));
    EXPECT_EQ(topName(), QStringLiteral("/channel_list"));
    // One stop request, carrying the id the page was given at the start. Reading the id through
    // the pointer works because the scan page still lies under the result.
    EXPECT_EQ(idsOf("FuncXKrcX_StopChannelScan"), QList<int>{scan->scanId()});
    // The chosen area is stored twice, in the app's preferences and on the tuner, and both must
    // agree.
    EXPECT_EQ(AppPreferences::instance().getInt(prefkeys::areaCode), 23);
    EXPECT_EQ(grpc.scenario().tunerinfo().krareacode(), 23u);
    // The scan page below keeps the display awake; the result's back returns to the area.
    EXPECT_EQ(host::FakeWakeLock::heldCount(), 1);
    auto* result = top<SetupKorvaneChannelList>();
    // The result page appears before its channels have arrived; its rows are checked after the
    // load has ended.
    ASSERT_TRUE(waitUntil([&] { return result->isLoaded(); }));
    EXPECT_FALSE(result->list(0)->rowTexts().isEmpty());
    screenshot("scan_result");
    // Back from the result leaves two routes at once, the result and the scan page beneath it.
    // With the scan page gone the wake lock count drops to 0.
    click(result->backButton());
    EXPECT_EQ(top<SetupKorvaneArea>(), area);
    EXPECT_EQ(host::FakeWakeLock::heldCount(), 0);
    // A scan that ends by itself is stopped and not cancelled; the two requests exclude each other
    // here.
    EXPECT_TRUE(grpc.callsTo("FuncXKrcX_CancelChannelScan").isEmpty());
}

TEST_F(SetupScanTest, AllWavesRunThreePassesEachStoppedOnceEvenWithSlowReplies) {
    start(kDesktop);
    makeNewTuner(400);
    // Replies slower than the tick.
    grpc.setFault("FuncCdsGetProgressInfoProperty", sim::SimFault::delayBy(120ms));
    // Pushed directly, because the wizard's area page would scan the terrestrial wave alone. No
    // wave source means the three waves one after the other.
    push(new SetupKorvaneChannelScan(env, simTuner(), 23, std::nullopt, false, true),
         "/setup_channel_scan");
    auto* scan = top<SetupKorvaneChannelScan>();
    EXPECT_EQ(scan->waveLine(), QStringLiteral("放送波　：すべて"));
    // The values are sampled inside the wait condition, so the test sees what the page showed on
    // the way and not just the end.
    QSet<QString> shown;
    QList<double> values;
    // Three passes with delayed replies take longer than a single scan, hence the longer limit.
    ASSERT_TRUE(waitUntil(
        [&] {
            shown.insert(scan->percentText());
            values.append(scan->progress());
            return top<SetupKorvaneChannelList>() != nullptr;
        },
        15s));
    EXPECT_EQ(wavesStarted(), (QStringList{"tb", "bs", "cs"}));
    // The simulated tuner answers each start with a fresh id: 1, 2, 3.
    EXPECT_EQ(idsOf("FuncXKrcX_StopChannelScan"), (QList<int>{1, 2, 3}));
    // Each pass is worth a third of the bar, and the text cuts the fraction off: one finished pass
    // is 33.3, shown as 33%, and two are 66.6, shown as 66% and not 67%.
    EXPECT_TRUE(shown.contains("33%"));
    EXPECT_TRUE(shown.contains("66%"));
    EXPECT_TRUE(shown.contains("100%"));
    // Equal neighbours count as sorted, so the bar may rest between samples, but it must not jump
    // back when the next pass starts from zero.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST_F(SetupScanTest, ARefusedPassShowsTheFailureAndCancelsWithItsId) {
    // The refusal is tried on the first pass and on the second, where one pass has already
    // succeeded.
    for (const char* refused : {"tb", "bs"}) {
        SCOPED_TRACE(refused);
        start(kDesktop);
        makeNewTuner(100);
        // Clearing the calls and starting the ids at 1 makes the id of the latest start equal to
        // the number of starts, which is how refusedId is found below.
        grpc.clearCalls();
        grpc.mutateScenario([&](sim::SimScenario& s) {
            s.add_scanrefusedwaves(refused);
            s.mutable_scan()->set_nextscanid(1);
        });
        auto* area = openArea(23, false);
        push(new SetupKorvaneChannelScan(env, simTuner(), 23, std::nullopt, false, true),
             "/setup_channel_scan");
        ASSERT_TRUE(waitUntil([&] {
            return dialogTexts().contains(QStringLiteral("チャンネルスキャンに失敗しました"));
        }));
        if (QString(refused) == "bs") screenshot("scan_refused");
        // With "tb" refused there has been one start and the id is 1. With "bs" refused the
        // terrestrial pass came first, so there were two starts and the id is 2.
        const int refusedId = static_cast<int>(grpc.callsTo("FuncXKrcX_StartChannelScan").size());
        closeDialog();
        ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneArea>() == area; }));
        ASSERT_TRUE(
            waitUntil([&] { return !grpc.callsTo("FuncXKrcX_CancelChannelScan").isEmpty(); }));
        EXPECT_EQ(idsOf("FuncXKrcX_CancelChannelScan"), QList<int>{refusedId});
        EXPECT_EQ(top<SetupKorvaneChannelList>(), nullptr);
        // Called by hand because the loop runs start() again. GoogleTest calls it once more after
        // the body, so TearDown has to bear running twice in a row.
        TearDown();
    }
}

TEST_F(SetupScanTest, StoppingOrBackCancelsWithTheCurrentId) {
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        start(kDesktop);
        // The pass has to be still running when it is stopped; a short one could reach the result
        // page first.
        makeNewTuner(60000);
        grpc.clearCalls();
        auto* area = openArea(23);
        click(area->startButton());
        auto* scan = top<SetupKorvaneChannelScan>();
        // The id arrives with the reply to the start request. Stopping before that would leave no
        // id to compare the cancel request with.
        ASSERT_TRUE(waitUntil([&] { return scan->isRunning() && scan->scanId() > 0; }));
        spin(120ms);
        // Copied now, because the scan page is popped by the next step and must not be read
        // afterwards.
        const int id = scan->scanId();
        if (byButton) {
            click(scan->stopButton());
        } else {
            nav->maybePop();
            settle();
        }
        EXPECT_EQ(top<SetupKorvaneArea>(), area);
        ASSERT_TRUE(
            waitUntil([&] { return !grpc.callsTo("FuncXKrcX_CancelChannelScan").isEmpty(); }));
        EXPECT_EQ(idsOf("FuncXKrcX_CancelChannelScan"), QList<int>{id});
        // Counted once the cancel request has arrived. The number must stay the same over the next
        // 200 ms, which shows that the polling ended with the page.
        const int progressCalls = grpc.callsTo("FuncCdsGetProgressInfoProperty").size();
        spin(200ms);
        EXPECT_EQ(grpc.callsTo("FuncCdsGetProgressInfoProperty").size(), progressCalls);
        EXPECT_EQ(host::FakeWakeLock::heldCount(), 0);
        EXPECT_TRUE(grpc.callsTo("FuncXKrcX_StopChannelScan").isEmpty());
        TearDown();
    }
}

TEST_F(SetupScanTest, TvScan) {
    start(kTv, {1920, 1080});
    makeNewTuner(60000);
    push(new SetupKorvaneChannelScan(env, simTuner(), 23, WaveSource::TR, true, false),
         "/setup_channel_scan");
    // Waits for some progress so that the picture shows a partly filled bar.
    ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelScan>()->progress() > 0; }));
    screenshot("scan_tv");
}

// --- result --------------------------------------------------------------------------------

TEST(SetupChannelNumberTest, Numbers) {
    // An invalid branch leaves the key out of the map, which tests a missing branch apart from a
    // branch of 0.
    auto map = [](QVariant id, QVariant branch) {
        QVariantMap m{{"channel_id", id}};
        if (branch.isValid()) m.insert("branch_number", branch);
        return m;
    };
    // The number is padded to three digits, and the branch follows after a dash unless it is 0 or
    // missing: 11 with branch 2 gives 011-2, 11 with branch 0 gives 011, and 101 needs no padding.
    EXPECT_EQ(channelNumberText(map("11", 2)), "011-2");
    EXPECT_EQ(channelNumberText(map("11", 0)), "011");
    EXPECT_EQ(channelNumberText(map("11", QVariant())), "011");
    EXPECT_EQ(channelNumberText(map("101", 0)), "101");
}

TEST_F(SetupScanTest, TheMainButtonWaitsForTheThreeListsThenSavesAndGoesOn) {
    start(kDesktop);
    // The delay holds each reply back long enough for the half-loaded page to be observed.
    grpc.setFault("GetVideoBroadcastProps", sim::SimFault::delayBy(150ms));
    push(new SetupKorvaneChannelList(env, simTuner(), false, true, false), "/channel_list");
    auto* page = top<SetupKorvaneChannelList>();
    EXPECT_FALSE(page->mainButton()->isEnabled());
    EXPECT_EQ(page->list(0)->emptyText(), QStringLiteral("チャンネル一覧を取得中"));
    screenshot("result_loading");
    // Exactly two calls means that the third list has not even been requested, so the button must
    // still be disabled.
    ASSERT_TRUE(waitUntil([&] { return grpc.callsTo("GetVideoBroadcastProps").size() == 2; }));
    EXPECT_FALSE(page->mainButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
    EXPECT_TRUE(page->mainButton()->isEnabled());
    EXPECT_EQ(grpc.callsTo("GetVideoBroadcastProps").size(), 3);
    click(page->mainButton());
    // Saving is finished when the click returns: the preferences and the provider are read without
    // waiting.
    EXPECT_FALSE(AppPreferences::instance()
                     .getStringList(prefkeys::viewChannels)
                     .value_or(QStringList())
                     .isEmpty());
    EXPECT_FALSE(scope->read(channelListProvider).value().isEmpty());
    EXPECT_NE(top<SetupKorvaneEnd>(), nullptr);
    EXPECT_EQ(topName(), QStringLiteral("/setupend"));
}

TEST_F(SetupScanTest, TheSettingsFormEndsOnTheTunerSettingsAndAnEmptyWaveSaysSo) {
    start(kDesktop);
    grpc.mutateScenario([](sim::SimScenario& s) {
        // The services to keep are gathered in a second field and swapped in, so that nothing is
        // removed from the list while it is being walked. The old entries end up in the local
        // field and go with it.
        google::protobuf::RepeatedPtrField<dovur::v1::VideoBroadcastProp> kept;
        for (const auto& svc : s.services())
            if (svc.source() != 3) *kept.Add() = svc;  // no CS
        s.mutable_services()->Swap(&kept);
    });
    // The button looks for this route by name and leaves whatever lies above it. The area page
    // pushed next makes sure that more than the result page has to be closed.
    nav->push(new PlaceholderPage(QStringLiteral("チューナー設定")),
              {QStringLiteral("/tuner_setting"), {}});
    openArea(23, false);
    push(new SetupKorvaneChannelList(env, simTuner(), false, false, true), "/channel_list");
    auto* page = top<SetupKorvaneChannelList>();
    ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
    EXPECT_EQ(page->mainButton()->labelView()->text(), QStringLiteral("完了する"));
    // Index 2 is the CS tab, the wave whose services were filtered out above.
    page->tabs()->animateTo(2);
    settle();
    EXPECT_TRUE(
        page->list(2)->emptyText().startsWith(QStringLiteral("チャンネルが見つかりませんでした")));
    screenshot("result_settings_no_cs");
    click(page->mainButton());
    EXPECT_EQ(topName(), QStringLiteral("/tuner_setting"));
}

TEST_F(SetupScanTest, RescanAndBackReturnToTheAreaOrAnswerTheConfirmation) {
    start(kDesktop);
    auto* area = openArea(23);
    push(new SetupKorvaneChannelList(env, simTuner(), false, true, false), "/channel_list");
    // With an area page already below, rescan returns to that same page, hence the comparison by
    // pointer.
    click(top<SetupKorvaneChannelList>()->rescanButton());
    EXPECT_EQ(top<SetupKorvaneArea>(), area);

    // The tuner already has channels: the confirmation shows them; back keeps it, rescan
    // opens the area page.
    nav->popUntil([](Route* r) { return r->isFirst(); });
    push(new SetupKorvaneBegin(env, simTuner()));
    auto* confirm = top<SetupKorvaneBegin>();
    ASSERT_TRUE(waitUntil([&] { return !confirm->isLoading(); }, 10s));
    click(confirm->nextButton());
    ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelList>() != nullptr; }));
    click(top<SetupKorvaneChannelList>()->backButton());
    settle();
    EXPECT_EQ(top<SetupKorvaneBegin>(), confirm);
    click(confirm->nextButton());
    ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelList>() != nullptr; }));
    // No area page is on the stack in this flow, so rescan has to open a new one.
    click(top<SetupKorvaneChannelList>()->rescanButton());
    settle();
    ASSERT_NE(top<SetupKorvaneArea>(), nullptr);
    EXPECT_EQ(topName(), QStringLiteral("/setup_scan_root"));
}

TEST(SetupViewChannelsTest, AnEmptyWaveKeepsItsSavedEntries) {
    const QList<QVariantMap> tr{
        {{"channel_id", "11"}, {"network_id", 32736}, {"service_type", 1}, {"channel_name", "A"}}};
    // The saved list holds one entry that the scan found again, one that it did not find and one
    // that is malformed. The malformed one must not upset the merge; what becomes of it is left
    // open.
    const QStringList saved{"11:32736", "101:4", "bogus"};
    // Two of the three waves came back empty, and the saved 101:4 has to survive although no
    // scanned channel matches it.
    const QStringList texts = store::viewChannelTextsAfterScan(tr, {}, {}, saved);
    EXPECT_TRUE(texts.contains("11:32736"));
    EXPECT_TRUE(texts.contains("101:4"));
}

}  // namespace
