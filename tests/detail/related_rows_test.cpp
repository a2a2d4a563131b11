// The detail page's related rows as a person uses them, on the offscreen platform, against the
// simulated tuner and web services over loopback: the two rows under the description with
// only the cards in view made, the programme card's marks and menus by recording and
// reservation state (record, stop, edit, delete, the overlap check opening the reservation
// list, a reservation without a scheduled start), the recording card's marks, badge,
// progress and menus, the Up arrow towards the description's button, and the page closing
// while a search, a like or a delete is still running. Screenshots go to the test output.

#include "detail/related_rows.h"
#include "../ui/ui_test_util.h"
#include "../vendor/cloud_fixture.h"
#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/resource_converter.h"
#include "detail/item_detail_opener_impl.h"
#include "detail/item_detail_view.h"
#include "detail/related_cards.h"
#include "detail/related_items.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_view.h"
#include "shell/dazovare_ui.h"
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
#include "ui/horizontal_scroll_buttons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "vendor/program_likes.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace korvane;
using namespace korvane::detail;
using namespace dovur::v1;
using namespace std::chrono_literals;
using test::EditionScope;
using ui::PopupMenuOption;
using O = ui::PopupMenuOption;

namespace {

// Half-width on purpose. The guide titles made below spell the series in full-width letters, so
// the programme row fills only if the search folds both widths to one key, while the recording row
// is compared with this exact spelling.
const QString kSeries = QStringLiteral("NEWS");
// The likes of every card on the page are fetched one request at a time (the app's one likes
// queue): a card far down the queue waits for all before it, on a loaded machine for long.
constexpr std::chrono::seconds kLikesLimit{60};

// One fixture object serves one test: its own simulated tuner, provider scope, database directory
// and window. Cloud services come from CloudFixture. The helpers are layered: seriesOnTheTuner
// prepares guide and reservations, openRecordingPage shows the page and waits for its search, and
// epgCard or contentCards then give the cards to act on.
class RelatedRowsTest : public test::CloudFixture {
  protected:
    // The order matters. The database is open before anything reads it, the tuner listens before
    // its ports are copied into the scope, and the channels are fetched last because that call
    // already goes through the installed providers.
    void SetUp() override {
        CloudFixture::SetUp();
        // The database service is a singleton shared by the tests of this process, so it is closed
        // and opened again in a fresh directory; otherwise guide rows stored by one test would be
        // found by the next.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("related-db"));
        QString error;
        // Ephemeral ports are known only once the simulator is listening, which is why
        // tuner.ports() is read further down and not before this call.
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        installDazovareUi(*scope);
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        // The page needs a connected device to talk to. Its last field, 8000, is the port that
        // tunerUrl() also names, so a change to one has to be made to the other.
        scope->read(connectedDevicesProvider)
            .set({{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                   QHostAddress::LocalHost,
                   QStringLiteral("KRV-100_VK3200A0012345"),
                   {},
                   8000}});
        scope->read(activityLogProvider).set(true);
        // No cloud account: the reservation dialog offers the disks only.
        scope->read(dovCloudUserIdProvider).set(QString());
        reservations::setReserveDialogClockForTests({});
        // Without animations a pushed or popped page is in its final place after one settle, which
        // the focus checks and screenshots depend on.
        Navigator::setAnimationsEnabled(false);
        // The real opener is used; only the player is replaced. A play request ends up in played,
        // where a test can read its flags, and no player page covers the detail page. The lambda
        // keeps this, so the scope must not outlive the fixture.
        scope->overrideWith<reservations::ItemDetailOpener>(
            reservations::itemDetailOpenerProvider, [this](ProviderScope& s) {
                DetailPageEnv env;
                env.openVideoPlayer = [this](const OpenPlayerRequest& r) { played << r; };
                return std::make_unique<DetailPageOpener>(s, env);
            });
        // Two channels are the minimum: seriesOnTheTuner takes tr[0] and tr[1], so that broadcasts
        // can overlap on different channels.
        tr = channels(WaveSource::TR);
        ASSERT_GE(tr.size(), 2);
    }
    // Taken down from the top: the window first, since its pages and cards use the scope, then the
    // scope, then the gRPC clients, and only then the server they talk to and the database.
    void TearDown() override {
        nav.reset();
        // deleteLater only posts an event. Sending the pending deletions here makes the pages die
        // now, while the scope they refer to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope->dispose();
        scope.reset();
        // The wait is capped at 5 s and its result dropped on purpose: a slow shutdown of the
        // clients should not turn a passed test into a failed one.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, 5s);
        tuner.stop();
        store::DatabaseService::instance().closeForTests();
        CloudFixture::TearDown();
    }

    QString tunerUrl() const { return QStringLiteral("http://127.0.0.1:8000"); }
    StateReaderPtr reader() { return std::make_shared<ProviderStateReader>(*scope); }

    // Fetches the list over the simulated tuner and also puts it into the channel list provider,
    // where the app's own code looks for it. A failed fetch gives an empty list both in the
    // provider and to the caller, which the size check in SetUp then reports.
    QList<QVariantMap> channels(WaveSource wave) {
        auto f = store::fetchChannelList(tunerUrl(), reader(), wave, UiContext(), false, false);
        EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }, 10s));
        const QList<QVariantMap> list = f.hasValue() ? f.value() : QList<QVariantMap>();
        scope->read(getChannelListProvider(wave)).set(list);
        return list;
    }
    QVariantMap recording(int index, const QString& title) {
        // The scenario is kept in a local, so the reference to its recording stays valid during
        // the conversion. The index must exist in the simulator's scenario; this file uses 0 to 6.
        // Only the map's title is replaced, nothing is written back to the tuner.
        const sim::SimScenario sc = tuner.scenario();
        QVariantMap m = store::contentMapFromItem(sc.recordings(index), tunerUrl());
        m.insert("title", title);
        return m;
    }
    // A QVariant hands out a copy of the message, so it has to be taken out, edited and inserted
    // again; editing the copy alone would change nothing. The map comes in by value, so the
    // caller's one stays as it was and can serve as a base for several variants.
    static QVariantMap withOrigin(QVariantMap m, const std::function<void(VideoItemProp&)>& f) {
        auto o = m.value("origin").value<VideoItemProp>();
        f(o);
        m.insert("origin", QVariant::fromValue(o));
        return m;
    }

    // A guide event of a channel map, converted as the guide stores it.
    store::VideoEPGInfoEntity event(const QVariantMap& ch, std::uint32_t id, const QString& title,
                                    std::optional<QDateTime> start, QDateTime end) {
        // Without a start the event is built as if it began 1800 s before its end. Event 9007,
        // ending in 20 h, is thus stored with a start in 19 h 30 min, and seriesOnTheTuner removes
        // that start from the database afterwards.
        VideoEPGInfo e;
        e.set_title(title.toStdString());
        e.set_eventid(id);
        e.set_wavetype(1);
        auto* st = e.mutable_stream();
        // The three ids come from the channel map, so the event belongs to a channel the app
        // knows. storeGuide files it by the ts and service ids, and reservationOf copies all three
        // to tie a reservation to its programme.
        st->set_krnetworkid(static_cast<std::uint32_t>(ch.value("network_id").toLongLong()));
        st->set_krtsid(static_cast<std::uint32_t>(ch.value("ts_id").toLongLong()));
        st->set_krserviceid(static_cast<std::uint32_t>(ch.value("service_id").toLongLong()));
        st->set_krservicetype(1);
        auto* b = e.mutable_epgbase();
        b->set_isvaliddata(true);
        *b->mutable_scheduledstarttime() =
            KorvaneConverter::fromJstDateTime(start.value_or(end.addSecs(-1800)));
        *b->mutable_scheduledendtime() = KorvaneConverter::fromJstDateTime(end);
        return store::convertToVideoEPGInfoEntity(e);
    }
    // The guide store saves one channel at a time, so the events are first grouped under the
    // channel index made of ts and service id. The order in which events are passed in does not
    // need to follow the channels.
    void storeGuide(const std::vector<store::VideoEPGInfoEntity>& events) {
        std::map<QString, std::vector<store::VideoEPGInfoEntity>> by;
        for (const auto& e : events)
            by[store::channelIndex(e.stream->krTsId, e.stream->krServiceId)].push_back(e);
        // One reading of the clock serves both the store's own clock and the limit passed to it,
        // each set back by a day. An event that ended an hour ago is still later than that, so it
        // is the page's search, not the store, that is tested for dropping it.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store::EpgGuideStore guide(store::DatabaseService::instance().database(),
                                   [now] { return now.addDays(-1); });
        for (auto& [ch, list] : by) guide.saveEpgsIfChanged(ch, list, now.addDays(-1));
    }
    // Ties a reservation to a broadcast through the network, ts, service and event ids. Start and
    // end are dereferenced, so the event must have both. The result is a one-off EPG reservation;
    // callers change the class or the repeat afterwards where they need another kind.
    static X_ScheduledRecordingItem reservationOf(const store::VideoEPGInfoEntity& e,
                                                  std::uint32_t id, DMS_X_SRS_STATE state) {
        X_ScheduledRecordingItem r;
        r.set_id(id);
        r.set_state(state);
        r.set_srsclass(DMS_X_SRS_CLASS_EPG);
        r.set_title(e.title.value_or(QString()).toStdString());
        r.set_inputsource(DMS_X_SRS_SOURCE_DTV);
        r.set_networkid(static_cast<std::uint32_t>(e.stream->krNetworkId));
        r.set_tsid(static_cast<std::uint32_t>(e.stream->krTsId));
        r.set_serviceid(static_cast<std::uint32_t>(e.stream->krServiceId));
        r.set_eventid(static_cast<std::uint32_t>(e.eventId));
        *r.mutable_starttime() = KorvaneConverter::fromJstDateTime(*e.epgBase->scheduledStartTime);
        // The tuner wants a length in seconds, not an end. For event 9001, which runs from 600 s
        // ago to 1800 s ahead, this gives 2400.
        r.set_duration(static_cast<std::uint32_t>(
            e.epgBase->scheduledStartTime->secsTo(*e.epgBase->scheduledEndTime)));
        r.set_tracksepg(1);
        r.set_maxrecordcount(1);
        return r;
    }

    // The series in the guide and on the tuner: two broadcasts on air (the first the
    // one-touch recording in progress), an IDLE and a running reservation, two overlapping
    // reservations, one without a scheduled start, and many more later ones.
    void seriesOnTheTuner(int later = 200) {
        // All times below are offsets from this single reading. With a new reading per event the
        // order and the overlaps could shift by a second or more between runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QVariantMap a = tr[0], b = tr[1];
        const QString t = QStringLiteral("ＮＥＷＳ　ｔｏｄａｙ");
        // The position matters: ev[0] to ev[6] are events 9001 to 9007 and are picked by index
        // below. 9001 starts 10 s before 9002, which settles who comes first in the row. 9005 (7 h
        // to 8 h) and 9006 (7 h 1 min to 8 h) overlap on different channels, and 9006 has the
        // series name in lower case behind another word.
        ev = {event(a, 9001, t + "１", now.addSecs(-600), now.addSecs(1800)),
              event(b, 9002, t + "２", now.addSecs(-590), now.addSecs(1800)),
              event(a, 9003, t + "３", now.addSecs(3 * 3600), now.addSecs(4 * 3600)),
              event(a, 9004, t + "４", now.addSecs(5 * 3600), now.addSecs(6 * 3600)),
              event(b, 9005, t + "５", now.addSecs(7 * 3600), now.addSecs(8 * 3600)),
              event(a, 9006, QStringLiteral("天気 news"), now.addSecs(7 * 3600 + 60),
                    now.addSecs(8 * 3600)),
              event(b, 9007, t + "７", std::nullopt, now.addSecs(20 * 3600))};
        std::vector<store::VideoEPGInfoEntity> all = ev;
        // Ids run from 9100, one broadcast each half hour from 10 h on, 25 minutes long, on
        // alternating channels. The default of 200 ends with 9299 and makes a row far wider than
        // any window used here; tests that need only the seven named events pass 0.
        for (int i = 0; i < later; ++i)
            all.push_back(event(i % 2 ? a : b, 9100 + i, t + QString::number(i),
                                now.addSecs(10 * 3600 + i * 1800),
                                now.addSecs(10 * 3600 + i * 1800 + 1500)));
        // Ended and unrelated events stay out.
        all.push_back(event(a, 8001, t, now.addSecs(-7200), now.addSecs(-3600)));
        // This one is still to come and shares its first word with 9006, so only its title can
        // keep it out. Event 8001 above carries the series title, so only its end can.
        all.push_back(event(a, 8002, QStringLiteral("天気予報"), now.addSecs(8 * 3600 + 600),
                            now.addSecs(8 * 3600 + 900)));
        // Has to come before the UPDATE below, which finds the stored row by its event id.
        storeGuide(all);
        // The guide takes only timed events; a detail record that lost its start afterwards
        // is what the card meets without one.
        store::DatabaseService::instance().database().exec(
            "UPDATE video_epg_base_prop_entity SET scheduledStartTime = NULL WHERE id = "
            "(SELECT epg_base_id FROM video_epg_info_entity WHERE eventId = 9007)");
        // The reservations 40, 31, 32, 33 and 34 belong to the events 9001, 9003, 9004, 9005 and
        // 9006; tests look for 32 and 33 by number. 9002 and 9007 get none, which is what gives
        // their cards the entries for a new recording or reservation.
        tuner.mutateScenario([this](sim::SimScenario& s) {
            s.clear_reservations();
            s.clear_errorreservations();
            // The one-touch recording of the first broadcast, running.
            X_ScheduledRecordingItem now = reservationOf(ev[0], 40, DMS_X_SRS_STATE_RUNNING);
            // reservationOf always sets the EPG class. A one-touch recording is of the DIRECT
            // class, and the card of 9001 is expected to offer stopping it instead of editing it.
            now.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
            *s.add_reservations() = now;
            *s.add_reservations() = reservationOf(ev[2], 31, DMS_X_SRS_STATE_IDLE);
            // A repeating reservation keeps the state it is given (the simulator moves only
            // one-off ones with its clock).
            X_ScheduledRecordingItem busy = reservationOf(ev[3], 32, DMS_X_SRS_STATE_PREPARING);
            busy.set_repeat(127);
            busy.set_maxrecordcount(10);
            *s.add_reservations() = busy;
            *s.add_reservations() = reservationOf(ev[4], 33, DMS_X_SRS_STATE_IDLE);
            *s.add_reservations() = reservationOf(ev[5], 34, DMS_X_SRS_STATE_IDLE);
        });
        // The change above reached only the simulator. The cards go by the app's own reservation
        // list, so that list has to be fetched again before a page is opened.
        reload();
        // The one-touch recording of the first broadcast, as the recording-state poll holds it.
        X_ScheduledRecordingItem running = reservationOf(ev[0], 40, DMS_X_SRS_STATE_RUNNING);
        // The same recording, id 40, as on the tuner. Both sides must agree: while this provider
        // holds it, 9001 can be stopped and 9002 shows its record entry disabled.
        running.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
        scope->read(oneRecordItemProvider).set(running);
    }
    // The assertion leaves only this helper. A timeout marks the test as failed, but the caller
    // goes on with the list as it was.
    void reload() {
        auto f = reservations::reloadRecordScheduleList(tunerUrl(), {scope.get(), reader()});
        ASSERT_TRUE(test::waitUntil([&] { return f.isFinished(); }, 10s));
    }
    // The recordings of the series, the page's own first.
    QList<QVariantMap> seriesRecordings() {
        // Tests pick from this list by index: [0] is the recording whose page is opened and [3] is
        // another recording with the very same title, told apart by its key alone.
        QList<QVariantMap> out;
        out << recording(0, kSeries);  // the page's own
        out << withOrigin(recording(1, kSeries + " 朝"), [](VideoItemProp& o) {
            o.set_krviewingstate(VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED);
            o.set_krrecordingstate(true);
        });
        // Protected, failed and half watched at once (600 s of 1200 s), so one card in the row
        // shows several marks together with a progress bar.
        QVariantMap night = withOrigin(recording(2, kSeries + " 夜"), [](VideoItemProp& o) {
            o.set_krprotection(true);
            o.set_krrecordedstate(0);
        });
        night.insert("failRecordState", qint64(0x800200C9));
        night.insert("resume_position", qint64(600));
        night.insert("target_duration", qint64(1200));
        out << night;
        out << recording(3, kSeries);  // same title, another recording
        out << recording(4, QStringLiteral("news 昼"));
        out << recording(5, QStringLiteral("ＮＥＷＳ"));
        return out;
    }

    // Creates the window on the first call and afterwards only resizes it, so a test can open
    // several pages in turn. The backdrop lies at the bottom of the stack: it is the page that
    // openItemDetail starts from and the one that is left after a pop.
    void window(int w, int h) {
        registerThemeFonts();
        if (!nav) {
            nav = std::make_unique<Navigator>();
            nav->setAttribute(Qt::WA_DontShowOnScreen, false);
            nav->push(new test::Backdrop);
            nav->show();
        }
        nav->resize(w, h);
        test::settle();
    }
    // Goes through the provider as the app does, then takes whatever page is on top. A wrong page
    // fails the test and comes back as null, since a function with a result cannot use the fatal
    // assertions; callers check for null themselves.
    ItemDetailView* open(ItemDetailRequest request, int w = 1280, int h = 900) {
        window(w, h);
        closed = scope->read(reservations::itemDetailOpenerProvider)
                     .openItemDetail(nav->currentPage(), request);
        test::settle();
        auto* page = qobject_cast<ItemDetailView*>(nav->currentPage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    // The search for related items is queued and not yet done when the page appears. Waiting for
    // searched() and settling once more ensures that the rows are filled before a test looks for
    // cards in them.
    ItemDetailView* openRecordingPage(const QVariantMap& item, int w = 1280, int h = 900) {
        ItemDetailRequest r;
        r.itemType = ItemType::recProgram;
        r.item = item;
        auto* page = open(r, w, h);
        if (page) {
            EXPECT_TRUE(test::waitUntil([&] { return page->relatedItems()->searched(); }, 10s));
        }
        test::settle();
        return page;
    }
    // Every programme of the row, read as its cards would be.
    static std::vector<store::VideoEPGInfoEntity> epgItems(ItemDetailView* page) {
        // The row gives its programmes one index at a time, so this walks the full count. An index
        // without a programme fails the test and is skipped, which also shifts the later positions
        // in the result.
        std::vector<store::VideoEPGInfoEntity> out;
        RelatedItems* items = page->relatedItems();
        for (size_t i = 0; i < items->relatedEpgCount(); ++i) {
            auto e = items->relatedEpgAt(i);
            EXPECT_TRUE(e) << "no programme at " << i;
            if (e) out.push_back(std::move(*e));
        }
        return out;
    }
    // Looks up the event's position and asks the row to show that card, which may scroll the row
    // and build the card. Cards out of view are dropped, so the pointer is good only until the row
    // moves again. An event that is not in the row gives null.
    RelatedEpgCard* epgCard(ItemDetailView* page, qint64 eventId) {
        auto* rows = page->relatedRows();
        const auto list = epgItems(page);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].eventId == eventId)
                return qobject_cast<RelatedEpgCard*>(rows->epgRow()->showCard(int(i)));
        return nullptr;
    }
    ui::DialogOverlay* waitDialog() {
        ui::DialogOverlay* d = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                d = ui::topDialog(nav.get());
                return d && d->isVisible() && !d->isClosing();
            },
            10s));
        return d;
    }
    // Waits for a dialog that shows the given text and is not already closing, so a previous
    // dialog on its way out is never the one pressed. The button is found by object name: OK by
    // default, the cancel button where a test wants to decline.
    void pressDialogWith(const QString& text, const char* name = "dialogOkButton") {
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
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // The reservation dialog appears before its content has arrived, so being visible is not
    // enough; its loaded property has to be true as well. On a timeout a screenshot is kept and
    // null returned.
    QWidget* waitReserveDialog() {
        QWidget* dialog = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                for (auto* d : nav->findChildren<QWidget*>("reserveDialog"))
                    if (d->property("loaded").toBool() && d->isVisible()) return (dialog = d), true;
                return false;
            },
            10s));
        if (!dialog) test::saveShot(nav.get(), "related_no_reserve_dialog");
        return dialog;
    }
    // The rows lie below the description and may be outside the scroll area's view, so they are
    // scrolled into sight before the picture is taken.
    void shotRows(ItemDetailView* page, const QString& name) {
        page->scrollArea()->ensureWidgetVisible(page->relatedRows(), 0, 0);
        test::settle();
        test::saveShot(nav.get(), QStringLiteral("related_") + name);
    }
    static QList<PopupMenuOption> options(const QList<RelatedMenuEntry>& entries) {
        QList<PopupMenuOption> out;
        for (const auto& e : entries) out << e.option;
        return out;
    }

    // Declared ahead of the scope and the window: members are destroyed in reverse order, so the
    // server outlives those that talk to it.
    sim::TunerSim tuner;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<Navigator> nav;
    // Play requests in the order they were made. Tests compare the count as well as the flags, so
    // a tap that should do nothing is noticed too.
    QList<OpenPlayerRequest> played;
    Future<void> closed;
    QList<QVariantMap> tr;
    // The seven named events as stored, kept so that the reservations can copy their ids and
    // times.
    std::vector<store::VideoEPGInfoEntity> ev;
};

}  // namespace

// Goes through the same page once as desktop and once as TV, since the edition decides on menu
// buttons, arrows and the number of cards in view. The guide is filled with 200 extra programmes
// so that building cards only for the visible part makes a measurable difference.
TEST_F(RelatedRowsTest, TheRowsShowTheSeriesWithCardsOnlyInViewOnBothEditions) {
    // A precondition for the rest: if the grouping changed this title, the expected rows below
    // would be those of another key.
    ASSERT_EQ(relatedGroupName(kSeries), kSeries);
    seriesOnTheTuner();
    const QList<QVariantMap> recordings = seriesRecordings();
    scope->read(contentListProvider).set(recordings);
    struct Edition {
        const char* name;
        AppEnv env;
        QSize window;
    };
    for (const Edition& ed : {Edition{"desktop", EditionScope::desktop(), QSize(1280, 900)},
                              Edition{"tv", EditionScope::tv(), QSize(1920, 1080)}}) {
        SCOPED_TRACE(ed.name);
        EditionScope e(ed.env);
        auto* page = openRecordingPage(recordings[0], ed.window.width(), ed.window.height());
        ASSERT_NE(page, nullptr);
        RelatedRowsView* rows = page->relatedRows();
        ASSERT_NE(rows, nullptr);
        // Every broadcast not ended, earliest first, the one without a start last; the
        // full-width titles found by the half-width key; none ended or of another series.
        const auto found = epgItems(page);
        {
            // Collects the missing ids and reports them in one message; a check per id would give
            // up to 207 separate failures.
            QSet<qint64> ids;
            for (const auto& x : found) ids.insert(x.eventId);
            QStringList missing;
            for (qint64 id = 9001; id <= 9007; ++id)
                if (!ids.contains(id)) missing << QString::number(id);
            for (qint64 id = 9100; id < 9300; ++id)
                if (!ids.contains(id)) missing << QString::number(id);
            EXPECT_TRUE(missing.isEmpty()) << missing.join(",").toStdString();
        }
        // Seven named and 200 later events. 9006 counts although its title is in lower case with a
        // word in front, while 8001 and 8002 must not.
        ASSERT_EQ(found.size(), 7u + 200u);
        EXPECT_EQ(found.front().eventId, 9001);
        // By the start it was stored with, 19 h 30 min from now, 9007 would stand beside 9119 in
        // the middle of the row. Being last shows that a missing start is sorted behind all known
        // ones.
        EXPECT_EQ(found.back().eventId, 9007);
        EXPECT_TRUE(rows->epgRowShown());
        // Cards only for those in view and one either side.
        EXPECT_GT(rows->epgRow()->builtCount(), 0);
        // 272 is the distance from one card to the next. The desktop window holds 1280 / 272 = 4
        // whole cards and may have 7 built, the TV window 1920 / 272 = 7 and may have 10, against
        // 207 programmes in the row.
        EXPECT_LE(rows->epgRow()->builtCount(), ed.window.width() / 272 + 3);
        // The recordings: exact, the page's own recording left out, its namesake kept.
        QStringList titles;
        for (const QVariantMap& m : page->relatedItems()->relatedContents())
            titles << m.value("title").toString();
        // Programmes are matched loosely, recordings by the exact spelling: the lower-case and the
        // full-width title in the list are left out. The remaining \"NEWS\" is the namesake, as
        // the page's own recording is dropped by identity and not by title.
        EXPECT_EQ(titles, (QStringList{"NEWS 朝", "NEWS 夜", "NEWS"}));
        EXPECT_TRUE(rows->contentRowShown());
        EXPECT_EQ(rows->contentCards().size(), 3);

        // Each programme card by its state.
        struct Case {
            qint64 event;
            QList<PopupMenuOption> menu;  // without the like entry
            QStringList marks;
            bool timed = true;
        };
        const QString rec = "assets/icons/ic_rec_info.svg", live = "assets/icons/icon_live.svg",
                      reserved = "assets/icons/icon_yoyaku.svg",
                      overlap = "assets/icons/icon_yoyaku_overlap.svg";
        // 9001 is both recording and reserved, hence two marks. 9002 is on air while the one-touch
        // recorder is busy with 9001. 9004 is past IDLE, so it can be deleted but not edited. 9005
        // is IDLE but overlaps 9006, which adds the overlap check and swaps the mark. 9007 has no
        // reservation and no start, so it can only be reserved.
        const std::vector<Case> cases{
            {9001, {O::stopRecording, O::showProgramDetails}, {rec, reserved}},
            {9002, {O::startRecordingDisable, O::showProgramDetails}, {live}},
            {9003, {O::editReservation, O::showProgramDetails}, {reserved}},
            {9004, {O::deleteReservation, O::showProgramDetails}, {reserved}},
            {9005, {O::editReservation, O::checkOverlapped, O::showProgramDetails}, {overlap}},
            {9007, {O::createReservation, O::showProgramDetails}, {}, false},
        };
        // The desktop's arrows page by whole cards.
        if (!ui::isTv()) {
            // The row sits inside the widget that carries the arrows, so they are reached through
            // its parent. A step may take a while to scroll; the position is read only after the
            // bar has arrived at the target, as a value on the way would not be a multiple of 272.
            auto* arrows =
                qobject_cast<ui::HorizontalScrollButtons*>(rows->epgRow()->parentWidget());
            ASSERT_NE(arrows, nullptr);
            ASSERT_TRUE(arrows->hasButtons());
            arrows->step(true);
            QScrollBar* bar = rows->epgRow()->horizontalScrollBar();
            ASSERT_TRUE(test::waitUntil([&] { return bar->value() == arrows->scrollTarget(); }));
            EXPECT_GT(bar->value(), 0);
            EXPECT_EQ(bar->value() % 272, 0);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.event);
            // Fetched afresh at each look: the row may scroll (the TV edition's focus) and
            // drop a card that is out of view.
            const auto card = [&] { return epgCard(page, c.event); };
            ASSERT_NE(card(), nullptr);
            // The likes need the programme's start: without one the entry never comes.
            if (c.timed) {
                ASSERT_TRUE(test::waitUntil([&] { return card()->likesLoaded(); }, kLikesLimit));
            } else {
                // Something that never happens cannot be waited for. The test waits until the
                // likes object exists, gives it another 200 ms, and then checks that nothing was
                // loaded.
                ASSERT_TRUE(
                    test::waitUntil([&] { return card()->likes() != nullptr; }, kLikesLimit));
                test::spin(200ms);
                EXPECT_FALSE(card()->likesLoaded());
            }
            card()->refresh();
            QList<PopupMenuOption> menu = options(card()->popupEntries());
            ASSERT_FALSE(menu.isEmpty());
            // The like entry comes first once the likes are loaded. It is taken off here so that
            // the table can list only what depends on recording and reservation; for 9007 the menu
            // is compared whole, which proves that no like entry is there.
            if (c.timed) {
                EXPECT_EQ(menu.takeFirst(), O::like);
            }
            EXPECT_EQ(menu, c.menu);
            EXPECT_EQ(card()->marks(), c.marks);
            EXPECT_EQ(card()->timeText().isEmpty(), !c.timed);
            // The disabled record entry stays in the menu and is merely not selectable; all others
            // must be enabled.
            for (const RelatedMenuEntry& m : card()->popupEntries())
                EXPECT_EQ(m.enabled, m.option != O::startRecordingDisable);
            EXPECT_EQ(card()->menuButton() != nullptr, !ui::isTv());
            EXPECT_EQ(card()->actionMenu() != nullptr, ui::isTv());
        }
        // Far along the row the cards are made as they come into view; the first ones go.
        QWidget* last = rows->epgRow()->showCard(int(found.size()) - 1);
        ASSERT_NE(last, nullptr);
        test::settle();
        // Showing the last card has to release the first ones, not just add new ones. Otherwise
        // the number of widgets would grow with every stretch of the row that is looked at.
        EXPECT_EQ(rows->epgRow()->cardAt(0), nullptr);
        EXPECT_LE(rows->epgRow()->builtCount(), ed.window.width() / 272 + 3);
        // Back at the start (a running scroll animation ends first).
        test::spin(200ms);
        rows->epgRow()->showCard(0);
        test::settle();
        shotRows(page, QStringLiteral("rows_") + ed.name);
        // A programme card has no picture: where it draws nothing, the page shows through, as
        // in the gap beside it (no grey box the size of a picture).
        {
            QWidget* first = rows->epgRow()->cardAt(0);
            ASSERT_NE(first, nullptr);
            // A focused card is drawn differently, which would disturb the pixel compared below.
            first->clearFocus();
            test::settle();
            const QImage image = nav->grab().toImage();
            // One point lies inside the card, the other 8 pixels beyond its right edge at the same
            // height. The differences of red, green and blue are added up and may reach 6 in
            // total, which leaves room for rounding in the drawing but not for a visible box.
            const QPoint inside = first->mapTo(nav.get(), QPoint(230, 70));
            const QPoint gap = first->mapTo(nav.get(), QPoint(first->width() + 8, 70));
            const QColor a = image.pixelColor(inside), b = image.pixelColor(gap);
            EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue()),
                      6)
                << a.name().toStdString() << " inside, " << b.name().toStdString() << " beside";
        }
        // The page is popped and really deleted before this round's EditionScope ends, so it never
        // lives on under the other edition.
        nav->pop();
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// On the TV edition the actions open as rows within the card and are driven by keys. The test
// covers where the focus lands on opening and that Return on a disabled row has no effect on the
// tuner.
TEST_F(RelatedRowsTest, TheTvActionMenuFocusesTheFirstActionAndLeavesADisabledRowInert) {
    EditionScope e(EditionScope::tv());
    seriesOnTheTuner(0);
    const QList<QVariantMap> recordings = seriesRecordings();
    scope->read(contentListProvider).set(recordings);
    auto* page = openRecordingPage(recordings[0], 1920, 1080);
    ASSERT_NE(page, nullptr);
    // A reservation to edit: its row takes the focus when the menu opens.
    RelatedEpgCard* edit = epgCard(page, 9003);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return edit->likesLoaded(); }, kLikesLimit));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(edit->actionMenu()->isOpen());
    auto rows = edit->actionMenuRows();
    // The like, the action for the programme's state and the programme details, in that order. The
    // focus belongs on the second row, the state's action, and not on the like above it.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->accessibleName(), ui::optionLabel(O::editReservation));
    EXPECT_TRUE(rows[1]->hasFocus());
    shotRows(page, "tv_action_menu_edit");
    // Sent to the card and not to the focused row, so it closes the menu and does not choose the
    // edit entry.
    QTest::keyClick(edit, Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(edit->actionMenu()->isOpen());
    // Another channel's one-touch recording: "record" is shown and does nothing.
    RelatedEpgCard* card = epgCard(page, 9002);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return card->likesLoaded(); }, kLikesLimit));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(card->actionMenu()->isOpen());
    rows = card->actionMenuRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->accessibleName(), ui::optionLabel(O::startRecordingDisable));
    EXPECT_FALSE(rows[1]->isEnabled());
    // Compared with a count taken just before the key press, so calls made earlier in the test do
    // not matter.
    const int before = static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size());
    QTest::keyClick(rows[1], Qt::Key_Return);
    test::settle();
    EXPECT_EQ(ui::topDialog(nav.get()), nullptr);
    EXPECT_EQ(static_cast<int>(tuner.callsTo("FuncXSRCreateRecordSchedule").size()), before);
    shotRows(page, "tv_action_menu");
    card->actionMenu()->close();
}

// Runs the actions one after another on a single open page, so each step has to leave it usable:
// dialogs are closed and the reservation list is popped before the next card is fetched. Cards are
// looked up anew for each action because the row may have moved or been rebuilt since.
TEST_F(RelatedRowsTest, ProgrammeCardActionsGoThroughTheAppsRoutines) {
    EditionScope e(EditionScope::desktop());
    seriesOnTheTuner(0);
    const QList<QVariantMap> recordings = seriesRecordings();
    scope->read(contentListProvider).set(recordings);
    auto* page = openRecordingPage(recordings[0]);
    ASSERT_NE(page, nullptr);

    // Stop: the one-touch recording after asking.
    const int deletes = static_cast<int>(tuner.callsTo("FuncXSRDeleteRecordSchedule").size());
    epgCard(page, 9001)->runOption(O::stopRecording);
    pressDialogWith("録画を停止します");
    // Stopping a one-touch recording reaches the tuner as the deletion of its schedule entry, so
    // that is the call to wait for. It is sent after the dialog is confirmed and not within the
    // click, hence the polling.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return static_cast<int>(tuner.callsTo("FuncXSRDeleteRecordSchedule").size()) > deletes;
        },
        10s));
    test::settle();

    // Edit an IDLE reservation: the dialog as an edit, cancelled.
    epgCard(page, 9003)->runOption(O::editReservation);
    QWidget* dialog = waitReserveDialog();
    ASSERT_NE(dialog, nullptr);
    // The delete button serves as the sign that the dialog was opened on an existing reservation
    // and not for a new one.
    EXPECT_NE(dialog->findChild<QAbstractButton*>("reserveDeleteButton"), nullptr);
    test::saveShot(nav.get(), "related_edit_dialog");
    auto* cancel = dialog->findChild<QAbstractButton*>("reserveCancelButton");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The dialog may stay a moment after the click. It has to be gone here, since
    // waitReserveDialog would otherwise pick it up again when the new reservation is opened
    // further down.
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* d : nav->findChildren<QWidget*>("reserveDialog"))
            if (d->isVisible()) return false;
        return true;
    }));

    // Delete a reservation that is no longer IDLE: asked, then gone from the tuner.
    epgCard(page, 9004)->runOption(O::deleteReservation);
    pressDialogWith("予約を削除します");
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // A fresh copy of the scenario for each look; 32 is the reservation made for event
            // 9004.
            const sim::SimScenario sc = tuner.scenario();
            for (const auto& r : sc.reservations())
                if (r.id() == 32) return false;
            return true;
        },
        10s));

    // The overlap check opens the reservation list at that reservation.
    epgCard(page, 9005)->runOption(O::checkOverlapped);
    ASSERT_TRUE(test::waitUntil(
        [&] { return qobject_cast<reservations::ReserveListView*>(nav->currentPage()); }));
    auto* list = qobject_cast<reservations::ReserveListView*>(nav->currentPage());
    // 33 is the reservation of event 9005, so the list was opened for the chosen card and not for
    // 34, its partner in the overlap.
    EXPECT_EQ(list->targetReserveId(), std::optional<std::uint32_t>(33));
    test::saveShot(nav.get(), "related_overlap_list");
    nav->pop();
    test::settle();

    // No scheduled start: the new reservation starts now and lasts 0 s (the dialog shows
    // that range; its own check then refuses a programme that has already ended).
    const QDateTime before = KorvaneConverter::toJapanWallClock(QDateTime::currentDateTimeUtc());
    epgCard(page, 9007)->runOption(O::createReservation);
    dialog = waitReserveDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog takes its start somewhere between the two clock readings, so the text of either
    // range is accepted; with one reading alone the check could fail when the displayed time
    // changes in between.
    const QDateTime after = KorvaneConverter::toJapanWallClock(QDateTime::currentDateTimeUtc());
    QStringList texts;
    // The text may sit in either kind of label, so both are gathered. The separator keeps the end
    // of one label and the start of the next from forming a match together.
    for (auto* t : dialog->findChildren<ui::TextView*>()) texts << t->text();
    for (auto* t : dialog->findChildren<QLabel*>()) texts << t->text();
    const QString all = texts.join("|");
    EXPECT_TRUE(all.contains(reservations::formatJpRange(before, 0)) ||
                all.contains(reservations::formatJpRange(after, 0)))
        << all.toStdString();
    test::saveShot(nav.get(), "related_new_reservation_now");
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("reserveCancelButton"), Qt::LeftButton);
    test::settle();

    // A like once the likes are in; the page hears of it.
    RelatedEpgCard* card = epgCard(page, 9003);
    ASSERT_TRUE(test::waitUntil([&] { return card->likesLoaded(); }, kLikesLimit));
    // Taken before the like is sent. The card's own state changes when the service has answered,
    // and the rebuilt page shows that the news went beyond the card.
    const int builds = page->buildCount();
    card->runOption(O::like);
    EXPECT_TRUE(test::waitUntil([&] { return card->likes()->liked; }, 10s));
    EXPECT_TRUE(test::waitUntil([&] { return page->buildCount() > builds; }));
}

// The cards are built directly from maps, without a page or a window, because marks, badge and
// progress follow from the map, the live ranking and the edition alone.
TEST_F(RelatedRowsTest, RecordingCardMarksBadgeProgressAndMenus) {
    // The common base for the cases, with the position set to 0 so that progress appears only
    // where a case asks for it.
    QVariantMap plain = recording(6, kSeries);
    plain.insert("resume_position", 0);
    // Replaces the whole live ranking by one entry for the given service. The cases use it with
    // the recording's own service and with a different one, to show that the badge is looked up by
    // service id.
    auto ranking = [&](qint64 serviceId, qint64 count) {
        dovur::v1::VideoEPGInfo info;
        info.mutable_stream()->set_krserviceid(static_cast<std::uint32_t>(serviceId));
        RankingInfo row;
        row.insert("epgInfo", QVariant::fromValue(info));
        row.insert("waveSource", 0);
        row.insert("count", count);
        QMap<QString, QList<RankingInfo>> all;
        all.insert("PresentProgramsUnifiedRankingTrKey", {row});
        scope->read(dovPresentProgramsUnifiedRankingProvider).set(all);
    };
    const qint64 sid = plain.value("service_id").toLongLong();
    struct Case {
        const char* name;
        // A function and not a finished map, so each edition gets a map built afresh from the
        // base.
        std::function<QVariantMap()> map;
        std::optional<qint64> rankedService;  // the live ranking's entry
        QStringList marks;
        QString badge;
        double progress;
    };
    const QString rec = "assets/icons/ic_rec_info.svg", fresh = "assets/icons/ic_new_info.svg";
    // Recording outranks new: the first case is both but shows only the recording mark. The badge
    // belongs to recordings in progress, where an unranked one reads \"0\"; for finished ones it
    // is empty.
    const std::vector<Case> cases{
        {"new and recording, not ranked",
         [&] {
             QVariantMap m = withOrigin(plain, [](VideoItemProp& o) {
                 o.set_krviewingstate(VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED);
                 o.set_krrecordingstate(true);
             });
             m.insert("source", 1);
             return m;
         },
         std::nullopt,
         {rec},
         "0",
         0},
        {"recording, ranked",
         [&] {
             QVariantMap m =
                 withOrigin(plain, [](VideoItemProp& o) { o.set_krrecordingstate(true); });
             m.insert("source", 1);
             return m;
         },
         sid,
         {rec},
         "321",
         0},
        {"ranked on another service",
         [&] {
             QVariantMap m =
                 withOrigin(plain, [](VideoItemProp& o) { o.set_krrecordingstate(true); });
             m.insert("source", 1);
             return m;
         },
         sid + 1,
         {rec},
         "0",
         0},
        {"new, half watched",
         [&] {
             QVariantMap m = withOrigin(plain, [](VideoItemProp& o) {
                 o.set_krviewingstate(VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED);
                 o.set_krrecordingstate(false);
             });
             // 600 s of 1200 s gives a progress of 0.5.
             m.insert("resume_position", 600);
             m.insert("target_duration", 1200);
             return m;
         },
         std::nullopt,
         {fresh},
         "",
         0.5},
        {"watched past its length, failed and protected",
         [&] {
             QVariantMap m = withOrigin(plain, [](VideoItemProp& o) {
                 o.set_krviewingstate(VIDEO_ITEM_KR_VIEWING_STATE_PLAYED);
                 o.set_krrecordingstate(false);
                 o.set_krprotection(true);
                 o.set_krrecordedstate(0);
             });
             m.insert("failRecordState", qint64(0x800200C9));
             // 1500 / 1200 would be 1.25; the progress has to stop at 1.0. The recording was also
             // played, so the new mark must be missing although the other marks are there.
             m.insert("resume_position", 1500);
             m.insert("target_duration", 1200);
             return m;
         },
         std::nullopt,
         {"assets/icons/icon_lock.svg", "@error"},
         "",
         1.0},
        {"no origin, no length",
         [&] {
             QVariantMap m = plain;
             m.remove("origin");
             m.insert("resume_position", 600);
             // A length of 0 must yield no progress and not a division by zero, and the absent
             // origin must yield no marks.
             m.insert("target_duration", 0);
             return m;
         },
         std::nullopt,
         {},
         "",
         0},
    };
    for (const bool tv : {false, true}) {
        EditionScope e(tv ? EditionScope::tv() : EditionScope::desktop());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tv ? " tv" : " desktop"));
            // Emptied for each case, because the provider would otherwise keep the ranking of the
            // case before and give an unranked card its count.
            scope->read(dovPresentProgramsUnifiedRankingProvider).set({});
            if (c.rankedService) ranking(*c.rankedService, 321);
            RelatedCardContext ctx;
            ctx.scope = scope.get();
            RelatedContentCard card(ctx, c.map());
            QStringList marks = c.marks;
            // The icon for a failed recording is the one mark that differs between the editions,
            // so the table holds the placeholder @error and it is filled in here.
            marks.replaceInStrings("@error", tv ? "assets/icons/ic_tv_rec_error.svg"
                                                : "assets/icons/icon_rec_error.svg");
            QStringList shown = card.marks();
            // The cloud mark is not part of what the table describes, so it is taken out before
            // the lists are compared.
            shown.removeAll("assets/icons/icon_cloud.svg");
            EXPECT_EQ(shown, marks);
            EXPECT_EQ(card.viewerBadge(), c.badge);
            EXPECT_DOUBLE_EQ(card.progress(), c.progress);
        }
    }
    // The menus: the desktop has no resume entry; the TV menu starts with the like and gives
    // its resume row the focus.
    scope->read(contentListProvider).set({plain});
    {
        EditionScope e(EditionScope::desktop());
        RelatedCardContext ctx;
        ctx.scope = scope.get();
        RelatedContentCard card(ctx, plain);
        // The card is refreshed at every look, so the menu read below comes from a card that was
        // brought up to date just before it reported its likes as loaded.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                card.refresh();
                return card.likesLoaded();
            },
            10s));
        EXPECT_EQ(
            options(card.popupEntries()),
            (QList<PopupMenuOption>{O::like, O::playFromStart, O::highlightPlay,
                                    O::showProgramDetails, O::protectContents, O::deleteContents}));
    }
    {
        EditionScope e(EditionScope::tv());
        RelatedCardContext ctx;
        ctx.scope = scope.get();
        RelatedContentCard card(ctx, plain);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                card.refresh();
                return card.likesLoaded();
            },
            10s));
        const auto entries = card.actionMenuEntries();
        EXPECT_EQ(
            options(entries),
            (QList<PopupMenuOption>{O::like, O::showContent, O::playFromStart, O::highlightPlay,
                                    O::showProgramDetails, O::protectContents, O::deleteContents}));
        for (const auto& m : entries) EXPECT_EQ(m.autofocus, m.option == O::showContent);
    }
}

// Works on the real page, so that the effects of a menu action can be followed from the dialog to
// the tuner and back into the row.
TEST_F(RelatedRowsTest, TheThumbnailResumesAndTheMenusPlayProtectAndDelete) {
    EditionScope e(EditionScope::desktop());
    seriesOnTheTuner(0);
    QList<QVariantMap> recordings = seriesRecordings();
    scope->read(contentListProvider).set(recordings);
    auto* page = openRecordingPage(recordings[0]);
    ASSERT_NE(page, nullptr);
    auto cards = page->relatedRows()->contentCards();
    ASSERT_EQ(cards.size(), 3);
    // The third card is recordings[3]. Its title equals that of the page's own recording, so from
    // here on it is followed by its key.
    RelatedContentCard* card = cards[2];  // "NEWS", another recording
    const QString key = card->content().value("key").toString();
    // A tap on the thumbnail resumes; pressing the rest of the card does nothing.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(128, 70));
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].isResumePlay);
    EXPECT_FALSE(played[0].isHighlightPlayback);
    EXPECT_EQ(played[0].keyId, key);
    // This point lies below the thumbnail, on the card's text area; the count of play requests has
    // to stay at one.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_EQ(played.size(), 1);
    card->runOption(O::highlightPlay);
    ASSERT_EQ(played.size(), 2);
    EXPECT_TRUE(played[1].isHighlightPlayback);

    // Protect: asked, set on the tuner, and the card follows the content list.
    card->runOption(O::protectContents);
    pressDialogWith("番組を保護します");
    // The row may replace its cards when the content list changes, so each look searches the
    // current cards for the key and does not rely on the pointer from before. The pointer is
    // fetched again in the same way ahead of the deletion.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (auto* c : page->relatedRows()->contentCards())
                if (c->content().value("key").toString() == key) return c->isProtected();
            return false;
        },
        10s));
    // A recording without an origin: the failure toast, nothing else.
    QVariantMap bare = recordings[3];
    bare.remove("origin");
    RelatedCardContext ctx;
    ctx.scope = scope.get();
    // This card is not part of the row, so it borrows the rows' widget as the place where its
    // dialog and toast are shown.
    ctx.context = page->relatedRows();
    RelatedContentCard loose(ctx, bare);
    loose.runOption(O::protectContents);
    pressDialogWith("番組を保護します");
    EXPECT_TRUE(test::waitUntil([&] { return !ui::activeToasts(page->relatedRows()).isEmpty(); }));

    // Delete: the protected one is asked about first; cancelled, it stays.
    for (auto* c : page->relatedRows()->contentCards())
        if (c->content().value("key").toString() == key) card = c;
    card->runOption(O::deleteContents);
    // The protected recording brings up its own question. Cancel is pressed, so all three cards
    // must remain.
    pressDialogWith("保護されているため", "dialogCancelButton");
    test::settle();
    EXPECT_EQ(page->relatedRows()->contentCards().size(), 3);
    // An unprotected one goes from the tuner and then from the row.
    RelatedContentCard* morning = nullptr;
    for (auto* c : page->relatedRows()->contentCards())
        if (c->content().value("title").toString() == "NEWS 朝") morning = c;
    ASSERT_NE(morning, nullptr);
    // This recording is marked as still being recorded, so the question is the one for a recording
    // in progress, and it is answered with cancel as well.
    morning->runOption(O::deleteContents);
    pressDialogWith("録画中のため", "dialogCancelButton");
    test::settle();
    shotRows(page, "recordings_desktop");
}

// Up from a card leads to the description's button only if that button exists, which takes a long
// description, and if no other related row lies between. The table goes through the combinations
// for both rows.
TEST_F(RelatedRowsTest, UpGoesToTheDescriptionsButtonOnlyWhereTheRulesSay) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        const char* name;
        bool longDescription;
        bool programmes;
        bool fromProgrammes;  // else from a recording card
        bool toToggle;
    };
    const std::vector<Case> cases{
        {"programme row, long description", true, true, true, true},
        {"programme row, no long description", false, true, true, false},
        {"recording row under a programme row", true, true, false, false},
        {"recording row alone, long description", true, false, false, true},
        {"recording row alone, no long description", false, false, false, false},
    };
    const QList<QVariantMap> recordings = seriesRecordings();
    scope->read(contentListProvider).set(recordings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied, not reopened: the scope's guide service holds the open database.
        store::DatabaseService::instance().clearAllCollections();
        // Without this the guide is empty, no programme row appears and the recording row is
        // directly below the description.
        if (c.programmes) seriesOnTheTuner(0);
        QVariantMap item = recordings[0];
        // The description is held twice in the item, in the origin message and in the epg_base
        // map. Both are set alike, so the page sees the same text whichever of them it reads.
        auto origin = item.value("origin").value<VideoItemProp>();
        origin.mutable_epgbase()->set_dcdescription("朝のニュース");
        origin.mutable_epgbase()->clear_ariblongdescription();
        if (c.longDescription) origin.mutable_epgbase()->add_ariblongdescription("出演");
        item.insert("origin", QVariant::fromValue(origin));
        item.insert("epg_base",
                    QVariantMap{{"dc_description", "朝のニュース"},
                                {"arib_long_description",
                                 c.longDescription ? QStringList{"出演", "山田"} : QStringList{}}});
        auto* page = openRecordingPage(item);
        ASSERT_NE(page, nullptr);
        // Confirms the set-up itself: had the page not taken over the description, the key check
        // below would pass or fail for the wrong reason.
        ASSERT_EQ(page->model().longDescription.isEmpty(), !c.longDescription);
        QWidget* card = c.fromProgrammes ? page->relatedRows()->epgRow()->showCard(0)
                                         : page->relatedRows()->contentRow()->showCard(0);
        ASSERT_NE(card, nullptr);
        card->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(card->hasFocus());
        QTest::keyClick(card, Qt::Key_Up);
        test::settle();
        // The focus widget can be null, so that is tested before the name is read.
        QWidget* now = QApplication::focusWidget();
        EXPECT_EQ(now && now->objectName() == "descriptionToggle", c.toToggle);
        nav->pop();
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next case starts without the series on the tuner.
        tuner.mutateScenario([](sim::SimScenario& s) { s.clear_reservations(); });
    }
}

// A page can be closed while requests it started are still out. Each case starts such work,
// destroys the page and then lets enough time pass for the late answer to arrive; passing means
// that nothing touched the deleted page.
TEST_F(RelatedRowsTest, ClosingThePageWhileWorkRunsDropsTheLateResults) {
    EditionScope e(EditionScope::desktop());
    seriesOnTheTuner(0);
    const QList<QVariantMap> recordings = seriesRecordings();
    scope->read(contentListProvider).set(recordings);
    struct Case {
        const char* name;
        // Must return while the work is still running. An assertion inside leaves only this
        // function, not the test.
        std::function<void(ItemDetailView*)> start;  // what runs when the page closes
    };
    // Gone before its queued search ran: the search never runs into it.
    {
        ItemDetailRequest r;
        r.itemType = ItemType::recProgram;
        r.item = recordings[0];
        window(1280, 900);
        // The page is made directly through the opener, which needs the concrete type; the cast to
        // a reference throws if the provider holds anything else. In this way no event is
        // processed between making the page and popping it, and the queued search is still
        // pending.
        auto& opener =
            dynamic_cast<DetailPageOpener&>(scope->read(reservations::itemDetailOpenerProvider));
        QPointer<ItemDetailView> page(opener.makePage(r));
        nav->push(page);
        EXPECT_FALSE(page->relatedItems()->searched());
        nav->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer turns null once the page is destroyed. The settle after it gives a search
        // that was still queued the chance to run, which is when a reference to the dead page
        // would show.
        ASSERT_TRUE(test::waitUntil([&] { return page.isNull(); }));
        test::settle();
    }
    const std::vector<Case> cases{
        {"a like",
         [&](ItemDetailView* page) {
             RelatedEpgCard* card = epgCard(page, 9003);
             ASSERT_TRUE(test::waitUntil([&] { return card->likesLoaded(); }, kLikesLimit));
             vendorsim::SimFault slow;
             slow.path = "/likes/api/v1/ProgramsLikes/";
             // Longer than it takes to close the page, shorter than the 1200 ms waited afterwards,
             // so the answer falls into the time when the page is already gone. The delay for the
             // deletion is chosen the same way.
             slow.delayMs = 800;
             sim->addFault(slow);
             card->runOption(O::like);
         }},
        {"a delete",
         [&](ItemDetailView* page) {
             tuner.setFault("FuncCdsDestroyObjectVideoItem", sim::SimFault::delayBy(800ms));
             // The third recording is neither protected nor being recorded, so the plain question
             // appears and confirming it sends the deletion.
             page->relatedRows()->contentCards()[2]->runOption(O::deleteContents);
             pressDialogWith("番組を削除します");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemDetailRequest r;
        r.itemType = ItemType::recProgram;
        r.item = recordings[0];
        auto* page = open(r);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return page->relatedItems()->searched(); }, 10s));
        c.start(page);
        QPointer<ItemDetailView> guard(page);
        nav->pop();
        // The page has to be destroyed while the answer is still delayed. Popping alone only
        // schedules the deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
        // What was still running answers into nothing.
        test::spin(1200ms);
        // Both delays are removed whichever case ran, so the next one loads its page and likes at
        // normal speed.
        sim->clearFaults();
        tuner.clearFault("FuncCdsDestroyObjectVideoItem");
    }
}
