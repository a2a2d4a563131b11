// The search result rows against the simulated tuner over loopback: a reservation made from
// a guide row as the tuner receives it, and the refusals of a reservation's delete, a
// recording's stop and a recorded programme's delete, each toasting its failure and leaving
// what it acted on as it was; and the shell menu's way to the search screen.

#include "../ui/ui_test_util.h"
#include "../vendor/cloud_fixture.h"
#include "app/app_root.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/app_preferences.h"
#include "core/resource_converter.h"
#include "host/connectivity.h"
#include "host/power_events.h"
#include "reservations/guide_reservation.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "search/channel_row_tile.h"
#include "search/content_row_tile.h"
#include "search/epg_row_tile.h"
#include "search/search_row_tile.h"
#include "search/search_screen.h"
#include "shell/app_root_home.h"
#include "shell/dazovare_ui.h"
#include "shell/left_menu_tile.h"
#include "shell/tv_root_view.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "store/guide/epg_guide_store.h"
#include "store/recordings/content_list_loader.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "vendor/vendor_providers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace korvane;
using namespace dovur::v1;
using namespace std::chrono_literals;

namespace {

// Fixture with one simulated tuner, one provider scope and one navigator per test. A test seeds
// the tuner's scenario, puts a tile on the navigator's page, runs one of the tile's menu options,
// answers the dialog through pressDialogWith, then reads the outcome from the toasts and from a
// fresh copy of the scenario. Tiles reach the scope through the raw pointer in ctx, so the scope
// has to outlive the widgets.
class SearchRowsTunerTest : public test::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        // The database and the preferences are process-wide singletons, so each is closed or reset
        // before it is opened on a fresh directory. Guide rows or settings left by one test would
        // otherwise reach the next.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("search-rows-db"));
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, test::freshDir("prefs") + "/preferences.ini");
        QString error;
        // The ports are ephemeral, so the real numbers are known only once the simulator has
        // started; that is why ports.grpc is read from the tuner further down.
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // The scenario begins without reservations, so one found later was put there by the test
        // itself. The recordings stay, because the recorded-row test takes the first of them.
        tuner.mutateScenario([](sim::SimScenario& s) {
            s.clear_reservations();
            s.clear_errorreservations();
        });
        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        installDazovareUi(*scope);
        // The connected state and the device stand in for a completed connection. The device's
        // host and port agree with tunerUrl(), the address the rows and the loaders are given.
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        scope->read(connectedDevicesProvider)
            .set({{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                   QHostAddress::LocalHost,
                   QStringLiteral("KRV-100_VK3200A0012345"),
                   {},
                   8000}});
        // No cloud account: the reservation dialog offers the disks only.
        scope->read(dovCloudUserIdProvider).set(QString());
        // bsProgramme counts from the system clock, so the dialog is given no fixed clock of its
        // own.
        reservations::setReserveDialogClockForTests({});
        Navigator::setAnimationsEnabled(false);
        registerThemeFonts();
        nav = std::make_unique<Navigator>();
        nav->setAttribute(Qt::WA_DontShowOnScreen, false);
        // The rows are created as children of the current page, so a page has to be there before a
        // test builds one.
        nav->push(new test::Backdrop);
        nav->show();
        nav->resize(1280, 900);
        test::settle();
        ctx = std::make_shared<search::SearchRowContext>();
        // A borrowed pointer: ctx does not keep the scope alive.
        ctx->scope = scope.get();
        ctx->tunerUrl = tunerUrl();
    }
    void TearDown() override {
        // Order matters here. The navigator goes first, as its tiles and dialogs use the scope;
        // the deferred deletes are then flushed so that widgets queued with deleteLater are gone
        // too; after that the scope can be disposed.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope->dispose();
        scope.reset();
        // The clients are closed while the simulator still answers, and the tuner is stopped after
        // that. The wait ends after 5 seconds at the latest and teardown goes on either way.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, 5s);
        tuner.stop();
        AppPreferences::instance().resetForTests();
        store::DatabaseService::instance().closeForTests();
        CloudFixture::TearDown();
    }
    // Port 8000 is part of the tuner's address as the app knows it, not a port the simulator
    // listens on by arrangement; gRPC calls find the simulator through the installed TunerPorts.
    QString tunerUrl() const { return QStringLiteral("http://127.0.0.1:8000"); }
    StateReaderPtr reader() { return std::make_shared<ProviderStateReader>(*scope); }
    // Loads the channel list from the tuner and publishes it in the provider of that wave, as well
    // as returning it. A failed or late fetch gives an empty list, whose value(0) is an empty map;
    // callers assert on that before they use the channel.
    QList<QVariantMap> channels(WaveSource wave) {
        auto f = store::fetchChannelList(tunerUrl(), reader(), wave, UiContext(), false, false);
        EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }, 10s));
        const QList<QVariantMap> list = f.hasValue() ? f.value() : QList<QVariantMap>();
        scope->read(getChannelListProvider(wave)).set(list);
        return list;
    }
    // A BS programme of `ch` from 21:00 to 21:54:30 (Japan time) of tomorrow.
    store::VideoEPGInfoEntity bsProgramme(const QVariantMap& ch, std::uint32_t eventId) {
        // The day is taken in Japan time, not UTC. At 16:00 UTC on 1 May it is already 01:00 on 2
        // May there, so the programme starts on 3 May at 21:00, which is 12:00 UTC. The start is
        // thus at least 21 hours ahead whenever the test runs.
        const QDate day = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(9 * 3600)).date();
        // Kept in the fixture, in UTC, so that a test can compare it with the start time the tuner
        // received.
        start = QDateTime(day.addDays(1), QTime(21, 0), QTimeZone(9 * 3600)).toUTC();
        VideoEPGInfo e;
        e.set_title("BS ドキュメント");
        e.set_eventid(eventId);
        e.set_wavetype(2);
        // The ids come from the tuner's own channel, so the programme belongs to a service the
        // tuner knows.
        auto* s = e.mutable_stream();
        s->set_krnetworkid(uint32_t(ch.value("network_id").toLongLong()));
        s->set_krtsid(uint32_t(ch.value("ts_id").toLongLong()));
        s->set_krserviceid(uint32_t(ch.value("service_id").toLongLong()));
        auto* b = e.mutable_epgbase();
        *b->mutable_scheduledstarttime() = KorvaneConverter::fromJstDateTime(start);
        *b->mutable_scheduledendtime() =
            KorvaneConverter::fromJstDateTime(start.addSecs(54 * 60 + 30));
        return store::convertToVideoEPGInfoEntity(e);
    }
    // The page owns the tile, so the returned pointer is borrowed and ends with the navigator.
    search::EpgRowTile* row(const store::VideoEPGInfoEntity& e) {
        auto* r = new search::EpgRowTile(ctx, e, nav->currentPage());
        r->setGeometry(0, 0, 800, 96);
        r->show();
        test::settle();
        return r;
    }
    // Fetches the reservations from the tuner again, which is how a change made directly in the
    // scenario becomes visible to the rows.
    void reload() {
        auto f = reservations::reloadRecordScheduleList(tunerUrl(), {scope.get(), reader()});
        ASSERT_TRUE(test::waitUntil([&] { return f.isFinished(); }, 10s));
        test::settle();
    }
    // Presses a button of the dialog on top once it shows `text`.
    void pressDialogWith(const QString& text, const char* name = "dialogOkButton") {
        // Set anew on each poll, so after a successful wait it is the dialog that showed the text.
        // A dialog that is closing is passed over, since a click on it would not answer the one
        // that follows.
        ui::DialogOverlay* d = nullptr;
        const bool seen = test::waitUntil(
            [&] {
                d = ui::topDialog(nav.get());
                if (!d || !d->isVisible() || d->isClosing()) return false;
                for (auto* t : d->findChildren<ui::TextView*>())
                    if (t->text().contains(text)) return true;
                return false;
            },
            10s);
        ASSERT_TRUE(seen) << "no dialog " << text.toStdString();
        test::settle();
        // The button is looked up by object name within this dialog alone; a page below may have
        // buttons too.
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // A snapshot of the toasts showing at this moment. Toasts come and go, so tests poll this
    // instead of reading it once. Both text widget kinds are collected, so the check does not
    // depend on which one a toast uses.
    QStringList toastTexts() {
        QStringList out;
        for (auto* t : ui::activeToasts(nav.get())) {
            for (auto* v : t->findChildren<ui::TextView*>()) out << v->text();
            for (auto* l : t->findChildren<QLabel*>()) out << l->text();
        }
        return out;
    }

    sim::TunerSim tuner;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<Navigator> nav;
    std::shared_ptr<search::SearchRowContext> ctx;
    // Set by bsProgramme; invalid until that has been called.
    QDateTime start;
};

// Follows one reservation from the row's menu through the dialog to the tuner, then checks the
// fields of the item that arrived.
TEST_F(SearchRowsTunerTest, AGuideRowsReservationReachesTheTunerAsItsItem) {
    const QVariantMap ch = channels(WaveSource::BS).value(0);
    ASSERT_FALSE(ch.isEmpty());
    const store::VideoEPGInfoEntity e = bsProgramme(ch, 4321);
    auto* r = row(e);
    r->runOption(ui::PopupMenuOption::createReservation);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The dialog can be visible before its "loaded" property is set, so both are required
            // before the register button is pressed. The comma expression stores the match and
            // returns true.
            for (auto* d : nav->findChildren<QWidget*>("reserveDialog"))
                if (d->property("loaded").toBool() && d->isVisible()) return (dialog = d), true;
            return false;
        },
        10s));
    test::saveShot(nav.get(), "search_rows_reserve_dialog");
    auto* reg = dialog->findChild<QAbstractButton*>("reserveRegisterButton");
    ASSERT_NE(reg, nullptr);
    QTest::mouseClick(reg, Qt::LeftButton);
    pressDialogWith(QStringLiteral("予約を登録しました"));
    // The item as the tuner holds it.
    const sim::SimScenario sc = tuner.scenario();
    // Points into sc, so that copy has to live as long as got is used.
    const X_ScheduledRecordingItem* got = nullptr;
    for (const auto& item : sc.reservations())
        if (item.eventid() == 4321) got = &item;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(int(got->srsclass()), 3);
    EXPECT_EQ(int(got->inputsource()), 2);
    // 54 * 60 + 30 = 3270 seconds. The odd half minute would expose rounding to whole minutes,
    // which gives 3240 or 3300.
    EXPECT_EQ(got->duration(), 3270u);
    EXPECT_EQ(int(got->quality()), 2);
    EXPECT_EQ(got->tracksepg(), 1u);
    EXPECT_EQ(got->usecloudstorage(), 0);
    EXPECT_EQ(got->serviceid(), uint32_t(ch.value("service_id").toLongLong()));
    EXPECT_EQ(got->starttime().seconds(), KorvaneConverter::fromJstDateTime(start).seconds());
}

// The row has to show the reservation before the delete, and again after a reload once the tuner
// has refused it.
TEST_F(SearchRowsTunerTest, ARefusedDeleteToastsItsCodeAndKeepsTheReservation) {
    const QVariantMap ch = channels(WaveSource::BS).value(0);
    ASSERT_FALSE(ch.isEmpty());
    const store::VideoEPGInfoEntity e = bsProgramme(ch, 4322);
    // A running reservation of the programme, and a tuner that refuses deletes.
    auto made = reservations::newGuideReservation(e, DMS_X_SRS_QUALITY_TC_MID_RES, 0);
    ASSERT_TRUE(made);
    // Starts from the item the app itself would build for this programme, so it matches the guide
    // entry; the id and the running state are what the test adds.
    X_ScheduledRecordingItem running = made->item;
    running.set_id(77);
    running.set_state(DMS_X_SRS_STATE_RUNNING);
    tuner.mutateScenario([&](sim::SimScenario& s) {
        *s.add_reservations() = running;
        // The same 5 must appear in the toast as "code:5".
        s.set_deleteresultcode(5);
    });
    {
        // The reservation sets match reservations to the stored guide.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The store's clock and the time of the save are both one day back, so they agree. The
        // store object is temporary; the saved rows stay in the database for the match that
        // follows.
        store::EpgGuideStore guide(store::DatabaseService::instance().database(),
                                   [now] { return now.addDays(-1); });
        guide.saveEpgsIfChanged(store::channelIndex(e.stream->krTsId, e.stream->krServiceId), {e},
                                now.addDays(-1));
    }
    auto& sets = scope->read(reservations::reservationEventSetProvider);
    // Counted before the reload. Counted afterwards, a rebuild that had already happened would be
    // included and the wait for a higher count could time out.
    const int built = sets.buildCount();
    reload();
    ASSERT_TRUE(test::waitUntil([&] { return sets.buildCount() > built; }, 10s));
    auto* r = row(e);
    // Confirms that the row found its reservation, so the delete has something to act on.
    ASSERT_TRUE(test::waitUntil([&] { return r->mark() == QStringLiteral("reserved"); }, 10s));
    r->runOption(ui::PopupMenuOption::deleteReservation);
    pressDialogWith(QStringLiteral("予約を削除します"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return toastTexts().contains(QStringLiteral("予約の削除に失敗しました (code:5)")); },
        10s))
        << toastTexts().join('|').toStdString();
    bool kept = false;
    const sim::SimScenario sc = tuner.scenario();
    for (const auto& item : sc.reservations()) kept = kept || item.id() == 77;
    EXPECT_TRUE(kept);
    // Loads the list again so that the mark reflects what the tuner holds now, not what the row
    // showed before the delete.
    reload();
    EXPECT_EQ(r->mark(), QStringLiteral("reserved"));
}

// A stop is refused through the same delete result code as a reservation's delete, but its toast
// carries no code.
TEST_F(SearchRowsTunerTest, ARefusedStopOfAChannelRowToastsAndKeepsTheRecording) {
    const QVariantMap ch = channels(WaveSource::TR).value(0);
    ASSERT_FALSE(ch.isEmpty());
    X_ScheduledRecordingItem running;
    running.set_id(88);
    // Network, transport stream and service ids are copied from the channel, and the tile below
    // gets the same three, so the recording belongs to that row.
    running.set_networkid(uint32_t(ch.value("network_id").toLongLong()));
    running.set_tsid(uint32_t(ch.value("ts_id").toLongLong()));
    running.set_serviceid(uint32_t(ch.value("service_id").toLongLong()));
    running.set_state(DMS_X_SRS_STATE_RUNNING);
    running.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
    *running.mutable_starttime() =
        KorvaneConverter::fromJstDateTime(QDateTime::currentDateTimeUtc());
    running.set_duration(3600);
    tuner.mutateScenario([&](sim::SimScenario& s) {
        *s.add_reservations() = running;
        s.set_deleteresultcode(5);
    });
    // Put straight into the provider the row looks at, so no reload is needed before
    // recordingHere() holds.
    scope->read(oneRecordItemProvider).set(running);
    store::Channel c;
    c.network_id = ch.value("network_id").toLongLong();
    c.ts_id = ch.value("ts_id").toLongLong();
    c.service_id = ch.value("service_id").toLongLong();
    c.channel_name = ch.value("channel_name").toString();
    c.source = 1;
    auto* r = new search::ChannelRowTile(ctx, c, nav->currentPage());
    r->setGeometry(0, 0, 800, 96);
    r->show();
    test::settle();
    // Without this check the later one could not show that the refusal left the state unchanged.
    ASSERT_TRUE(r->recordingHere());
    r->runOption(ui::PopupMenuOption::stopRecording);
    pressDialogWith(QStringLiteral("録画を停止します"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return toastTexts().contains(QStringLiteral("録画停止に失敗しました")); }, 10s))
        << toastTexts().join('|').toStdString();
    EXPECT_TRUE(r->recordingHere());
    bool kept = false;
    const sim::SimScenario sc = tuner.scenario();
    for (const auto& item : sc.reservations()) kept = kept || item.id() == 88;
    EXPECT_TRUE(kept);
}

// Uses a recording from the simulator's own scenario and marks its content id as one whose delete
// is refused.
TEST_F(SearchRowsTunerTest, ARefusedDeleteOfARecordedRowToastsItsCodeAndKeepsTheRecording) {
    sim::SimScenario sc = tuner.scenario();
    ASSERT_GT(sc.recordings_size(), 0);
    VideoItemProp item = sc.recordings(0);
    // Neither protected nor still recording, so the refusal comes from the tuner's list of refused
    // ids and not from one of these states.
    item.set_krprotection(false);
    item.set_krrecordingstate(false);
    tuner.mutateScenario([&](sim::SimScenario& s) {
        *s.mutable_recordings(0) = item;
        s.add_refusedeleteids(item.contentid());
    });
    const QVariantMap map = store::contentMapFromItem(item, tunerUrl());
    // The list holds just this one entry, which makes the final size of 1 proof that the row was
    // not removed.
    scope->read(contentListProvider).set({map});
    auto* r = new search::ContentRowTile(ctx, store::Content::fromMap(map), nav->currentPage());
    r->setGeometry(0, 0, 800, 96);
    r->show();
    test::settle();
    r->runOption(ui::PopupMenuOption::deleteContents);
    pressDialogWith(QStringLiteral("番組を削除します"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Matched by its beginning, as the result code that follows is not fixed by this test.
            for (const QString& t : toastTexts())
                if (t.startsWith(QStringLiteral("番組の削除に失敗しました (resultCode:")))
                    return true;
            return false;
        },
        10s))
        << toastTexts().join('|').toStdString();
    const sim::SimScenario after = tuner.scenario();
    bool kept = false;
    for (const auto& v : after.recordings()) kept = kept || v.contentid() == item.contentid();
    EXPECT_TRUE(kept);
    EXPECT_EQ(scope->read(contentListProvider).value().size(), 1);
}

// The app's screens with a plain first page in place of the connection supervisor's.
class SearchShellScreens final : public CompositionScreens {
  public:
    using CompositionScreens::CompositionScreens;
    // Replaces the home view alone; the search screen still comes from CompositionScreens.
    QWidget* homeView(ProviderScope&) override {
        return new PlaceholderPage(QStringLiteral("ホーム"));
    }
};

// The shell's "検索" opens the search screen for the connected tuner, with its field.
TEST_F(SearchRowsTunerTest, TheShellsMenuOpensTheSearchScreenForTheConnectedTuner) {
    // Both fakes are declared before the window so that they outlive the screens built on them.
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto screens = std::make_unique<SearchShellScreens>(connectivity, power, nullptr);
    TunerPorts ports;
    ports.grpc = tuner.ports().toGrpcPorts();
    // This test runs a whole AppRoot with its own scope, apart from the fixture's. The callback
    // below records that scope here and gives it the ports and connection state again; the pointer
    // is good until the window is reset.
    ProviderScope* appScope = nullptr;
    auto connected = [ports, &appScope](ProviderScope& s) {
        appScope = &s;
        installTunerPorts(s, ports);
        installDazovareUi(s);
        // The trend words as the app holds them after its start: the screen's first frame
        // has no refresh of them to make (that scrapes a web page, not this test's subject).
        s.read(externalInformationProvider)
            .set({{QStringLiteral("items"),
                   QVariantList{QVariantMap{{QStringLiteral("query"), QStringLiteral("天気")},
                                            {QStringLiteral("rankVolume"), 20000}}}}});
        s.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        s.read(connectedDevicesProvider)
            .set({{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                   QHostAddress::LocalHost,
                   QStringLiteral("KRV-100_VK3200A0012345"),
                   {},
                   8000}});
    };
    // The window is the parent, so resetting it destroys the root and everything under it.
    auto* root = new AppRoot(
        true, std::make_unique<ShellAppRootDelegate>(std::move(screens), std::move(connected)),
        window.get());
    root->setGeometry(0, 0, 1280, 800);
    window->show();
    test::settle();
    auto* shell = root->findChild<TvRootView*>();
    ASSERT_NE(shell, nullptr);
    QTest::mouseClick(shell->menuTile(1), Qt::LeftButton, {}, shell->menuTile(1)->rect().center());
    search::SearchScreen* screen = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The cast gives null while another page is current, so the wait ends only when the search
        // screen is on top.
        screen = qobject_cast<search::SearchScreen*>(shell->rightNavigator()->currentPage());
        return screen != nullptr;
    }));
    ASSERT_NE(screen->field(), nullptr);
    EXPECT_EQ(screen->field()->placeholderText(), QStringLiteral("何をお探しですか？"));
    EXPECT_EQ(screen->model().tabCount(), 3);
    // The tuner going to standby leaves it: the navigator is back at its first page.
    ASSERT_NE(appScope, nullptr);
    // From here on the screen pointer must not be used, as its page is removed on the way back to
    // a single route.
    appScope->read(krConnectionStateProvider).set(KrConnectionState::standby);
    ASSERT_TRUE(test::waitUntil([&] { return shell->rightNavigator()->routes().size() == 1; }));
    // Takes the app down while the tuner is still running, ahead of the fixture's TearDown, and
    // lets pending events finish while the fakes still exist.
    window.reset();
    test::settle();
}

}  // namespace
