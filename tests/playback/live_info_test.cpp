// The live player's information polls against the simulated tuner over loopback: the
// update poll (channel list, programme list, the programme-change notice, the explanation
// hook), the recording state over every connected tuner, the tuner's automatic message,
// the programme on air from the stored guide, and a chase recording whose rating rises.

#include "playback_fixture.h"

#include "playback/auto_message.h"
#include "playback/live_info_poll.h"
#include "playback/on_air_event.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "store/guide/epg_guide_store.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/content_update_service.h"
#include "store/recordings/content_wrapper.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner_sim.h"

#include <SQLiteCpp/Database.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace korvane;
using namespace korvane::test;
using namespace dovur::v1;
using namespace std::chrono_literals;

namespace {

template <class T>
std::optional<T> await(Future<T> f, std::chrono::milliseconds timeout = 30s) {
    std::optional<T> out;
    bool done = false;
    f.subscribe([&](const Future<T>& r) {
        done = true;
        if (!r.hasError()) out = r.value();
    });
    waitUntil([&] { return done; }, timeout);
    return out;
}

bool await(Future<void> f, std::chrono::milliseconds timeout = 30s) {
    bool done = false;
    f.subscribe([&](const Future<void>&) { done = true; });
    return waitUntil([&] { return done; }, timeout);
}

class LiveInfoTest : public PlaybackFixture {
  protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("live-info-db"));
        QString error;
        // Ports that a twin on 127.0.0.2 can have too.
        ASSERT_TRUE(tuner.startWithPortsFreeOn(QStringLiteral("127.0.0.1"),
                                               {QStringLiteral("127.0.0.2")}, &error))
            << error.toStdString();
        const auto p = tuner.ports();
        scope->read(gprcPortProvider).set(p.general);
        scope->read(gprcPortEpgProvider).set(p.epg);
        scope->read(gprcPortThmbProvider).set(p.thumbnail);
        scope->read(gprcPortContentProvider).set(p.content);
        scope->read(gprcPortChannelProvider).set(p.channel);
        reader = std::make_shared<ProviderStateReader>(*scope);
    }
    void TearDown() override {
        poll.reset();
        PlaybackFixture::TearDown();
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)waitUntil([&] { return closing.isFinished(); }, 5s);
        second.stop();
        tuner.stop();
        store::DatabaseService::instance().closeForTests();
    }

    QList<QVariantMap> channels() {
        return await(store::fetchChannelList(base(), reader, WaveSource::TR, {}, true))
            .value_or(QList<QVariantMap>{});
    }
    // A live channel of the simulated tuner's terrestrial line-up, tuned and playing.
    void watch(int index = 0) {
        list = channels();
        ASSERT_GT(list.size(), index);
        key = list[index].value("key").toString();
        playLive(list, key);
        makeSession();
        (void)session->startNewPlayback();
        ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 30s));
        LiveInfoPoll::Hooks hooks;
        hooks.updateExplanation = [this] { ++explanations; };
        poll = std::make_unique<LiveInfoPoll>(*scope, *session, hooks);
    }
    VideoBroadcastProp watchedOrigin() const {
        return session->currentItem().value("origin").value<VideoBroadcastProp>();
    }
    void cycle() { ASSERT_TRUE(await(poll->runCycle())); }

    sim::TunerSim tuner;
    sim::TunerSim second;
    StateReaderPtr reader;
    QList<QVariantMap> list;
    QString key;
    std::unique_ptr<LiveInfoPoll> poll;
    int explanations = 0;
};

TEST_F(LiveInfoTest, TheChannelListIsAskedForAboutEveryThreeSeconds) {
    watch();
    tuner.clearCalls();
    QSignalSpy cycles(poll.get(), &LiveInfoPoll::cycleFinished);
    poll->startUpdatePolling();
    ASSERT_TRUE(
        waitUntil([&] { return tuner.callsTo("GetVideoBroadcastProps").size() >= 4; }, 30s));
    const auto calls = tuner.callsTo("GetVideoBroadcastProps");
    for (qsizetype i = 1; i < calls.size(); ++i) {
        const qint64 gap = calls[i - 1].time.msecsTo(calls[i].time);
        EXPECT_GE(gap, 2700) << i;
        EXPECT_LE(gap, 8000) << i;
    }
    // Every cycle also asks for the recording state and refreshes the texts.
    EXPECT_GE(tuner.callsTo("FuncXSRGetRecordState").size(), 3);
    EXPECT_GE(tuner.callsTo("FuncXSRBGetOtrInfo").size(), 3);
    EXPECT_GE(explanations, 3);
    EXPECT_EQ(scope->read(getChannelListProvider(WaveSource::TR)).value().size(), list.size());
    poll->stopUpdatePolling();
}

TEST_F(LiveInfoTest, AProgrammeChangeGivesExactlyOneNoticeAndACycleWithoutOneNone) {
    watch();
    QSignalSpy changes(poll.get(), &LiveInfoPoll::programChanged);
    cycle();
    EXPECT_EQ(changes.size(), 0);
    const qint64 before = watchedOrigin().stream().krpresenteventid();
    // The simulated tuner's clock passes the end of the programme on air.
    const qint64 endTuner = watchedOrigin().epgbase().scheduledendtime().seconds();
    tuner.advanceClock(endTuner - (tuner.nowUtc() + 9 * 3600) + 5);
    cycle();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].value<QVariantMap>().value("key").toString(), key);
    EXPECT_NE(watchedOrigin().stream().krpresenteventid(), before);
    cycle();
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(LiveInfoTest, TheViewedChannelSelectionDecidesWhatIsPublished) {
    watch();
    struct Case {
        const char* name;
        int saved;  // how many channels were saved as viewed; 0: none
    };
    for (const Case& c : {Case{"nothing saved: the whole list", 0}, Case{"two saved", 2}}) {
        SCOPED_TRACE(c.name);
        AppPreferences::instance().saveViewChannels(list.mid(0, c.saved));
        cycle();
        const auto published = scope->read(getChannelListProvider(WaveSource::TR)).value();
        EXPECT_EQ(published.size(), c.saved == 0 ? list.size() : c.saved);
    }
}

TEST_F(LiveInfoTest, AFailedOrEmptyChannelListChangesNothingButTheTextsAreStillRefreshed) {
    watch();
    struct Case {
        const char* name;
        std::function<void(sim::TunerSim&)> arrange;
    };
    const std::vector<Case> cases{
        {"the fetch fails",
         [](sim::TunerSim& t) {
             t.setFault("GetVideoBroadcastProps",
                        sim::SimFault::failWith(grpc::StatusCode::INTERNAL));
         }},
        {"the tuner lists no channels",
         [](sim::TunerSim& t) {
             t.clearFaults();
             t.mutateScenario([](sim::SimScenario& s) { s.clear_services(); });
         }},
    };
    const QList<QVariantMap> sentinel{{{"key", "kept"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope->read(getChannelListProvider(WaveSource::TR)).set(sentinel);
        session->setProgramList(list);
        c.arrange(tuner);
        const int texts = explanations;
        cycle();
        EXPECT_EQ(scope->read(getChannelListProvider(WaveSource::TR)).value(), sentinel);
        EXPECT_EQ(session->programList(), list);
        EXPECT_EQ(explanations, texts + 1);
    }
}

TEST_F(LiveInfoTest, WithoutAConnectedTunerACycleEndsAndTheNextOneTriesAgain) {
    watch();
    const auto tuners = scope->read(connectedDevicesProvider).value();
    QSignalSpy cycles(poll.get(), &LiveInfoPoll::cycleFinished);
    scope->read(connectedDevicesProvider).set({});
    tuner.clearCalls();
    poll->startUpdatePolling(300ms);
    ASSERT_TRUE(waitUntil([&] { return cycles.size() >= 3; }, 10s));
    EXPECT_TRUE(tuner.callsTo("GetVideoBroadcastProps").isEmpty());
    EXPECT_TRUE(poll->isPolling());
    scope->read(connectedDevicesProvider).set(tuners);
    EXPECT_TRUE(waitUntil([&] { return !tuner.callsTo("GetVideoBroadcastProps").isEmpty(); }, 10s));
    poll->stopUpdatePolling();
}

// The one-touch item of the tuner's running recording on the service of `origin`.
X_ScheduledRecordingItem oneTouchOn(const VideoBroadcastProp& origin, std::uint32_t eventId) {
    X_ScheduledRecordingItem item;
    item.set_id(77);
    item.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
    item.set_networkid(origin.stream().krnetworkid());
    item.set_tsid(origin.stream().krtsid());
    item.set_serviceid(origin.stream().krserviceid());
    item.set_eventid(eventId);
    item.set_state(DMS_X_SRS_STATE_RUNNING);
    return item;
}

TEST_F(LiveInfoTest, TheRecordingStateTable) {
    watch();
    const VideoBroadcastProp origin = watchedOrigin();
    const std::uint32_t present = origin.stream().krpresenteventid();
    VideoBroadcastProp other = list[1].value("origin").value<VideoBroadcastProp>();
    struct Case {
        const char* name;
        std::optional<X_ScheduledRecordingItem> running;  // the tuner's one-touch recording
        bool epgRecording = false;                        // a scheduled recording runs besides
        bool staleItem = false;                           // the app still holds an item from before
        bool recordStateFails = false;
        OneTouchRecordingState expected;
    };
    const std::vector<Case> cases{
        {"nothing records", std::nullopt, false, false, false, {false, false}},
        {"an old item, nothing records", std::nullopt, false, true, false, {false, false}},
        {"a scheduled recording, no one-touch item",
         std::nullopt,
         true,
         false,
         false,
         {true, false}},
        {"the programme being watched",
         oneTouchOn(origin, present),
         false,
         false,
         false,
         {true, true}},
        {"an earlier programme of this service",
         oneTouchOn(origin, present - 1),
         false,
         false,
         false,
         {false, false}},
        {"another service",
         oneTouchOn(other, other.stream().krpresenteventid()),
         false,
         false,
         false,
         {true, false}},
        {"the record state cannot be read",
         oneTouchOn(origin, present),
         false,
         false,
         true,
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.clearFaults();
        if (c.recordStateFails)
            tuner.setFault("FuncXSRGetRecordState",
                           sim::SimFault::failWith(grpc::StatusCode::INTERNAL));
        tuner.mutateScenario([&](sim::SimScenario& s) {
            s.clear_runningrecording();
            s.clear_reservations();
            if (c.running) *s.mutable_runningrecording() = *c.running;
            if (c.epgRecording) {
                X_ScheduledRecordingItem* r = s.add_reservations();
                *r = oneTouchOn(other, 1);
                r->set_id(5);
                r->set_srsclass(DMS_X_SRS_CLASS_EPG);
                r->set_repeat(1);  // keeps its state whatever the clock says
            }
        });
        scope->read(oneRecordItemProvider)
            .set(c.staleItem ? std::optional(oneTouchOn(origin, present)) : std::nullopt);
        ASSERT_TRUE(await(poll->updateRecordingState()));
        EXPECT_EQ(poll->recordingState(), c.expected);
    }
}

TEST_F(LiveInfoTest, EveryConnectedTunerIsAsked) {
    watch();
    // A second tuner on another loopback address with the same ports records another service.
    QString error;
    ASSERT_TRUE(second.start(QStringLiteral("127.0.0.2"), tuner.ports(), &error))
        << error.toStdString();
    const VideoBroadcastProp other = list[1].value("origin").value<VideoBroadcastProp>();
    second.mutateScenario([&](sim::SimScenario& s) {
        *s.mutable_runningrecording() = oneTouchOn(other, other.stream().krpresenteventid());
    });
    tuner.mutateScenario([](sim::SimScenario& s) { s.clear_runningrecording(); });
    auto tuners = scope->read(connectedDevicesProvider).value();
    DiscoveredDevice two = tuners.first();
    two.address = QHostAddress(QStringLiteral("127.0.0.2"));
    scope->read(connectedDevicesProvider).set({tuners.first(), two});
    ASSERT_TRUE(await(poll->updateRecordingState()));
    EXPECT_EQ(poll->recordingState(), (OneTouchRecordingState{true, false}));
    ASSERT_TRUE(scope->read(oneRecordItemProvider).value());
    EXPECT_EQ(scope->read(oneRecordItemProvider).value()->serviceid(),
              other.stream().krserviceid());
    EXPECT_EQ(second.callsTo("FuncXSRBGetOtrInfo").size(), 1);
}

// ---- the automatic message ------------------------------------------------------------------

AutoMessageProperty message(const std::string& text, CdsPropertyAutoMessageVerticalPosition v,
                            CdsPropertyAutoMessageHorizontalPosition h) {
    AutoMessageProperty m;
    m.set_message(text);
    m.set_krverticalposition(v);
    m.set_krhorizontalposition(h);
    return m;
}

class AutoMessageTest : public LiveInfoTest {
  protected:
    std::optional<AutoMessageInfo> shown() const { return scope->read(autoMessage).value(); }
    void runOnce(AutoMessageService& s) {
        bool done = false;
        s._updateAutomessage([&](std::optional<QString>) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 10s));
    }
    QString uri() const { return QStringLiteral("https://127.0.0.1:%1").arg(sim.ports().main); }
};

TEST_F(AutoMessageTest, TheFirstQueryComesTenSecondsAfterTheStart) {
    tuner.setAutoMessage(message("お知らせ", CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_TOP,
                                 CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_RIGHT));
    tuner.clearCalls();
    auto& service = scope->read(autoMessageService, uri());
    QElapsedTimer since;
    since.start();
    service.start();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(shown()->enabled);
    EXPECT_TRUE(shown()->text.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shown() && !shown()->text.isEmpty(); }, 25s));
    EXPECT_GE(since.elapsed(), 9900);
    const auto calls = tuner.callsTo("FuncCdsGetAutomessageProperty");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(shown()->text, "お知らせ");
    // The same service for the same address.
    EXPECT_EQ(&scope->read(autoMessageService, uri()), &service);
    service.stop();
    EXPECT_FALSE(shown()->enabled);
    EXPECT_TRUE(shown()->text.isEmpty());
}

TEST_F(AutoMessageTest, PositionsAndLines) {
    struct Case {
        const char* name;
        AutoMessageProperty property;
        Qt::Alignment alignment;
        QString text;
    };
    const std::vector<Case> cases{
        {"top right",
         message("A", CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_TOP,
                 CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_RIGHT),
         Qt::AlignTop | Qt::AlignRight, "A"},
        {"bottom with no direction: bottom left",
         message("B", CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_BOTTOM,
                 CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_NO_DIRECTION),
         Qt::AlignBottom | Qt::AlignLeft, "B"},
        {"centre",
         message("C", CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_CENTER,
                 CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_CENTER),
         Qt::AlignVCenter | Qt::AlignHCenter, "C"},
        {"unknown numbers: bottom left",
         message("D", static_cast<CdsPropertyAutoMessageVerticalPosition>(99),
                 static_cast<CdsPropertyAutoMessageHorizontalPosition>(99)),
         Qt::AlignBottom | Qt::AlignLeft, "D"},
        {"a CR LF gives two lines",
         message("一行目\r\n二行目", CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_TOP,
                 CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_LEFT),
         Qt::AlignTop | Qt::AlignLeft, "一行目\n二行目"},
    };
    auto& service = scope->read(autoMessageService, uri());
    service.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.setAutoMessage(c.property);
        runOnce(service);
        ASSERT_TRUE(shown());
        EXPECT_EQ(shown()->alignment, c.alignment);
        EXPECT_EQ(shown()->text, c.text);
    }
    service.stop();
}

TEST_F(AutoMessageTest, ReEnablingClearsTheTextAndAFailedReadKeepsIt) {
    tuner.setAutoMessage(message("表示中", CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_TOP,
                                 CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_RIGHT));
    auto& service = scope->read(autoMessageService, uri());
    service.start();
    runOnce(service);
    ASSERT_EQ(shown()->text, "表示中");
    // A failed read: the wrapper's reply carries a non-zero result code; the text stays.
    tuner.setFault("FuncCdsGetAutomessageProperty",
                   sim::SimFault::failWith(grpc::StatusCode::INTERNAL));
    runOnce(service);
    EXPECT_EQ(shown()->text, "表示中");
    tuner.clearFaults();
    // Enabling again empties it at once; the next query brings it back.
    service.stop();
    service.start();
    EXPECT_TRUE(shown()->enabled);
    EXPECT_TRUE(shown()->text.isEmpty());
    runOnce(service);
    EXPECT_EQ(shown()->text, "表示中");
    service.stop();
}

// ---- the programme on air --------------------------------------------------------------------

TEST_F(LiveInfoTest, TheProgrammeOnAirComesFromTheStoredGuideAndIsKeptFor180Seconds) {
    // Three stored programmes of one service: one that ended, the one on air, one to come.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto event = [](qint64 eventId, const QDateTime& start, const QDateTime& end) {
        VideoEPGInfo e;
        e.set_eventid(static_cast<std::uint32_t>(eventId));
        e.set_title("番組" + std::to_string(eventId));
        e.set_wavetype(1);
        e.mutable_stream()->set_krnetworkid(32736);
        e.mutable_stream()->set_krtsid(32736);
        e.mutable_stream()->set_krserviceid(1024);
        // Tuner times: Japan wall clock counted as if UTC.
        e.mutable_epgbase()->mutable_scheduledstarttime()->set_seconds(start.toSecsSinceEpoch() +
                                                                       9 * 3600);
        e.mutable_epgbase()->mutable_scheduledendtime()->set_seconds(end.toSecsSinceEpoch() +
                                                                     9 * 3600);
        e.mutable_epgbase()->set_dcdescription("番組");
        return store::convertToVideoEPGInfoEntity(e);
    };
    store::EpgGuideStore guide(store::DatabaseService::instance().database());
    guide.saveEpgsIfChanged(store::channelIndex(32736, 1024),
                            {event(1, now.addSecs(-600), now.addSecs(600)),
                             event(2, now.addSecs(600), now.addSecs(1800))},
                            now.addSecs(-3600));
    QDateTime clock = now;
    OnAirEvents events([&] { return clock; });
    struct Case {
        const char* name;
        OnAirKey key;
        std::optional<qint64> eventId;
    };
    for (const Case& c : {Case{"the service's programme on air", {32736, 1024, 32736}, 1},
                          Case{"a service without a stored programme", {32736, 1025, 32736}, {}},
                          Case{"another network's service", {4, 1024, 32736}, {}}}) {
        SCOPED_TRACE(c.name);
        const auto found = events.read(c.key);
        ASSERT_EQ(found.has_value(), c.eventId.has_value());
        if (found) {
            EXPECT_EQ(found->eventId, *c.eventId);
        }
    }
    // Within 180 s the kept answer; after them a new query, which finds the next programme
    // once it has started.
    const int queries = events.queries();
    clock = now.addSecs(179);
    EXPECT_EQ(events.read({32736, 1024, 32736})->eventId, 1);
    EXPECT_EQ(events.queries(), queries);
    clock = now.addSecs(181);
    EXPECT_EQ(events.read({32736, 1024, 32736})->eventId, 1);
    EXPECT_EQ(events.queries(), queries + 1);
    clock = now.addSecs(700);
    EXPECT_EQ(events.read({32736, 1024, 32736})->eventId, 2);
    EXPECT_EQ(events.queries(), queries + 2);
    // A service without a programme is kept only 10 s: the guide may be filling it in.
    EXPECT_FALSE(events.read({32736, 1025, 32736}));
    clock = now.addSecs(709);
    EXPECT_FALSE(events.read({32736, 1025, 32736}));
    EXPECT_EQ(events.queries(), queries + 3);
    clock = now.addSecs(711);
    EXPECT_FALSE(events.read({32736, 1025, 32736}));
    EXPECT_EQ(events.queries(), queries + 4);

    // Answers read ahead through another connection (a worker's) are kept as read()'s own;
    // an answer kept already stays, and one read too long ago is not kept.
    SQLite::Database other(store::DatabaseService::instance().database().getFilename(),
                           SQLite::OPEN_READONLY);
    OnAirEvents ahead([&] { return clock; });
    clock = now;
    const auto onAir = OnAirEvents::query(other, {32736, 1024, 32736}, now);
    ASSERT_TRUE(onAir);
    EXPECT_EQ(onAir->eventId, 1);
    EXPECT_FALSE(OnAirEvents::query(other, {32736, 1025, 32736}, now));
    ahead.remember({32736, 1024, 32736}, onAir, now);
    ahead.remember({32736, 1025, 32736}, std::nullopt, now);
    ahead.remember({32736, 1024, 32736}, std::nullopt, now);  // kept already
    EXPECT_EQ(ahead.read({32736, 1024, 32736})->eventId, 1);
    EXPECT_FALSE(ahead.read({32736, 1025, 32736}));
    EXPECT_EQ(ahead.queries(), 0);
    clock = now.addSecs(700);
    ahead.remember({4, 1024, 32736}, std::nullopt, now);  // past its 10 s
    EXPECT_FALSE(ahead.read({4, 1024, 32736}));
    EXPECT_EQ(ahead.queries(), 1);
}

// ---- a recording's rating while it plays -------------------------------------------------------

TEST_F(LiveInfoTest, AChaseRecordingWhoseRatingRisesPausesAndAFinishedOneIsNotChecked) {
    ParentalLockHelper::instance().setParentalLoclLevel(ParentalLevel::parentalLevel_4);
    struct Case {
        const char* name;
        bool stillRecording;
        bool paused;
    };
    for (const Case& c :
         {Case{"still being recorded", true, true}, Case{"finished", false, false}}) {
        SCOPED_TRACE(c.name);
        session.reset();
        notices.clear();
        firstFrames = 0;
        tuner.mutateScenario([&](sim::SimScenario& s) {
            VideoItemProp* r = s.mutable_recordings(0);
            r->set_contentid(1001);
            r->set_krrecordingstate(c.stillRecording);
            r->mutable_epgbase()->set_rating(0);
        });
        auto fetched = await(store::fetchContent(base(), reader, 1001));
        ASSERT_TRUE(fetched && *fetched);
        QVariantMap item = **fetched;
        item.insert("target_uri", recording(1001).value("target_uri"));
        scope->read(contentListProvider).set({item});
        playRecording({item}, item, false);
        makeSession();
        (void)session->startNewPlayback();
        ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 30s));
        store::ContentInfoUpdateService follow(*scope, reader, 300ms);
        follow.start(1001);
        ASSERT_TRUE(tuner.changeRecording(
            1001, [](VideoItemProp& r) { r.mutable_epgbase()->set_rating(8); }));
        // The programme list takes the new entry either way.
        ASSERT_TRUE(waitUntil(
            [&] { return store::ContentWrapper(session->currentItem()).rating() == 8; }, 10s));
        EXPECT_EQ(session->pausedForParental(), c.paused);
        EXPECT_EQ(hasNotice(0x8002F023), c.paused);
        if (c.paused) {
            EXPECT_TRUE(waitUntil([&] { return !session->controller()->value().isPlaying; }, 5s));
        }
        follow.stop();
    }
}

}  // namespace
