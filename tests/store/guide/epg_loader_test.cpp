// The guide loader behind the real guide update service, against the simulated tuner: eight
// contiguous 24-hour windows per transport stream, never more than three open guide
// streams, the retries after a passed deadline and the stop after any other error.

#include "store/guide/epg_loader.h"
#include "../store_fixtures.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_event_service.h"
#include "tuner/tuner_test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace korvane;
using namespace korvane::store;
using korvane::test::waitUntil;

namespace {

// Opens a fresh database before the simulated tuner starts and takes the two down in reverse
// order, so the store is still open while the tuner shuts down.
class EpgLoaderTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        DatabaseService::instance().initAt(test::freshDir("epg-loader"));
        test::SimTunerTest::SetUp();
    }
    void TearDown() override {
        test::SimTunerTest::TearDown();
        DatabaseService::instance().closeForTests();
    }
    SQLite::Database& db() { return DatabaseService::instance().database(); }
    qint64 rows(const char* table) {
        return db().execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64();
    }

    // Reads the guide port once and captures the number, so the simulated tuner must already have
    // its ports when this is called; a later change of port would not reach the service.
    EpgEventService::Environment environment() {
        EpgEventService::Environment env;
        const int port = sim.ports().epg;
        env.guidePort = [port] { return port; };
        env.isRemote = [] { return false; };
        return env;
    }
    // Every transport stream of the scenario with its wave.
    std::vector<dovur::v1::UpdateEpgEventResponse> transportStreams() {
        // Keyed by stream id, so the services that share a transport stream collapse into one
        // entry, and the last one read sets the wave. The map also sorts the result: front() is
        // the stream with the lowest id.
        std::map<unsigned, unsigned> waves;
        const sim::SimScenario scenario = sim.scenario();
        for (const auto& s : scenario.services())
            waves[s.stream().krtsid()] = static_cast<unsigned>(s.source());
        std::vector<dovur::v1::UpdateEpgEventResponse> out;
        for (auto [ts, wave] : waves) {
            dovur::v1::UpdateEpgEventResponse e;
            e.set_krtsid(ts);
            e.set_wavetype(wave);
            out.push_back(e);
        }
        return out;
    }
    // A one-day request for tests that call the loader directly, without the service that
    // otherwise cuts the days. The times are UTC, so adding a day is exactly 86400 seconds.
    EpgFetchRequest request(unsigned tsId, unsigned wave) {
        EpgFetchRequest r;
        r.url = address;
        r.port = sim.ports().epg;
        r.event.set_krtsid(tsId);
        r.event.set_wavetype(wave);
        r.start = QDateTime::currentDateTimeUtc();
        r.end = r.start.addDays(1);
        return r;
    }
};

struct Window {
    qint64 begin, end;
};

// Reads the windows back out of the recorded request text, in call order within each stream, which
// the check for contiguous days relies on. A begin of 100 and an end of 86500 seconds give {100,
// 86500}; nanoseconds are skipped. A request that does not match fails the test and is still
// filed, as {0, 0} under stream 0.
std::map<unsigned, std::vector<Window>> windowsByTs(const QList<sim::SimCallRecord>& calls) {
    static const QRegularExpression re(QStringLiteral(
        "krTsId: (\\d+) begin \\{ seconds: (\\d+)(?: nanos: \\d+)? \\} end \\{ seconds: (\\d+)"));
    std::map<unsigned, std::vector<Window>> out;
    for (const auto& c : calls) {
        const auto m = re.match(c.request);
        EXPECT_TRUE(m.hasMatch()) << c.request.toStdString();
        out[m.captured(1).toUInt()].push_back(
            {m.captured(2).toLongLong(), m.captured(3).toLongLong()});
    }
    return out;
}

TEST_F(EpgLoaderTest, EightContiguousDaysPerTransportStreamThroughTheService) {
    // Declared before the service, which uses it, so that it is destroyed after it.
    EpgLoader loader;
    EpgEventService service(db(), loader, environment());
    service.configure(address);
    const auto streams = transportStreams();
    for (const auto& e : streams) service.callGetEpgs(e);
    // Sampled each time waitUntil evaluates its condition, so this is the highest count seen
    // there; a shorter peak between two evaluations would go unnoticed.
    int mostOpen = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            mostOpen = std::max(mostOpen, service.openFetches());
            return service.loadEpgState().state() == LoadEpgState::completed &&
                   service.queuedJobs() == 0;
        },
        std::chrono::seconds(60)));
    EXPECT_LE(mostOpen, EpgEventService::kMaxOpenFetches);

    const auto windows = windowsByTs(sim.callsTo("FuncGetVideoEPGInfoProp"));
    ASSERT_EQ(windows.size(), streams.size());
    for (const auto& [ts, list] : windows) {
        SCOPED_TRACE(ts);
        ASSERT_EQ(list.size(), 8u);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].end - list[i].begin, 86400);
            if (i > 0) {
                EXPECT_EQ(list[i].begin, list[i - 1].end);
            }
        }
    }
    // Every service with a guide has its group, and every stored event is one still to end.
    std::set<QString> indexes;
    // Counts the events the store should hold: those ending after now and starting before the
    // eighth day is over. Event times are compared with epoch seconds moved nine hours ahead. With
    // the clock at 0, now is 32400 and the limit 723600; an event ending at 32400 or starting at
    // 723600 is not counted.
    qint64 upcoming = 0;
    const qint64 nowJst = QDateTime::currentSecsSinceEpoch() + 9 * 3600;
    const qint64 lastJst = nowJst + 8 * 86400;
    const sim::SimScenario scenario = sim.scenario();
    for (const auto& e : scenario.events()) {
        // Added before the time check, so a service counts even if its events all lie outside the
        // window. The group count below therefore matches only when each such service has at least
        // one event that was stored.
        indexes.insert(channelIndex(e.stream().krtsid(), e.stream().krserviceid()));
        if (e.epgbase().scheduledendtime().seconds() > nowJst &&
            e.epgbase().scheduledstarttime().seconds() < lastJst)
            ++upcoming;
    }
    EXPECT_EQ(rows("video_epg_info_entity_group"), static_cast<qint64>(indexes.size()));
    // Programmes that end within the second of the check may fall either way.
    EXPECT_NEAR(static_cast<double>(rows("video_epg_info_entity")), static_cast<double>(upcoming),
                2.0);
    EXPECT_EQ(rows("video_epg_info_entity"), rows("video_epg_base_prop_entity"));
}

TEST_F(EpgLoaderTest, AtMostThreeGuideStreamsAreOpen) {
    // Streams that hang keep their slots, so the number of calls stops at the limit instead of
    // growing as fetches finish.
    sim.setFault("FuncGetVideoEPGInfoProp", sim::SimFault::hangs());
    EpgLoader loader;
    EpgEventService service(db(), loader, environment());
    service.configure(address);
    for (const auto& e : transportStreams()) service.callGetEpgs(e);
    ASSERT_TRUE(waitUntil([&] { return sim.callsTo("FuncGetVideoEPGInfoProp").size() >= 3; }));
    // Reaching three calls does not show that a fourth stays away; the extra 300 ms give one time
    // to arrive.
    test::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(sim.callsTo("FuncGetVideoEPGInfoProp").size(), 3);
    EXPECT_EQ(sim.openStreams("FuncGetVideoEPGInfoProp") <= 3, true);
    // Each open stream is a transport stream of its own, on a channel of its own.
    std::set<unsigned> ts;
    // Two windows of the same stream would fall under one id and leave fewer than three entries,
    // so this also shows that a stream's days are not fetched side by side.
    for (const auto& [id, list] : windowsByTs(sim.callsTo("FuncGetVideoEPGInfoProp")))
        ts.insert(id);
    EXPECT_EQ(ts.size(), 3u);
    // The state is completed as soon as stop() returns, although no window was answered. The open
    // fetches end later, from the event loop, hence the wait.
    service.stop();
    EXPECT_EQ(service.loadEpgState().state(), LoadEpgState::completed);
    ASSERT_TRUE(waitUntil([&] { return service.openFetches() == 0; }));
}

struct FetchOutcome {
    std::vector<dovur::v1::VideoEPGInfo> events;
    // The outer optional tells whether the fetch has finished, the inner one whether it finished
    // with an error. One level would not do, since success is reported as nullopt and would look
    // like a fetch still running.
    std::optional<std::optional<QString>> finished;
};

TEST_F(EpgLoaderTest, RetriesOnlyAfterAPassedDeadline) {
    struct Case {
        const char* name;
        sim::SimFault fault;
        int attempts;
        bool events;
        bool error;
    };
    // A delay of 1500 ms overruns the 300 ms deadline set below. Limited to two calls, it lets the
    // third attempt deliver the events; without a limit, the third attempt also times out and the
    // fetch ends with an error.
    const std::vector<Case> cases = {
        {"two timeouts, then the stream",
         sim::SimFault::delayBy(std::chrono::milliseconds(1500)).onlyTimes(2), 3, true, false},
        {"three timeouts", sim::SimFault::delayBy(std::chrono::milliseconds(1500)), 3, false, true},
        {"unavailable: no retry", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), 1, false,
         true},
        {"no fault", {}, 1, true, false},
    };
    EpgLoader::Options options;
    options.streamDeadline = std::chrono::milliseconds(300);
    EpgLoader loader(options);
    const auto ts = transportStreams().front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The attempts are counted from the recorded calls, so those of the previous case have to
        // go first.
        sim.clearCalls();
        sim.setFault("FuncGetVideoEPGInfoProp", c.fault);
        FetchOutcome out;
        EpgFetcher::Callbacks cb;
        cb.events = [&out](std::vector<dovur::v1::VideoEPGInfo> e) {
            out.events.insert(out.events.end(), e.begin(), e.end());
        };
        cb.finished = [&out](std::optional<QString> error) { out.finished = error; };
        // The handle is kept until the case ends, and is destroyed before the outcome that the
        // callbacks write to by reference.
        auto handle = loader.fetch(request(ts.krtsid(), ts.wavetype()), cb);
        ASSERT_TRUE(waitUntil([&] { return out.finished.has_value(); }, std::chrono::seconds(20)));
        EXPECT_EQ(static_cast<int>(sim.callsTo("FuncGetVideoEPGInfoProp").size()), c.attempts);
        EXPECT_EQ(!out.events.empty(), c.events);
        EXPECT_EQ(out.finished->has_value(), c.error);
        for (const auto& e : out.events) EXPECT_EQ(e.stream().krtsid(), ts.krtsid());
        sim.clearFaults();
    }
    // The last argument is added to the delay in milliseconds: 200 + 149 = 349 for the first
    // attempt. The second doubles the base to 400.
    EXPECT_EQ(EpgLoader::backoff(1, std::chrono::milliseconds(200), 149).count(), 349);
    EXPECT_EQ(EpgLoader::backoff(2, std::chrono::milliseconds(200), 0).count(), 400);
}

TEST_F(EpgLoaderTest, ACancelledFetchStillFinishes) {
    sim.setFault("FuncGetVideoEPGInfoProp", sim::SimFault::hangs());
    EpgLoader loader;
    bool finished = false;
    EpgFetcher::Callbacks cb;
    cb.events = [](std::vector<dovur::v1::VideoEPGInfo>) {
        ADD_FAILURE() << "no events after cancel";
    };
    cb.finished = [&](std::optional<QString>) { finished = true; };
    const auto ts = transportStreams().front();
    auto handle = loader.fetch(request(ts.krtsid(), ts.wavetype()), cb);
    // Cancelling waits until the request has reached the tuner, so the test covers a call in
    // progress and not one that has yet to start.
    ASSERT_TRUE(waitUntil([&] {
        return sim.openStreams() > 0 || !sim.callsTo("FuncGetVideoEPGInfoProp").isEmpty();
    }));
    handle->cancel();
    EXPECT_FALSE(finished);  // never from inside the call
    ASSERT_TRUE(waitUntil([&] { return finished; }));
}

}  // namespace
