// The reservation list, its cards and the remaining-capacity badge as a person uses them, on
// the offscreen platform, against the simulated tuner and the simulated web services: the
// jump to a reservation, the rows before the content helper is ready, the connection states
// that close the screen, the cards' marks, texts and menus in both editions with their
// actions reaching the tuner, and the badge's values, red dot and dialogs. Screenshots go to
// the test output.

#include "../ui/ui_test_util.h"
#include "../vendor/vendor_fixture.h"
#include "app/focus/directional_focus.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app_composition.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "connection/tuner_ports.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "reservation_fixture.h"
#include "reservations/item_detail_opener.h"
#include "reservations/record_helper.h"
#include "reservations/remaining_capacity.h"
#include "reservations/reserve_card.h"
#include "reservations/reserve_list_view.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"
#include "tuner_sim.h"
#include "ui/dialog_overlay.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/top_overlay_toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace korvane;
using namespace korvane::reservations;
using namespace dovur::v1;
using namespace std::chrono_literals;
using test::EditionScope;
using ui::PopupMenuOption;

namespace {

// ---- plain rules ------------------------------------------------------------------------

TunerInfoProperty info(std::vector<std::string> total, std::vector<std::string> free,
                       int states = -1) {
    // Builds the tuner's storage record from decimal strings, one list entry per drive. With
    // states left at -1 there is one READY state per total; an explicit count lets a test report
    // fewer states than drives, which diskCapacity must refuse.
    TunerInfoProperty t;
    for (const auto& s : total) t.add_krstoragetotal(s);
    for (const auto& s : free) t.add_krstoragefree(s);
    const int n = states < 0 ? int(total.size()) : states;
    for (int i = 0; i < n; ++i) t.add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
    return t;
}

// diskCapacity adds the first two entries of each list, and the expected texts show how it rounds.
// Totals are in units of which 1024 make a GiB: 1000000 / 1024 = 976.56, shown as 976GB.
TEST(RemainingCapacityRules, DiskTotalsAndFreesToPercentAndSizes) {
    struct Case {
        std::vector<std::string> total, free;
        std::optional<int> percent;
        QString sizes;
    };
    // Second row: 476934 of 953869 is 49.99995 percent and must read 49, so the percentage is cut,
    // not rounded. Third row: a third drive is ignored, giving 1000000 of 2000000 = 50; counting
    // it would give 66. The last row has a total that is no number, which adds nothing, leaving
    // 1048576 / 1024 = 1024 GiB, shown as 1.0TB. A single entry, or totals that sum to zero, gives
    // no capacity at all.
    const std::vector<Case> cases{
        {{"1000000", "0"}, {"500000", "0"}, 50, "488GB / 976GB"},
        {{"953869", "0"}, {"476934", "0"}, 49, "465GB / 931GB"},
        {{"1000000", "1000000", "1000000"}, {"0", "1000000", "1000000"}, 50, "976GB / 1.9TB"},
        {{"1000000"}, {"500000"}, std::nullopt, ""},
        {{"0", "0"}, {"0", "0"}, std::nullopt, ""},
        {{"abc", "1048576"}, {"12x", "524288"}, 50, "512GB / 1.0TB"},
    };
    for (const auto& c : cases) {
        const auto got = diskCapacity(info(c.total, c.free));
        ASSERT_EQ(got.has_value(), c.percent.has_value()) << c.total.front();
        // An empty result was matched against the expectation just above, and it has neither
        // percent nor sizes to compare.
        if (!got) continue;
        EXPECT_EQ(got->percent(), *c.percent) << c.total.front();
        EXPECT_EQ(capacitySizeText(got->remainGiB) + " / " + capacitySizeText(got->totalGiB),
                  c.sizes);
    }
    // From 1024 GiB on, the text changes to TB with one decimal: 1536 / 1024 = 1.5. Below that it
    // is whole GB with the fraction dropped, as the next line shows with 931.5.
    EXPECT_EQ(capacitySizeText(1536) + " / " + capacitySizeText(2048), "1.5TB / 2.0TB");
    EXPECT_EQ(capacitySizeText(931.5), "931GB");
    // Fewer than two states: no capacity either.
    EXPECT_FALSE(diskCapacity(info({"1000000", "0"}, {"5", "0"}, 1)));
    // The first value is what remains and the second the total. A zero total must give 0 and not
    // divide by it, and more remaining than the total is held at 100.
    EXPECT_EQ((RemainingCapacity{5, 0}).percent(), 0);
    EXPECT_EQ((RemainingCapacity{150, 100}).percent(), 100);
    // Used above total leaves nothing free.
    EXPECT_EQ(cloudCapacity(3ull << 30, 2ull << 30).percent(), 0);
    // The arguments are used bytes, then the quota: 1 GiB used of 4 GiB leaves 3 / 4 = 75 percent.
    EXPECT_EQ(cloudCapacity(1ull << 30, 4ull << 30).percent(), 75);
}

// Covers the chain behind the low-space texts: free GiB and recording quality give seconds, and
// the seconds give both the readable time and the choice of warning.
TEST(RemainingCapacityRules, RecordableTimeAndWarnings) {
    // Ten percent still counts as low and eleven does not, so the limit itself is included.
    const RemainingCapacity ten{10, 100};
    EXPECT_TRUE(ten.isLow());
    EXPECT_FALSE((RemainingCapacity{11, 100}).isLow());
    const double s = recordableSecondsExact(10, DMS_X_SRS_QUALITY_TC_HI_RES);
    EXPECT_EQ(qint64(s), 12449);
    // 12449 s is 3 h (10800 s) plus 1649 s, which is 27 min 29 s; the leftover seconds are
    // dropped.
    EXPECT_EQ(recordableTimeText(qint64(s)), "3時間27分");
    EXPECT_EQ(lowSpaceWarning(s), "残り容量が少なくなっています");
    const double s005 = recordableSecondsExact(0.05, DMS_X_SRS_QUALITY_TC_MID_RES);
    EXPECT_NEAR(s005, 89.9, 0.05);
    EXPECT_EQ(lowSpaceWarning(s005), "残り容量が少なくなっています");
    // 0.05 GiB, about 89.9 s, still gets the running-low text, while 0.03 GiB, about 53.9 s, gets
    // the no-space one. The switch between the two lies somewhere in that gap, so a changed rate
    // or limit can flip one of these lines.
    const double s003 = recordableSecondsExact(0.03, DMS_X_SRS_QUALITY_TC_MID_RES);
    EXPECT_NEAR(s003, 53.9, 0.05);
    EXPECT_EQ(lowSpaceWarning(s003), "ストレージに空きがありません");
    EXPECT_DOUBLE_EQ(recordingRate(DMS_X_SRS_QUALITY_TC_LOW_RES), 2.5);
    EXPECT_DOUBLE_EQ(recordingRate(DMS_X_SRS_QUALITY_TC_HI_RES), 6.5);
    EXPECT_DOUBLE_EQ(recordingRate(DMS_X_SRS_QUALITY_DR), 4.5);
}

// A one-off reservation at a fixed Japan time, 2025-01-05 21:00 for 54 minutes, so that the state
// and the failure code are what differ between cases and the text test can expect exact strings.
X_ScheduledRecordingItem stored(std::uint32_t id, DMS_X_SRS_STATE state, std::uint32_t fail = 0) {
    auto r = test::reservation(id, test::jst(2025, 1, 5, 21, 0), 54 * 60, 0);
    r.set_state(state);
    r.set_failrecordstate(fail);
    return r;
}

// Two steps are checked together: reserveCardLook turns a reservation and its inputs into marks,
// and reserveMenuOptions derives the menu from that look alone, with its second argument choosing
// the TV edition.
TEST(ReserveCardRules, StatesToMarksAndMenus) {
    using O = PopupMenuOption;
    const QString none;
    const QString mark = "assets/icons/icon_yoyaku.svg";
    const QString overlap = "assets/icons/icon_yoyaku_overlap.svg";
    const QString error = "assets/icons/reserve_error_icons.svg";
    // The status is empty, the word "recording" or the path of the error icon, while reserveMark
    // is empty or an icon path. The two menus are kept apart because they differ for failed
    // reservations: the desktop offers showProgramDetailsWithError where the TV keeps
    // showProgramDetails.
    struct Case {
        const char* name;
        DMS_X_SRS_STATE state;
        bool overlapping;
        std::uint32_t fail;
        QString status, reserveMark;
        bool likes;
        QList<O> desktop, tv;
    };
    // The rows fix which rule wins. A failure code replaces "recording" as the status but leaves
    // the stop entry in place. Overlapping changes the mark of an idle reservation and does
    // nothing to a running one. A finished one shows no likes, so its menu has no like entry and
    // offers delete instead of edit.
    const std::vector<Case> cases{
        {"done",
         DMS_X_SRS_STATE_DONE,
         false,
         0,
         none,
         none,
         false,
         {O::deleteReservation, O::showProgramDetails},
         {O::deleteReservation, O::showProgramDetails}},
        {"preparing",
         DMS_X_SRS_STATE_PREPARING,
         false,
         0,
         "recording",
         none,
         true,
         {O::like, O::stopRecording, O::showProgramDetails},
         {O::like, O::stopRecording, O::showProgramDetails}},
        {"running",
         DMS_X_SRS_STATE_RUNNING,
         true,
         0,
         "recording",
         none,
         true,
         {O::like, O::stopRecording, O::showProgramDetails},
         {O::like, O::stopRecording, O::showProgramDetails}},
        {"open end",
         DMS_X_SRS_STATE_INDEFINITE_END,
         false,
         0,
         "recording",
         none,
         true,
         {O::like, O::stopRecording, O::showProgramDetails},
         {O::like, O::stopRecording, O::showProgramDetails}},
        {"idle",
         DMS_X_SRS_STATE_IDLE,
         false,
         0,
         none,
         mark,
         true,
         {O::like, O::editReservation, O::showProgramDetails},
         {O::like, O::editReservation, O::showProgramDetails}},
        {"idle overlapping",
         DMS_X_SRS_STATE_IDLE,
         true,
         0,
         none,
         overlap,
         true,
         {O::like, O::editReservation, O::showProgramDetails},
         {O::like, O::editReservation, O::showProgramDetails}},
        {"failed while running",
         DMS_X_SRS_STATE_RUNNING,
         false,
         3,
         error,
         none,
         true,
         {O::like, O::stopRecording, O::showProgramDetailsWithError},
         {O::like, O::stopRecording, O::showProgramDetails}},
        {"failed idle",
         DMS_X_SRS_STATE_IDLE,
         false,
         1,
         error,
         mark,
         true,
         {O::like, O::editReservation, O::showProgramDetailsWithError},
         {O::like, O::editReservation, O::showProgramDetails}},
    };
    for (const auto& c : cases) {
        ReserveCardInputs in;
        in.overlapping = c.overlapping;
        const ReserveCardLook l = reserveCardLook(stored(1, c.state, c.fail), in);
        EXPECT_EQ(l.status, c.status) << c.name;
        EXPECT_EQ(l.reserveMark, c.reserveMark) << c.name;
        EXPECT_EQ(l.showLikes, c.likes) << c.name;
        EXPECT_EQ(reserveMenuOptions(l, false), c.desktop) << c.name;
        EXPECT_EQ(reserveMenuOptions(l, true), c.tv) << c.name;
    }
    // The TV menu's first focus: stop, else edit or delete, else details; never like.
    EXPECT_EQ(reserveMenuInitialFocus({O::like, O::stopRecording, O::showProgramDetails}),
              O::stopRecording);
    EXPECT_EQ(reserveMenuInitialFocus({O::like, O::editReservation, O::showProgramDetails}),
              O::editReservation);
    EXPECT_EQ(reserveMenuInitialFocus({O::deleteReservation, O::showProgramDetails}),
              O::deleteReservation);
    // Liked: unlike in the like's place.
    ReserveCardInputs likedIn;
    // The count is a number in the map and becomes the text "12"; the liked flag is what swaps the
    // first menu entry to unlike.
    likedIn.likesEntry = QVariantMap{{"likes", 12}, {"liked", true}};
    const auto liked = reserveCardLook(stored(1, DMS_X_SRS_STATE_IDLE), likedIn);
    EXPECT_EQ(liked.likes, "12");
    EXPECT_EQ(reserveMenuOptions(liked, false).first(), O::unlike);
}

// Starts from a reservation with no guide, channel or likes data, which shows the fallbacks, then
// fills the inputs in and expects them to take precedence over what the reservation itself stores.
TEST(ReserveCardRules, Texts) {
    auto r = stored(1, DMS_X_SRS_STATE_IDLE);
    ReserveCardInputs in;
    ReserveCardLook l = reserveCardLook(r, in);
    // The stored Japan wall clock, whatever the machine's zone.
    EXPECT_EQ(l.timeRange, "2025/01/05(日) 21:00 - 21:54");
    // With no channel entry in the inputs the name falls back to a fixed text and the number stays
    // empty.
    EXPECT_EQ(l.channelName, "[放送局不明]");
    EXPECT_EQ(l.channelNumber, "");
    EXPECT_EQ(l.title, "ニュース７");
    EXPECT_EQ(l.likes, "-");
    // The mask holds one bit per weekday with Sunday at bit 0. 62 is bits 1 to 5, Monday to
    // Friday; 126 adds Saturday at bit 6; 127 adds Sunday. Other non-zero masks tried here, a
    // single day (2) or Sunday and Monday (3), read as weekly, and 0 means once.
    for (auto [mask, text] : std::vector<std::pair<std::uint32_t, QString>>{
             {0, "1回"}, {2, "毎週"}, {62, "月-金"}, {126, "月-土"}, {127, "毎日"}, {3, "毎週"}})
        EXPECT_EQ(repeatText(mask), text) << mask;
    // The size estimate follows from duration and quality, so both are set before each check. An
    // hour at the middle quality is shown in GB with two decimals; ten minutes at the high one
    // falls under a gigabyte and is shown in whole MB.
    r.set_duration(3600);
    r.set_quality(DMS_X_SRS_QUALITY_TC_MID_RES);
    EXPECT_EQ(reserveCardLook(r, in).size, "(約2.10GB)");
    r.set_duration(600);
    r.set_quality(DMS_X_SRS_QUALITY_TC_HI_RES);
    EXPECT_EQ(reserveCardLook(r, in).size, "(約501MB)");
    // After midnight: only the end's hour and minute.
    auto late = test::reservation(2, test::jst(2025, 1, 6, 23, 30), 3600);
    EXPECT_TRUE(reserveCardLook(late, in).timeRange.endsWith("23:30 - 00:30"));
    // The guide's title and genre, the channel's number and name.
    in.epgTitle = QStringLiteral("ガイドの題名");
    // The genre is taken from this code in the inputs. The reservation passed in below still
    // carries its own title, so the check there proves that the guide's title wins.
    in.genreCode = 0x01000035;
    in.channel = QVariantMap{{"channel_id", QStringLiteral("141")},
                             {"branch_number", qint64(0)},
                             {"channel_name", QStringLiteral("ＢＳテスト")}};
    // The branch number is zero here and must leave no trace in the channel number, which stays
    // plain "141".
    l = reserveCardLook(r, in);
    EXPECT_EQ(l.title, "ガイドの題名");
    EXPECT_EQ(l.channelNumber, "141");
    EXPECT_EQ(l.channelName, "ＢＳテスト");
    EXPECT_EQ(l.genre, "ドラマ");
    // Unreadable likes.
    in.likesEntry = QVariantMap{{"likes", QStringLiteral("many")}};
    // A count that does not parse as a number gives the same dash as a missing entry, not a zero.
    EXPECT_EQ(reserveCardLook(r, in).likes, "-");
}

// ---- against the simulators -------------------------------------------------------------

class ReserveListTest : public test::VendorFixture {
  protected:
    // Prepares the state the tests share: a fresh database, a tuner simulator on its own ports,
    // and a provider scope that says a tuner is connected. The web services' simulator comes from
    // the base fixture, so the base is set up first.
    void SetUp() override {
        VendorFixture::SetUp();
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        // The database service is one object for the whole process. An earlier test's database has
        // to be closed before a new directory can be opened in its place.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("reserve-list-db"));
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        address = tuner.tunerAddress();
        scope = std::make_unique<ProviderScope>();
        // The simulator takes ephemeral ports, known after start() has succeeded, so they are
        // handed to the scope here, before a test makes its first call to the tuner.
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        scope->overrideWith(reservationGuideProvider, [](ProviderScope&) {
            return std::make_unique<ReservationGuideSource>();
        });
        DiscoveredDevice d{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                           QHostAddress::LocalHost,
                           QStringLiteral("KRV-100_VK3200A0012345"),
                           {},
                           QUrl(address).port(8000)};
        // The list closes itself on some connection states, so the scope has to say connected
        // before a test opens a view.
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        scope->read(connectedDevicesProvider).set({d});
        reader = std::make_shared<ProviderStateReader>(*scope);
        // Bundles the scope and its reader for the reload functions. It holds a plain pointer to
        // the scope, so a callback using it must be stopped before TearDown disposes of the scope.
        ref = {scope.get(), reader};
        Navigator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        // The window goes first because its views were built with a reference to the scope;
        // deleting it also deletes the navigator and the pages on it.
        win.reset();
        // Calls still out are ended while the scope their answers read is still there.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, 5s);
        // By now the views are gone and the calls have had up to five seconds to end, so nothing
        // should read the scope. The simulator stops after it, and the base fixture, set up first,
        // is torn down last.
        scope->dispose();
        scope.reset();
        tuner.stop();
        store::DatabaseService::instance().closeForTests();
        VendorFixture::TearDown();
    }

    // A navigator in a window with a first page and the list pushed above it.
    ReserveListView* open(std::optional<std::uint32_t> target = std::nullopt,
                          ContentHelperSource helper = {}, int w = 900, int h = 600) {
        // Assigning win destroys the window of an earlier open(), along with its list. Calling
        // open() again is therefore enough to start over, but pointers from the call before are
        // then dead.
        win = test::makeWindow(w, h);
        nav = new Navigator(win.get());
        nav->resize(w, h);
        nav->show();
        // The first page gives the navigator something to return to when the list closes itself.
        nav->push(new PlaceholderPage(QStringLiteral("ホーム")));
        auto* view = new ReserveListView(*scope, address, target, std::move(helper));
        nav->push(view);
        test::settle();
        return view;
    }
    // Puts a list straight into the provider without asking the tuner. Use reload() when the test
    // needs the reservations the simulator holds.
    void publish(const ReservationList& list) {
        scope->read(scheduledRecordItemsProvider).set(list);
        test::settle();
    }
    // Makes n reservations with consecutive ids from firstId. They start an hour apart from
    // tomorrow on and last 30 minutes, so none overlap. By default, row i holds id i + 1.
    ReservationList many(int n, std::uint32_t firstId = 1) {
        ReservationList out;
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(1);
        for (int i = 0; i < n; ++i)
            out << test::reservation(firstId + i, base.addSecs(i * 3600), 1800, 0,
                                     "番組" + std::to_string(i));
        return out;
    }
    // Fetches the simulator's reservations into the scope and waits for the answer. A change made
    // through mutateScenario reaches the app after such a fetch.
    bool reload() { return test::await(reloadRecordScheduleList(address, ref)); }
    // Tests reset the window halfway through, so a missing window counts as no dialog.
    ui::DialogOverlay* dialog() { return win ? ui::topDialog(win.get()) : nullptr; }
    // Collects what the top dialog shows from its labels, text views and buttons. Visibility is
    // judged relative to the dialog, which leaves out its hidden parts. Buttons add their
    // accessible name too, so that one without a caption can still be found.
    QStringList dialogTexts() {
        QStringList out;
        if (auto* d = dialog())
            for (auto* l : d->findChildren<QLabel*>())
                if (l->isVisibleTo(d) && !l->text().isEmpty()) out << l->text();
        if (auto* d = dialog())
            for (auto* t : d->findChildren<ui::TextView*>())
                if (t->isVisibleTo(d) && !t->text().isEmpty()) out << t->text();
        if (auto* d = dialog())
            for (auto* b : d->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(d)) out << b->text() << b->accessibleName();
        return out;
    }
    // Returns false after a timeout instead of stopping, so the caller wraps it in ASSERT_TRUE.
    // The recorded failure lists the texts that were there, which tells a wrong dialog from none.
    bool waitDialogText(const QString& text) {
        const bool seen = test::waitUntil([&] { return dialogTexts().join('|').contains(text); });
        if (!seen)
            ADD_FAILURE() << "no dialog text " << text.toStdString() << " in "
                          << dialogTexts().join('|').toStdString();
        return seen;
    }
    // ASSERT_NE leaves just this helper: a missing button marks the test as failed, but the
    // calling test goes on to its next line.
    void press(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    void pressDialogButton(const char* name) {
        ASSERT_NE(dialog(), nullptr);
        press(dialog()->findChild<QAbstractButton*>(QString::fromLatin1(name)));
    }
    // Cards exist only for rows in view, so a row further down ends in a null pointer after the
    // timeout. The wait also covers the title lookup, since a card appears before its guide title
    // has been found.
    ReserveCard* waitCard(ReserveListView* v, std::uint32_t id) {
        ReserveCard* c = nullptr;
        test::waitUntil([&] { return (c = v->list()->cardFor(id)) && c->titleLookedUp(); });
        test::settle();
        return c;
    }
    // The desktop card's menu, pressed where the pointer is.
    // The tuner's only reservations: `done` ended an hour and a half ago, `running` started
    // ten minutes ago.
    void onTunerOnly(std::vector<std::uint32_t> done, std::vector<std::uint32_t> running) {
        // Both lists are cleared because the simulator starts with reservations of its own, which
        // would otherwise mix with these. The change is in the tuner alone until the next
        // reload().
        tuner.mutateScenario([&](sim::SimScenario& s) {
            s.clear_reservations();
            s.clear_errorreservations();
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (std::uint32_t id : done) {
                auto r = test::reservation(id, now.addSecs(-7200), 1800);
                r.set_state(DMS_X_SRS_STATE_DONE);
                *s.add_reservations() = r;
            }
            for (std::uint32_t id : running) {
                auto r = test::reservation(id, now.addSecs(-600), 3600);
                r.set_state(DMS_X_SRS_STATE_RUNNING);
                *s.add_reservations() = r;
            }
        });
    }
    // Counts by visibility, so a popup that has closed but is still among the window's children is
    // left out.
    int openMenus() {
        int n = 0;
        for (auto* p : win->findChildren<ui::MenuPopup*>(QStringLiteral("reserveCardMenu")))
            n += p->isVisible() ? 1 : 0;
        return n;
    }
    // Clicks a point inside the card to open its menu and returns the rows of the visible popup.
    // The list is empty when no menu opened, so callers check its size before indexing.
    QList<ui::PopupMenuEntry*> openDesktopMenu(ReserveCard* c) {
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(200, 20));
        test::settle();
        QList<ui::PopupMenuEntry*> out;
        for (auto* p : win->findChildren<ui::MenuPopup*>(QStringLiteral("reserveCardMenu")))
            if (p->isVisible()) out = p->findChildren<ui::PopupMenuEntry*>();
        // The rows are named by position, as in menuEntry1, so sorting by name gives the order of
        // reserveMenuOptions: for a running reservation 0 is like, 1 stop and 2 details. Comparing
        // text holds for up to ten rows.
        std::sort(out.begin(), out.end(),
                  [](auto* a, auto* b) { return a->objectName() < b->objectName(); });
        return out;
    }

    // The simulated tuner; the inherited sim stands for the web services, and a test may set
    // faults on either.
    sim::TunerSim tuner;
    QString address;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<ProviderStateReader> reader;
    ScheduleRef ref;
    // Owns the window and, through it, the navigator, its pages and their dialogs. Resetting it is
    // how the tests close everything at once.
    std::unique_ptr<QWidget> win;
    // A child of win, so it is not deleted separately. After win.reset() it must not be used until
    // a new window has been built.
    Navigator* nav = nullptr;
};

// Zero reservations are a normal state of the screen: the count reads 0件 and the title and filter
// controls are still built, with no card below them.
TEST_F(ReserveListTest, AnEmptyListShowsNoneAndItsHeader) {
    publish({});
    auto* v = open();
    EXPECT_EQ(v->countText(), "0件");
    auto* count = v->findChild<QLabel*>("reserveCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "0件");
    EXPECT_TRUE(v->list()->cards().isEmpty());
    EXPECT_NE(v->findChild<QLabel*>("reserveListTitle"), nullptr);
    EXPECT_NE(v->findChild<FilterControls*>(), nullptr);
    test::saveShot(win.get(), "reserve_list_empty_desktop");
}

TEST_F(ReserveListTest, JumpsToATargetOnceAndToALateOneWhenItArrives) {
    publish(many(40));
    // Ids start at 1, so reservation 30 is row 29.
    auto* v = open(30);
    ASSERT_TRUE(test::waitUntil([&] { return v->jumps() == 1; }));
    EXPECT_FALSE(v->scrollPending());
    auto* bar = v->list()->verticalScrollBar();
    // Rows near the end cannot reach the top of the view, because the scroll bar stops at its
    // maximum; the expected place is the smaller of the two.
    EXPECT_EQ(bar->value(), std::min(v->list()->rowTop(29), bar->maximum()));
    EXPECT_GT(bar->value(), 0);
    const int after = bar->value();
    // Later changes of the list do not move it.
    auto list = many(40);
    // Takes away a row above the target and adds one at the end. The count stays at 40, so a move
    // of the bar would come from a second jump and not from a shorter list.
    list.removeAt(2);
    list << test::reservation(99, QDateTime::currentDateTimeUtc().addDays(5), 600);
    publish(list);
    test::settle();
    EXPECT_EQ(v->jumps(), 1);
    EXPECT_EQ(bar->value(), after);
    // The same target again does nothing; a new one jumps again.
    v->setTargetReserveId(30);
    test::settle();
    EXPECT_EQ(v->jumps(), 1);
    v->setTargetReserveId(10);
    ASSERT_TRUE(test::waitUntil([&] { return v->jumps() == 2; }));
    // With id 3 gone, reservation 10 sits in row 8 instead of 9, so the place is looked up and not
    // worked out from the id.
    EXPECT_EQ(bar->value(), v->list()->rowTop(v->list()->indexOf(10)));

    // A target not yet in the list is owed until a reload brings it.
    win.reset();
    // The provider outlives the window, so the altered list from the first half is replaced before
    // the second view opens.
    publish(many(40));
    auto* w = open(77);
    test::settle();
    EXPECT_EQ(w->jumps(), 0);
    EXPECT_TRUE(w->scrollPending());
    auto more = many(40);
    // The new row goes in the middle of the list, so the jump has to find it by id.
    more.insert(35, test::reservation(77, QDateTime::currentDateTimeUtc().addDays(3), 600));
    publish(more);
    ASSERT_TRUE(test::waitUntil([&] { return w->jumps() == 1; }));
    EXPECT_EQ(w->list()->verticalScrollBar()->value(),
              std::min(w->list()->rowTop(w->list()->indexOf(77)),
                       w->list()->verticalScrollBar()->maximum()));
    test::saveShot(win.get(), "reserve_list_jumped_desktop");
}

TEST_F(ReserveListTest, RowsWaitForTheContentHelperAndOnlyRowsInViewAreCards) {
    publish(many(60));
    // The view asks for its content helper through a function returning a future. Keeping the
    // promise here holds the view in its waiting state for as long as the test wants.
    Promise<std::shared_ptr<store::ContentHelper>> ready;
    auto* v = open(std::nullopt, [ready] { return ready.future(); });
    test::settle();
    EXPECT_TRUE(v->list()->cards().isEmpty());
    EXPECT_GT(v->list()->placeholders(), 0);
    // Placeholders too are made just for the rows in view, so there are fewer than 60 of them.
    EXPECT_LT(v->list()->placeholders(), 60);
    ready.resolve(
        std::make_shared<store::ContentHelper>(store::DatabaseService::instance().database()));
    ASSERT_TRUE(test::waitUntil([&] { return !v->list()->cards().isEmpty(); }));
    EXPECT_EQ(v->list()->placeholders(), 0);
    // Resolving the helper swaps the placeholders for cards, again fewer than there are rows.
    const int made = v->list()->cards().size();
    EXPECT_LT(made, 60);
    // A card keeps its state (its looked-up title) while the list changes around it.
    ReserveCard* first = waitCard(v, 1);
    ASSERT_NE(first, nullptr);
    auto list = many(60);
    // Removes id 2, directly below the first row. The check after it compares pointers: the card
    // for id 1 must be the same object, not a new one with equal content.
    list.removeAt(1);
    publish(list);
    EXPECT_EQ(v->list()->cardFor(1), first);
}

// The list reacts to particular states, not to every one that is not connected: offline and
// connectErrorLan leave it open, while standby, searching and tryOutSide close it.
TEST_F(ReserveListTest, ClosesOnTheLostConnectionStatesOnly) {
    struct Case {
        KrConnectionState state;
        bool closes;
    };
    const std::vector<Case> cases{
        {KrConnectionState::standby, true},          {KrConnectionState::searching, true},
        {KrConnectionState::tryOutSide, true},       {KrConnectionState::offline, false},
        {KrConnectionState::connectErrorLan, false}, {KrConnectionState::connectOutside, false}};
    publish(many(3));
    for (const auto& c : cases) {
        // The scope is shared by the cases, so the state left by the last one must be undone
        // before the list opens, or the new list would start out in a closing state.
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        open();
        // Something opened above the list goes with it.
        nav->push(new PlaceholderPage(QStringLiteral("詳細")));
        test::settle();
        // Home, list and detail page. Closing must remove the last two and leave home, hence one
        // route; a state that does not close leaves the three.
        ASSERT_EQ(nav->routes().size(), 3);
        scope->read(krConnectionStateProvider).set(c.state);
        test::settle();
        EXPECT_EQ(nav->routes().size(), c.closes ? 1 : 3) << int(c.state);
    }
}

TEST_F(ReserveListTest, AReservationMadeElsewhereAppearsAfterTheTunersNotification) {
    ASSERT_TRUE(reload());
    auto* v = open();
    // The header counts the filtered list, so the expected number is read from that provider and
    // not from the tuner's scenario.
    const int before = int(scope->read(filteredReserveListProvider).value().size());
    ASSERT_GT(before, 0);
    EXPECT_EQ(v->countText(), QString::number(before) + "件");
    auto& streams = scope->read(tunerStreamControlProvider);
    // The notification is answered by fetching the list again: the note sent below carries an
    // update id and no reservation, so the new row can come only from this fetch.
    streams.startReservationStream([this] { (void)updateRecordScheduleList(address, ref); });
    ASSERT_TRUE(
        test::waitUntil([&] { return tuner.openStreams("FuncXSRNotifyStateChanged") == 1; }));
    // Changed after the stream is known to be open and before the note is pushed: a note sent
    // earlier would find no stream, and a fetch before the change would miss the new reservation.
    tuner.mutateScenario([](sim::SimScenario& s) {
        auto* r = s.add_reservations();
        *r = s.reservations(0);
        r->set_id(4242);
        r->set_state(DMS_X_SRS_STATE_IDLE);
    });
    XSRNotifyStateChanged note;
    note.set_stateupdateid(99);
    ASSERT_EQ(tuner.pushToStreams("FuncXSRNotifyStateChanged", note), 1);
    ASSERT_TRUE(
        test::waitUntil([&] { return v->countText() == QString::number(before + 1) + "件"; }));
    EXPECT_GE(v->list()->indexOf(4242), 0);
    // The callback uses the fixture and its scope, so the stream is stopped while both still
    // exist.
    streams.stopStreams();
}

TEST_F(ReserveListTest, DeleteAndDesktopStopFromTheCardReachTheTuner) {
    // One done and one running reservation on the tuner.
    onTunerOnly({501}, {502});
    ASSERT_TRUE(reload());
    auto* v = open();
    ReserveCard* done = waitCard(v, 501);
    ASSERT_NE(done, nullptr);
    test::saveShot(win.get(), "reserve_list_done_running_desktop");
    auto entries = openDesktopMenu(done);
    // A finished reservation offers delete and details, so row 0 is the delete.
    ASSERT_EQ(entries.size(), 2);
    test::saveShot(win.get(), "reserve_card_menu_desktop");
    press(entries[0]);  // 予約を削除
    ASSERT_TRUE(waitDialogText("予約を削除します、よろしいですか？"));
    pressDialogButton("dialogOkButton");
    ASSERT_TRUE(test::waitUntil([&] { return v->list()->indexOf(501) < 0; }));
    EXPECT_EQ(tuner.callsTo("FuncXSRDeleteRecordSchedule").size(), 1);

    ReserveCard* running = waitCard(v, 502);
    ASSERT_NE(running, nullptr);
    entries = openDesktopMenu(running);
    ASSERT_EQ(entries.size(), 3);
    press(entries[1]);  // 録画を停止: asked first
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
    // Still the one call from the deletion above: opening the question must not have stopped the
    // recording yet.
    EXPECT_TRUE(tuner.callsTo("FuncXSRDeleteRecordSchedule").size() == 1);
    test::saveShot(win.get(), "reserve_card_stop_desktop");
    pressDialogButton("dialogOkButton");
    ASSERT_TRUE(test::waitUntil([&] {
        // A stop may arrive by either of these two methods. One delete call is already counted
        // from the first half, so a sum of two means that the stop got through.
        return tuner.callsTo("FuncXSRDeleteRecordSchedule").size() +
                   tuner.callsTo("FuncXKrcX_StopRecording").size() >=
               2;
    }));
}

// A card's menu closed without a choice opens again. The tuner answers a stop after the list,
// its card and the dialog have gone: the answer finds the dialogs' object still there (and no
// screen to show a failure on).
TEST_F(ReserveListTest, TheCardsMenuReopensAndAStopAnsweredAfterTheListClosedIsTakenQuietly) {
    // A single running reservation, so the one delete call counted further down has to be its
    // stop.
    onTunerOnly({}, {502});
    ASSERT_TRUE(reload());
    auto* v = open();
    ReserveCard* running = waitCard(v, 502);
    ASSERT_NE(running, nullptr);
    // A menu closed without a choice opens again.
    auto entries = openDesktopMenu(running);
    ASSERT_EQ(entries.size(), 3);
    QTest::keyClick(entries[0], Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return openMenus() == 0; }));
    entries = openDesktopMenu(running);
    ASSERT_EQ(entries.size(), 3);
    // The tuner answers 600 ms late, which leaves time to close the window in between.
    sim::SimFault late = sim::SimFault::delayBy(std::chrono::milliseconds(600));
    late.resultCode = 1;  // and it failed: the one answer that would show a toast
    tuner.setFault("FuncXSRDeleteRecordSchedule", late);
    press(entries[1]);  // 録画を停止
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
    pressDialogButton("dialogOkButton");
    ASSERT_TRUE(
        test::waitUntil([&] { return tuner.callsTo("FuncXSRDeleteRecordSchedule").size() == 1; }));
    win.reset();  // the list goes while the tuner is still answering
    // Waits twice the delay with the event loop running, so the late failure is delivered after
    // the window has gone and before the test ends. Getting past this without a crash is the real
    // check; the count after it shows that the stop was not sent again.
    QTest::qWait(1200);
    EXPECT_EQ(tuner.callsTo("FuncXSRDeleteRecordSchedule").size(), 1);
}

TEST_F(ReserveListTest, TvStopIsDirectForAOneOffAndAsksForARepeatingOne) {
    // Switches the edition until the end of the block, before the view and its cards are built.
    EditionScope tv(EditionScope::tv());
    tuner.mutateScenario([](sim::SimScenario& s) {
        s.clear_reservations();
        s.clear_errorreservations();
        // 601 is a one-off and 602 repeats weekly, which is the difference under test. Adding the
        // id puts them on separate services, 701 and 702.
        for (auto [id, repeat] : {std::pair<std::uint32_t, std::uint32_t>{601, 0}, {602, 2}}) {
            auto r = test::reservation(id, QDateTime::currentDateTimeUtc().addSecs(-600), 3600,
                                       repeat, "録画中の番組", 16625, 100 + id);
            r.set_state(DMS_X_SRS_STATE_RUNNING);
            *s.add_reservations() = r;
        }
    });
    ASSERT_TRUE(reload());
    auto* v = open(std::nullopt, {}, 1920, 1080);
    ReserveCard* oneOff = waitCard(v, 601);
    ASSERT_NE(oneOff, nullptr);
    oneOff->setFocus();
    QTest::keyClick(oneOff, Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(oneOff->isMenuOpen());
    auto* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "menuEntry1");  // the stop row takes the focus
    test::saveShot(win.get(), "reserve_card_menu_tv");
    // Picks the entry directly instead of pressing its row. A one-off recording is stopped without
    // a question, so the tuner's call and the toast follow with no button pressed.
    oneOff->choose(PopupMenuOption::stopRecording);
    ASSERT_TRUE(
        test::waitUntil([&] { return tuner.callsTo("FuncXSRDeleteRecordSchedule").size() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return !ui::activeToasts(win.get()).isEmpty(); }));
    EXPECT_EQ(ui::activeToasts(win.get()).first()->message(), "録画停止しました");

    ReserveCard* repeating = waitCard(v, 602);
    ASSERT_NE(repeating, nullptr);
    repeating->choose(PopupMenuOption::stopRecording);
    ASSERT_TRUE(waitDialogText("繰り返し設定も削除されます"));
    test::settle();
    // The count is still the one from 601, so nothing is sent for the repeating one until the
    // dialog is confirmed.
    EXPECT_EQ(tuner.callsTo("FuncXSRDeleteRecordSchedule").size(), 1);
    test::saveShot(win.get(), "reserve_card_stop_repeating_tv");
    pressDialogButton("dialogOkButton");
    ASSERT_TRUE(
        test::waitUntil([&] { return tuner.callsTo("FuncXSRDeleteRecordSchedule").size() == 2; }));
    // Left hands the focus to the shell's menu.
    ReserveCard* any = v->list()->cards().value(0);
    // Both recordings were just stopped, so there may be no card left; the check is skipped then.
    if (any) {
        // The handoff is a counter that goes up by one for a press of Left, so the test compares
        // it with its value before the press and not with a fixed number.
        const int before = scope->read(tvHandoffToLeftTriggerProvider).value();
        any->setFocus();
        QTest::keyClick(any, Qt::Key_Left);
        EXPECT_EQ(scope->read(tvHandoffToLeftTriggerProvider).value(), before + 1);
    }
}

TEST_F(ReserveListTest, LikeWithoutConsentOnlyAsks) {
    // Sending usage data is switched off, which is the condition for the card to ask instead of
    // sending the like.
    scope->read(activityLogProvider).set(false);
    publish({test::reservation(7, QDateTime::currentDateTimeUtc().addDays(1), 1800)});
    auto* v = open();
    ReserveCard* c = waitCard(v, 7);
    ASSERT_NE(c, nullptr);
    // Counts requests that would change a like. Plain GETs are left out because they merely read
    // the numbers.
    auto posts = [&] {
        int n = 0;
        for (const auto& call : sim->calls())
            n += call.path.contains("/likes/") && call.method != "GET";
        return n;
    };
    c->choose(PopupMenuOption::like);
    ASSERT_TRUE(waitDialogText("「利用データを送信する」をオンにしてください"));
    test::saveShot(win.get(), "reserve_card_consent_desktop");
    EXPECT_EQ(posts(), 0);
}

TEST_F(ReserveListTest, DetailsAndEditOpenWhatTheCardNames) {
    // Reservation 11 has a stored guide event, 12 has none.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(1);
    // The event id must be 110 because reservation() sets it to ten times the reservation id.
    // Reservation 12 would need event 120, which is not stored, so it shows what happens without a
    // guide.
    test::storeGuide(store::DatabaseService::instance().database(), 16625, 101,
                     {{start, 30, "ガイドの番組", 110}}, QDateTime::currentDateTimeUtc());
    auto withGuide = test::reservation(11, start, 1800, 0, "予約の題名");
    auto without = test::reservation(12, start.addSecs(3600), 1800, 0, "ガイドなし");
    publish({withGuide, without});
    auto opened = std::make_shared<QList<ItemDetailRequest>>();
    // The detail page sits above the list: the card reaches it through its opener.
    class Recorder final : public ItemDetailOpener {
      public:
        // The list of requests is shared because the recorder belongs to the scope while the test
        // reads the same list.
        explicit Recorder(std::shared_ptr<QList<ItemDetailRequest>> seen)
            : _seen(std::move(seen)) {}
        Future<void> openItemDetail(QWidget*, const ItemDetailRequest& r) override {
            *_seen << r;
            return makeReadyFuture();
        }

      private:
        std::shared_ptr<QList<ItemDetailRequest>> _seen;
    };
    // Overridden before the list opens, so that the cards find the recorder and not the real
    // detail page.
    scope->overrideWith<ItemDetailOpener>(itemDetailOpenerProvider, [opened](ProviderScope&) {
        return std::make_unique<Recorder>(opened);
    });
    auto* v = open();
    ReserveCard* a = waitCard(v, 11);
    ReserveCard* b = waitCard(v, 12);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->look().title, "ガイドの番組");
    EXPECT_EQ(b->look().title, "ガイドなし");
    a->choose(PopupMenuOption::showProgramDetails);
    b->choose(PopupMenuOption::showProgramDetails);
    // Both requests are awaited first; they are then read in the order the cards were chosen.
    ASSERT_TRUE(test::waitUntil([&] { return opened->size() == 2; }));
    const auto& first = (*opened)[0];
    EXPECT_EQ(first.itemType, ItemType::channelProgram);
    EXPECT_EQ(first.reservationItem->id(), 11u);
    EXPECT_EQ(first.item.value("title").toString(), "ガイドの番組");
    EXPECT_EQ(first.surroundingListContext.source, store::SurroundingListSource::all);
    const auto& second = (*opened)[1];
    EXPECT_EQ(second.reservationItem->id(), 12u);
    // With no guide event, the item is made from the reservation itself: its own title and event
    // id 12 * 10 = 120.
    EXPECT_EQ(second.item.value("title").toString(), "ガイドなし");
    EXPECT_EQ(second.item.value("event_id").toLongLong(), 120);

    // Edit opens the reservation dialog for this reservation.
    a->choose(PopupMenuOption::editReservation);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !win->findChildren<QWidget*>(QStringLiteral("reserveDialog")).isEmpty(); }));
    test::saveShot(win.get(), "reserve_card_edit_desktop");
}

TEST_F(ReserveListTest, ScreenshotsOfMixedStatesInBothEditions) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The argument in is the start in seconds from now, negative for the past, and each entry
    // lasts an hour. The six cover finished, recording, recording with a failure, daily with cloud
    // storage, weekdays and about to start.
    auto make = [&](std::uint32_t id, DMS_X_SRS_STATE st, qint64 in, std::uint32_t fail = 0,
                    std::uint32_t repeat = 0, std::uint32_t cloud = 0) {
        auto r = test::reservation(id, now.addSecs(in), 3600, repeat,
                                   "番組 " + std::to_string(id) + " とても長い題名の回");
        r.set_state(st);
        r.set_failrecordstate(fail);
        r.set_usecloudstorage(cloud);
        return r;
    };
    const ReservationList list{
        make(1, DMS_X_SRS_STATE_DONE, -7200),       make(2, DMS_X_SRS_STATE_RUNNING, -600),
        make(3, DMS_X_SRS_STATE_RUNNING, -300, 2),  make(4, DMS_X_SRS_STATE_IDLE, 3600, 0, 127, 1),
        make(5, DMS_X_SRS_STATE_IDLE, 7200, 0, 62), make(6, DMS_X_SRS_STATE_PREPARING, 60)};
    publish(list);
    auto* v = open();
    // The last row is awaited, because the picture is meant to show the whole mix; the badge is
    // awaited next since it loads on its own.
    ASSERT_TRUE(waitCard(v, 6));
    ASSERT_TRUE(test::waitUntil([&] { return v->indicator()->loaded(); }));
    test::saveShot(win.get(), "reserve_list_mixed_desktop");
    {
        EditionScope tv(EditionScope::tv());
        auto* t = open(std::nullopt, {}, 1920, 1080);
        ASSERT_TRUE(waitCard(t, 6));
        ASSERT_TRUE(test::waitUntil([&] { return t->indicator()->loaded(); }));
        t->list()->focusRow(1);
        test::settle();
        test::saveShot(win.get(), "reserve_list_mixed_tv");
        // The TV window is closed inside the block, so it is gone before the edition switches
        // back.
        win.reset();
    }
}

// Right from the TV menu into the list, with nothing remembered there, lands where the shell
// puts it: the first element in reading order, the list, which hands it to the first card.
TEST_F(ReserveListTest, RightFromTheTvMenuLandsOnTheFirstCard) {
    EditionScope tv(EditionScope::tv());
    publish(many(3));
    auto* t = open(std::nullopt, {}, 1920, 1080);
    ReserveCard* first = waitCard(t, 1);
    ASSERT_NE(first, nullptr);
    QWidget* landing = focus::firstInReadingOrder(t);
    ASSERT_NE(landing, nullptr);
    // Sets the focus on the element found, as the shell would, and leaves it to the list to pass
    // it on. The check that follows compares the focused widget with the first card itself.
    landing->setFocus(Qt::TabFocusReason);
    test::settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, first) << focused->metaObject()->className() << " "
                              << focused->objectName().toStdString();
    test::saveShot(win.get(), "reserve_list_tv_entered");
    win.reset();
}

// ---- the badge --------------------------------------------------------------------------

class CapacityTest : public ReserveListTest {
  protected:
    // Replaces the three storage lists of the simulated tuner. They are cleared first because the
    // add calls append. As in info(), -1 gives one state per total.
    void storage(std::vector<std::string> total, std::vector<std::string> free, int states = -1) {
        tuner.mutateScenario([&](sim::SimScenario& s) {
            auto* t = s.mutable_tunerinfo();
            t->clear_krstoragetotal();
            t->clear_krstoragefree();
            t->clear_krstoragestate();
            for (const auto& v : total) t->add_krstoragetotal(v);
            for (const auto& v : free) t->add_krstoragefree(v);
            const int n = states < 0 ? int(total.size()) : states;
            for (int i = 0; i < n; ++i)
                t->add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
        });
    }
    // Sets the cloud account the tuner reports, with used and total in bytes. An empty user id
    // stands for a tuner without a cloud account.
    void cloud(const std::string& uid, std::uint64_t used, std::uint64_t total) {
        tuner.mutateScenario([&](sim::SimScenario& s) {
            s.mutable_cloud()->set_userid(uid);
            s.mutable_cloud()->set_storageused(used);
            s.mutable_cloud()->set_storagetotal(total);
        });
    }
    // Shows the badge alone on a page and returns it once its first load is over. The window is
    // replaced, so a badge from an earlier call is gone afterwards.
    RemainingCapacitiesIndicator* badge() {
        win = test::makeWindow(420, 700);
        nav = new Navigator(win.get());
        nav->resize(420, 700);
        nav->show();
        auto* page = new QWidget;
        auto* b = new RemainingCapacitiesIndicator(*scope, page);
        b->setGeometry(150, 20, b->sizeHint().width(), b->sizeHint().height());
        nav->push(page);
        // An EXPECT and not an ASSERT, since a function that returns a value cannot use the
        // latter. After a timeout the badge is still returned, not yet loaded.
        EXPECT_TRUE(test::waitUntil([&] { return b->loaded(); }));
        test::settle();
        return b;
    }
};

TEST_F(CapacityTest, BadgeValuesRedDotAndDialogTexts) {
    // Each case sets up the tuner's drives and cloud account, with at most one failing call, and
    // lists the badge's texts in order. An empty dialog list means that the dialog is not opened
    // for that case.
    struct Case {
        const char* name;
        std::vector<std::string> total, free;
        std::string uid;
        std::uint64_t used, quota;
        const char* tunerFault;  // a method answering 0x1234
        QStringList badge;
        bool dot;
        QStringList dialog;  // texts the dialog shows
    };
    const std::uint64_t G = 1ull << 30;
    // The red dot stands for a failed request, not for a bad value: an expired plan or a full
    // cloud leaves it off, while a failing user id, quota or tuner call sets it. 25 of 100 GiB
    // used gives 75%, and 12 of 10 is held at 0%. A single drive entry counts as not connected,
    // but unreadable tuner information reads as unknown.
    const std::vector<Case> cases{
        {"disks and paid cloud",
         {"1000000", "0"},
         {"500000", "0"},
         "dov_sim_paid",
         25 * G,
         100 * G,
         nullptr,
         {"残り容量", "50%", "75%"},
         false,
         {"内蔵 / 外付けストレージ", "50%", "488GB / 976GB", "クラウドストレージ", "75%"}},
        {"disks, no cloud id",
         {"953869", "0"},
         {"476934", "0"},
         "",
         0,
         0,
         nullptr,
         {"残り容量", "49%", ""},
         false,
         {"49%", "未契約", "無料プランをはじめる"}},
        {"expired plan",
         {"1000000", "0"},
         {"500000", "0"},
         "dov_sim_expired",
         G,
         10 * G,
         nullptr,
         {"残り容量", "50%", ""},
         false,
         {"期限切れ", "有料プランを登録する"}},
        {"free plan used up",
         {"1000000", "0"},
         {"500000", "0"},
         "dov_sim_free",
         12 * G,
         10 * G,
         nullptr,
         {"残り容量", "50%", "0%"},
         false,
         {"ストレージに空きがありません"}},
        {"one total entry",
         {"1000000"},
         {"500000"},
         "",
         0,
         0,
         nullptr,
         {"ストレージ", "未接続"},
         false,
         {}},
        {"failed user id",
         {"1000000", "0"},
         {"500000", "0"},
         "dov_sim_paid",
         G,
         10 * G,
         "FuncXKrcX_GetCloudStorageAccountUserID",
         {"残り容量", "50%", ""},
         true,
         {}},
        {"failed quota",
         {"1000000", "0"},
         {"500000", "0"},
         "dov_sim_paid",
         G,
         10 * G,
         "FuncXKrcX_GetCloudStorageStorageQuota",
         {"残り容量", "50%", ""},
         true,
         {}},
        {"failed tuner information",
         {"1000000", "0"},
         {"500000", "0"},
         "",
         0,
         0,
         "FuncCdsGetTunerInfoProperty",
         {"残り容量", "不明"},
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage(c.total, c.free);
        cloud(c.uid, c.used, c.quota);
        // Faults stay set on the simulator, so those of the case before are removed before this
        // one's is added.
        tuner.clearFaults();
        if (c.tunerFault)
            tuner.setFault(QString::fromLatin1(c.tunerFault),
                           sim::SimFault::answerResultCode(0x1234));
        // The user id is kept in the shared scope. Without this, a case with no cloud account or a
        // failing lookup could go on with the id of the case before.
        scope->read(dovCloudUserIdProvider).set(std::nullopt);
        auto* b = badge();
        EXPECT_EQ(b->badgeTexts(), c.badge);
        EXPECT_EQ(b->hasError(), c.dot);
        if (!c.dialog.isEmpty()) {
            press(b);
            ASSERT_TRUE(waitDialogText("ストレージ残り容量"));
            const QString all = dialogTexts().join('|');
            for (const QString& t : c.dialog)
                EXPECT_TRUE(all.contains(t)) << t.toStdString() << " in " << all.toStdString();
            // The loop variable is a reference into the vector, so the subtraction gives the index
            // of the case. With a copy in its place the pointer difference would mean nothing.
            test::saveShot(win.get(), QStringLiteral("capacity_dialog_%1").arg(&c - cases.data()));
        }
        test::saveShot(win.get(), QStringLiteral("capacity_badge_%1").arg(&c - cases.data()));
        win.reset();
    }
}

TEST_F(CapacityTest, NoStoragePlanPageAndTheUpdateAfterIt) {
    storage({"0", "0"}, {"0", "0"});
    cloud("", 0, 0);
    auto* b = badge();
    EXPECT_EQ(b->badgeTexts(), QStringList({"ストレージ", "未接続"}));
    // Remembered before the plan page opens, so that coming back can be checked for exactly one
    // more update.
    const int updates = b->updates();
    press(b);
    ASSERT_TRUE(waitDialogText("ストレージを接続して録画をはじめよう"));
    test::saveShot(win.get(), "capacity_no_storage_desktop");
    press(dialog()->findChild<QAbstractButton*>("planButton"));
    ASSERT_TRUE(test::waitUntil([&] {
        return nav->currentPage() &&
               nav->currentPage()->objectName() == "placeholder:クラウドストレージの登録";
    }));
    // Back from the plan page: the badge updates again.
    storage({"1000000", "0"}, {"500000", "0"});
    // The drives were changed while the plan page was still on top, so the update on return has
    // something new to show: 500000 of 1000000, hence 50%.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] { return b->updates() == updates + 1 && b->loaded(); }));
    EXPECT_EQ(b->badgeTexts().value(1), "50%");
    {
        EditionScope tv(EditionScope::tv());
        storage({"0", "0"}, {"0", "0"});
        auto* t = badge();
        // On the TV the same press gives another text and no button to the plan page.
        press(t);
        ASSERT_TRUE(waitDialogText("ストレージを接続しよう"));
        EXPECT_EQ(dialog()->findChild<QAbstractButton*>("planButton"), nullptr);
        test::saveShot(win.get(), "capacity_no_storage_tv");
        win.reset();
    }
}

TEST_F(CapacityTest, PlanFailureKeepsTheLastPlanAndPressingWhileLoadingDoesNothing) {
    storage({"1000000", "0"}, {"500000", "0"});
    cloud("dov_sim_paid", 0, 10ull << 30);
    auto* b = badge();
    ASSERT_EQ(b->planStatus(), vendor::CloudStoragePlanStatus::paidPlan);
    // Set after the first load has found a paid plan, so that the next refresh fails on this
    // request.
    fault(QStringLiteral("/cloud/api/v2/StorageAccountConoHa/Token"), 500, "{}");
    // The 300 ms delay keeps the badge loading long enough for the press two lines down, which
    // must open no dialog.
    tuner.setFault("FuncCdsGetTunerInfoProperty", sim::SimFault::delayBy(300ms));
    b->updateDrives();
    press(b);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return b->loaded(); }));
    // The refresh has ended with its plan request failing, yet the plan from the first load is
    // still there, and so is the cloud capacity.
    EXPECT_EQ(b->planStatus(), vendor::CloudStoragePlanStatus::paidPlan);
    EXPECT_TRUE(b->cloudCapacity().has_value());
    // Closing during a fetch: nothing is touched afterwards.
    b->updateDrives();
    win.reset();
    test::settle();
    // Longer than the 300 ms delay still set on the tuner, so the answer arrives while the event
    // loop runs and the badge is already deleted.
    QTest::qWait(400);
}

}  // namespace

namespace {

// The composition root's wiring: the dialog's "予約重複を確認" opens the list at the new
// reservation, the menu's entry the list itself.
TEST_F(ReserveListTest, TheDialogsOverlapCheckOpensTheListAtTheReservation) {
    // A scope of its own, set up by the application's code instead of the fixture's overrides,
    // because the wiring itself is under test.
    ProviderScope app;
    configureAppScope(app, nullptr);
    const auto openers = app.read(reservationOpenersProvider).value();
    ASSERT_TRUE(openers.openReserveList);
    win = test::makeWindow(900, 600);
    nav = new Navigator(win.get());
    nav->resize(900, 600);
    nav->show();
    auto* first = new PlaceholderPage(QStringLiteral("番組表"));
    nav->push(first);
    test::settle();
    // Opens from a widget inside the navigator, with the reservation to jump to. The future
    // returned stands for the time the list is open: unfinished while it shows, finished once the
    // page is popped.
    const auto closed = openers.openReserveList(first, address, 2u);
    test::settle();
    auto* view = qobject_cast<ReserveListView*>(nav->currentPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->targetReserveId(), 2u);
    EXPECT_FALSE(closed.isFinished());
    nav->pop();
    EXPECT_TRUE(test::waitUntil([&] { return closed.isFinished(); }));
    // The list has been popped and its future awaited by now, so the scope it was opened from can
    // go.
    app.dispose();
}

}  // namespace
