// The grid guide as a person uses it, on the offscreen platform: what it shows by load
// phase, where cells go, the visible time, menus, marks, arrow keys and screenshots.

#include "guide/program_guide_view.h"
#include "core/app_preferences.h"
#include "core/resource_converter.h"
#include "guide/guide_layout.h"
#include "guide/program_card.h"
#include "guide_fixture.h"
#include "reservations/guide_reservation.h"
#include "reservations/reservations_providers.h"
#include "store/store_providers.h"
#include "ui/active_menu.h"
#include "ui/dialog_overlay.h"
#include "ui/menu_anchor.h"
#include "ui/top_overlay_toast.h"
#include "ui/ui_test_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace korvane;
using namespace korvane::guide;
using namespace korvane::test;
using dovur::v1::X_ScheduledRecordingItem;

namespace {

// Drives the guide from its pure layout and menu functions up to a live view over a test store.
// programme() and reservationOf() build matching pairs of programme and reservation for the
// function tests and for marks in the grid. GuideViewTest fills the store with programmes around a
// fixed time; its open() builds the view with a clock that reads the fixture's now, waits for the
// terrestrial load and then switches wave if asked. Tests send keys to the focused widget or call
// the view, then read the view's state or the providers in the shared scope. RecordingOpeners
// closes the loop by adding the reservation a dialog would have made, which the cards then show.
store::VideoEPGInfoEntity programme(QDateTime start, QDateTime end, qint64 event = 1) {
    store::VideoEPGInfoEntity p;
    p.eventId = event;
    p.title = QStringLiteral("番組");
    // An invalid time leaves the field unset instead of storing an invalid date; the card test
    // uses this for a programme without any times.
    if (start.isValid()) p.scheduledStartTimeCache = start;
    if (end.isValid()) p.scheduledEndTimeCache = end;
    store::VideoKRStreamPropEntity s;
    s.krNetworkId = 4;
    s.krTsId = 201;
    s.krServiceId = 101;
    p.stream = s;
    // The times are stored twice, in the cached fields and in the detail. The reservation test
    // later removes the detail alone.
    store::VideoEPGBasePropEntity d;
    if (start.isValid()) d.scheduledStartTime = start;
    if (end.isValid()) d.scheduledEndTime = end;
    p.epgBase = d;
    return p;
}

// Copies network, transport stream, service and event from the programme, the ids by which the two
// belong together. A programme on another channel needs its stream ids changed before it is passed
// in.
X_ScheduledRecordingItem reservationOf(const store::VideoEPGInfoEntity& p, qint64 id,
                                       dovur::v1::DMS_X_SRS_STATE state, int repeat = 0) {
    X_ScheduledRecordingItem r;
    r.set_id(static_cast<uint32_t>(id));
    r.set_networkid(static_cast<uint32_t>(p.stream->krNetworkId));
    r.set_tsid(static_cast<uint32_t>(p.stream->krTsId));
    r.set_serviceid(static_cast<uint32_t>(p.stream->krServiceId));
    r.set_eventid(static_cast<uint32_t>(p.eventId));
    r.set_state(state);
    r.set_repeat(static_cast<uint32_t>(repeat));
    return r;
}

// Records what the guide asked to open.
class RecordingOpeners final : public GuideOpeners {
  public:
    Future<bool> showReserveRegisterDialog(QWidget*, ProviderScope& scope,
                                           const ReserveDialogRequest& request) override {
        dialogs.append(request);
        // The dialog registers the reservation: the list now holds it.
        auto& list = scope.read(scheduledRecordItemsProvider);
        // Works on a copy and sets it back, so that the change goes through the provider and its
        // followers hear of it.
        auto items = list.value();
        auto item = request.reserveItem;
        // A fixed id that the marks test looks for later, in the event sets and in the overlap
        // ids.
        item.set_id(900);
        items.append(item);
        list.set(items);
        Promise<bool> p;
        p.resolve(true);
        return p.future();
    }
    // Notes the id and reports 0 at once. The reservation list is left alone, so a card's marks do
    // not change through this call.
    Future<qint64> deleteRecord(ProviderScope&, const QString&, qint64 id) override {
        deleted.append(id);
        Promise<qint64> p;
        p.resolve(0);
        return p.future();
    }
    void openVideoPlayer(ProviderScope&, const OpenPlayerRequest& request) override {
        opened.append(request);
    }
    QList<ReserveDialogRequest> dialogs;
    QList<qint64> deleted;
    QList<OpenPlayerRequest> opened;
};

class GuideViewTest : public GuideStoreTest {
  protected:
    void SetUp() override {
        GuideStoreTest::SetUp();
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        // The guide's clock reads this field on each call, so a test can move the time on by
        // assigning to it, before or after open().
        now = jst(20, 40);
        // BS: three channels; a few programmes around now.
        addChannel("101", 4, 101, "ＢＳテスト１");
        addChannel("102", 4, 102, "ＢＳテスト２");
        addChannel("103", 4, 103, "ＢＳテスト３");
        addChannel("011", 32736, 1024, "地上テスト");
        addChannel("301", 7, 301, "ＣＳテスト");
        // Event ids show the channel: 1 to 4 on 101, 10 to 13 on 102, 20 to 22 on 103, 30
        // terrestrial, 40 CS. The last number of jst() is the day, needed for the programmes that
        // end after midnight. Channel 103 has nothing between 20:35 and 22:00, and the view tests
        // count on these exact times.
        addEvent(4, 101, 1, jst(20, 0), jst(21, 0), "ニュース");
        addEvent(4, 101, 2, jst(21, 0), jst(21, 5), "天気");  // a short one
        addEvent(4, 101, 3, jst(21, 5), jst(23, 0), "映画　長いタイトルの作品 その一");
        addEvent(4, 102, 10, jst(20, 0), jst(20, 30), "終わった番組");
        addEvent(4, 101, 4, jst(23, 0), jst(0, 0, 0, 28), "深夜ニュース");
        addEvent(4, 102, 11, jst(20, 30), jst(21, 30), "ドラマ");
        addEvent(4, 102, 13, jst(21, 30), jst(23, 30), "音楽");
        addEvent(4, 102, 12, jst(23, 30), jst(0, 30, 0, 28), "アニメ");
        addEvent(4, 103, 20, jst(20, 0), jst(20, 35), "終わった");
        addEvent(4, 103, 21, jst(22, 0), jst(23, 0), "スポーツ");
        addEvent(4, 103, 22, jst(23, 0), jst(23, 45), "短いニュース");
        addEvent(32736, 1024, 30, jst(20, 0), jst(22, 0), "地上の番組");
        addEvent(7, 301, 40, jst(20, 30), jst(21, 45), "ＣＳの番組");
    }
    void TearDown() override {
        // The view was built on the window and the scope, so it is destroyed before either of
        // them, and all three before the store closes.
        view.reset();
        window.reset();
        scope.reset();
        GuideStoreTest::TearDown();
    }
    // Builds the view and returns when the wanted wave is loaded. The old scope is replaced first,
    // so a test that opens twice must reset the view, the window and the scope itself.
    void open(int w, int h, double r, ChannelType wave = ChannelType::bs) {
        scope = std::make_unique<ProviderScope>();
        auto o = options();
        // The loader options are set before the view exists, because building the view starts the
        // first load.
        scope->read(guideLoaderOptionsProvider).set(o);
        // Let the first load finish at once.
        window = makeWindow(w, h);
        openers = std::make_shared<RecordingOpeners>();
        ProgramGuideView::Options vo;
        vo.clock = [this] { return now; };
        // An hour between refreshes keeps the timer out of the test; a test that changes the time
        // calls refreshNow(). The short wait interval lets a waiting scroll finish soon.
        vo.refreshIntervalMs = 3600000;
        vo.waitIntervalMs = 10;
        vo.sizeRatio = r;
        view =
            std::make_unique<ProgramGuideView>(*scope, openers, nullptr, nullptr, vo, window.get());
        view->resize(w, h);
        view->show();
        // The view starts on the terrestrial wave whatever was asked for. Its load is awaited
        // first, so the switch below does not cut into it.
        ASSERT_TRUE(waitUntil([&] {
            const auto& l = scope->read(epgGroupProvider, ChannelType::tr);
            return !l.isRunning() && l.value().phase >= EPGLoadPhase::fullyLoaded;
        }));
        if (wave != ChannelType::tr) {
            view->switchWave(wave);
            ASSERT_TRUE(waitUntil([&] {
                return scope->read(epgGroupProvider, wave).value().phase ==
                       EPGLoadPhase::fullyLoaded;
            }));
        }
        QApplication::processEvents();
    }
    // Sends the key to the widget that really has the focus, so a focus lost by an earlier step
    // fails here.
    void key(int k) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, Qt::Key(k));
        QApplication::processEvents();
    }
    // The focus key of a programme of column `column`.
    QString keyOf(int column, qint64 event) const {
        // Placeholders hold no programme and are passed over before the event id is read. An event
        // that is not in the column gives an empty key.
        const auto& g = view->state().groups[column];
        for (const auto& i : g.items)
            if (!i.isPlaceholder() && i.program->eventId == event)
                return programFocusKey(columnKey(g.channel), *i.program);
        return {};
    }
    // Gives the event id for a programme card. On a placeholder there is no card, and the whole
    // focus key comes back instead.
    QString focusedEvent() const {
        auto* card = view->focusedCard();
        return card ? QString::number(card->inputs().program.eventId) : view->focusedKey();
    }
    void shot(const QString& name) {
        QApplication::processEvents();
        QTest::qWait(150);  // the overlay's growth
        const QString path =
            outputDir() + QStringLiteral("/guide_") + name + QStringLiteral(".png");
        QDir().mkpath(outputDir());
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProgramGuideView> view;
    std::shared_ptr<RecordingOpeners> openers;
};

}  // namespace

TEST(GuideLayout, SlotsComeFromTheTimesAlone) {
    const QDateTime base = jst(10, 0);
    EPGChannelGroup g;
    g.channel.channel_id = "1";
    g.channel.service_id = 8;
    auto add = [&](QDateTime b, QDateTime e, qint64 id) {
        g.items.append(EPGProgramItem::real(programme(b, e, id), base));
    };
    add(jst(9, 30), jst(10, 30), 1);       // began before the base
    add(jst(10, 30), jst(10, 30, 20), 2);  // 20 s
    add(jst(10, 31), jst(11, 0, 59), 3);   // 29 min 59 s
    add(jst(11, 0, 59), jst(12, 0), 4);    // the last: stretched to the window's end
    // Heights are whole minutes times 5 times this ratio, so one minute is 4.15 high here.
    const double r = 0.83;
    const GuideColumnLayout l = layoutColumn(g, base, r);
    ASSERT_EQ(l.cells.size(), 4);
    EXPECT_DOUBLE_EQ(l.cells[0].top, 0);
    // The half hour before the base is cut off: of 9:30 to 10:30 only 30 minutes count, 124.5
    // high.
    EXPECT_DOUBLE_EQ(l.cells[0].box, 30 * 5 * r);
    // 20 seconds would be no whole minute at all; a cell is at least one minute high.
    EXPECT_DOUBLE_EQ(l.cells[1].box, 5 * r);
    // The odd seconds are dropped: 29 min 59 s counts as 29 minutes, and 29 times 5 is 145.
    EXPECT_DOUBLE_EQ(l.cells[2].box, 145 * r);
    EXPECT_DOUBLE_EQ(l.cells[2].top, 31 * 5 * r);  // placed by its own start, not by the sum
    EXPECT_DOUBLE_EQ(l.cells[3].top, 60 * 5 * r);
    // 59 whole minutes, then the stretch from 12:00 to the window's end.
    EXPECT_NEAR(l.cells[3].slot, (59 + 8 * 24 * 60 - 120) * 5 * r, 1e-6);
    EXPECT_NEAR(l.bottom, (60 + 59 + 8 * 24 * 60 - 120) * 5 * r, 1e-6);
}

TEST(GuideLayout, CardPartsByHeight) {
    struct Case {
        double h, r;
        bool content, overlay, title;
        int lines;
    };
    // Pairs of heights on both sides of each limit: content needs more than 30, the overlay is for
    // cards below 60, the title needs more than 76.2 and its second line more than 120.4. The
    // limits grow with the ratio: at 0.83 a height of about 63.2 still has no title.
    const Case cases[] = {
        {30, 1, false, true, false, 0},
        {30.5, 1, true, true, false, 0},
        {60, 1, true, false, false, 0},
        {59.9, 1, true, true, false, 0},
        {76.2, 1, true, false, false, 0},
        {76.3, 1, true, false, true, 1},
        {120.4, 1, true, false, true, 1},
        {120.5, 1, true, false, true, 2},
        {76.2 * 0.83, 0.83, true, false, false, 0},
        {120.4 * 0.83 + 0.1, 0.83, true, false, true, 2},
    };
    for (const Case& c : cases) {
        const CardParts p = cardParts(c.h, c.r);
        EXPECT_EQ(p.content, c.content) << c.h;
        EXPECT_EQ(p.overlay, c.overlay) << c.h;
        EXPECT_EQ(p.title, c.title) << c.h;
        EXPECT_EQ(p.titleLines, c.lines) << c.h;
    }
    // No times at all: starts now and lasts a minute, 5 r high.
    const QDateTime now = jst(10, 10);
    const CardLook l = cardLook(programme({}, {}), now, jst(10, 0), 1, std::nullopt, false);
    EXPECT_DOUBLE_EQ(l.h, 5);
    // Began before the window: measured and labelled from the window start.
    const CardLook early =
        cardLook(programme(jst(9, 45), jst(10, 30)), now, jst(10, 0), 1, std::nullopt, false);
    EXPECT_EQ(early.minute, "00");
    // 10:00 to 10:30 is 30 minutes, so 150 high; measured from 9:45 it would be 225.
    EXPECT_DOUBLE_EQ(early.h, 150);
}

TEST(GuideCard, MenuEntriesByState) {
    using O = ui::PopupMenuOption;
    const QDateTime now = jst(21, 0);
    const auto onAir = programme(jst(20, 30), jst(21, 30));
    const auto future = programme(jst(22, 0), jst(23, 0));
    struct Case {
        store::VideoEPGInfoEntity p;
        std::optional<X_ScheduledRecordingItem> r;
        QList<O> expected;
    };
    // The state of the reservation outweighs the time: one that is preparing offers to stop
    // although the programme starts an hour later. Watching live is offered for the programme on
    // air alone.
    const Case cases[] = {
        {onAir,
         reservationOf(onAir, 1, dovur::v1::DMS_X_SRS_STATE_RUNNING),
         {O::showLive, O::stopRecording, O::showProgramDetails}},
        {onAir, std::nullopt, {O::showLive, O::startRecording, O::showProgramDetails}},
        {future,
         reservationOf(future, 2, dovur::v1::DMS_X_SRS_STATE_IDLE),
         {O::editReservation, O::showProgramDetails}},
        {future, std::nullopt, {O::createReservation, O::showProgramDetails}},
        {future,
         reservationOf(future, 3, dovur::v1::DMS_X_SRS_STATE_PREPARING),
         {O::stopRecording, O::showProgramDetails}},
    };
    for (const Case& c : cases) {
        QList<O> got;
        const auto entries = programMenuEntries(cardLook(c.p, now, jst(20, 0), 1, c.r, false));
        for (const auto& e : entries) got.append(e.option);
        EXPECT_EQ(got, c.expected);
        // A divider separates an entry from the next one, so the last entry must not have one.
        EXPECT_FALSE(entries.last().divider);
    }
}

TEST(GuideCard, RecordMapAndNewReservation) {
    auto p = programme(jst(22, 0), jst(22, 45));
    // With no event id of its own, the programme is known only by its present-event id, which has
    // to reach the origin stream.
    p.eventId = 0;
    p.stream->krPresentEventId = 555;
    p.waveType = 2;
    const QVariantMap m = toProgramDataForRecord(p, {{"ts_id", 201}, {"channel_id", "101"}});
    const auto origin = m.value("origin").value<dovur::v1::VideoBroadcastProp>();
    EXPECT_EQ(origin.stream().krpresenteventid(), 555u);
    EXPECT_EQ(m.value("channel_id").toString(), "101");
    const auto fresh =
        reservations::newGuideReservation(p, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 1);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->start, jst(22, 0));
    EXPECT_EQ(fresh->durationSec, 45 * 60);
    // The source follows from the wave type 2 set above, not from the channel map.
    EXPECT_EQ(fresh->item.inputsource(), dovur::v1::DMS_X_SRS_SOURCE_BS);
    EXPECT_EQ(fresh->item.usecloudstorage(), 1);
    // Without detail times there is nothing to reserve (not 0 s from now).
    p.epgBase.reset();
    EXPECT_FALSE(reservations::newGuideReservation(p, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0));
}

TEST(GuideCard, LiveAddressOnlyOverHttpOnTheTuner) {
    struct Case {
        QString uri, expected;
    };
    const QString tuner = "http://192.168.1.20:8000";
    // An accepted address keeps its host and port, even when the port is not the tuner's, while
    // its path is replaced by the playlist's. Another scheme, another host or no address gives an
    // empty string.
    const Case cases[] = {
        {"http://192.168.1.20:8000/live/ch1",
         "http://192.168.1.20:8000/static/default_live/master.m3u8"},
        {"http://127.0.0.1:39000/live/ch1",
         "http://127.0.0.1:39000/static/default_live/master.m3u8"},
        {"https://192.168.1.20:8000/live", ""},
        {"file:///etc/passwd", ""},
        {"http://evil.example:8000/live", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(livePlaylistAddress(c.uri, tuner), c.expected) << c.uri.toStdString();
}

TEST_F(GuideViewTest, VisibleTimeAndScrolling) {
    open(1600, 1000, 1, ChannelType::tr);
    const QDateTime base = view->baseTime();
    EXPECT_EQ(base, jst(20, 0));
    view->setVerticalOffset(0);
    // The visible time is read 100 below the middle of the view: at offset 0 that is 500 + 100 =
    // 600, and at 5 a minute 120 minutes after the base.
    EXPECT_EQ(view->visibleTime(), base.addSecs(120 * 60));
    view->scrollToTime(base.addSecs(30 * 60));
    // 30 minutes lie at 150, above the middle of the first screen; 150 - 500 is negative and is
    // held at 0.
    EXPECT_DOUBLE_EQ(view->verticalOffset(), 0);
    view->scrollToTime(base.addSecs(120 * 60));
    // 120 minutes lie at 600, and 600 - 500 puts them in the middle. The visible time is then (100
    // + 600) / 5 = 140 minutes, 20 later than the time scrolled to.
    EXPECT_DOUBLE_EQ(view->verticalOffset(), 100);
    EXPECT_EQ(view->visibleTime(), base.addSecs(140 * 60));
    // Offsets are real numbers.
    view->setVerticalOffset(12.5);
    EXPECT_DOUBLE_EQ(view->verticalOffset(), 12.5);
}

TEST_F(GuideViewTest, PhasesShowSpinnerMessageOrGrid) {
    open(1600, 1000, 1, ChannelType::tr);
    EXPECT_TRUE(view->table()->isVisible());
    EXPECT_FALSE(view->progressIndicator()->isVisible());
    // A wave without channels of its own in the saved list: the loader's message.
    saved = {QVariantMap{{"channel_id", "999"}, {"network_id", 7}}};
    view->switchWave(ChannelType::cs);
    ASSERT_TRUE(waitUntil([&] {
        return scope->read(epgGroupProvider, ChannelType::cs).value().phase == EPGLoadPhase::empty;
    }));
    QApplication::processEvents();
    EXPECT_FALSE(view->table()->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(view->messageLabel())->text(), kNoGuideData);
}

TEST_F(GuideViewTest, DateMenuOverNewYearAndLoadingToast) {
    // Changed before open(), because the view takes its base time and its dates from the clock.
    now = jst(20, 40, 0, 29);  // 29 December
    open(1920, 1080, 1, ChannelType::tr);
    view->dateButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->dateMenu()->isOpen());
    QStringList labels;
    for (QWidget* item : view->dateMenu()->popup()->items())
        labels << item->findChild<QLabel*>("menuLabel")->text();
    // Eight days starting with today, with the month and the weekday carried over the turn of the
    // year.
    EXPECT_EQ(labels, QStringList({"12/29 (火)", "12/30 (水)", "12/31 (木)", "1/1 (金)", "1/2 (土)",
                                   "1/3 (日)", "1/4 (月)", "1/5 (火)"}));
    // Opening the wave menu closes the date menu first.
    view->waveButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(view->waveMenu()->isOpen());
    EXPECT_FALSE(view->dateMenu()->isOpen());
    view->waveMenu()->close();
}

TEST_F(GuideViewTest, JumpBeyondWhatIsLoadedSaysSoAndWaveSwitchWaits) {
    open(1920, 1080, 1, ChannelType::tr);
    auto& bs = scope->read(epgGroupProvider, ChannelType::bs);
    // Set before the switch that starts the BS load, so the load stays in its background phase for
    // as long as the test needs.
    bs.setBlockPauseForTests(100000);  // BS stops after its first block
    view->scrollToTime(jst(23, 30, 0, 27));
    const double before = view->verticalOffset();
    // 23:30 is 210 minutes after the base: 1050 less half the height of 1080 gives 510.
    EXPECT_DOUBLE_EQ(before, 210 * 5 - 540);
    view->switchWave(ChannelType::bs);
    ASSERT_TRUE(waitUntil([&] { return bs.value().phase == EPGLoadPhase::backgroundLoading; }));
    QApplication::processEvents();
    EXPECT_EQ(bs.value().loadedUntil, jst(23, 0));
    // BS is loaded up to 23:00 and the position carried over from the other wave lies at 23:30, so
    // the view cannot go there yet.
    EXPECT_TRUE(view->isWaiting());  // scrolled to now, waiting for v
    const double atNow = view->verticalOffset();
    // A time on the 29th is far past the loaded part. The jump is refused with a toast and the
    // offset must not move.
    view->jumpToTime(jst(10, 0, 0, 29));
    QApplication::processEvents();
    const auto toasts = ui::activeToasts(view.get());
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last()->message(), "まだロード中です");
    EXPECT_DOUBLE_EQ(view->verticalOffset(), atNow);
    // Lets the remaining blocks load, after which the waiting scroll is carried out.
    bs.setBlockPauseForTests(0);
    ASSERT_TRUE(waitUntil([&] { return !view->isWaiting(); }));
    // Back where it was, and switching on and back again keeps it there.
    EXPECT_DOUBLE_EQ(view->verticalOffset(), before);
    view->switchWave(ChannelType::tr);
    ASSERT_TRUE(waitUntil([&] { return view->table()->isVisible() && !view->isWaiting(); }));
    QApplication::processEvents();
    view->switchWave(ChannelType::bs);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->verticalOffset(), before);
}

TEST_F(GuideViewTest, ArrowKeysMoveByTimeAndColumn) {
    EditionScope tv(EditionScope::tv());
    now = jst(20, 40);
    open(1920, 1080, 1, ChannelType::bs);
    // The first programme got the focus once.
    EXPECT_EQ(focusedEvent(), "1");
    // Later that evening: what ended before 23:50 cannot take focus.
    ASSERT_TRUE(view->focusKey(keyOf(0, 4)));
    now = jst(23, 50);
    view->refreshNow();
    view->scrollToTime(jst(23, 20));
    // 23:20 lies at 1000, so the offset is 460. The visible time is read at 460 + 640 = 1100,
    // which is 220 minutes after the base.
    ASSERT_EQ(view->visibleTime(), jst(23, 40));
    key(Qt::Key_Right);  // the neighbour's cell at 23:40
    // Event 12 runs from 23:30 to 0:30 and so covers the visible time of 23:40. Sideways moves go
    // by that time, not by the start of the cell being left.
    EXPECT_EQ(focusedEvent(), "12");
    key(Qt::Key_Right);  // 23:00-23:45 has ended: the placeholder after it
    EXPECT_TRUE(view->focusedKey().startsWith("103_103|ph|")) << view->focusedKey().toStdString();
    key(Qt::Key_Right);  // the last column: nothing
    EXPECT_TRUE(view->focusedKey().startsWith("103_103|ph|"));
    key(Qt::Key_Left);
    EXPECT_EQ(focusedEvent(), "12");
    // The cell above is event 13, which ended at 23:30.
    key(Qt::Key_Up);  // onto an ended programme: the focus stays
    EXPECT_EQ(focusedEvent(), "12");
    key(Qt::Key_Left);
    EXPECT_EQ(focusedEvent(), "4");
    const double before = view->verticalOffset();
    key(Qt::Key_Down);  // 0:00-1:00 is partly in view: no scroll
    EXPECT_TRUE(view->focusedKey().startsWith("101_101|ph|"));
    EXPECT_DOUBLE_EQ(view->verticalOffset(), before);
    key(Qt::Key_Down);  // 1:00 lies below the view: its start goes to the middle
    // 1:00 is 300 minutes after the base, so 1500 - 490 = 1010. Moving by key centres in the
    // height less 100, whereas scrollToTime() uses the full height.
    EXPECT_DOUBLE_EQ(view->verticalOffset(), 300 * 5 - (1080 - 100) / 2.0);
    // The focus survives a publish (a present-programme patch of another column).
    QPointer<QWidget> cell = view->focusedCell();
    const QString focused = view->focusedKey();
    const quint64 rev = view->state().revision;
    store::VideoEPGInfoEntity present = programme(jst(23, 45), jst(23, 55), 99);
    // programme() builds channel 101; the patch must land in a column other than the focused one.
    present.stream->krServiceId = 103;
    present.title = QStringLiteral("差し替え");
    scope->read(epgGroupProvider, ChannelType::bs).applyPresentInfos({present});
    // The patch is published later, so the test waits for a new revision before it looks at the
    // focus.
    ASSERT_TRUE(waitUntil([&] { return view->state().revision != rev; }));
    QApplication::processEvents();
    EXPECT_EQ(view->focusedCell(), cell.data());
    EXPECT_EQ(view->focusedKey(), focused);
    EXPECT_TRUE(cell && cell->hasFocus());
}

TEST_F(GuideViewTest, OverlayMenuAndReservationMarks) {
    EditionScope tv(EditionScope::tv());
    open(1920, 1080, 1, ChannelType::bs);
    key(Qt::Key_Down);  // the five-minute weather
    ProgramCard* card = view->focusedCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->inputs().program.eventId, 2);
    // Five minutes are 25 high at ratio 1, below the limit of 60, so the focused card shows its
    // text in an overlay.
    ASSERT_TRUE(waitUntil([&] { return card->overlay() != nullptr; }));
    auto* overlay = card->overlay();
    // Ends the growth at once; the height would otherwise depend on when it was read.
    overlay->finishAnimation();
    EXPECT_EQ(overlay->height(), 120);
    EXPECT_EQ(overlay->width(), card->width());
    EXPECT_EQ(overlay->mapToGlobal(QPoint(0, 0)).x(), card->mapToGlobal(QPoint(0, 0)).x());
    shot("bs_r1_overlay");

    // The menu of a future programme, then the reservation it makes shows as reserved.
    key(Qt::Key_Down);
    // Fetched again, because the focus has moved to another card and the old pointer still means
    // the weather.
    card = view->focusedCard();
    ASSERT_EQ(card->inputs().program.eventId, 3);
    EXPECT_EQ(card->menuOptions(),
              QList<ui::PopupMenuOption>({ui::PopupMenuOption::createReservation,
                                          ui::PopupMenuOption::showProgramDetails}));
    key(Qt::Key_Return);
    ASSERT_TRUE(card->isMenuOpen());
    // While the menu is open, the provider names the programme it belongs to by its focus key.
    EXPECT_EQ(scope->read(showActionProgramProvider).value(), view->focusedKey());
    shot("bs_r1_menu");
    card->choose(ui::PopupMenuOption::createReservation);
    ASSERT_TRUE(waitUntil([&] { return !openers->dialogs.isEmpty(); }));
    EXPECT_EQ(openers->dialogs[0].channelNumber, "101");
    // 21:05 to 23:00 is 115 minutes, or 6900 seconds.
    EXPECT_EQ(openers->dialogs[0].durationSec, (23 * 60 - (21 * 60 + 5)) * 60);
    // The opener has put item 900 into the list with this programme's ids; the card finds it there
    // and changes its look and its first menu entry.
    ASSERT_TRUE(waitUntil([&] { return card->look().reserved; }));
    EXPECT_EQ(card->menuOptions().first(), ui::PopupMenuOption::editReservation);
    // The overlap ids mark it. They are set once the event sets of the new list are built:
    // the guide publishes the ids those sets carry when they change.
    auto& sets = scope->read(reservations::reservationEventSetProvider);
    ASSERT_TRUE(waitUntil([&] {
        if (sets.value().loading) return false;
        for (const auto& set : sets.value().value)
            if (set.item.id() == 900) return true;
        return false;
    }));
    scope->read(guideOverlapIdsProvider).set({900});
    QApplication::processEvents();
    EXPECT_TRUE(card->look().overlapping);
}

TEST_F(GuideViewTest, OneMenuOpenAndStopRecordingAsksForARepeatingOne) {
    EditionScope tv(EditionScope::tv());
    open(1920, 1080, 1, ChannelType::bs);
    // Channel 101's 20:00-21:00 is recording, on a weekly rule.
    auto onAir = programme(jst(20, 0), jst(21, 0), 1);
    onAir.stream->krTsId = 201;
    auto r = reservationOf(onAir, 5, dovur::v1::DMS_X_SRS_STATE_RUNNING, 2);
    r.set_tsid(201);
    // Set while the guide is already open: the card has to pick up the change without a new load.
    scope->read(scheduledRecordItemsProvider).set({r});
    QApplication::processEvents();
    ProgramCard* card = view->focusedCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->look().recording) << card->inputs().program.stream->krTsId;
    key(Qt::Key_Return);
    ASSERT_TRUE(card->isMenuOpen());
    // The date menu opening closes the card's menu.
    view->dateButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(card->isMenuOpen());
    EXPECT_TRUE(view->dateMenu()->isOpen());
    view->dateMenu()->close();
    card->setFocus();
    card->choose(ui::PopupMenuOption::stopRecording);
    QApplication::processEvents();
    // The repeat value makes this more than a single recording, so the delete call waits for the
    // answer and nothing has been recorded yet.
    EXPECT_TRUE(openers->deleted.isEmpty());  // a dialog asks first
    EXPECT_NE(ui::topDialog(window.get()), nullptr);
}

TEST_F(GuideViewTest, ScreenshotsOfEachWave) {
    EditionScope tv(EditionScope::tv());
    struct Size {
        int w, h;
        double r;
        const char* name;
    };
    for (const Size& sz : {Size{1920, 1080, 1.0, "tv1920"}, Size{1600, 1000, 0.83, "tv1600"},
                           Size{1280, 800, 1.0, "r1"}}) {
        // open() replaces the scope before the view, so the old view has to be gone by then.
        view.reset();
        window.reset();
        scope.reset();
        open(sz.w, sz.h, sz.r, ChannelType::tr);
        for (ChannelType w : {ChannelType::tr, ChannelType::bs, ChannelType::cs}) {
            view->switchWave(w);
            ASSERT_TRUE(waitUntil([&] {
                return scope->read(epgGroupProvider, w).value().phase == EPGLoadPhase::fullyLoaded;
            }));
            QApplication::processEvents();
            if (w == ChannelType::bs) {
                // Marks: one reserved, one reserved and overlapping.
                auto a = programme(jst(21, 5), jst(23, 0), 3);
                a.stream->krTsId = 201;
                auto b = programme(jst(22, 0), jst(23, 0), 21);
                b.stream->krServiceId = 103;
                b.stream->krTsId = 203;
                auto ra = reservationOf(a, 7, dovur::v1::DMS_X_SRS_STATE_IDLE);
                auto rb = reservationOf(b, 8, dovur::v1::DMS_X_SRS_STATE_IDLE);
                scope->read(scheduledRecordItemsProvider).set({ra, rb});
                scope->read(guideOverlapIdsProvider).set({8});
                // The second item of the first column is the five-minute programme at 21:00, so
                // the picture includes an overlay.
                ASSERT_TRUE(view->focusKey(
                    programFocusKey("101_101", *view->state().groups[0].items[1].program)));
                QApplication::processEvents();
            }
            // Drops everything up to the first dot of the wave's name and keeps the rest for the
            // file name.
            shot(QStringLiteral("%1_%2").arg(sz.name, store::toString(w).section('.', 1)));
        }
        // An open menu.
        if (auto* card = view->focusedCard()) {
            // The loop above ends on CS, so the menu is pictured over that wave.
            card->openMenu();
            shot(QStringLiteral("%1_menu").arg(sz.name));
            card->menuClose();
        }
    }
}

TEST_F(GuideViewTest, OverlapMarksFollowTheReservationEventSets) {
    open(1280, 800, 1, ChannelType::tr);
    // Two one-off reservations at the same time an hour from now: each overlaps the other.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    QList<X_ScheduledRecordingItem> list;
    for (int id : {31, 32}) {
        X_ScheduledRecordingItem r;
        r.set_id(static_cast<uint32_t>(id));
        // The two differ in id and service, so the shared half hour is what makes them overlap.
        r.set_serviceid(static_cast<uint32_t>(1024 + id));
        *r.mutable_starttime() = KorvaneConverter::fromJstDateTime(start);
        r.set_duration(1800);
        r.set_state(dovur::v1::DMS_X_SRS_STATE_IDLE);
        list.append(r);
    }
    scope->read(scheduledRecordItemsProvider).set(list);
    ASSERT_TRUE(waitUntil([&] { return view->overlapIds().size() == 2; }));
    EXPECT_TRUE(view->overlapIds().contains(31));
    EXPECT_TRUE(view->overlapIds().contains(32));
    // With 32 gone nothing is left for 31 to overlap with, so both ids must disappear and not just
    // the removed one.
    list.removeLast();
    scope->read(scheduledRecordItemsProvider).set(list);
    ASSERT_TRUE(waitUntil([&] { return view->overlapIds().isEmpty(); }));
}
