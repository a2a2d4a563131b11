// The feed's engine against the simulated tuner and web services, on the manual clock: the
// load after connecting, the default viewed channels, the guide pacing, the tuner change,
// the daily rules and the background skip.

#include "home/home_feed_engine.h"
#include "home/content_follow_up.h"
#include "home_fixture.h"
#include "store/channels/channel.h"
#include "store/recordings/content_library.h"
#include "store/recordings/own_content_deletes.h"
#include "store/recordings/recording_actions.h"
#include "tuner/live_thumbnail.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_test_support.h"
#include "vendor/vendor_providers.h"

namespace korvane::test {
namespace {

using home::HomeFeedDeps;
using home::HomeFeedEngine;

class EngineTest : public HomeFeedTest {
  protected:
    std::unique_ptr<HomeFeedEngine> make(
        std::function<Future<void>(const QString&)> reservations = {}) {
        HomeFeedDeps deps;
        deps.scope = scope.get();
        deps.clock = clock.get();
        deps.refreshReservations = std::move(reservations);
        auto e = std::make_unique<HomeFeedEngine>(deps);
        e->start();
        return e;
    }
    // Runs the loop, moving the manual clock along, until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return waitUntil(
            [&] {
                clock->advance(1s);
                return done();
            },
            limit);
    }
    QStringList viewedNumbers(const Provider<ProgramListNotifier>& p) {
        QStringList out;
        for (const auto& c : scope->read(p).value()) out << c.value("channel_id").toString();
        return out;
    }
};

TEST_F(EngineTest, ConnectingLoadsChannelsGuideAndRecordingsOnItsOwn) {
    auto engine = make();
    connectTuner(device());
    ASSERT_TRUE(run([&] { return engine->loadsCompleted() == 1; }));
    EXPECT_FALSE(scope->read(krChannelListProviderTR).value().isEmpty());
    EXPECT_FALSE(scope->read(channelListProviderBS).value().isEmpty());
    EXPECT_FALSE(scope->read(contentListProvider).value().isEmpty());
    EXPECT_FALSE(engine->guideRequests().isEmpty());
    EXPECT_TRUE(engine->updatePoller().isPolling());
    // Every channel was asked for its live thumbnail.
    EXPECT_TRUE(run([&] { return !scope->read(liveThumbnailCacheProvider).value().isEmpty(); }));
    EXPECT_FALSE(scope->read(loadDataCancel).value());
    // The lists were read once per wave: the update poll's first run, right after the load,
    // does not read them again.
    EXPECT_EQ(tuner.callsTo("GetVideoBroadcastProps").size(), 3);
}

TEST_F(EngineTest, DefaultViewedChannelsAreTheMainServicesAndAreSavedOnce) {
    auto engine = make();
    (void)engine->reader();  // made on first use
    const auto all = await(engine->loadChannelList(tuner.tunerAddress()), 15s);
    ASSERT_FALSE(all.isEmpty());
    const QStringList tr = viewedNumbers(channelListProvider);
    // 11 and 21 (direct selection ending in 1); 12, 22 and the data service 29 are not.
    EXPECT_TRUE(tr.contains("11")) << tr.join(",").toStdString();
    EXPECT_TRUE(tr.contains("21"));
    EXPECT_FALSE(tr.contains("12"));
    EXPECT_FALSE(tr.contains("22"));
    EXPECT_FALSE(tr.contains("29"));
    const auto saved = AppPreferences::instance().loadSavedViewChannels();
    EXPECT_EQ(saved.size(), scope->read(channelListProvider).value().size() +
                                scope->read(channelListProviderBS).value().size() +
                                scope->read(channelListProviderCS).value().size());
    // A second load re-applies the saved choice and writes nothing new.
    (void)await(engine->loadChannelList(tuner.tunerAddress()), 15s);
    EXPECT_EQ(viewedNumbers(channelListProvider), tr);
}

TEST_F(EngineTest, GuideIsAskedTenStreamsAtATimeThreeSecondsApart) {
    auto engine = make();
    store::ChannelCollection channels(store::DatabaseService::instance().database());
    // 25 services on 12 transport streams, then one on a stream id out of range.
    for (int i = 0; i < 25; ++i) {
        store::Channel c;
        c.key = QStringLiteral("k%1").arg(i);
        c.network_id = 0x7FE0 + i % 12;
        c.ts_id = 0x7FE0 + i % 12;
        c.service_id = 1000 + i;
        channels.put(c);
    }
    store::Channel bad;
    bad.key = QStringLiteral("bad");
    bad.network_id = 4;
    bad.ts_id = 0xFFFF;
    bad.service_id = 999;
    channels.put(bad);

    const QDateTime t0 = clock->now();
    auto done = engine->loadEpgs();
    const auto& reqs = engine->guideRequests();
    ASSERT_EQ(reqs.size(), 10);
    for (const auto& r : reqs) EXPECT_EQ(r.at, t0);
    clock->advance(2999ms);
    EXPECT_EQ(reqs.size(), 10);
    clock->advance(1ms);
    ASSERT_EQ(reqs.size(), 12);
    EXPECT_EQ(reqs[10].at, t0.addSecs(3));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done.isFinished());
    clock->advance(3s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(reqs.size(), 12);
    for (const auto& r : reqs) EXPECT_NE(r.event.krtsid(), 0xFFFFu);
    EXPECT_EQ(reqs[0].event.wavetype(), 1u);
}

TEST_F(EngineTest, TunerChangeDuringALoadWaitsForItThenClearsAndReloads) {
    auto engine = make();
    QStringList events;
    QObject probe;
    QObject::connect(engine.get(), &HomeFeedEngine::loadFinished, &probe,
                     [&] { events << "done"; });
    scope->read(krChannelListProviderTR).listen(&probe, [&](const QList<QVariantMap>& l) {
        events << (l.isEmpty() ? "cleared" : "channels");
    });
    connectTuner(device());
    ASSERT_TRUE(waitUntil([&] { return engine->loadInProgress(); }, 5s));
    scope->read(connectedDevicesProvider).set({device(QStringLiteral("other-tuner"))});
    EXPECT_EQ(engine->loadsStarted(), 1);
    ASSERT_TRUE(run([&] { return engine->loadsCompleted() == 2; }, 30s));
    EXPECT_EQ(engine->loadsStarted(), 2);
    // Cleared (and told) only after the first load had ended, then loaded again.
    const qsizetype cleared = events.indexOf("cleared");
    ASSERT_GT(cleared, 0) << events.join(",").toStdString();
    EXPECT_EQ(events.indexOf("done"), cleared - 1) << events.join(",").toStdString();
    EXPECT_TRUE(events.mid(cleared).contains("channels"));
    EXPECT_TRUE(events.mid(cleared).contains("done"));
    EXPECT_FALSE(scope->read(contentListProvider).value().isEmpty());
    EXPECT_FALSE(scope->read(loadDataCancel).value());

    // The same tuner again does not reload; after an empty list it does.
    scope->read(connectedDevicesProvider).set({device(QStringLiteral("other-tuner")), device()});
    for (int i = 0; i < 20; ++i) clock->advance(100ms), QCoreApplication::processEvents();
    EXPECT_EQ(engine->loadsStarted(), 2);
    scope->read(connectedDevicesProvider).set({});
    scope->read(connectedDevicesProvider).set({device(QStringLiteral("other-tuner"))});
    EXPECT_TRUE(run([&] { return engine->loadsCompleted() == 3; }, 30s));
}

TEST_F(EngineTest, AFailingLoadStepStillCompletesTheLoad) {
    auto engine = make([](const QString&) {
        return makeFailedFuture<void>(std::make_exception_ptr(std::runtime_error("tuner gone")));
    });
    connectTuner(device());
    ASSERT_TRUE(run([&] { return engine->loadsCompleted() == 1; }));
    EXPECT_FALSE(engine->loadInProgress());
    // The next tuner change is not stuck behind the failed load.
    scope->read(connectedDevicesProvider).set({device(QStringLiteral("other-tuner"))});
    EXPECT_TRUE(run([&] { return engine->loadsCompleted() == 2; }, 30s));
}

TEST_F(EngineTest, DailyItemsRunOnTheFirstTickAndAgainAfterADay) {
    auto engine = make();
    const QDateTime t0 = clock->now();
    ASSERT_TRUE(engine->lastDailyRun().has_value());
    EXPECT_EQ(*engine->lastDailyRun(), t0);
    ASSERT_TRUE(run([&] {
        return !scope->read(dovServiceInfoProvider).value().isEmpty() &&
               !scope->read(dovPlayedRankingsProvider).value().isEmpty();
    }));
    // The pending tick runs at the time the clock was set to.
    clock->set(t0.addSecs(23 * 3600 + 59 * 60));
    clock->advance(1ms);
    EXPECT_EQ(*engine->lastDailyRun(), t0);
    clock->set(t0.addSecs(24 * 3600));
    clock->advance(60s);
    EXPECT_GT(*engine->lastDailyRun(), t0.addSecs(24 * 3600 - 1));
}

TEST_F(EngineTest, InTheBackgroundTheRankingPollSendsNothing) {
    auto engine = make();
    ASSERT_TRUE(run(
        [&] { return !scope->read(dovPresentProgramsUnifiedRankingProvider).value().isEmpty(); }));
    engine->pause();
    waitUntil([] { return false; }, 300ms);
    const int before = static_cast<int>(vendorSim->calls().size());
    const int runs = engine->rankingPoller().runs();
    clock->advance(180s);
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(engine->rankingPoller().runs(), runs + 3);
    EXPECT_EQ(static_cast<int>(vendorSim->calls().size()), before);
}

TEST_F(EngineTest, AFailedDailyFetchKeepsTheHeldLists) {
    QList<QVariantMap> held{QVariantMap{{"name", "kept"}}};
    scope->read(dovServiceInfoProvider).set(held);
    for (const char* path : {"/tvapi/api/v1/Services", "/objects/special/special_list_v2.json",
                             "/objects/rankings/reservation/ranking_30.json"}) {
        vendorsim::SimFault f;
        f.path = QString::fromLatin1(path);
        f.status = 500;
        vendorSim->addFault(f);
    }
    auto engine = make();
    waitUntil([] { return false; }, 2s);
    EXPECT_EQ(scope->read(dovServiceInfoProvider).value(), held);
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

TEST_F(EngineTest, ContainerUpdatesAddReplaceAndRemoveRecordings) {
    auto engine = make();
    connectTuner(device());
    ASSERT_TRUE(run([&] { return engine->loadsCompleted() == 1; }));
    auto& list = scope->read(contentListProvider);
    ASSERT_GE(list.value().size(), 2);
    const quint32 known = list.value().front().value("key").toUInt();
    // A recording the list lost comes back; an id the tuner no longer has leaves the list.
    list.removeItem(QVariant(qint64(known)));
    QVariantMap stale{{"key", qint64(999999)}, {"title", "gone"}};
    list.addItem(stale);
    awaitVoid(home::applyContainerUpdate(*scope, tuner.tunerAddress(), {known, 999999}), 15s);
    QList<qint64> keys;
    for (const auto& m : list.value()) keys << m.value("key").toLongLong();
    EXPECT_TRUE(keys.contains(known));
    EXPECT_FALSE(keys.contains(999999));
    // A fetch that fails (unreachable, refused) says nothing about the recording: it stays.
    for (const auto& fault : {sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE),
                              sim::SimFault::answerResultCode(0x80000001)}) {
        tuner.setFault("FuncCdsGetVideoItemPropertyEx", fault);
        awaitVoid(home::applyContainerUpdate(*scope, tuner.tunerAddress(), {known}), 30s);
        keys.clear();
        for (const auto& m : list.value()) keys << m.value("key").toLongLong();
        EXPECT_TRUE(keys.contains(known));
    }
    tuner.clearFaults();
}

// The tuner announces the app's own delete as a change of that recording: no fetch for it,
// while a notice of another recording is still fetched.
TEST_F(EngineTest, TheNoticeOfOurOwnDeleteIsNotFetched) {
    auto engine = make();
    connectTuner(device());
    ASSERT_TRUE(run([&] { return engine->loadsCompleted() == 1; }));
    auto& list = scope->read(contentListProvider);
    ASSERT_GE(list.value().size(), 2);
    const QVariantMap gone = list.value().front();
    const quint32 goneId = gone.value("key").toUInt();
    const quint32 otherId = list.value().back().value("key").toUInt();
    store::ContentActionEnv env;
    env.scope = scope.get();
    env.reader = std::make_shared<ProviderStateReader>(*scope);
    auto deleted = store::_deleteContents(env, gone);
    ASSERT_TRUE(run([&] { return deleted.isFinished(); }));
    ASSERT_EQ(deleted.value(), 0);
    EXPECT_TRUE(scope->read(store::ownContentDeletesProvider).isEcho(goneId));
    tuner.clearCalls();
    awaitVoid(home::applyContainerUpdate(*scope, tuner.tunerAddress(), {goneId, otherId}), 15s);
    const auto fetches = tuner.callsTo("FuncCdsGetVideoItemPropertyEx");
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_TRUE(fetches.front().request.contains(QStringLiteral("contentIdBegin: %1").arg(otherId)))
        << fetches.front().request.toStdString();
    // A delete the tuner refuses leaves no mark: its notice is news. A done one's notice is
    // taken for its echo for a minute after the answer.
    qint64 now = 1000;
    store::OwnContentDeletes own([&now] { return now; });
    own.begin(7);
    EXPECT_TRUE(own.isEcho(7));
    own.failed(7);
    EXPECT_FALSE(own.isEcho(7));
    own.begin(8);
    now += 500;
    own.done(8);
    now += store::OwnContentDeletes::kEchoWindowMs - 1;
    EXPECT_TRUE(own.isEcho(8));
    now += 1;
    EXPECT_FALSE(own.isEcho(8));
}

}  // namespace
}  // namespace korvane::test
