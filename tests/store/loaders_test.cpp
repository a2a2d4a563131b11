// The channel and content loaders against the simulated tuner on loopback: the maps and
// records they build, their tries and health checks, the paging run on the LAN and through
// the tunnel, and a recordings list that survives a tuner that cannot be reached.

#include "store/channels/channel.h"
#include "store/channels/channel_list_loader.h"
#include "store/recordings/content.h"
#include "store/recordings/content_list_loader.h"
#include "store_fixtures.h"
#include "tuner/tuner_test_support.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;
using korvane::test::await;

namespace {

class LoaderTest : public test::SimTunerTest {
protected:
    // The database service is a single shared instance, so it is closed and opened again in a
    // fresh directory before the tuner part starts. Row counts in the tests therefore start at
    // zero.
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        DatabaseService::instance().initAt(test::freshDir("loaders"));
        test::SimTunerTest::SetUp();
        // A connected tuner, so that failed tries are followed by health checks.
        reader->setConnectedDevices({ConnectedTuner{QStringLiteral("127.0.0.1"), 8000}});
    }
    // Undoes SetUp in reverse order: the database stays open until the tuner part has been taken
    // down.
    void TearDown() override {
        test::SimTunerTest::TearDown();
        DatabaseService::instance().closeForTests();
    }
    SQLite::Database& db() { return DatabaseService::instance().database(); }
    // SQLite counts the rows inserted, updated or deleted since the connection was opened. A
    // rewrite with the same values counts too, so an unchanged total proves that nothing was
    // written.
    int totalChanges() { return sqlite3_total_changes(db().getHandle()); }
    // The table name is joined into the text because SQL cannot bind a table name as a parameter;
    // the tests pass literals.
    qint64 rows(const char* table) { return db().execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64(); }
    // Counts what the simulator has recorded under this method name, so a test that counts per
    // case calls clearCalls() first.
    int calls(const char* method) { return static_cast<int>(sim.callsTo(QString::fromLatin1(method)).size()); }
};

QStringList channelIds(const QList<QVariantMap>& list) {
    QStringList out;
    for (const auto& m : list) out << m.value("channel_id").toString();
    return out;
}

TEST_F(LoaderTest, TerrestrialListKeepsMainServicesAndStoresEachAsARecord) {
    const auto main = await(fetchChannelList(address, reader, WaveSource::TR));
    // 12, 22, 23 and 92 are sub-channels, 29 a data service.
    EXPECT_EQ(channelIds(main), QStringList({"11", "21", "41", "61", "81", "51", "71", "91"}));
    EXPECT_EQ(rows("channel"), 8);
    const auto all = await(fetchChannelList(address, reader, WaveSource::TR, {}, true));
    // The last argument lets the sub-channels in, but the data service 29 stays out. The order is
    // part of the check and is not numeric: 81 comes before 51.
    EXPECT_EQ(channelIds(all), QStringList({"11", "12", "21", "22", "23", "41", "61", "81", "51", "71", "91", "92"}));
    // The four sub-channels are added to the eight rows already there, which are reused and not
    // stored a second time.
    EXPECT_EQ(rows("channel"), 12);

    const QVariantMap& first = main.first();
    EXPECT_EQ(first.value("key").toString(), "live/ch32736_1024");
    // The doubled "live" is intended: the second one is the start of the key, which follows the
    // path. The 32736 in the key is the network id 0x7FE0 in decimal, and 1024 is the service id.
    EXPECT_EQ(first.value("target_uri").toString(), "http://127.0.0.1:8000/live/live/ch32736_1024");
    const QVariantList res = first.value("res").toList();
    ASSERT_EQ(res.size(), 1);  // the MPEG-DASH entry is left out
    EXPECT_EQ(res[0].toMap().value("uri").toString(), "http://127.0.0.1:8000/live/32736_1024/index.m3u8");
    EXPECT_EQ(res[0].toMap().value("duration").toLongLong(), 0);
    EXPECT_EQ(first.value("channel_name").toString(), "みなと総合");
    EXPECT_EQ(first.value("network_id").toLongLong(), 0x7FE0);
    EXPECT_EQ(first.value("ts_id").toLongLong(), 0x7FE0);
    EXPECT_EQ(first.value("service_id").toLongLong(), 1024);
    EXPECT_EQ(first.value("source").toLongLong(), 1);
    EXPECT_EQ(first.value("branch_number").toLongLong(), 0);
    EXPECT_FALSE(first.value("logo_image_base64").toString().isEmpty());
    EXPECT_FALSE(first.value("title").toString().isEmpty());  // the programme on air
    // The programme on air has to span the present moment: it has started, and its end is still
    // ahead.
    EXPECT_TRUE(first.value("start_time").toDateTime() <= QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(first.value("end_time").toDateTime() > QDateTime::currentDateTimeUtc());

    const auto stored = ChannelCollection(db()).findByIds(0x7FE0, 0x7FE0, 1024);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->key, "live/ch32736_1024");
    // Channel 11 with branch 0 is written with three digits and nothing for the branch.
    EXPECT_EQ(stored->channelNumberWithBranch(), "011");
    EXPECT_EQ(stored->title, first.value("title").toString());
}

TEST_F(LoaderTest, AnUnchangedRefreshWritesNothing) {
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) await(fetchChannelList(address, reader, w));
    // Taken after a first round has filled the table for the three wave sources, so the second
    // round has the same data to compare with what is stored.
    const int before = totalChanges();
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) await(fetchChannelList(address, reader, w));
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(LoaderTest, ChannelsWithoutLiveResourceDoNotReplaceEachOther) {
    // Takes the live resources away from the services of source 2, the ones the BS request below
    // returns.
    sim.mutateScenario([](sim::SimScenario& sc) {
        for (auto& s : *sc.mutable_services())
            if (s.source() == 2) s.clear_res();
    });
    const auto bs = await(fetchChannelList(address, reader, WaveSource::BS));
    // With a single channel, one row replacing another could not be noticed.
    ASSERT_GT(bs.size(), 2);
    for (const auto& m : bs) {
        EXPECT_EQ(m.value("key").toString(), "");
        EXPECT_EQ(m.value("target_uri").toString(), "");
        EXPECT_TRUE(m.value("res").toList().isEmpty());
    }
    // The keys are all empty here, so rows matched by key alone would fall together into one. One
    // row per channel shows that the key is not what tells them apart.
    EXPECT_EQ(rows("channel"), bs.size());
}

TEST_F(LoaderTest, ThroughTheTunnelEveryAddressMovesToItsLocalEnd) {
    // The address passed in is the one the URIs are built on, so port 39000 appears in them in
    // place of 8000.
    const auto list = await(fetchChannelList(sim.tunerAddress(39000), reader, WaveSource::BS));
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list.first().value("target_uri").toString().startsWith("http://127.0.0.1:39000/live/live/"));
}

// connected and active set the reader's state, which decides whether a failed call is followed by
// a health check and a second try. expectedCalls counts the list request, not the health check.
struct ChannelTryCase {
    const char* name;
    sim::SimFault fault;
    bool connected;
    bool active;
    int expectedCalls;
    bool expectChannels;
};

TEST_F(LoaderTest, ChannelListTries) {
    // Two tries are the limit. A single failure is made good by the second try, giving 2 calls and
    // a list; a lasting fault also gives 2 calls but no list. Without a connected tuner, or with
    // the app inactive, the first failure ends it after 1 call.
    const std::vector<ChannelTryCase> cases = {
        {"one failure, tuner answers", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1), true, true,
         2, true},
        {"two failures", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), true, true, 2, false},
        {"no connected tuner: no health check", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), false, true,
         1, false},
        {"app inactive: stop at once", sim::SimFault::failWith(grpc::StatusCode::INTERNAL), true, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearCalls();
        sim.setFault("GetVideoBroadcastProps", c.fault);
        reader->setConnectedDevices(c.connected ? QList<ConnectedTuner>{{"127.0.0.1", 8000}} : QList<ConnectedTuner>{});
        reader->setAppActive(c.active);
        const auto list = await(fetchChannelList(address, reader, WaveSource::CS));
        EXPECT_EQ(calls("GetVideoBroadcastProps"), c.expectedCalls);
        EXPECT_EQ(!list.isEmpty(), c.expectChannels);
        // Each row fails at least once, so the health check, FuncXKrcX_Test, is due exactly when
        // the tuner is connected and the app is active.
        EXPECT_EQ(calls("FuncXKrcX_Test") > 0, c.connected && c.active);
        sim.clearFaults();
    }
    // Made active again so that the empty list below comes from the empty address and not from the
    // last row's inactive app.
    reader->setAppActive(true);
    EXPECT_TRUE(await(fetchChannelList(QString(), reader, WaveSource::TR)).isEmpty());
}

TEST_F(LoaderTest, ContentPageMapsAndRecords) {
    const ContentPage page = await(fetchContentsPageEx(address, reader, 0, 50, true));
    EXPECT_TRUE(page.answered);
    EXPECT_EQ(page.items.size(), 50);
    // The total is the number of recordings on the tuner, not the size of this page; just the 50
    // fetched ones are stored.
    EXPECT_EQ(page.total, 300);
    EXPECT_EQ(rows("content"), 50);
    const QVariantMap& m = page.items.first();
    // The map carries the tuner's own message along, so its fields can be checked against their
    // source. Note that broadcaster_id comes from the service type, not from an id.
    const auto item = m.value("origin").value<dovur::v1::VideoItemProp>();
    EXPECT_EQ(m.value("key").toLongLong(), item.contentid());
    EXPECT_EQ(m.value("channel_id").toLongLong(), item.stream().krserviceid());
    EXPECT_EQ(m.value("broadcaster_id").toLongLong(), item.stream().krservicetype());
    EXPECT_EQ(m.value("owner_url").toString(), address);
    EXPECT_EQ(m.value("thumbnail_base64").toString(), "");  // asked without thumbnails
    const qint64 duration = m.value("target_duration").toLongLong();
    EXPECT_EQ(duration, item.res(0).duration());
    EXPECT_EQ(m.value("start_time").toDateTime().secsTo(m.value("end_time").toDateTime()), duration);
    const auto stored = ContentCollection(db()).findByKey(QString::number(item.contentid()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, m.value("title").toString());

    const auto one = await(fetchContent(address, reader, item.contentid()));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value("key").toLongLong(), item.contentid());
}

TEST_F(LoaderTest, ContentPageTries) {
    struct Case {
        const char* name;
        sim::SimFault fault;
        int calls;
        bool answered;
    };
    // A result code is an answer that arrives but reports an error; it uses up a try just like a
    // failed call. A delay of 300 ms is no failure, so it causes no second call.
    const std::vector<Case> cases = {
        {"unavailable once: renewed channel, second try", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1), 2, true},
        {"result code twice", sim::SimFault::answerResultCode(0x80000001).onlyTimes(2), 2, false},
        {"delayed answer", sim::SimFault::delayBy(std::chrono::milliseconds(300)), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearCalls();
        sim.setFault("FuncCdsGetVideoItemPropertyEx", c.fault);
        const ContentPage page = await(fetchContentsPageEx(address, reader, 0, 10, true));
        EXPECT_EQ(calls("FuncCdsGetVideoItemPropertyEx"), c.calls);
        EXPECT_EQ(page.answered, c.answered);
        EXPECT_EQ(page.items.size(), c.answered ? 10 : 0);
        sim.clearFaults();
    }
}

struct RunResult {
    QList<int> pageSizes;
    QList<qint64> waits;
};

// out is captured by reference and must live until the returned future has finished. The wait hook
// notes the pause and returns a finished future, so runs with many pauses take no real waiting
// time.
Future<void> runList(const QString& address, const StateReaderPtr& ref, ContentListNotifier& list, RunResult& out) {
    ContentListRunControl control;
    control.onRequest = [&out](int size) { out.pageSizes << size; };
    control.wait = [&out](std::chrono::milliseconds ms) {
        out.waits << ms.count();
        return makeReadyFuture();
    };
    return loadContentList(address, ref, &list, control);
}

TEST_F(LoaderTest, LanRunPagesFiftyAtATime) {
    ContentListNotifier list;
    RunResult run;
    auto f = runList(address, reader, list, run);
    // The future has not been awaited yet: the loading flag is already set when loadContentList
    // returns.
    EXPECT_TRUE(isLoadingContents());
    // A second run while one is in progress starts nothing.
    RunResult second;
    test::awaitVoid(runList(address, reader, list, second));
    EXPECT_TRUE(second.pageSizes.isEmpty());
    test::awaitVoid(f, std::chrono::seconds(30));
    EXPECT_FALSE(isLoadingContents());
    EXPECT_EQ(list.state().size(), 300);
    // Six pages of 50 would cover 300 recordings. Seven requests with 6 in the last fit pages that
    // start 49 apart and share one entry: 6 x 49 = 294, leaving 6. The shared entries must not be
    // listed twice, hence the 300 above.
    EXPECT_EQ(run.pageSizes, QList<int>({50, 50, 50, 50, 50, 50, 50}));  // the last one holds 6
    EXPECT_EQ(rows("content"), 300);
}

TEST_F(LoaderTest, TunnelRunClimbsAndStepsDownTheLadder) {
    reader->setOutsideConnect(true);
    ContentListNotifier list;
    RunResult run;
    // The fourth page request fails both of its tries: one step down, then up again.
    int requests = 0;
    ContentListRunControl control;
    // Called before the page request goes out, so the fault set here hits the fourth page itself.
    // It must last for two calls, because a single failure would be mended by the page's own
    // second try and the run would not notice.
    control.onRequest = [&](int size) {
        run.pageSizes << size;
        if (++requests == 4)
            sim.setFault("FuncCdsGetVideoItemPropertyEx", sim::SimFault::failWith(grpc::StatusCode::INTERNAL).onlyTimes(2));
    };
    control.wait = [&](std::chrono::milliseconds ms) {
        run.waits << ms.count();
        return makeReadyFuture();
    };
    test::awaitVoid(loadContentList(address, reader, &list, control), std::chrono::seconds(30));
    ASSERT_GE(run.pageSizes.size(), 7);
    // 5, 10 and 20 succeed, 50 fails, 20 is tried after a pause of 200 ms, and its success leads
    // back to 50, the top step. Later requests are left open, so just the first seven are
    // compared.
    EXPECT_EQ(run.pageSizes.mid(0, 7), QList<int>({5, 10, 20, 50, 20, 50, 50}));
    EXPECT_EQ(run.waits, QList<qint64>({200}));
    EXPECT_EQ(list.state().size(), 300);
}

TEST_F(LoaderTest, UnreachableTunerLeavesTheListAndAnEmptyTunerEmptiesIt) {
    ContentListNotifier list;
    {
        RunResult run;
        test::awaitVoid(runList(address, reader, list, run), std::chrono::seconds(30));
        ASSERT_EQ(list.state().size(), 300);
    }
    sim.setFault("FuncCdsGetVideoItemPropertyEx", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    {
        RunResult run;
        test::awaitVoid(runList(address, reader, list, run), std::chrono::seconds(60));
        EXPECT_EQ(run.pageSizes.size(), 10);
        // Nine pauses lie between the ten requests. They grow by 200 ms and stop growing at 1000
        // ms; the run then gives up.
        EXPECT_EQ(run.waits, QList<qint64>({200, 400, 600, 800, 1000, 1000, 1000, 1000, 1000}));
        EXPECT_EQ(list.state().size(), 300);  // the tuner said nothing about its recordings
    }
    sim.clearFaults();
    sim.mutateScenario([](sim::SimScenario& sc) { sc.clear_recordings(); });
    {
        RunResult run;
        test::awaitVoid(runList(address, reader, list, run), std::chrono::seconds(30));
        // An answer without recordings is also asked for ten times before the run accepts it and
        // empties the list.
        EXPECT_EQ(run.pageSizes.size(), 10);
        EXPECT_TRUE(list.state().isEmpty());  // the tuner answered: no recordings
    }
}

}  // namespace
