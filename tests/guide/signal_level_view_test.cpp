// The signal level view: its frequency tables and labels, and the view in its dialog against
// the simulated tuner's tuning and reported levels.

#include "guide/signal_level_view.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_test_support.h"
#include "ui/dialog_overlay.h"
#include "ui/menu_anchor.h"
#include "ui/text_view.h"
#include "ui/ui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace korvane;
using namespace korvane::guide;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Builds one channel entry in the shape the view reads. The frequency sits only in the origin
// message, in whole MHz, so a label can match it from nowhere else in the map. The name doubles as
// the key, so two entries with one name would share a key.
QVariantMap scanned(const QString& name, unsigned mhz) {
    dovur::v1::VideoBroadcastProp origin;
    origin.set_source(1);
    origin.set_servicename(name.toStdString());
    origin.set_krfrequency(mhz);
    return {{"source", 1},
            {"channel_name", name},
            {"key", name},
            {"origin", QVariant::fromValue(origin)}};
}

// Gives the position in the display list, which is also the number chooseChannel takes. A missing
// name gives -1, which must not be used as a subscript.
int indexOf(const QList<Frequency>& list, const QString& name) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return -1;
}

}  // namespace

TEST(SignalLevelTables, DisplayListsFrequenciesAndLabels) {
    const QList<Frequency> tr = freqListFor(0);
    // 62 plain names and 51 from C13 to C63 make 113. This is an ASSERT because the subscripts
    // below go up to 112.
    ASSERT_EQ(tr.size(), 113);
    EXPECT_EQ(signalFrequencyTable(0).size(), 113);
    EXPECT_EQ(signalFrequencyTable(1).size(), 12);
    EXPECT_EQ(signalFrequencyTable(2).size(), 12);
    // 1ch to 62ch, then C13ch to C63ch.
    for (int i = 0; i < 62; ++i) EXPECT_EQ(tr[i].name, QString::number(i + 1));
    // The plain names fill 0 to 61, so Cn stands at n + 49: C13 at 62 and C63 at 112.
    EXPECT_EQ(tr[62].name, "C13");
    EXPECT_EQ(tr[112].name, "C63");
    // The stored terrestrial table is in frequency order.
    const auto& stored = signalFrequencyTable(0);
    // The stored order differs from the display order: C13 at 111 MHz is stored before 8 at 195
    // MHz, yet it is listed after 62. Code that indexes one table with a position from the other
    // gets the wrong channel.
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end(), [](const auto& a, const auto& b) {
        return a.frequency < b.frequency;
    }));
    struct Case {
        int wave;
        QString name;
        qint64 hz;
        qint64 mhz;
    };
    // Each row gives the exact frequency in Hz and the whole MHz that a tuning request carries,
    // such as 1'049'480'000 and 1049. The fractions are all under half a MHz, so cutting and
    // rounding agree here.
    const Case cases[] = {
        {0, "1", 93'142'857, 93},         {0, "8", 195'142'857, 195},
        {0, "62", 767'142'857, 767},      {0, "C13", 111'142'857, 111},
        {0, "C22", 167'142'857, 167},     {0, "C63", 465'142'857, 465},
        {1, "BS-1", 1'049'480'000, 1049}, {1, "BS-23", 1'471'440'000, 1471},
        {2, "ND-2", 1'613'000'000, 1613}, {2, "ND-24", 2'053'000'000, 2053},
    };
    for (const Case& c : cases) {
        const QList<Frequency> list = freqListFor(c.wave);
        const int i = indexOf(list, c.name);
        ASSERT_GE(i, 0) << c.name.toStdString();
        EXPECT_EQ(list[i].frequency, c.hz) << c.name.toStdString();
        EXPECT_EQ(wholeMHz(list[i].frequency), c.mhz) << c.name.toStdString();
    }
    // Satellite labels show the frequency with two decimals, zeros kept, and need no scanned
    // channels.
    EXPECT_EQ(freqLabelText({}, freqListFor(1).front(), 1), "BS-1ch （1049.48 MHz）");
    EXPECT_EQ(freqLabelText({}, freqListFor(2).front(), 2), "ND-2ch （1613.00 MHz）");
    // A terrestrial entry names the first scanned channel at its whole MHz, or nothing.
    const QList<QVariantMap> channels{scanned("みなと総合", 557), scanned("二番目", 557),
                                      scanned("", 563)};
    // Two channels share 557 and the earlier one in the list wins. The one at 563 has an empty
    // name, so its label drops the brackets altogether, just as 1ch does with no channel at 93.
    EXPECT_EQ(freqLabelText(channels, tr[indexOf(tr, "27")], 0), "27ch （みなと総合）");
    EXPECT_EQ(freqLabelText(channels, tr[indexOf(tr, "28")], 0), "28ch");
    EXPECT_EQ(freqLabelText(channels, tr[0], 0), "1ch");
}

// Fixture for the view in a real dialog. SetUp only prepares the tuner; each test picks its
// edition and then calls open(), which fills the channel list, shows the dialog and sets view and
// dialog for the test to use.
class SignalLevelViewTest : public SimTunerTest {
  protected:
    void SetUp() override {
        SimTunerTest::SetUp();
        sim.mutateScenario([](sim::SimScenario& s) {
            // With the scenario's own levels gone, only 93, 1049 and 1613 MHz have one. The tests
            // count on any other frequency they tune reading "0".
            s.clear_signallevels();
            auto level = [&s](unsigned mhz, const char* value) {
                auto* l = s.add_signallevels();
                l->set_frequencymhz(mhz);
                l->set_signalstrength(value);
            };
            level(93, "75");
            level(1049, "58");
            level(1613, "33");
        });
        device.address = QHostAddress(QStringLiteral("127.0.0.1"));
    }
    void TearDown() override {
        // The pointer is null when a test stopped before the dialog was found or when the dialog
        // has already been deleted.
        if (dialog) dialog->close();
        settle();
        // The window goes before the scope, because the view inside it was opened with that scope.
        window.reset();
        scope.reset();
        SimTunerTest::TearDown();
    }
    // The channels are set before the dialog is shown, so the first label can already name one. 93
    // and 99 MHz belong to the first two terrestrial entries, choices 0 and 1. The function has to
    // return void, since the ASSERT macros leave it with a plain return.
    void open(QSize size = {1280, 800}) {
        scope = std::make_unique<ProviderScope>();
        scope->read(getKRChannelListProvider(WaveSource::TR))
            .set({scanned("みなと総合", 93), scanned("みなと教育", 99)});
        window = makeWindow(size.width(), size.height(), true);
        (void)SignalLevelView::showDialog(window.get(), *scope, device, reader);
        ASSERT_TRUE(waitUntil([&] { return window->findChild<SignalLevelView*>() != nullptr; }));
        view = window->findChild<SignalLevelView*>();
        dialog = ui::topDialog(window.get());
        ASSERT_NE(dialog, nullptr);
    }
    // The SetTuning requests as "<wave> <MHz>".
    QStringList tunings() const {
        QStringList out;
        for (const auto& c : sim.callsTo("FuncXKrcX_SetTuning")) {
            const QString r = c.request;
            // Splitting the request text at its quotes puts the first quoted value in section 1
            // and the second in section 3, with the text between them in section 2. This holds
            // only while the wave comes first and both values are printed.
            QString wave = r.section('"', 1, 1);
            QString mhz = r.section('"', 3, 3);
            out << wave + " " + mhz;
        }
        return out;
    }
    void shot(const QString& name) { saveShot(window.get(), "signal_level_" + name); }

    DiscoveredDevice device;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // The window owns both widgets and closing can delete them, so these are guarded pointers that
    // turn null instead of dangling.
    QPointer<SignalLevelView> view;
    QPointer<ui::DialogOverlay> dialog;
};

TEST_F(SignalLevelViewTest, OpensOnTerrestrial1chAndShowsTheReportedLevel) {
    // Set before open(), so that the view is built in this edition.
    EditionScope desktop(EditionScope::desktop());
    open();
    EXPECT_EQ(view->waveFaceText(), "地上");
    EXPECT_EQ(view->channelFaceText(), "1ch （みなと総合）");
    // Before any reply the view reads "0"; the "-" comes only after a choice or a failure.
    EXPECT_EQ(view->levelText(), "0");
    shot("desktop_opening");
    // The measurement after the first frame and the poller's first, almost at once.
    ASSERT_TRUE(waitUntil([&] { return tunings().size() >= 2; }, 5s));
    // Only the first two are compared, as the poller may have added more by now. 1ch is 93'142'857
    // Hz, sent as 93.
    EXPECT_EQ(tunings().mid(0, 2), QStringList({"tb 93", "tb 93"}));
    ASSERT_TRUE(waitUntil([&] { return view->levelText() == "75"; }, 5s));
    EXPECT_TRUE(view->isPolling());
    // And again 3 s later.
    ASSERT_TRUE(waitUntil([&] { return tunings().size() >= 3; }, 8s));
    shot("desktop");
    // An empty reply (no frequency) names no measurement: the level stays.
    sim.setFault("FuncXKrcX_GetOfdmTunerInfo", sim::SimFault::answerNonsense(sim::Nonsense::empty));
    // Cleared after the fault is set, so that the call awaited next is one the fault answers.
    sim.clearCalls();
    ASSERT_TRUE(
        waitUntil([&] { return !sim.callsTo("FuncXKrcX_GetOfdmTunerInfo").isEmpty(); }, 8s));
    // The tuner has the call on record before the view has handled the reply, so the reply gets
    // time to land.
    spin(300ms);
    EXPECT_EQ(view->levelText(), "75");
}

TEST_F(SignalLevelViewTest, ChoicesTuneTheirWaveAndFrequency) {
    EditionScope desktop(EditionScope::desktop());
    open();
    ASSERT_TRUE(waitUntil([&] { return view->levelText() == "75"; }, 5s));
    struct Case {
        int wave;
        QString entry;  // empty: the wave's first
        QString face;
        QString tuning;
        QString level;
    };
    const Case cases[] = {
        {1, {}, "BS-1ch （1049.48 MHz）", "bs 1049", "58"},
        {2, {}, "ND-2ch （1613.00 MHz）", "cs 1613", "33"},
        {0, "C13", "C13ch", "tb 111", "0"},
        {0, "62", "62ch", "tb 767", "0"},
        {0, "2", "2ch （みなと教育）", "tb 99", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face.toStdString());
        // Of the three terrestrial cases only the first switches the wave; the other two change
        // just the channel. A case without an entry relies on chooseWave picking the wave's first
        // one.
        if (view->selectedWave() != c.wave) view->chooseWave(c.wave);
        if (!c.entry.isEmpty()) view->chooseChannel(indexOf(freqListFor(c.wave), c.entry));
        // Checked before the event loop runs again: the choice itself must drop the old level,
        // without waiting for a reply.
        EXPECT_EQ(view->levelText(), "-");
        settle();
        EXPECT_EQ(view->channelFaceText(), c.face);
        // The list also holds earlier tunings and the poller's repeats, so this looks for the
        // case's own text, which no earlier step has sent.
        ASSERT_TRUE(waitUntil([&] { return tunings().contains(c.tuning); }, 5s));
        ASSERT_TRUE(waitUntil([&] { return view->levelText() == c.level; }, 5s));
    }
    // The menus: the channel menu lists the wave's entries with the chosen one checked.
    view->chooseWave(1);
    settle();
    QTest::mouseClick(view->channelMenu()->button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->channelMenu()->controller()->isOpen());
    shot("desktop_bs_menu");
    auto* items = view->channelMenu()->controller()->popup();
    ASSERT_EQ(items->items().size(), 12);
    // Index 2 is the third entry, BS-5 at 1126.20 MHz, which is tuned as 1126.
    QTest::mouseClick(static_cast<QAbstractButton*>(items->items()[2]), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->selectedChannel(), 2);
    EXPECT_EQ(view->channelFaceText(), "BS-5ch （1126.20 MHz）");
    ASSERT_TRUE(waitUntil([&] { return tunings().contains("bs 1126"); }, 5s));
}

TEST_F(SignalLevelViewTest, AReplyForAnotherFrequencyIsIgnoredAndFailuresShowADash) {
    EditionScope desktop(EditionScope::desktop());
    open();
    ASSERT_TRUE(waitUntil([&] { return view->levelText() == "75"; }, 5s));
    view->onAppPaused();  // only the choices below measure
    // The opening's second measurement (the poller's first) may still be on its way, and
    // its reply names 93 MHz: let it land before the choices.
    ASSERT_TRUE(
        waitUntil([&] { return sim.callsTo("FuncXKrcX_GetOfdmTunerInfo").size() >= 2; }, 5s));
    spin(300ms);
    // The tuner keeps answering "93" / "75" for a while: a 99 MHz measurement ignores it.
    sim.mutateScenario([](sim::SimScenario& s) { s.set_tuninglagms(60'000); });
    sim.clearCalls();
    view->chooseChannel(1);
    ASSERT_TRUE(
        waitUntil([&] { return !sim.callsTo("FuncXKrcX_GetOfdmTunerInfo").isEmpty(); }, 5s));
    settle();
    EXPECT_EQ(view->levelText(), "-");
    // Once settled, the tuner names 99 MHz (where nothing is received) and that is shown.
    sim.mutateScenario([](sim::SimScenario& s) { s.set_tuninglagms(0); });
    // Choosing the entry that is already chosen measures again. With the poller paused, nothing
    // else would.
    view->chooseChannel(1);
    ASSERT_TRUE(waitUntil([&] { return view->levelText() == "0"; }, 5s));

    // A refused or failed call reads "-".
    struct Failure {
        const char* method;
        sim::SimFault fault;
    };
    // One refusal at each of the two steps of a measurement, then a call that fails in transport.
    const Failure failures[] = {
        {"FuncXKrcX_SetTuning", sim::SimFault::answerResultCode(1)},
        {"FuncXKrcX_GetOfdmTunerInfo", sim::SimFault::answerResultCode(1)},
        {"FuncXKrcX_GetOfdmTunerInfo", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE)},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.method);
        // Each pass starts from a good "75", so a dash left by the pass before cannot stand in for
        // this one.
        view->chooseChannel(0);
        ASSERT_TRUE(waitUntil([&] { return view->levelText() == "75"; }, 5s));
        sim.setFault(QString::fromLatin1(f.method), f.fault);
        sim.clearCalls();
        view->chooseChannel(0);
        ASSERT_TRUE(
            waitUntil([&] { return sim.callsTo(QString::fromLatin1(f.method)).size() == 1; }, 5s));
        // The choice has already put up the dash, so this wait gives the failed reply its chance
        // to replace it. The check is that nothing does.
        spin(300ms);
        EXPECT_EQ(view->levelText(), "-");
        // A fault left in place would keep the next pass from reaching "75".
        sim.clearFaults();
    }
}

TEST_F(SignalLevelViewTest, AfterAPauseOnlyChoicesMeasure) {
    EditionScope desktop(EditionScope::desktop());
    open();
    ASSERT_TRUE(waitUntil([&] { return view->levelText() == "75"; }, 5s));
    view->onAppPaused();
    EXPECT_FALSE(view->isPolling());
    // The opening's two measurements have landed.
    ASSERT_TRUE(
        waitUntil([&] { return sim.callsTo("FuncXKrcX_GetOfdmTunerInfo").size() >= 2; }, 5s));
    spin(300ms);
    sim.clearCalls();
    spin(3500ms);  // longer than the refresh interval
    EXPECT_TRUE(tunings().isEmpty());
    view->chooseChannel(1);
    ASSERT_TRUE(waitUntil([&] { return tunings().size() == 1; }, 5s));
    spin(3500ms);
    // Exactly one measurement, even after another interval: a choice during the pause does not
    // start the poller again.
    EXPECT_EQ(tunings(), QStringList({"tb 99"}));
    EXPECT_FALSE(view->isPolling());
}

TEST_F(SignalLevelViewTest, TvBackClosesTheOpenMenuFirstThenTheDialog) {
    EditionScope tv(EditionScope::tv());
    open({1920, 1080});
    ASSERT_TRUE(waitUntil([&] { return view->levelText() == "75"; }, 5s));
    view->waveMenu()->button()->setFocus();
    sendEnter(view->waveMenu()->button());
    shot("tv");
    QTest::keyClick(view->waveMenu()->button(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(view->waveMenu()->controller()->isOpen());
    shot("tv_wave_menu");
    // Sent to whichever widget has the focus, since the open menu may have taken it from the
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(view->waveMenu()->controller()->isOpen());
    ASSERT_NE(ui::topDialog(window.get()), nullptr);
    // Closing the menu may leave no widget focused, and the key needs one to go to.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(focus, Qt::Key_Backspace);
    // The dialog may be closing or already deleted; the null check has to come first.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull() || dialog->isClosing(); }, 5s));
}

// Tests the simulated tuner itself, whose answers the view tests rest on, with a tuner of its own
// instead of the fixture's.
TEST(SimulatedTuning, TakesOnlyKnownWavesAndWholeMegahertz) {
    sim::TunerSim tuner;
    QString error;
    ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error));
    auto reader = std::make_shared<BasicStateReader>();
    // The ports are picked at start, so the reader can learn them only afterwards.
    reader->setGrpcPorts(tuner.ports().toGrpcPorts());
    const QString address = tuner.tunerAddress();
    // The built-in line-up has a level at its multiplexes and none elsewhere.
    EXPECT_EQ(await(callXKrcX_SetTuning(address, WaveSource::TR, 557, reader)).resultcode(), 0u);
    auto info = await(callXKrcX_GetOfdmTunerInfo(address, reader));
    EXPECT_EQ(info.frequency(), "557");
    EXPECT_NE(info.signalstrength(), "0");
    // A frequency without a level is still a valid tuning: it is accepted and reads "0", unlike
    // the refusals below.
    EXPECT_EQ(await(callXKrcX_SetTuning(address, WaveSource::TR, 93, reader)).resultcode(), 0u);
    info = await(callXKrcX_GetOfdmTunerInfo(address, reader));
    EXPECT_EQ(info.frequency(), "93");
    EXPECT_EQ(info.signalstrength(), "0");
    // Other wave texts and frequencies that are no whole MHz are refused; the tuning stays.
    const DOVURClient client = getClient(address, reader);
    // The first two pairs have a good frequency and a bad wave, the others a good wave and a bad
    // frequency: empty, fractional, signed or with a unit.
    const std::pair<const char*, const char*> refused[] = {
        {"tr", "93"}, {"", "93"}, {"tb", ""}, {"tb", "93.1"}, {"tb", "-93"}, {"bs", "1049MHz"}};
    for (const auto& [wave, mhz] : refused) {
        // The requests are built by hand because callXKrcX_SetTuning takes a WaveSource and a
        // number, which cannot express these texts.
        dovur::v1::XKrcX_SetTuningRequest q;
        q.set_broadcastwave(wave);
        q.set_frequency(mhz);
        EXPECT_NE(await(client.funcXKrcX_SetTuning(q)).resultcode(), 0u) << wave << " " << mhz;
    }
    EXPECT_EQ(await(callXKrcX_GetOfdmTunerInfo(address, reader)).frequency(), "93");
    // The client pool is shared by the whole process, so its connections are shut down while this
    // tuner still runs.
    awaitVoid(GrpcClientManagerPool::instance().shutdownAll());
    tuner.stop();
}
