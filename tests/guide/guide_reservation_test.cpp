// A reservation made from the guide as a person makes it, through the app's own openers
// against the simulated tuner, in both editions: the dialog shows the programme's Japan start
// whatever the machine's time zone (run under TZ=UTC and TZ=Asia/Tokyo), opens with the
// focus on "登録する", so that Enter registers, and the reservation the tuner gets follows the
// guide (tracksEpg 1).

#include "../ui/ui_test_util.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/app_preferences.h"
#include "guide/program_card.h"
#include "guide/program_guide_view.h"
#include "guide_fixture.h"
#include "reservations/reserve_dialog.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"

#include <QApplication>
#include <QTest>

using namespace korvane;
using namespace korvane::guide;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Overrides nothing; it is here because makeAppGuideOpeners takes a ShellScreens.
class NoScreens final : public ShellScreens {};

// The simulated tuner lives for the whole test, while scope, window and view are built by open()
// and taken down after each edition.
class GuideReservationTest : public GuideStoreTest {
  protected:
    void SetUp() override {
        GuideStoreTest::SetUp();
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // Starts the tuner without reservations, so the one made by the test meets no others.
        tuner.mutateScenario([](sim::SimScenario& s) { s.clear_reservations(); });
        // Early morning in Japan: still the previous day in UTC.
        now = jst(4, 40, 0, 28);
        addChannel("101", 4, 101, "ＢＳテスト");
        addEvent(4, 101, 7, jst(4, 0, 0, 28), jst(5, 0, 0, 28), "深夜の番組");
        addEvent(4, 101, 8, jst(5, 0, 0, 28), jst(5, 30, 0, 28), "朝のニュース");
        // The dialog has a clock of its own, apart from those of the view and the loader. All
        // three read now, so they agree on which programme is on air. The hook outlives the
        // fixture unless TearDown clears it.
        reservations::setReserveDialogClockForTests([this] { return now; });
    }
    // Repeats the clean-up at the end of the test's loop, since a failed ASSERT leaves the loop
    // early. After a full run the pointers are already null and the resets do nothing. The view
    // goes before the window that is its parent, and both go before the scope the view was given.
    void TearDown() override {
        view.reset();
        window.reset();
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)waitUntil([&] { return closing.isFinished(); }, 5s);
        scope.reset();
        reservations::setReserveDialogClockForTests({});
        tuner.stop();
        GuideStoreTest::TearDown();
    }
    // Puts the app's pieces together in the order they depend on each other: tuner ports,
    // connection state, device and loader options go into the scope before the view that reads
    // from it is built. It returns with the BS guide loaded and laid out.
    void open(int w, int h) {
        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        const QString address = tuner.tunerAddress();
        DiscoveredDevice d{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                           QHostAddress::LocalHost,
                           QStringLiteral("KRV-100_VK3200A0012345"),
                           {},
                           QUrl(address).port(8000)};
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        scope->read(connectedDevicesProvider).set({d});
        scope->read(guideLoaderOptionsProvider).set(options());
        window = makeWindow(w, h);
        ProgramGuideView::Options vo;
        vo.clock = [this] { return now; };
        // An hour, so no periodic refresh falls into the test; the short wait interval below keeps
        // the view's own waiting brief.
        vo.refreshIntervalMs = 3600000;
        vo.waitIntervalMs = 10;
        // The window becomes the Qt parent while the unique_ptr owns the view too. The view must
        // therefore be reset first, or the window would delete it and the pointer would delete it
        // again.
        view = std::make_unique<ProgramGuideView>(*scope, makeAppGuideOpeners(screens), nullptr,
                                                  nullptr, vo, window.get());
        view->resize(w, h);
        view->show();
        // The view first loads the tr wave, for which no channel is stored. The wait therefore
        // accepts phases from fullyLoaded onwards in enum order, once the loader has stopped.
        ASSERT_TRUE(waitUntil([&] {
            const auto& l = scope->read(epgGroupProvider, ChannelType::tr);
            return !l.isRunning() && l.value().phase >= EPGLoadPhase::fullyLoaded;
        }));
        view->switchWave(ChannelType::bs);
        ASSERT_TRUE(waitUntil([&] {
            return scope->read(epgGroupProvider, ChannelType::bs).value().phase ==
                   EPGLoadPhase::fullyLoaded;
        }));
        settle();
    }
    // Null while no card for the event exists, so callers wait for it or check it.
    ProgramCard* cardOf(qint64 event) {
        for (auto* c : view->findChildren<ProgramCard*>())
            if (c->inputs().program.eventId == event) return c;
        return nullptr;
    }
    // Skips a dialog whose overlay is hidden or already closing, so one left over from an earlier
    // step is not taken for the current one.
    QWidget* dialog() {
        for (auto* d : window->findChildren<QWidget*>(QStringLiteral("reserveDialog"))) {
            auto* o = qobject_cast<ui::DialogOverlay*>(d->parentWidget());
            if (o && o->isVisible() && !o->isClosing()) return d;
        }
        return nullptr;
    }
    // Gives an empty string when there is no dialog, so the comparison fails with a message
    // instead of a crash.
    QString shownRange() {
        auto* d = dialog();
        auto* t = d ? d->findChild<ui::TextView*>(QStringLiteral("reserveDialogRange")) : nullptr;
        return t ? t->text() : QString();
    }

    // Members are destroyed in reverse order: the view goes before the window, the scope, the
    // screens its openers were made with, and the tuner.
    sim::TunerSim tuner;
    NoScreens screens;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProgramGuideView> view;
};

TEST_F(GuideReservationTest, ShowsTheJapanStartFocusesRegisterAndEnterSendsAGuideReservation) {
    struct Case {
        AppEnv edition;
        int w, h;
        const char* shot;
    };
    for (const Case& c : {Case{EditionScope::desktop(), 1280, 800, "guide_reserve_dialog_desktop"},
                          Case{EditionScope::tv(), 1920, 1080, "guide_reserve_dialog_tv"}}) {
        // Lives until the end of the loop body, so the edition stays in force while view, window
        // and scope are taken down.
        EditionScope edition(c.edition);
        // The count of 1 expected below would be 2 in the second edition if the first one's call
        // were still recorded.
        tuner.clearCalls();
        tuner.mutateScenario([](sim::SimScenario& s) { s.clear_reservations(); });
        open(c.w, c.h);
        // From the programme on air, Down to the 05:00 one.
        (void)waitUntil([&] { return cardOf(7) != nullptr; }, 5s);
        ASSERT_NE(cardOf(7), nullptr) << c.shot;
        // Gives the Down key a known start: event 7 ends at 05:00, where event 8 begins.
        cardOf(7)->setFocus(Qt::OtherFocusReason);
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        settle();
        ProgramCard* card = view->focusedCard();
        ASSERT_NE(card, nullptr) << c.shot;
        ASSERT_EQ(card->inputs().program.eventId, 8) << c.shot;
        // Picks the menu entry directly on the card, without opening the popup menu.
        card->choose(ui::PopupMenuOption::createReservation);
        // The dialog appears before its content is complete; range and focus are read once its
        // loaded property is true.
        ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->property("loaded").toBool(); }))
            << c.shot;
        settle();
        // 05:00 in Japan on Monday 28 December, not the UTC 20:00 of the day before.
        EXPECT_TRUE(shownRange().startsWith("2026/12/28(月) 05:00 - 05:30"))
            << shownRange().toStdString();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << c.shot;
        EXPECT_EQ(focused->objectName(), "reserveRegisterButton") << c.shot;
        saveShot(window.get(), c.shot);
        // The key goes to whatever holds the focus, with no click in between, so this proves that
        // Enter alone registers.
        QTest::keyClick(focused, Qt::Key_Return);
        // The request reaches the simulator asynchronously, hence the wait. Exactly one call is
        // expected; a double registration could miss this condition.
        ASSERT_TRUE(waitUntil([&] {
            return tuner.callsTo("FuncXSRCreateRecordSchedule").size() == 1;
        })) << c.shot;
        const QString sent = tuner.callsTo("FuncXSRCreateRecordSchedule")[0].request;
        EXPECT_TRUE(sent.contains("tracksEpg: 1")) << sent.toStdString();
        // The next edition starts from nothing: view, window, tuner connections, then scope, in
        // the same order as in TearDown.
        view.reset();
        window.reset();
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)waitUntil([&] { return closing.isFinished(); }, 5s);
        scope.reset();
    }
}

}  // namespace
