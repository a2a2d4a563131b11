/*
 * Gives a library test a private world: a database in a fresh directory, a simulated tuner on
 * loopback and a provider scope already marked as connected to it. SetUp builds these in the order
 * they depend on each other, and TearDown takes them down starting with the window. A test usually
 * calls loadRecordings() to fill the list provider, then open() to show the list page, then the
 * click and wait helpers. The helpers share the fixture's window, scope and tuner, so those
 * touching widgets need open() first.
 */
#pragma once

// The library screens' fixture: the simulated tuner with a library of recordings in series
// (two being recorded), the simulated web services, a scope as the app composes it, and the
// helpers a person's clicks and the dialogs need.

#include "../ui/ui_test_util.h"
#include "../vendor/cloud_fixture.h"
#include "app/app_root.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/app_preferences.h"
#include "host/connectivity.h"
#include "host/power_events.h"
#include "library/content_card.h"
#include "library/content_card_thumbnail.h"
#include "library/content_list_app_bar.h"
#include "library/content_list_menu_button.h"
#include "library/content_list_rows.h"
#include "library/content_list_view.h"
#include "library/filter_controls.h"
#include "library/group_card.h"
#include "library/group_detail_opener.h"
#include "library/group_detail_view.h"
#include "library/selection_control_bar.h"
#include "reservations/record_helper.h"
#include "reservations/record_state.h"
#include "shell/app_root_home.h"
#include "shell/dazovare_ui.h"
#include "shell/left_menu_tile.h"
#include "shell/tv_root_view.h"
#include "sim_scenario.h"
#include "store/db/database_service.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "store/recordings/library_state.h"
#include "store/recordings/video_item_thumbnail.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"
#include "tuner_sim.h"
#include "ui/dialog_overlay.h"
#include "ui/menu_anchor.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using namespace korvane;
using namespace korvane::library;
using namespace dovur::v1;
using namespace std::chrono_literals;
using store::ContentFilter;
using store::ContentSortMode;
using store::ContentViewMode;
using test::EditionScope;

namespace {

// loadRecordings() asserts exactly this many entries, so a partial load is reported there and not
// by a later check on rows.
constexpr int kRecordings = 60;

// GoogleTest makes a new instance for each test, so the members start empty. The database service,
// the client pool and the app environment are process-wide, which is why SetUp and TearDown both
// deal with them.
class LibraryViewTest : public test::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        // The service is a process-wide instance: whatever an earlier test left open has to be
        // closed before initAt moves it to a new directory.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("library-db"));
        sim::SimScenario sc = sim::defaultScenario(QDateTime::currentSecsSinceEpoch());
        sim::setRecordingCount(sc, QDateTime::currentSecsSinceEpoch(), kRecordings);
        tuner = std::make_unique<sim::TunerSim>(sc);
        QString error;
        // Ephemeral ports keep parallel test runs from colliding, but they are known only after
        // start(), so the address and the scope come later. A failure here skips the test body,
        // yet TearDown still runs.
        ASSERT_TRUE(tuner->start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        address = tuner->tunerAddress();
        scope = std::make_unique<ProviderScope>();
        configureScope(*scope);
        Navigator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        // The window goes first because its widgets were built on the scope. The navigator is its
        // child and dies with it, so nav dangles from here on.
        win.reset();
        // Objects given to deleteLater() go when this event is delivered, and no event loop is
        // running here. Sending it now destroys them while the scope still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The clients close while the tuner is still there to answer. The wait is capped at five
        // seconds and its result dropped, so a slow shutdown does not fail the test.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, 5s);
        // The scope is null when SetUp stopped at the tuner's start.
        if (scope) scope->dispose();
        scope.reset();
        tuner->stop();
        store::DatabaseService::instance().closeForTests();
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        CloudFixture::TearDown();
    }

    // What the app's scope has: the simulator's ports, the vendor's likes, the points UI,
    // a connected tuner, its recordings' pictures and the consent to send usage data.
    void configureScope(ProviderScope& s) {
        // Needs a started tuner and a filled address, since both are read below.
        TunerPorts ports;
        ports.grpc = tuner->ports().toGrpcPorts();
        installTunerPorts(s, ports);
        vendor::installVendorProviders(s);
        installDazovareUi(s);
        // The connection state is written directly, so screens see a finished LAN connection
        // without any handshake having run.
        s.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        s.read(connectingTunerStateProvider).set(ConnectingTunerState::complete);
        s.read(connectedDevicesProvider)
            .set({{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                   QHostAddress::LocalHost,
                   QStringLiteral("KRV-100_VK3200A0012345"),
                   {},
                   QUrl(address).port(8000)}});
        s.read(activityLogProvider).set(true);
        // The recordings' pictures come from this tuner, as the home feed binds them.
        s.read(store::videoItemThumbnailReceiverProvider)
            .start(address, s.read(gprcPortContentProvider).value());
    }

    // The tuner's recordings into the list, as the home feed's load puts them there.
    void loadRecordings() {
        auto reader = std::make_shared<ProviderStateReader>(*scope);
        test::awaitVoid(store::loadContentList(address, reader,
                                               QPointer<store::ContentListNotifier>(
                                                   &scope->read(contentListProvider))),
                        30s);
        // A fatal assertion leaves this helper but not the calling test, which goes on unless it
        // checks HasFatalFailure().
        ASSERT_EQ(scope->read(contentListProvider).value().size(), kRecordings);
    }

    // The library pushed over a first page, in a window of a size.
    ContentListView* open(int w = 1100, int h = 800) {
        win = test::makeWindow(w, h);
        nav = new Navigator(win.get());
        nav->resize(w, h);
        nav->show();
        // A page beneath the list gives it something to be popped back to.
        nav->push(new PlaceholderPage(QStringLiteral("ホーム")));
        auto* view =
            new ContentListView(*scope, address, [this](const PlayRequest& r) { played << r; });
        nav->push(view);
        test::settle();
        return view;
    }
    // The function receives the current condition and returns the next one, so a test can change
    // one field and keep the others.
    void setCondition(
        std::function<store::ContentFilterCondition(store::ContentFilterCondition)> f) {
        scope->read(store::contentFilterConditionProvider).update([&](const auto& c) {
            return f(c);
        });
        test::settle();
    }
    ui::DialogOverlay* dialog() { return win ? ui::topDialog(win.get()) : nullptr; }
    // Lists labels, then text views, then buttons, not the order on screen. isVisibleTo(d) asks
    // about visibility within the dialog, so a hidden ancestor of the dialog does not empty the
    // list.
    QStringList dialogTexts() {
        QStringList out;
        if (auto* d = dialog()) {
            for (auto* l : d->findChildren<QLabel*>())
                if (l->isVisibleTo(d) && !l->text().isEmpty()) out << l->text();
            for (auto* t : d->findChildren<ui::TextView*>())
                if (t->isVisibleTo(d) && !t->text().isEmpty()) out << t->text();
            for (auto* b : d->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(d)) out << b->text();
        }
        return out;
    }
    // Matches a substring of all texts joined, so part of a sentence is enough; waitToast() needs
    // a toast's whole text.
    bool waitDialogText(const QString& text) {
        const bool seen =
            test::waitUntil([&] { return dialogTexts().join('|').contains(text); }, 10s);
        if (!seen)
            ADD_FAILURE() << "no dialog text " << text.toStdString() << " in "
                          << dialogTexts().join('|').toStdString();
        return seen;
    }
    void pressDialogOk() {
        // The dialog may open only after an asynchronous step, so wait for it before looking up
        // the button.
        ASSERT_TRUE(test::waitUntil([&] { return dialog() && dialog()->isVisible(); }));
        test::settle();
        auto* b = dialog()->findChild<QAbstractButton*>(QStringLiteral("dialogOkButton"));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // The texts of the toasts now shown.
    QStringList toastTexts() {
        QStringList out;
        if (!win) return out;
        for (auto* t : ui::activeToasts(win.get()))
            for (auto* v : t->findChildren<ui::TextView*>())
                if (!v->text().isEmpty()) out << v->text();
        return out;
    }
    bool waitToast(const QString& text) {
        const bool seen = test::waitUntil([&] { return toastTexts().contains(text); }, 10s);
        if (!seen)
            ADD_FAILURE() << "no toast " << text.toStdString() << " in "
                          << toastTexts().join('|').toStdString();
        return seen;
    }
    // Clicks a row's card (its middle) as a person does: through the window, so that whatever
    // lies over the row (the tap layer of an open menu) gets the click.
    void clickRow(ContentListRows* list, int row, QPoint offset = {}) {
        // A null offset means the middle: a row at (0,120) sized 400x80 is clicked at (200,159),
        // while offset (10,10) gives (10,130). QPoint(0,0) is null too, so the exact corner cannot
        // be asked for.
        const QRect r = list->rowRect(row);
        const QPoint at =
            offset.isNull() ? QPoint(r.width() / 2, r.center().y()) : r.topLeft() + offset;
        QWidget* top = list->viewport()->window();
        // The click needs the native window, which exists only once the widget has been shown.
        ASSERT_NE(top->windowHandle(), nullptr);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                          list->viewport()->mapTo(top, at));
        test::settle();
    }
    // The row of the first recording that matches.
    int rowWhere(ContentListRows* list, const std::function<bool(const QVariantMap&)>& match) {
        for (int i = 0; i < list->rows()->rowCount(); ++i)
            if (match(list->rows()->rowAt(i).content)) return i;
        // Callers must check for -1 before passing the result to clickRow().
        return -1;
    }
    static bool recording(const QVariantMap& m) {
        // A map without an origin counts as not recording.
        const auto* o = store::contentOrigin(m);
        return o && o->krrecordingstate();
    }
    // Counts on the simulator's side, so a test can tell that a deletion reached the tuner and not
    // just the list.
    int tunerRecordings() {
        int n = 0;
        tuner->mutateScenario([&](sim::SimScenario& s) { n = s.recordings_size(); });
        return n;
    }

    // Members are destroyed in reverse order, so window, scope and tuner keep TearDown's order
    // even without it.
    std::unique_ptr<sim::TunerSim> tuner;
    QString address;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> win;
    Navigator* nav = nullptr;
    // Play requests from the list's callback, in the order made; no player is started.
    QList<PlayRequest> played;
};

}  // namespace
