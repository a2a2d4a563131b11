// The search result rows: their texts and menus as tables, and the rows themselves over a real
// database, the channel lists and the simulated likes service, driven as a person uses them.

#include "search/search_rows.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "app/focus/directional_focus.h"
#include "connection/tv_text_input_helper.h"
#include "core/app_env.h"
#include "core/resource_converter.h"
#include "host/device_methods.h"
#include "reservations/guide_reservation.h"
#include "reservations/reservations_providers.h"
#include "search/channel_row_tile.h"
#include "search/content_row_tile.h"
#include "search/epg_row_tile.h"
#include "search/resume_progress_bar.h"
#include "search/search_filter_chip.h"
#include "search/search_picker_chip.h"
#include "search/search_result_list.h"
#include "search/search_row_texts.h"
#include "search/search_screen.h"
#include "search/search_tv_layout.h"
#include "search/vertical_choice_buttons.h"
#include "search_model_fixture.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"

#include <QTest>
#include <QVBoxLayout>

namespace korvane::test {
namespace {

using dovur::v1::X_ScheduledRecordingItem;
using search::RowMenu;
using search::RowMenuEntry;
using ui::PopupMenuOption;
using O = ui::PopupMenuOption;

// Reduces a menu to its options in order, so a table can state the sequence while enabled,
// autofocus, divider and chevron are checked separately.
QList<O> optionsOf(const RowMenu& m) {
    QList<O> out;
    for (const auto& e : m) out << e.option;
    return out;
}

// ---- texts ----------------------------------------------------------------------------------

TEST(SearchRowTexts, LengthsQualityAndResume) {
    const QDateTime t0 = kNow;
    struct Case {
        qint64 seconds;
        const char* text;
    };
    // Seconds are cut off, not rounded: 59 minutes 59 seconds gives 59M. Hours appear from 60
    // minutes on, with unpadded minutes, and a negative span is shown by its absolute length.
    for (const Case& c : std::vector<Case>{{59 * 60 + 59, "59M"},
                                           {60 * 60, "1H0M"},
                                           {61 * 60, "1H1M"},
                                           {90 * 60, "1H30M"},
                                           {45 * 60 + 59, "45M"},
                                           {2 * 3600, "2H0M"},
                                           {-61 * 60, "1H1M"}})
        EXPECT_EQ(search::formatDateTimeDiff(t0, t0.addSecs(c.seconds)), QString::fromUtf8(c.text))
            << c.seconds;
    // Without a stored quality the text falls back to the standard mode, and the size is worked
    // out from the length, here 3600 seconds.
    EXPECT_EQ(search::recordedQualityText(nullptr, 3600),
              QString::fromUtf8("スタンダード (約2.10GB)"));
    // A length of 0 (not known) gives an empty bar, never a division by zero.
    struct Resume {
        qint64 position, duration;
        double share;
    };
    // The share is clamped to 0 through 1: position 90 of 60 gives 1 and -5 of 60 gives 0. A zero
    // or negative duration gives 0 whatever the position.
    for (const Resume& c : std::vector<Resume>{
             {0, 0, 0}, {30, 0, 0}, {30, -5, 0}, {30, 60, 0.5}, {90, 60, 1}, {-5, 60, 0}})
        EXPECT_DOUBLE_EQ(search::resumeFraction(c.position, c.duration), c.share)
            << c.position << "/" << c.duration;
    search::ResumeProgressBar bar;
    // At a width of 96 the expected pixels are plain fractions, so 0.5 must fill 48.
    bar.resize(96, 2);
    bar.setValue(search::resumeFraction(30, 0));
    EXPECT_EQ(bar.barWidth(), 0);
    bar.setValue(0.5);
    EXPECT_EQ(bar.barWidth(), 48);
    // NaN compares false with every bound, so an ordinary clamp would let it through to the width
    // calculation. The bar has to treat it as empty.
    bar.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bar.barWidth(), 0);
}

// ---- menus ----------------------------------------------------------------------------------

TEST(SearchRowMenus, ChannelRows) {
    struct Case {
        const char* name;
        search::ChannelRowState state;
        QList<O> popup;
        QList<O> action;
    };
    // The states are filled by position, so a field added in the middle of ChannelRowState would
    // silently shift the meaning of these rows. The first value is an optional: empty means there
    // is no like key, which removes the entry, while false means not liked.
    const std::vector<Case> cases{
        {"idle, not liked",
         {false, false, true, false, true},
         {O::like, O::startRecording, O::showProgramDetails},
         {O::like, O::showLive, O::startRecording, O::showProgramDetails}},
        {"recording here with overlaps, liked",
         {true, true, false, true, true},
         {O::unlike, O::stopRecording, O::checkOverlapped, O::showProgramDetails},
         {O::unlike, O::showLive, O::stopRecording, O::checkOverlapped, O::showProgramDetails}},
        {"another channel records",
         {false, false, false, false, true},
         {O::like, O::startRecordingDisable, O::showProgramDetails},
         {O::like, O::showLive, O::startRecordingDisable, O::showProgramDetails}},
        {"no like key",
         {std::nullopt, false, true, false, true},
         {O::startRecording, O::showProgramDetails},
         {O::showLive, O::startRecording, O::showProgramDetails}},
        {"no channel map",
         {false, false, true, false, false},
         {O::like, O::startRecordingDisable, O::showProgramDetails},
         {O::like, O::showLive, O::startRecordingDisable, O::showProgramDetails}},
    };
    // Both menus are built from the same state, and in these cases the action menu differs from
    // the popup just by the extra live entry after the like.
    for (const Case& c : cases) {
        const RowMenu popup = search::channelRowPopupMenu(c.state);
        const RowMenu action = search::channelRowActionMenu(c.state);
        EXPECT_EQ(optionsOf(popup), c.popup) << c.name;
        EXPECT_EQ(optionsOf(action), c.action) << c.name;
        // The desktop never offers live play; the TV menu focuses it.
        EXPECT_FALSE(optionsOf(popup).contains(O::showLive)) << c.name;
        for (const auto& e : action) {
            // The focus skips the like entry and lands on live play, even where that entry is
            // disabled because the row has no channel map.
            EXPECT_EQ(e.autofocus, e.option == O::showLive) << c.name;
            if (e.option == O::showLive) {
                // Live play isn't removed when the channel map is missing; it stays in the TV menu
                // as a disabled entry. Recording behaves alike, with startRecordingDisable taking
                // the place of startRecording even when nothing is being recorded.
                EXPECT_EQ(e.enabled, c.state.hasChannelMap) << c.name;
            }
            if (e.option == O::startRecordingDisable) {
                EXPECT_FALSE(e.enabled) << c.name;
            }
        }
        // A divider belongs below an entry, so the last one must not have it. This is checked by
        // position, since the last index changes with the optional entries.
        for (const RowMenu* m : {&popup, &action})
            for (int i = 0; i < m->size(); ++i)
                EXPECT_EQ((*m)[i].divider, i + 1 < m->size()) << c.name;
        // The details entry closes the channel popup in these cases, so the chevron sits on the
        // last row and nowhere else.
        EXPECT_TRUE(popup.back().chevron);
        for (const auto& e : popup) EXPECT_EQ(e.chevron, e.option == O::showProgramDetails);
    }
}

TEST(SearchRowMenus, GuideRows) {
    struct Case {
        const char* name;
        search::EpgRowState state;
        QList<O> popup;
        QList<O> action;
    };
    // While the like state isn't known, the popup still offers like, as if not liked, but the TV
    // action menu leaves the entry out. Once it is known, the two menus hold the same options.
    const std::vector<Case> cases{
        {"not reserved, likes not known",
         {true, std::nullopt, false, false, false},
         {O::like, O::createReservation, O::showProgramDetails},
         {O::createReservation, O::showProgramDetails}},
        {"IDLE reservation",
         {true, false, true, true, false},
         {O::like, O::editReservation, O::showProgramDetails},
         {O::like, O::editReservation, O::showProgramDetails}},
        {"RUNNING reservation with overlaps, liked",
         {true, true, true, false, true},
         {O::unlike, O::deleteReservation, O::checkOverlapped, O::showProgramDetails},
         {O::unlike, O::deleteReservation, O::checkOverlapped, O::showProgramDetails}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(optionsOf(search::epgRowPopupMenu(c.state)), c.popup) << c.name;
        const RowMenu action = search::epgRowActionMenu(c.state);
        EXPECT_EQ(optionsOf(action), c.action) << c.name;
        // The TV focus goes to the reservation entry, whichever of create, edit or delete the
        // state produced. An unlike entry or an overlap entry beside it must not take the focus.
        for (const auto& e : action)
            EXPECT_EQ(e.autofocus, e.option == O::createReservation ||
                                       e.option == O::editReservation ||
                                       e.option == O::deleteReservation)
                << c.name;
    }
}

TEST(SearchRowMenus, RecordedRows) {
    // During a recording the second entry of the popup is stop. The TV menu of a finished
    // recording has showContent in that position, and the protect entry turns into unprotect for a
    // locked one.
    const search::ContentRowState recording{true, false, true, false};
    EXPECT_EQ(optionsOf(search::contentRowPopupMenu(recording)),
              (QList<O>{O::like, O::stopRecording, O::playFromStart, O::highlightPlay,
                        O::showProgramDetails, O::protectContents, O::deleteContents}));
    EXPECT_EQ(optionsOf(search::contentRowActionMenu({true, true, false, true})),
              (QList<O>{O::unlike, O::showContent, O::playFromStart, O::highlightPlay,
                        O::showProgramDetails, O::unprotectContents, O::deleteContents}));
    // Without a like key (no origin) there is no like entry.
    EXPECT_EQ(optionsOf(search::contentRowPopupMenu({false, false, false, false})).first(),
              O::playFromStart);
    // With a like entry in front, the focus belongs to index 1, not to the top of the menu.
    const RowMenu tv = search::contentRowActionMenu({true, false, false, false});
    EXPECT_TRUE(tv[0].divider);
    EXPECT_TRUE(tv[1].autofocus);
    EXPECT_FALSE(tv.back().divider);
}

// ---- the play list and the reservation item ---------------------------------------------------

TEST(SearchRowPlayList, LeavesOutRowsWithoutAnEqualStart) {
    // A record and a list map belong together when network, transport stream, service and start
    // time all agree. These two helpers fix the first two ids, so the cases differ in service and
    // start alone.
    auto record = [](qint64 service, const QDateTime& start) {
        store::Content c;
        c.network_id = 4;
        c.ts_id = 16625;
        c.service_id = service;
        c.start_time = start;
        return c;
    };
    auto map = [](const QString& key, qint64 service, const QVariant& start) {
        QVariantMap m{{QStringLiteral("key"), key},
                      {QStringLiteral("network_id"), 4},
                      {QStringLiteral("ts_id"), 16625},
                      {QStringLiteral("service_id"), service}};
        // An invalid start leaves the entry out of the map altogether, which is the case of a list
        // item that has no start_time.
        if (start.isValid()) m.insert(QStringLiteral("start_time"), start);
        return m;
    };
    const QDateTime t = kNow;
    // Map a has no start, b is one millisecond late and e is one second earlier than record 103,
    // so all three fall out. Record 104 has no map at all. Only c and d match exactly, and they
    // keep the order of the rows.
    const QList<QVariantMap> list{map("a", 101, QVariant()), map("b", 101, t.addMSecs(1)),
                                  map("c", 101, t), map("d", 102, t.addSecs(60)), map("e", 103, t)};
    const auto out = search::recordedPlayList(
        {record(101, t), record(102, t.addSecs(60)), record(103, t.addSecs(1)), record(104, t)},
        list);
    QStringList keys;
    for (const auto& m : out) keys << m.value(QStringLiteral("key")).toString();
    EXPECT_EQ(keys, (QStringList{"c", "d"}));
}

TEST(GuideReservation, TheItemOfABsProgrammeAndNoneWithoutTimes) {
    // 21:00 in Japan is 12:00 UTC. The fixed offset of nine hours avoids depending on the time
    // zone data of the machine.
    const QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(21, 0), QTimeZone(9 * 3600));
    store::VideoEPGInfoEntity e =
        search_fixture::entityFor(kProgrammes[0], 16625, 211, 777, start.toUTC());
    // 54 minutes and 30 seconds make 3270 seconds. The odd half minute shows that the length isn't
    // rounded to whole minutes on its way into the item.
    e.epgBase->scheduledEndTime = start.addSecs(54 * 60 + 30).toUTC();
    const auto r = reservations::newGuideReservation(e, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0);
    ASSERT_TRUE(r);
    const X_ScheduledRecordingItem& item = r->item;
    // The item is a new one, so it carries id 0. Tests that need an existing reservation set an id
    // afterwards, as reservationOf() does.
    EXPECT_EQ(item.id(), 0u);
    EXPECT_EQ(int(item.srsclass()), 3);
    EXPECT_EQ(int(item.inputsource()), 2);
    EXPECT_EQ(item.duration(), 3270u);
    EXPECT_EQ(int(item.quality()), 2);
    EXPECT_EQ(item.tracksepg(), 1u);
    EXPECT_EQ(item.usecloudstorage(), 0);
    EXPECT_EQ(item.serviceid(), 211u);
    EXPECT_EQ(item.eventid(), 777u);
    // The start passes through the same converter as the code under test, so this checks which
    // instant is used and not how the converter encodes it.
    EXPECT_EQ(item.starttime().seconds(),
              KorvaneConverter::fromJstDateTime(start.toUTC()).seconds());
    EXPECT_EQ(r->durationSec, 3270);
    // A programme without its times cannot be reserved (no 0-second reservation from now).
    store::VideoEPGInfoEntity noStart = e;
    // The result is empty when the start is absent, so callers have to test it before they read
    // the item. The same holds when the whole epgBase is absent, as the next case shows.
    noStart.epgBase->scheduledStartTime.reset();
    EXPECT_FALSE(
        reservations::newGuideReservation(noStart, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0));
    store::VideoEPGInfoEntity noBase = e;
    noBase.epgBase.reset();
    EXPECT_FALSE(
        reservations::newGuideReservation(noBase, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0));
    // Wave 4 has no source of its own here and is recorded as terrestrial, just like wave 1. Waves
    // 2 and 3 map to BS and CS.
    for (const auto& [wave, source] :
         std::vector<std::pair<qint64, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 1}}) {
        store::VideoEPGInfoEntity w = e;
        w.waveType = wave;
        const int expected = source == 2   ? int(dovur::v1::DMS_X_SRS_SOURCE_BS)
                             : source == 3 ? int(dovur::v1::DMS_X_SRS_SOURCE_CS)
                                           : int(dovur::v1::DMS_X_SRS_SOURCE_DTV);
        EXPECT_EQ(
            int(reservations::newGuideReservation(w, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0)
                    ->item.inputsource()),
            expected)
            << wave;
    }
}

// ---- the rows over the database -------------------------------------------------------------

class SearchRowsTest : public SearchModelTest {
  protected:
    // The base class must run first, because the context takes a plain pointer to its scope. The
    // callbacks write into the lists of this fixture instead of opening a player, so a test can
    // inspect what a row asked for.
    void SetUp() override {
        SearchModelTest::SetUp();
        fill(6);
        ctx = std::make_shared<search::SearchRowContext>();
        ctx->scope = scope.get();
        ctx->tunerUrl = QStringLiteral("http://127.0.0.1:8000");
        // Rows take the time from the context, so a fixed clock keeps their texts and states
        // independent of when the test runs.
        ctx->now = [] { return kNow; };
        ctx->openPlayer = [this](const OpenPlayerRequest& r) { opened << r; };
        ctx->onPlay = [this](const PlayRequest& r) { played << r; };
        // The lambda reads the member when it is called, so a test can fill rankings after SetUp
        // and the rows still see them.
        ctx->liveRankings = [this] { return rankings; };
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
    }
    void TearDown() override {
        // The host and any widgets still inside it must go before the base class tears down, since
        // rows hold a context that points at its scope.
        host.reset();
        SearchModelTest::TearDown();
    }
    // The lookup is dereferenced unchecked, so c has to be one of the services that fill() stored
    // in SetUp.
    store::Channel storedChannel(int c) {
        const auto s = search_fixture::serviceOf(c);
        return *store::DatabaseService::instance().channels().findByIds(s.networkId, s.tsId,
                                                                        s.serviceId);
    }
    // A running recording on service c that starts at the fixed now and lasts an hour. The
    // narrowing casts match the unsigned 32-bit fields of the message.
    X_ScheduledRecordingItem runningOn(int c) {
        const auto s = search_fixture::serviceOf(c);
        X_ScheduledRecordingItem item;
        item.set_id(9);
        item.set_networkid(uint32_t(s.networkId));
        item.set_tsid(uint32_t(s.tsId));
        item.set_serviceid(uint32_t(s.serviceId));
        item.set_state(dovur::v1::DMS_X_SRS_STATE_RUNNING);
        *item.mutable_starttime() = KorvaneConverter::fromJstDateTime(kNow);
        item.set_duration(3600);
        return item;
    }
    std::shared_ptr<search::SearchRowContext> ctx;
    std::unique_ptr<QWidget> host;
    QList<RankingInfo> rankings;
    QList<OpenPlayerRequest> opened;
    QList<PlayRequest> played;
};

TEST_F(SearchRowsTest, DuringARecordingEveryOtherChannelRowOffersOnlyTheDisabledRecord) {
    // The provider holds the one running recording. A row compares it with its own service: a
    // match offers stop, and any other channel gets the disabled record entry.
    scope->read(oneRecordItemProvider).set(runningOn(1));
    // The rows live on the stack with host as parent. They are destroyed first and detach
    // themselves from it, so the host doesn't delete them a second time.
    search::ChannelRowTile here(ctx, storedChannel(1), host.get());
    search::ChannelRowTile other(ctx, storedChannel(2), host.get());
    EXPECT_TRUE(here.recordingHere());
    EXPECT_TRUE(optionsOf(here.popupMenu()).contains(O::stopRecording));
    EXPECT_FALSE(other.recordingHere());
    EXPECT_TRUE(optionsOf(other.popupMenu()).contains(O::startRecordingDisable));
    EXPECT_FALSE(optionsOf(other.popupMenu()).contains(O::startRecording));
    // Clearing the provider must change the menu of the row that already exists, because a menu is
    // worked out from the current state whenever it is asked for.
    scope->read(oneRecordItemProvider).set(std::nullopt);
    EXPECT_TRUE(optionsOf(other.popupMenu()).contains(O::startRecording));
}

TEST_F(SearchRowsTest, ViewersLiveRequestAndAMissingChannelMap) {
    const auto s = search_fixture::serviceOf(1);  // terrestrial
    dovur::v1::VideoEPGInfo epg;
    epg.mutable_stream()->set_krserviceid(uint32_t(s.serviceId));
    // A BS row of the same service id does not belong to the terrestrial channel.
    dovur::v1::VideoEPGInfo bs = epg;
    // The BS row comes first and has the count 7, so a match by service id alone would show 7
    // viewers. The wave source has to agree as well, which leads to the second row and its 0.
    rankings << QVariantMap{{QStringLiteral("count"), 7},
                            {QStringLiteral("waveSource"), 1},
                            {QStringLiteral("epgInfo"), QVariant::fromValue(bs)}}
             << QVariantMap{{QStringLiteral("count"), 0},
                            {QStringLiteral("waveSource"), 0},
                            {QStringLiteral("epgInfo"), QVariant::fromValue(epg)}};
    auto lists = search_fixture::channelMaps(6);
    // The lists are changed before they are installed and before the row is built. The address put
    // in here is what the live request must carry as its url.
    for (auto& list : lists)
        for (auto& m : list)
            m.insert(QStringLiteral("target_uri"),
                     QStringLiteral("http://127.0.0.1:8000/live/") + m.value("key").toString());
    setLists(lists);
    search::ChannelRowTile row(ctx, storedChannel(1), host.get());
    search::ChannelRowTile unranked(ctx, storedChannel(4), host.get());
    // No ranking row gives an empty text, while a ranking row with the count 0 gives "0 viewer".
    // The two cases must stay distinct.
    EXPECT_EQ(unranked.viewerText(), QString());
    EXPECT_EQ(row.viewerText(), QStringLiteral("0 viewer"));
    ASSERT_TRUE(row.channelMap());
    // Running the option goes through the openPlayer callback of the context at once, so the
    // request can be read on the next line without waiting.
    row.runOption(O::showLive);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLive);
    EXPECT_EQ(opened[0].liveId, QStringLiteral("live-1"));
    EXPECT_EQ(opened[0].urlList.size(), 1);
    // The url is the target_uri of the channel map, which ends in the key live-1. The streaming
    // url is a separate value and doesn't depend on the channel's key.
    EXPECT_EQ(opened[0].url, QStringLiteral("http://127.0.0.1:8000/live/live-1"));
    EXPECT_EQ(opened[0].streamingUrl,
              QStringLiteral("http://127.0.0.1:8000/static/default_live/master.m3u8"));
    EXPECT_EQ(opened[0].waveSource, WaveSource::TR);
}

TEST_F(SearchRowsTest, ARowWithoutItsChannelMapCannotPlayOrRecord) {
    // With empty channel lists the row finds no map. The popup then has no like entry either, so
    // the like key is missing together with the map.
    setLists({});
    search::ChannelRowTile row(ctx, storedChannel(1), host.get());
    EXPECT_FALSE(row.channelMap());
    EXPECT_FALSE(row.liveRequest());
    EXPECT_EQ(optionsOf(row.popupMenu()),
              (QList<O>{O::startRecordingDisable, O::showProgramDetails}));
    // These calls bypass the menu, which doesn't offer either option here. runOption() therefore
    // needs its own check for the missing map and must not build a request from nothing.
    row.runOption(O::showLive);
    row.runOption(O::startRecording);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SearchRowsTest, ConsentOffSendsNoLike) {
    search::ChannelRowTile row(ctx, storedChannel(1), host.get());
    // The counter belongs to the simulated service and may already hold requests from the setup,
    // so the test compares it with its earlier value instead of with zero.
    const int before = sim->likes().requests();
    // Without consent nothing is started at all: the like returns at once.
    row.runOption(O::like);
    EXPECT_EQ(sim->likes().requests(), before);
}

// The reservation of a guide programme in `state`.
X_ScheduledRecordingItem reservationOf(const store::VideoEPGInfoEntity& e, std::uint32_t id,
                                       dovur::v1::DMS_X_SRS_STATE state) {
    // Building the item from the programme itself gives it the same ids and times, which is how
    // the sets recognise it. The result is used unchecked, so e must have its start and end.
    auto r = reservations::newGuideReservation(e, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0);
    X_ScheduledRecordingItem item = r->item;
    item.set_id(id);
    item.set_state(state);
    return item;
}

TEST_F(SearchRowsTest, GuideRowsFollowTheReservationSets) {
    auto& m = open();
    search(m, QStringLiteral("ニュース"));
    const auto page = m.pageContents(0);
    const auto rows = m.guideRows(page.items, 0, page.items.size());
    // Two rows are needed: the first takes the reservations, the second later loses its start.
    ASSERT_GE(rows.size(), 2u);
    const store::VideoEPGInfoEntity& e = rows[0];
    auto& sets = scope->read(reservations::reservationEventSetProvider);
    // The sets get the same fixed clock as the rows. With the real time, programmes around kNow
    // could count as long past or far ahead.
    sets.setClockForTests([] { return kNow; });
    auto setReservations = [&](const reservations::ReservationList& list) {
        // The sets are rebuilt in the background after the provider changes. The count is read
        // before the change and must grow; without that wait the row would still be compared with
        // the old sets.
        const int before = sets.buildCount();
        scope->read(scheduledRecordItemsProvider).set(list);
        ASSERT_TRUE(
            waitUntil([&] { return sets.buildCount() > before; }, std::chrono::seconds(10)));
    };
    // One row is kept through all the steps, so each check also shows that an existing row follows
    // a change of the reservations.
    search::EpgRowTile row(ctx, e, host.get());
    EXPECT_EQ(row.mark(), QString());
    EXPECT_TRUE(optionsOf(row.popupMenu()).contains(O::createReservation));

    // Not started: edit, the reserved mark.
    setReservations({reservationOf(e, 5, dovur::v1::DMS_X_SRS_STATE_IDLE)});
    EXPECT_EQ(row.mark(), QStringLiteral("reserved"));
    EXPECT_TRUE(optionsOf(row.popupMenu()).contains(O::editReservation));
    EXPECT_FALSE(optionsOf(row.popupMenu()).contains(O::deleteReservation));

    // Running: delete, no edit.
    setReservations({reservationOf(e, 5, dovur::v1::DMS_X_SRS_STATE_RUNNING)});
    EXPECT_TRUE(optionsOf(row.popupMenu()).contains(O::deleteReservation));
    EXPECT_FALSE(optionsOf(row.popupMenu()).contains(O::editReservation));

    // Another reservation at the same time on another service: the overlap mark replaces the
    // reserved mark.
    X_ScheduledRecordingItem other = reservationOf(e, 6, dovur::v1::DMS_X_SRS_STATE_IDLE);
    // Moving both the service id and the event id by 500 makes this a different programme, while
    // the times copied from e stay equal and so overlap completely.
    other.set_serviceid(other.serviceid() + 500);
    other.set_eventid(other.eventid() + 500);
    setReservations({reservationOf(e, 5, dovur::v1::DMS_X_SRS_STATE_IDLE), other});
    EXPECT_EQ(row.mark(), QStringLiteral("overlap"));
    EXPECT_TRUE(optionsOf(row.popupMenu()).contains(O::checkOverlapped));
    // The row isn't in a layout here, so it needs an explicit size and background before it is
    // drawn into the picture.
    row.setFixedSize(800, 96);
    row.setStyleSheet(QStringLiteral("background: #141218;"));
    ASSERT_TRUE(row.grab().save(outputDir() + "/search_rows_guide_overlap.png"));

    // A programme without its start: the create entry opens nothing (no dialog, no request).
    store::VideoEPGInfoEntity noStart = rows[1];
    // Without a start the programme has no like key, as the start is part of what identifies it,
    // and no reservation can be built from it.
    noStart.epgBase->scheduledStartTime.reset();
    search::EpgRowTile bare(ctx, noStart, host.get());
    EXPECT_FALSE(bare.likeKey());
    EXPECT_FALSE(
        reservations::newGuideReservation(noStart, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0));
}

// A content map of the recorded list for the record `c`, with its origin when `origin` is set.
QVariantMap contentMapOf(const store::Content& c, bool origin, bool recording, bool error,
                         bool locked, qint64 resume) {
    // The key is text in the record but a number in the map, so it must consist of digits;
    // toLongLong() would turn other text into 0.
    QVariantMap m{{QStringLiteral("key"), c.key.toLongLong()},
                  {QStringLiteral("network_id"), c.network_id},
                  {QStringLiteral("ts_id"), c.ts_id},
                  {QStringLiteral("service_id"), c.service_id},
                  {QStringLiteral("start_time"), c.start_time},
                  {QStringLiteral("target_duration"), c.target_duration},
                  {QStringLiteral("resume_position"), resume},
                  {QStringLiteral("thumbnail_valid"), false},
                  {QStringLiteral("event_id"), 5}};
    // Title, recording, lock, error and viewing state sit in the origin. When it is left out, the
    // flags passed for them have no effect on the map.
    if (origin) {
        dovur::v1::VideoItemProp o;
        o.set_title(c.title.toStdString());
        o.set_krrecordingstate(recording);
        o.set_krprotection(locked);
        o.set_krrecordedstate(error ? 1 : 0);
        // The viewing state is unplayed for every origin built here, so a row marked as recording
        // shows that this mark wins over "new".
        o.set_krviewingstate(dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED);
        o.mutable_epgbase()->mutable_scheduledstarttime()->set_seconds(
            c.start_time.toSecsSinceEpoch());
        m.insert(QStringLiteral("origin"), QVariant::fromValue(o));
    }
    return m;
}

TEST_F(SearchRowsTest, RecordedRowsMarksMenusAndNarrowWindows) {
    store::Content a;
    a.key = QStringLiteral("41");
    a.title = QStringLiteral("ニュース７ 録画中");
    a.channel_name = QStringLiteral("みなと総合");
    a.network_id = 4;
    a.ts_id = 16625;
    a.service_id = 211;
    a.start_time = kNow;
    a.end_time = kNow.addSecs(3600);
    a.target_duration = 3600;
    a.target_uri = QStringLiteral("http://127.0.0.1:8000/content/41");
    // b starts as a copy of a, so it keeps the length of 3600 seconds and the channel. With the
    // end cleared, that length is the remaining source for the "(1H0M)" in its date line.
    store::Content b = a;
    b.key = QStringLiteral("42");
    b.title = QStringLiteral("旅の途中");
    b.start_time = kNow.addDays(-1);
    b.end_time = QDateTime();  // no end stored: the length gives it
    store::Content noOrigin = b;
    noOrigin.key = QStringLiteral("43");
    auto& list = scope->read(contentListProvider);
    // A resume position of 1800 in a length of 3600 gives the bar its 0.5. This is also the one
    // map with the recording, error and lock flags set.
    list.addItem(contentMapOf(a, true, true, true, true, 1800));
    list.addItem(contentMapOf(b, true, false, false, false, 0));
    list.addItem(contentMapOf(noOrigin, false, false, false, false, 0));
    // The rows are captured by value, so each call returns the same three records in the same
    // order, from which the play list is built.
    ctx->recordedRows = [a, b, noOrigin] { return std::vector<store::Content>{a, b, noOrigin}; };

    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #141218;"));
    window.resize(800, 3 * 96);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // The window owns the three tiles through their parent, so they need no delete of their own.
    auto* recording = new search::ContentRowTile(ctx, a, &window);
    auto* plain = new search::ContentRowTile(ctx, b, &window);
    auto* bare = new search::ContentRowTile(ctx, noOrigin, &window);
    for (auto* r : {recording, plain, bare}) {
        r->setFixedHeight(96);
        column->addWidget(r);
    }
    // The layout gives the tiles their width once the window is shown and the events have run. The
    // later check of the status line depends on that width.
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(recording->stateMark(), QStringLiteral("recording"));
    EXPECT_EQ(plain->stateMark(), QStringLiteral("new"));
    EXPECT_EQ(recording->statusMarks(), (QStringList{"lock", "error"}));
    EXPECT_DOUBLE_EQ(recording->resumeBar()->value(), 0.5);
    // Index 1 comes right after the like entry, which is there because this recording has an
    // origin.
    EXPECT_EQ(optionsOf(recording->popupMenu())[1], O::stopRecording);
    EXPECT_EQ(plain->dateLine().right(6), QStringLiteral("(1H0M)"));
    // The channel line joins what the recording has, without a stray space for what it lacks.
    for (auto* r : {recording, plain, bare}) {
        EXPECT_TRUE(r->channelLine().contains(QStringLiteral("みなと総合")));
        EXPECT_EQ(r->channelLine(), r->channelLine().simplified());
    }
    EXPECT_EQ(recording->qualityText(), QString::fromUtf8("スタンダード (約2.10GB)"));
    // A recording without an origin has no like key and no like entry.
    EXPECT_FALSE(bare->likeKey());
    EXPECT_NE(optionsOf(bare->popupMenu()).first(), O::like);
    EXPECT_TRUE(recording->likeKey());
    // The play list and the tap: resuming, with the rows' maps.
    recording->runOption(O::showContent);
    // The two taps differ in kind: showContent resumes from the stored position, while
    // highlightPlay is marked as highlight playback and must not ask to resume.
    plain->runOption(O::highlightPlay);
    ASSERT_EQ(played.size(), 2);
    EXPECT_TRUE(played[0].isResumePlay);
    EXPECT_FALSE(played[0].isHighlightPlayback);
    EXPECT_EQ(played[0].keyId, QStringLiteral("41"));
    // All three maps have a start equal to that of their record, so none is left out, and the
    // request carries the whole list even though one row was tapped. The missing origin of the
    // third doesn't matter here.
    EXPECT_EQ(played[0].urlList.size(), 3);
    EXPECT_TRUE(played[1].isHighlightPlayback);
    EXPECT_FALSE(played[1].isResumePlay);
    ASSERT_TRUE(window.grab().save(outputDir() + "/search_rows_recorded_desktop.png"));

    struct Width {
        int width;
        int line;
    };
    for (const Width& w : std::vector<Width>{{379, 4}, {380, 3}}) {
        window.resize(w.width, window.height());
        QCoreApplication::processEvents();
        EXPECT_EQ(recording->statusLine(), w.line) << w.width;
    }
    ASSERT_TRUE(window.grab().save(outputDir() + "/search_rows_recorded_narrow.png"));
}

TEST_F(SearchRowsTest, ChannelRowsShots) {
    // The second reservation starts ten minutes into the running one and lasts an hour, so they
    // share 50 minutes. Its own id and service id keep it from being taken for the same recording.
    X_ScheduledRecordingItem other = runningOn(1);
    other.set_id(10);
    other.set_serviceid(other.serviceid() + 100);
    other.set_state(dovur::v1::DMS_X_SRS_STATE_IDLE);
    *other.mutable_starttime() = KorvaneConverter::fromJstDateTime(kNow.addSecs(600));
    // The two providers serve different questions. The first tells which channel is recording now,
    // and the second holds the reservations that are searched for overlaps, so both are set before
    // the rows are built.
    scope->read(oneRecordItemProvider).set(runningOn(1));
    scope->read(reservations::filteredReserveListProvider).set({runningOn(1), other});
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #141218;"));
    window.resize(800, 2 * 96);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* live = new search::ChannelRowTile(ctx, storedChannel(2), &window);
    auto* recording = new search::ChannelRowTile(ctx, storedChannel(1), &window);
    for (auto* r : {live, recording}) {
        r->setFixedHeight(96);
        column->addWidget(r);
    }
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recording->recordingHere());
    EXPECT_TRUE(recording->hasOverlaps());
    EXPECT_TRUE(optionsOf(recording->popupMenu()).contains(O::checkOverlapped));
    // Channel 2 is neither recording nor reserved, so overlaps between other reservations must not
    // appear on its row.
    EXPECT_FALSE(live->hasOverlaps());
    ASSERT_TRUE(window.grab().save(outputDir() + "/search_rows_channels_desktop.png"));
}

// ---- the TV layout ----------------------------------------------------------------------------

class SearchTvTest : public SearchRowsTest {
  protected:
    // The environment has to say TV before a screen is built, since the screen then creates its TV
    // layout. The text input helper is a shared instance and gets the fake device of this test.
    void SetUp() override {
        SearchRowsTest::SetUp();
        resetAppEnvForTests();
        setAppEnv(AppEnv{true, false});
        TvTextInputHelper::instance().resetForTests();
        TvTextInputHelper::instance().setDeviceMethods(&device);
    }
    void TearDown() override {
        // The screen goes first because it refers to the scope that the base class tears down. The
        // helper is then reset, so it no longer holds a pointer to the fake device, and the shared
        // environment is set back for later tests.
        screen.reset();
        TvTextInputHelper::instance().resetForTests();
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        SearchRowsTest::TearDown();
    }
    // The returned reference is valid until the next call or TearDown(), because both replace the
    // screen behind it. Without a connection the tuner address stays empty as well.
    search::SearchScreen& openScreen(bool connected = true) {
        search::SearchScreen::Params p;
        p.tunerUrl = connected ? QStringLiteral("http://127.0.0.1:8000") : QString();
        p.isConnected = connected;
        p.now = [] { return kNow; };
        // The refresh is answered by a future that is already complete, so the screen doesn't wait
        // for outside data.
        p.refreshExternalInformation = [] { return makeReadyFuture(); };
        screen = std::make_unique<search::SearchScreen>(*scope, p);
        screen->resize(1920, 1080);
        screen->show();
        // Keyboard focus works on a window that is really shown, so the tests wait for it to be
        // exposed before they send keys.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        QCoreApplication::processEvents();
        return *screen;
    }
    // The search runs in the background. Once the model is idle, two rounds of events follow,
    // because handling the first round can post further events such as layout changes. A failed
    // wait ends this helper but not the calling test.
    void settleScreen() {
        ASSERT_TRUE(waitUntil([&] { return screen->model().idle(); }, std::chrono::seconds(15)));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The key goes to the widget that has the focus at that moment, like a key of the remote. The
    // next press may therefore reach a different widget, and the order of the calls is the path
    // being tested.
    static void press(int key) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, Qt::Key(key));
        QCoreApplication::processEvents();
    }
    // The device is declared before the screen, so it is destroyed after it and stays valid while
    // the screen exists.
    host::FakeDeviceMethods device;
    std::unique_ptr<search::SearchScreen> screen;
};

TEST_F(SearchTvTest, WithoutATunerOnlyTheText) {
    auto& s = openScreen(false);
    ASSERT_NE(s.tvLayout(), nullptr);
    ASSERT_NE(s.tvLayout()->noTunerText(), nullptr);
    EXPECT_EQ(s.tvLayout()->noTunerText()->text(),
              QStringLiteral("チューナー未設定の場合、検索機能は利用できません"));
    // Without a tuner the layout exists but its search box is null, so code that reaches for the
    // box has to allow for that.
    EXPECT_EQ(s.tvLayout()->searchBox(), nullptr);
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_no_tuner.png"));
}

TEST_F(SearchTvTest, TheRemoteWalksTheLayout) {
    // The badge stops at 99: a count of 150 is written as 99+, and a count of 0 shows the bare
    // label without brackets.
    EXPECT_EQ(search::SearchTvLayout::categoryText(QStringLiteral("録画番組"), 150),
              QStringLiteral("録画番組(99+)"));
    EXPECT_EQ(search::SearchTvLayout::categoryText(QStringLiteral("録画番組"), 0),
              QStringLiteral("録画番組"));
    auto& s = openScreen();
    settleScreen();
    (void)s.model().searchItemsByKeyword(QStringLiteral("ニュース"));
    settleScreen();
    auto* tv = s.tvLayout();
    ASSERT_NE(tv, nullptr);
    // The box receives the focus some time after the screen opens, so the test waits for it; a key
    // pressed earlier would go elsewhere.
    ASSERT_TRUE(waitUntil([&] { return tv->searchBox()->hasFocus(); }, std::chrono::seconds(5)));
    // The search box's Down chooses "放送予定の番組".
    press(Qt::Key_Down);
    EXPECT_TRUE(tv->epgButton()->hasFocus());
    // Moving down from the box doesn't just move the focus, it also changes the selected category
    // in the model.
    EXPECT_EQ(s.model().selectedCategory(), search::ResultCategory::epg);
    EXPECT_TRUE(tv->epgButton()->text().startsWith(QStringLiteral("放送予定の番組(")));
    // Down to the first row, Up back to the button.
    ASSERT_GT(tv->guideList()->count(), 0);
    press(Qt::Key_Down);
    // This pointer is kept for two later checks: its action menu is opened, and the focus must
    // return to this same widget.
    QWidget* row0 = QApplication::focusWidget();
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(row0->property("rowIndex").toInt(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->property("rowIndex").toInt(), 1);
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_guide.png"));
    // The row's OK opens its action menu, whose first entry with the focus is live play.
    auto* tile = qobject_cast<search::SearchRowTile*>(row0);
    ASSERT_NE(tile, nullptr);
    // The focus is on row 1 by now, so the menu is opened directly on the tile of row 0 and not
    // with a key.
    tile->toggleTvMenu();
    QCoreApplication::processEvents();
    EXPECT_TRUE(tile->isTvMenuOpen());
    // The menu's rows are the row's entries in order, 200 wide, live play focused.
    {
        const RowMenu entries = tile->actionMenu();
        const auto rows = tile->actionMenuRows();
        ASSERT_EQ(rows.size(), entries.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->accessibleName(), ui::optionLabel(entries[i].option)) << i;
            EXPECT_EQ(rows[i]->width(), 200) << i;
            // This reads as an implication: an entry that is enabled needs an enabled row, and a
            // disabled entry is accepted either way.
            EXPECT_EQ(rows[i]->isEnabled() || !entries[i].enabled, true) << i;
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Live play exists in the menu of a channel row, not of a guide row, so the first row of
        // the list is a channel.
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), ui::optionLabel(O::showLive));
    }
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_action_menu.png"));
    // Back closes the open menu first.
    EXPECT_TRUE(s.handleBack());
    EXPECT_FALSE(tile->isTvMenuOpen());
    tv->epgButton()->setFocus();
    QCoreApplication::processEvents();
    press(Qt::Key_Up);
    EXPECT_TRUE(tv->searchBox()->hasFocus());
    // Right from "録画番組" to the first chip; Up from chip 0 to the chosen category.
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    EXPECT_TRUE(tv->contentButton()->hasFocus());
    press(Qt::Key_Right);
    // The first argument picks the filter column and the second the chip, counted from the top.
    // The column for false is the one in use while the guide category is selected.
    EXPECT_EQ(QApplication::focusWidget(), tv->filterNode(false, 0));
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), tv->filterNode(false, 1));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // The way to the chips led over the recorded button, yet Up returns to the guide button.
    // Passing over a category button with Right therefore doesn't select it; the selection in the
    // model decides.
    EXPECT_TRUE(tv->epgButton()->hasFocus());
    // Left from a chip goes back to the last focused row (row 0 took the focus back when its
    // menu closed).
    tv->filterNode(false, 2)->setFocus();
    QCoreApplication::processEvents();
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), row0);
    // The recorded category.
    tv->contentButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.model().selectedCategory(), search::ResultCategory::content);
    const int all = tv->recordedList()->count();
    EXPECT_EQ(all, int(s.model().recordedCount()));
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_recorded.png"));
    // The channel chip of the recorded column keeps only that channel's recordings.
    s.model().setContentChannelFilter(ChannelKey{1, 2, 3});
    tv->refresh();
    EXPECT_EQ(tv->recordedList()->count(), 0);
    // An empty filter brings back the full count, so the narrowing works on the view and loses no
    // recordings.
    s.model().setContentChannelFilter(std::nullopt);
    tv->refresh();
    EXPECT_EQ(tv->recordedList()->count(), all);
}

// The chip around a filter node's button.
template <class Chip>
Chip* chipOf(QWidget* face) {
    // Starts at the given widget itself and climbs through its parents, so it also works when the
    // face is the chip. It ends in null when no such chip encloses it, and the callers assert on
    // that.
    for (QWidget* w = face; w != nullptr; w = w->parentWidget())
        if (auto* chip = qobject_cast<Chip*>(w)) return chip;
    return nullptr;
}

TEST_F(SearchTvTest, TheFilterColumnNarrowsTheGuideList) {
    auto& s = openScreen();
    settleScreen();
    (void)s.model().searchItemsByKeyword(QStringLiteral("料理"));
    settleScreen();
    auto& m = s.model();
    auto* tv = s.tvLayout();
    ASSERT_TRUE(waitUntil([&] { return tv->searchBox()->hasFocus(); }, std::chrono::seconds(5)));
    press(Qt::Key_Down);
    ASSERT_EQ(m.selectedCategory(), search::ResultCategory::epg);
    // A filter change starts work in the model, and the layout shows the outcome after a refresh.
    // All three steps are needed before the list or the cache is compared.
    auto settleTv = [&] {
        settleScreen();
        tv->refresh();
        QCoreApplication::processEvents();
    };
    // Opens the chip at the given node and clicks the entry with the given index. An ASSERT in
    // here leaves just the lambda, so the checks after each call are what stop the test on a wrong
    // state.
    auto pick = [&](int node, int entry) {
        auto* chip = chipOf<search::SearchFilterChip>(tv->filterNode(false, node));
        ASSERT_NE(chip, nullptr) << node;
        // The remote: the chip's button takes the focus, OK opens its menu.
        ASSERT_TRUE(tv->filterFocusNode(false, node)->requestFocus());
        press(Qt::Key_Return);
        ASSERT_TRUE(chip->isMenuOpen()) << node;
        // Menu entries are found by object name, menuItem0 upwards, within the popup of this chip,
        // so items of another menu can't be hit.
        auto* item = chip->menuController()->popup()->findChild<QAbstractButton*>(
            QStringLiteral("menuItem%1").arg(entry));
        ASSERT_NE(item, nullptr) << node << "/" << entry;
        QTest::mouseClick(item, Qt::LeftButton);
        settleTv();
    };

    // A terrestrial channel in the channel filter.
    auto* channels = chipOf<search::SearchFilterChip>(tv->filterNode(false, 2));
    ASSERT_NE(channels, nullptr);
    // Entry 1 is picked next, so there must be at least two. Afterwards a channel filter is set,
    // which gives the change of wave something to clear.
    ASSERT_GE(channels->entries().size(), 2u);
    pick(2, 1);
    ASSERT_TRUE(m.epgChannelFilter().has_value());

    // BS: the channel filter is emptied, the list holds BS only, and the first BS channel
    // with hits is selected.
    auto* wave = chipOf<search::SearchFilterChip>(tv->filterNode(false, 0));
    ASSERT_NE(wave, nullptr);
    // The position of BS in the menu is looked up by its label, so the test doesn't rely on the
    // order of the waves.
    int bs = -1;
    for (std::size_t i = 0; i < wave->entries().size(); ++i)
        if (wave->entries()[i].text == QStringLiteral("ＢＳ")) bs = int(i);
    ASSERT_GE(bs, 0);
    pick(0, bs);
    EXPECT_EQ(m.epgWave(), search::BroadcastType::bs);
    EXPECT_FALSE(m.epgChannelFilter().has_value());
    EXPECT_EQ(m.selectedChannel(), m.firstKeyInBroadcastWithAnyResult(search::BroadcastType::bs));
    // Two empty optionals would also compare equal in the check above, so the selection must be
    // shown to hold a channel.
    ASSERT_TRUE(m.selectedChannel().has_value());
    const auto& cache = m.epgViewCache();
    ASSERT_GT(cache.items.size(), 0u);
    // Hits and channels mark BS in different fields, waveType for the one and source for the
    // other, both with the value 2.
    for (std::size_t i = 0; i < cache.items.size(); ++i)
        EXPECT_EQ(cache.items.at(i).waveType, 2) << i;
    for (const auto& c : cache.channels) EXPECT_EQ(c.source, 2) << c.id;
    // The list shows channel rows and guide rows together, so its count must be the sum of both
    // parts of the cache.
    EXPECT_EQ(tv->guideList()->count(), int(cache.channels.size() + cache.items.size()));

    // The day-time chip: "すべて" first, then the dates; 21:00 of the first day keeps what
    // runs at any point of that hour.
    auto* day = chipOf<search::SearchPickerChip>(tv->filterNode(false, 1));
    ASSERT_NE(day, nullptr);
    // Nine entries are "すべて" plus eight dates.
    ASSERT_EQ(day->entries().size(), 9u);
    EXPECT_EQ(day->entries()[0].text, QStringLiteral("すべて"));
    ASSERT_TRUE(tv->filterFocusNode(false, 1)->requestFocus());
    press(Qt::Key_Return);
    ASSERT_TRUE(day->isMenuOpen());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("pickerItem0"));
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_day_time_menu.png"));
    // Clicking a date doesn't set a filter yet. It opens the second menu with the times of that
    // day, which has a controller of its own.
    QTest::mouseClick(day->menuController()->popup()->findChild<QAbstractButton*>("pickerItem1"),
                      Qt::LeftButton);
    ASSERT_NE(day->submenuController(), nullptr);
    // The index of 21:00 is searched among the children of the first date and then used in the
    // object name of the item, so both must count alike.
    int slot = -1;
    for (std::size_t i = 0; i < day->entries()[1].children.size(); ++i)
        if (day->entries()[1].children[i].text == QStringLiteral("21:00")) slot = int(i);
    ASSERT_GE(slot, 0);
    QTest::mouseClick(day->submenuController()->popup()->findChild<QAbstractButton*>(
                          QStringLiteral("pickerSubItem%1").arg(slot)),
                      Qt::LeftButton);
    settleTv();
    const QDateTime nine = QDateTime(QDate(2026, 12, 21), QTime(21, 0), QTimeZone(9 * 3600));
    ASSERT_TRUE(m.epgDayTime().has_value());
    EXPECT_EQ(m.epgDayTime()->toMSecsSinceEpoch(), nine.toMSecsSinceEpoch());
    // The hits keep microseconds, so the start of the hour is scaled by 1000, and the hour itself
    // is 3,600,000,000.
    const qint64 from = nine.toMSecsSinceEpoch() * 1000;
    const qint64 to = from + 3600LL * 1000 * 1000;
    std::set<qint64> expected, kept;
    const auto all = m.epgResults();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& h = all.at(i);
        // The expected ids are worked out from the unfiltered results, apart from the cache. Both
        // comparisons are strict: a programme from 20:30 to 21:10 is in, but one that ends exactly
        // at 21:00 or starts at 22:00 is out.
        if (h.waveType == 2 && h.start < to && h.end > from) expected.insert(h.id);
    }
    for (std::size_t i = 0; i < m.epgViewCache().items.size(); ++i)
        kept.insert(m.epgViewCache().items.at(i).id);
    EXPECT_EQ(kept, expected);
    // Two empty sets would be equal too, so at least one programme has to remain for the
    // comparison to mean anything.
    EXPECT_FALSE(kept.empty());
    // A channel whose present programme ended before 21:00 must be gone. One without a valid end
    // can't be judged and is allowed to stay.
    for (const auto& c : m.epgViewCache().channels)
        EXPECT_FALSE(c.end_time.isValid() && c.end_time < nine) << c.id;
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_filtered.png"));
    // "すべて" clears the hour again.
    day = chipOf<search::SearchPickerChip>(tv->filterNode(false, 1));
    ASSERT_TRUE(tv->filterFocusNode(false, 1)->requestFocus());
    press(Qt::Key_Return);
    ASSERT_TRUE(day->isMenuOpen());
    // The focus starts on the first entry when the menu opens, so a second OK chooses "すべて"
    // without any arrow key.
    press(Qt::Key_Return);
    settleTv();
    EXPECT_FALSE(m.epgDayTime().has_value());

    // Down on a category whose list is empty keeps the focus there.
    m.setEpgChannelFilter(ChannelKey{1, 2, 3});
    settleTv();
    ASSERT_EQ(tv->guideList()->count(), 0);
    // The focus is requested through the node of the button and not by setFocus(), and the request
    // reports whether it succeeded.
    ASSERT_TRUE(tv->epgButtonNode()->requestFocus());
    press(Qt::Key_Down);
    EXPECT_TRUE(tv->epgButton()->hasFocus());
    // Left from a chip, with no row on screen, goes to the chosen category.
    ASSERT_TRUE(tv->filterFocusNode(false, 3)->requestFocus());
    press(Qt::Key_Left);
    EXPECT_TRUE(tv->epgButton()->hasFocus());
    // The catcher under the chips hands the focus to the genre chip; Down there stays.
    ASSERT_TRUE(tv->filterFocusNode(false, 4)->requestFocus());
    QCoreApplication::processEvents();
    EXPECT_TRUE(tv->filterFocusNode(false, 3)->hasFocus());
    press(Qt::Key_Down);
    EXPECT_TRUE(tv->filterFocusNode(false, 3)->hasFocus());
}

TEST_F(SearchTvTest, ASearchWithoutHitsShowsTheSuggestionView) {
    // The simulated chat service returns a fixed answer. The part after the bracketed marker is
    // split at the comma and becomes the two buttons checked below.
    chatRules({answer(vendorsim::kAlternativesMarker,
                      QStringLiteral("[出力キーワード]ニュース,旅番組"))});
    auto& s = openScreen();
    settleScreen();
    (void)s.model().searchItemsByKeyword(QStringLiteral("ありえないことば"), std::nullopt, true);
    settleScreen();
    auto* tv = s.tvLayout();
    // The suggestions arrive after the search itself is done, so the wait refreshes the layout on
    // each try instead of looking at it once.
    ASSERT_TRUE(waitUntil(
        [&] {
            tv->refresh();
            return tv->suggestionView()->isVisible();
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(tv->epgButton()->isVisible());
    auto* pills = tv->suggestionView()->findChild<search::VerticalChoiceButtons*>();
    ASSERT_NE(pills, nullptr);
    // The marker in front of the answer must not show up in the first choice, and the order of the
    // answer is kept.
    EXPECT_EQ(pills->choices(), (QStringList{"ニュース", "旅番組"}));
    ASSERT_TRUE(s.grab().save(outputDir() + "/search_tv_suggestion.png"));
    // The search box's Down goes to the first keyword; OK on it searches it.
    ASSERT_TRUE(tv->searchFieldNode()->requestFocus());
    press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), pills->buttons()[0]);
    press(Qt::Key_Up);
    EXPECT_TRUE(tv->searchBox()->hasFocus());
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // OK on a suggestion starts a normal search with that word, so the keyword of the model
    // changes some time after the key.
    ASSERT_TRUE(waitUntil([&] { return s.model().keyword() == QStringLiteral("ニュース"); },
                          std::chrono::seconds(10)));
    settleScreen();
    tv->refresh();
    // The new search has hits, so the layout switches back from the suggestions to the category
    // buttons.
    EXPECT_FALSE(tv->suggestionView()->isVisible());
    EXPECT_TRUE(tv->epgButton()->isVisible());
}

TEST_F(SearchTvTest, TheTextEntrySearchesWhatWasTypedAndASecondOkDoesNothing) {
    auto& s = openScreen();
    settleScreen();
    auto* tv = s.tvLayout();
    ASSERT_TRUE(waitUntil([&] { return tv->searchBox()->hasFocus(); }, std::chrono::seconds(5)));
    // The fake device now keeps the reply callback instead of answering at once. This leaves the
    // text entry open for as long as the test needs.
    device.holdTvInput = true;
    press(Qt::Key_Return);
    ASSERT_TRUE(device.pendingTvInput);
    // A second OK while the entry is open opens nothing.
    press(Qt::Key_Return);
    // The fake records the calls it receives, so counting the openTvInput calls shows whether the
    // second OK opened another entry.
    int opened = 0;
    for (const auto& c : device.calls) opened += c.method == QStringLiteral("openTvInput");
    EXPECT_LE(opened, 1);
    host::TvInputReply reply;
    reply.text = QStringLiteral("ドラマ");
    // Calling the kept callback plays the part of the user confirming the text. The search must
    // follow from the reply alone, without another key.
    device.pendingTvInput(reply);
    ASSERT_TRUE(waitUntil([&] { return s.model().keyword() == QStringLiteral("ドラマ"); },
                          std::chrono::seconds(10)));
    settleScreen();
    // The typed text also has to appear in the field of the layout, not just in the model.
    EXPECT_EQ(tv->field()->text(), QStringLiteral("ドラマ"));
}

TEST_F(SearchTvTest, TheScreenScopeTakesNoFocusWhileTheSearchBoxHasIt) {
    auto& s = openScreen();
    settleScreen();
    (void)s.model().searchItemsByKeyword(QStringLiteral("ニュース"));
    settleScreen();
    auto* tv = s.tvLayout();
    ASSERT_NE(tv, nullptr);
    // This local name hides the scope member of the fixture: in this test, scope means the focus
    // node of the screen.
    FocusNode* scope = tv->screenScopeNode();
    ASSERT_NE(scope, nullptr);
    // Something beside the screen, where the focus goes when it leaves the screen.
    auto* outside = new QPushButton(QStringLiteral("outside"), &s);
    outside->setGeometry(0, 0, 10, 10);
    outside->show();
    // Goes through the widgets that directional focus would consider and tells whether any of them
    // lies inside the TV layout. The button outside is a candidate as well, but doesn't count.
    const auto landsInScreen = [&] {
        for (QWidget* w : focus::candidates(&s))
            if (tv->isAncestorOf(w)) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return tv->searchBox()->hasFocus(); }, std::chrono::seconds(5)));
    // While the search box has the focus: no focus for the scope, traversal passes it by, and
    // the box keeps the focus when something asks the scope for it.
    EXPECT_FALSE(scope->canRequestFocus());
    EXPECT_TRUE(scope->skipTraversal());
    EXPECT_FALSE(landsInScreen());
    // A refused request has to return false and must not take the focus from the box on the way.
    EXPECT_FALSE(scope->requestFocus());
    EXPECT_TRUE(tv->searchBox()->hasFocus());
    // The keys the box leaves alone pass on: the box keeps the focus.
    for (int key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
        press(key);
        EXPECT_TRUE(tv->searchBox()->hasFocus()) << key;
    }
    // Down to the category: the scope is open again.
    press(Qt::Key_Down);
    ASSERT_TRUE(tv->epgButton()->hasFocus());
    // The scope is closed only by the focus of the search box, so moving to a category button must
    // reopen it for requests and for traversal.
    EXPECT_TRUE(scope->canRequestFocus());
    EXPECT_FALSE(scope->skipTraversal());
    EXPECT_TRUE(landsInScreen());
    // Down to a row; the focus leaves the screen and the scope brings it back to that row.
    press(Qt::Key_Down);
    QWidget* row = QApplication::focusWidget();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->property("rowIndex").toInt(), 0);
    outside->setFocus();
    QCoreApplication::processEvents();
    // The scope remembers which of its widgets had the focus last. The request therefore ends on
    // row 0 and not on the first widget of the layout.
    EXPECT_TRUE(scope->requestFocus());
    EXPECT_EQ(QApplication::focusWidget(), row);
    // Up twice: the search box again, and the scope is closed again.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    ASSERT_TRUE(tv->searchBox()->hasFocus());
    EXPECT_FALSE(scope->canRequestFocus());
    EXPECT_TRUE(scope->skipTraversal());
    // Leaving the box for something outside opens the scope, which lands on the box again.
    outside->setFocus();
    QCoreApplication::processEvents();
    // The box has lost the focus to the outside button, which is enough to open the scope, though
    // nothing inside the layout was focused in between.
    EXPECT_TRUE(scope->canRequestFocus());
    EXPECT_FALSE(scope->skipTraversal());
    // The box was the last widget with the focus, so the scope returns to it.
    EXPECT_TRUE(scope->requestFocus());
    EXPECT_TRUE(tv->searchBox()->hasFocus());
}

}  // namespace
}  // namespace korvane::test
