// The live player's record button and auto message as a person meets them, on the offscreen
// platform: the player screen plays a channel of the simulated tuner (HTTP side for the
// stream, gRPC side for the recording calls, both over loopback), the record button sits in
// the controls bar, and its dialogs are the app's own. Screenshots go to the test output.

#include "../playback/playback_fixture.h"
#include "../ui/ui_test_util.h"

#include "connection/connection_providers.h"
#include "playback/auto_message.h"
#include "playback/live_info_poll.h"
#include "player/player_layout.h"
#include "player/record_button.h"
#include "player/video_player_screen.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner_sim.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace dovur::v1;
using namespace std::chrono_literals;

namespace {

// Fixture that pairs a simulated tuner with a real player screen. SetUp starts the tuner and
// points the app's providers at it, openLive brings up a playing screen, and the helpers press the
// button and answer its dialogs. Tests compare two views that should agree: state(), which is what
// the app believes, and running(), which is what the tuner holds.
class RecordButtonTest : public PlaybackFixture {
  protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        scope->read(isPhoneProvider).set(false);
        // The database service is one instance for the whole process, so whatever an earlier test
        // left open is closed before a fresh directory is opened.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("record-button-db"));
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // The simulator listens on ephemeral ports, so their numbers are known only once start()
        // has succeeded; the port providers cannot be filled in earlier.
        const auto p = tuner.ports();
        scope->read(gprcPortProvider).set(p.general);
        scope->read(gprcPortEpgProvider).set(p.epg);
        scope->read(gprcPortThmbProvider).set(p.thumbnail);
        scope->read(gprcPortContentProvider).set(p.content);
        scope->read(gprcPortChannelProvider).set(p.channel);
        // Set after the ports, so whatever sees the connected state finds the addresses of the
        // running simulator.
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    }
    void TearDown() override {
        // The screen is built on the base fixture's scope and registry, so it has to go before
        // PlaybackFixture::TearDown. Deleting it also removes it from host's children, so
        // host.reset() does not delete it again. If no screen was made, the pointer is null and
        // the delete does nothing.
        delete screen.data();
        host.reset();
        settle();
        PlaybackFixture::TearDown();
        // The clients are closed while the tuner still serves them; tuner.stop() comes afterwards.
        // The wait is capped at 5 s and its result dropped, so a slow close does not fail the
        // test.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)waitUntil([&] { return closing.isFinished(); }, 5s);
        tuner.stop();
        store::DatabaseService::instance().closeForTests();
    }

    // The player screen on a channel of the simulated tuner, playing.
    void openLive(int index = 0) {
        bool fetched = false;
        store::fetchChannelList(base(), std::make_shared<ProviderStateReader>(*scope),
                                WaveSource::TR, {}, true)
            .then([&](const QList<QVariantMap>& l) {
                list = l;
                fetched = true;
            });
        ASSERT_TRUE(waitUntil([&] { return fetched; }, 20s));
        // Asks for one channel beyond the played one: with index 0 the list must hold at least
        // two, because another test takes list[1] as the other channel.
        ASSERT_GT(list.size(), index + 1);
        key = list[index].value("key").toString();
        playLive(list, key);
        host = makeWindow(1280, 720);
        VideoPlayerScreenParams params;
        screen =
            new VideoPlayerScreen(*scope, std::move(params), {false, false, &registry}, host.get());
        screen->resize(1280, 720);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, 30s));
        // `running` stays empty until a recording check has answered. Waiting for it lets the
        // tests start from known flags instead of an undecided state.
        ASSERT_TRUE(waitUntil([&] { return state().running.has_value(); }, 20s));
    }
    // The first flag says that a one-touch recording runs, the second that it is of the programme
    // being watched. {true, false} is therefore a recording of something else, and {true, true}
    // one of this programme.
    OneTouchRecordingState state() const { return scope->read(oneTouchRecordingProvider).value(); }
    MenuIconButton* button() { return screen->recordButton().button(); }
    // Brings the controls bar up before each click, since the button sits in it and must be
    // visible to be pressed as a person would.
    void press() {
        screen->controls().showControls();
        settle();
        ASSERT_TRUE(button()->isVisible());
        QTest::mouseClick(button(), Qt::LeftButton);
        settle();
    }
    // The dialog on top once it shows `text`.
    ui::DialogOverlay* dialogWith(const QString& text) {
        ui::DialogOverlay* d = nullptr;
        const bool seen = waitUntil(
            [&] {
                // The top dialog is looked up afresh on each poll because one press can put up
                // several dialogs in turn. One that is closing is passed over, so a caller never
                // clicks in a dialog that is on its way out.
                d = ui::topDialog(host.get());
                if (!d || !d->isVisible() || d->isClosing()) return false;
                // Dialog text may be in either widget type, so both are searched, and a partial
                // match is enough.
                for (auto* t : d->findChildren<ui::TextView*>())
                    if (t->text().contains(text)) return true;
                for (auto* t : d->findChildren<QLabel*>())
                    if (t->text().contains(text)) return true;
                return false;
            },
            15s);
        return seen ? d : nullptr;
    }
    // Waits for the dialog holding `text`, then clicks the button with the given object name. With
    // `shot` given, the picture is taken before the click, while the dialog is still up.
    void answer(const QString& text, const char* buttonName, const QString& shot = {}) {
        ui::DialogOverlay* d = dialogWith(text);
        ASSERT_NE(d, nullptr) << "no dialog " << text.toStdString();
        settle();
        if (!shot.isEmpty()) saveShot(host.get(), shot);
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(buttonName));
        ASSERT_NE(b, nullptr) << buttonName;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Reads the OK button's caption without answering the dialog. A missing dialog or button gives
    // an empty string, which then fails the caller's comparison.
    QString okLabel(const QString& text) {
        ui::DialogOverlay* d = dialogWith(text);
        if (!d) return {};
        auto* b = d->findChild<QAbstractButton*>(QStringLiteral("dialogOkButton"));
        if (!b) return {};
        // Returns the first text view inside the button; the button's own text is used only when
        // it has no such child.
        for (auto* t : b->findChildren<ui::TextView*>()) return t->text();
        return b->text();
    }
    // The recording as the tuner holds it, copied from its scenario, or nullopt when none runs.
    std::optional<X_ScheduledRecordingItem> running() const {
        const auto sc = tuner.scenario();
        if (!sc.has_runningrecording()) return std::nullopt;
        return sc.runningrecording();
    }
    // Builds a running one-touch recording of the channel's present event. The ids come from the
    // channel's own origin, so the same helper makes a foreign recording from list[1] and a
    // matching one from the item being played.
    X_ScheduledRecordingItem oneTouchOn(const QVariantMap& channel) const {
        const auto origin = channel.value("origin").value<VideoBroadcastProp>();
        X_ScheduledRecordingItem item;
        item.set_id(77);
        item.set_title("別の番組");
        item.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
        item.set_networkid(origin.stream().krnetworkid());
        item.set_tsid(origin.stream().krtsid());
        item.set_serviceid(origin.stream().krserviceid());
        item.set_eventid(origin.stream().krpresenteventid());
        item.set_state(DMS_X_SRS_STATE_RUNNING);
        item.set_repeat(1);
        return item;
    }

    sim::TunerSim tuner;
    std::unique_ptr<QWidget> host;
    // Not an owner: host is the parent. The pointer turns null by itself when the screen is
    // deleted.
    QPointer<VideoPlayerScreen> screen;
    QList<QVariantMap> list;
    QString key;
};

TEST_F(RecordButtonTest, RecordsTheProgrammeBeingWatchedAndStopsIt) {
    openLive();
    EXPECT_EQ(state(), (OneTouchRecordingState{false, false}));
    screen->controls().showControls();
    settle();
    saveShot(host.get(), "record_button_idle");
    press();
    EXPECT_EQ(okLabel("録画を開始します"), "録画する");
    // While the press runs the button is disabled and a second click asks nothing more.
    EXPECT_TRUE(screen->recordButton().busy());
    EXPECT_FALSE(button()->isEnabled());
    // The dialog is still open here, as okLabel only read it. That the second click started
    // nothing is confirmed below by the single create call.
    QTest::mouseClick(button(), Qt::LeftButton);
    answer("録画を開始します", "dialogOkButton", "record_button_start_dialog");
    answer("録画を開始しました", "dialogOkButton");
    ASSERT_TRUE(waitUntil([&] { return !screen->recordButton().busy(); }, 10s));
    EXPECT_EQ(state(), (OneTouchRecordingState{true, true}));
    // Asserted, not just expected, because the next lines dereference the optional.
    ASSERT_TRUE(running());
    EXPECT_EQ(running()->srsclass(), DMS_X_SRS_CLASS_DIRECT);
    const auto origin = screen->session().currentItem().value("origin").value<VideoBroadcastProp>();
    EXPECT_EQ(running()->serviceid(), origin.stream().krserviceid());
    EXPECT_EQ(tuner.callsTo("FuncXSRCreateRecordSchedule").size(), 1);
    // No longer busy: enabled unless a tune runs (a loaded machine may restart a stalled
    // stream meanwhile).
    EXPECT_EQ(button()->isEnabled(), !screen->session().isTuning());
    // The next check agrees with what the press set.
    bool checked = false;
    screen->livePoll().updateRecordingState().then([&] { checked = true; });
    ASSERT_TRUE(waitUntil([&] { return checked; }, 10s));
    EXPECT_EQ(state(), (OneTouchRecordingState{true, true}));

    // Pressed again: the recording of this programme stops; both flags clear.
    press();
    answer("録画を停止します、よろしいですか？", "dialogOkButton", "record_button_stop_dialog");
    answer("録画を停止しました", "dialogOkButton");
    ASSERT_TRUE(waitUntil([&] { return !screen->recordButton().busy(); }, 10s));
    EXPECT_EQ(state(), (OneTouchRecordingState{false, false}));
    EXPECT_FALSE(running());
}

TEST_F(RecordButtonTest, AnotherChannelsRecordingIsOfferedToStopFirst) {
    openLive();
    // openLive() plays list[0], so a recording on list[1] is of another channel.
    const X_ScheduledRecordingItem other = oneTouchOn(list[1]);
    tuner.mutateScenario([&](sim::SimScenario& s) {
        *s.add_reservations() = other;
        *s.mutable_runningrecording() = other;
    });
    // Declining keeps the flags and records nothing.
    press();
    answer("別の番組を録画中です、停止しますか？", "dialogCancelButton",
           "record_button_other_dialog");
    ASSERT_TRUE(waitUntil([&] { return !screen->recordButton().busy(); }, 10s));
    // Something is being recorded, but not the programme on screen.
    EXPECT_EQ(state(), (OneTouchRecordingState{true, false}));
    ASSERT_TRUE(running());
    EXPECT_EQ(running()->serviceid(), other.serviceid());
    EXPECT_TRUE(tuner.callsTo("FuncXSRCreateRecordSchedule").isEmpty());
    // Accepting stops it, then offers to record the programme being watched.
    press();
    answer("別の番組を録画中です、停止しますか？", "dialogOkButton");
    // The caption differs from the plain case, where the same question offers "録画する".
    EXPECT_EQ(okLabel("録画を開始します"), "見ている番組を録画する");
    answer("録画を開始します", "dialogOkButton", "record_button_after_other");
    answer("録画を開始しました", "dialogOkButton");
    ASSERT_TRUE(waitUntil([&] { return !screen->recordButton().busy(); }, 10s));
    EXPECT_EQ(state(), (OneTouchRecordingState{true, true}));
    ASSERT_TRUE(running());
    const auto origin = screen->session().currentItem().value("origin").value<VideoBroadcastProp>();
    EXPECT_EQ(running()->serviceid(), origin.stream().krserviceid());
    EXPECT_EQ(running()->srsclass(), DMS_X_SRS_CLASS_DIRECT);
}

TEST_F(RecordButtonTest, APressActsOnWhatTheTunerDoesAtThatMoment) {
    openLive();
    ASSERT_EQ(state(), (OneTouchRecordingState{false, false}));
    // The tuner starts recording this programme on its own (its remote, another app); the
    // next update cycle is still seconds away.
    const auto origin = screen->session().currentItem().value("origin").value<VideoBroadcastProp>();
    // Built from the item being played, so its ids match the programme on screen.
    X_ScheduledRecordingItem mine = oneTouchOn(screen->session().currentItem());
    tuner.mutateScenario([&](sim::SimScenario& s) {
        *s.add_reservations() = mine;
        *s.mutable_runningrecording() = mine;
    });
    press();
    // The press asked the tuner first: it offers to stop, not to record a second time.
    answer("録画を停止します、よろしいですか？", "dialogCancelButton");
    ASSERT_TRUE(waitUntil([&] { return !screen->recordButton().busy(); }, 10s));
    // The dialog was cancelled, yet both flags are set: they come from the check made at the
    // press, not from the answer.
    EXPECT_EQ(state(), (OneTouchRecordingState{true, true}));
    EXPECT_TRUE(tuner.callsTo("FuncXSRCreateRecordSchedule").isEmpty());
    EXPECT_EQ(running()->serviceid(), origin.stream().krserviceid());
}

TEST_F(RecordButtonTest, TheButtonIsDisabledWhileATuneRuns) {
    // Holds the stream back for 3 s so that the tune lasts long enough to be observed. `sim` is an
    // object here, separate from `tuner` and from the namespace in sim::TunerSim.
    sim.setLiveReadyDelayMs(3000);
    // openLive() is not used because it returns only once the stream is ready, when the tune is
    // already over.
    bool fetched = false;
    store::fetchChannelList(base(), std::make_shared<ProviderStateReader>(*scope), WaveSource::TR,
                            {}, true)
        .then([&](const QList<QVariantMap>& l) {
            list = l;
            fetched = true;
        });
    ASSERT_TRUE(waitUntil([&] { return fetched; }, 20s));
    playLive(list, list[0].value("key").toString());
    host = makeWindow(1280, 720);
    screen = new VideoPlayerScreen(*scope, {}, {false, false, &registry}, host.get());
    screen->resize(1280, 720);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->session().isTuning(); }, 10s));
    screen->controls().showControls();
    settle();
    EXPECT_FALSE(button()->isEnabled());
    saveShot(host.get(), "record_button_tuning");
    QTest::mouseClick(button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(ui::topDialog(host.get()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->streamReady(); }, 30s));
    // Shown again because the wait above may have lasted many seconds.
    screen->controls().showControls();
    settle();
    // Checks both the record button's own decision and Qt's effective state, which is also false
    // when a parent widget is disabled.
    EXPECT_TRUE(screen->recordButton().buttonEnabled());
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(RecordButtonTest, TheAutoMessageSitsWhereTheTunerSaysOnItsLines) {
    AutoMessageProperty m;
    m.set_message("自動表示メッセージ\r\n二行目です");
    m.set_krverticalposition(CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_TOP);
    m.set_krhorizontalposition(CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_RIGHT);
    // Set before the player opens, so its first query already finds the message.
    tuner.setAutoMessage(m);
    openLive();
    ASSERT_TRUE(screen->autoMessageService());
    EXPECT_TRUE(screen->autoMessageService()->isStarted());
    // The first query comes 10 s after the player started.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->autoMessageLabel() && screen->autoMessageLabel()->isVisible(); },
        25s));
    const QRect r = screen->autoMessageLabel()->geometry();
    // 640 and 360 are the middle of the 1280x720 screen, so the label's centre must lie in the top
    // right quarter.
    EXPECT_GT(r.center().x(), 640);
    EXPECT_LT(r.center().y(), 360);
    // As wide as its longer line, against the picture's right margin.
    auto* shownLabel = qobject_cast<QLabel*>(screen->autoMessageLabel());
    // The first line has nine characters and the second five, so the first sets the width.
    const int widest = QFontMetrics(shownLabel->font()).horizontalAdvance("自動表示メッセージ");
    const auto metrics = player_layout::autoMessageMetrics(QSizeF(1280, 720));
    // The limit is the larger of the minimum width and the text with a margin on each side, plus
    // one pixel for rounding. For example, 200 px of text with 10 px margins and a 150 px minimum
    // allows 221.
    EXPECT_LE(r.width(), std::max<int>(int(metrics.minWidth),
                                       widest + 2 * shownLabel->contentsMargins().left()) +
                             1);
    EXPECT_GT(r.right(), 1280 - 80);
    auto* label = qobject_cast<QLabel*>(screen->autoMessageLabel());
    ASSERT_NE(label, nullptr);
    // The tuner's CR LF arrives in the label as a single line feed.
    EXPECT_EQ(label->text(), "自動表示メッセージ\n二行目です");
    saveShot(host.get(), "auto_message_top_right");

    // Bottom with no direction: bottom left.
    m.set_message("下の左");
    m.set_krverticalposition(CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_BOTTOM);
    m.set_krhorizontalposition(CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_NO_DIRECTION);
    tuner.setAutoMessage(m);
    // The same label object is reused; a later query replaces its text.
    ASSERT_TRUE(waitUntil([&] { return label->text() == "下の左"; }, 25s));
    settle();
    EXPECT_LT(screen->autoMessageLabel()->geometry().center().x(), 640);
    EXPECT_GT(screen->autoMessageLabel()->geometry().center().y(), 360);
    saveShot(host.get(), "auto_message_bottom_left");

    // Enabling again hides it until the next query.
    screen->enableAutoMessage(true);
    settle();
    EXPECT_FALSE(screen->autoMessageLabel()->isVisible());
}

}  // namespace
