// The simulated tuner itself: its built-in scenario, scenario files, the state it keeps
// across calls, its HTTP control interface and the program.

#include "sim_control_server.h"
#include "tuner/dovur_client.h"
#include "tuner/grpc_request.h"
#include "tuner_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace korvane;
using namespace dovur::v1;
using korvane::test::await;
using korvane::test::awaitVoid;
using korvane::test::settle;

namespace {

TEST(SimScenarioTest, TheDefaultHoldsAFullTunerAroundNow) {
    // Taken once and used for both building and checking, so a second passing in between cannot
    // shift the expectations.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const sim::SimScenario sc = sim::defaultScenario(now);
    std::map<int, int> perWave;
    std::set<std::pair<unsigned, unsigned>> services;
    for (const auto& s : sc.services()) {
        ++perWave[s.source()];
        // A service is identified by its stream id and service id together; the same pair is the
        // key for its guide events below.
        services.insert({s.stream().krtsid(), s.stream().krserviceid()});
        const unsigned nid = s.stream().krnetworkid();
        switch (s.source()) {
            case 1:
                EXPECT_TRUE(nid >= 0x7E00 && nid <= 0x7FFF) << nid;
                break;
            case 2:
                EXPECT_EQ(nid, 4u);
                break;
            case 3:
                EXPECT_TRUE(nid == 6 || nid == 7) << nid;
                break;
            default:
                // A source outside 1 to 3 is a failure in itself, since no network id rule exists
                // for it.
                ADD_FAILURE() << "wave " << s.source();
        }
        EXPECT_FALSE(s.servicename().empty());
    }
    // The minimums per wave add up to only 8 + 8 + 6 = 22, so the total needs a check of its own.
    EXPECT_GE(sc.services_size(), 28);
    EXPECT_LE(sc.services_size(), 36);
    EXPECT_GE(perWave[1], 8);
    EXPECT_GE(perWave[2], 8);
    EXPECT_GE(perWave[3], 6);
    // Eight days of guide for every service, without gaps.
    const qint64 jstNow = now + sim::kJstOffsetSeconds;
    // For each service, `span` holds the earliest start and the latest end seen, and `lastEnd` the
    // end of the event listed last.
    std::map<std::pair<unsigned, unsigned>, std::pair<qint64, qint64>> span;
    std::map<std::pair<unsigned, unsigned>, qint64> lastEnd;
    for (const auto& e : sc.events()) {
        const auto key = std::make_pair(e.stream().krtsid(), e.stream().krserviceid());
        const qint64 s = e.epgbase().scheduledstarttime().seconds(),
                     t = e.epgbase().scheduledendtime().seconds();
        // The first event of a service has nothing before it to join on to. Each later one must
        // start in the very second the previous one ended, which also requires the events of one
        // service to be listed in time order. Events of different services may be mixed.
        if (lastEnd.count(key)) {
            EXPECT_EQ(lastEnd[key], s);
        }
        lastEnd[key] = t;
        // Inserts the event's own times for a new key and otherwise returns the existing span,
        // which is then widened. Events from 100 to 200 and from 200 to 350 leave a span of 100 to
        // 350.
        auto& sp = span.try_emplace(key, s, t).first->second;
        sp.first = std::min(sp.first, s);
        sp.second = std::max(sp.second, t);
        EXPECT_FALSE(e.title().empty());
    }
    for (const auto& key : services) {
        // Checked before `span[key]` is used, because the index operator would insert a span of
        // zeros for a service without events.
        ASSERT_TRUE(span.count(key)) << key.second;
        EXPECT_LE(span[key].first, jstNow);
        // The guide must reach 8 x 86400 = 691200 seconds past now, in the same shifted time the
        // events use.
        EXPECT_GE(span[key].second, jstNow + 8 * 86400);
    }
    // Recordings in series, reservations, device and storage.
    EXPECT_GE(sc.recordings_size(), 200);
    // Matches an episode number in either form, such as 第5話 or #5.
    const QRegularExpression episode(QStringLiteral("第\\d+話|#\\d+"));
    int series = 0;
    for (const auto& r : sc.recordings())
        series += episode.match(QString::fromStdString(r.title())).hasMatch();
    // Each title with an episode number adds 1, so at least 101 recordings must carry one.
    EXPECT_GT(series, 100);
    EXPECT_GE(sc.reservations_size(), 10);
    EXPECT_EQ(sc.device().version(), "10.0.35");
    EXPECT_EQ(sc.tunerinfo().krstoragestate_size(), 3);
    EXPECT_GT(sc.cloud().storagetotal(), sc.cloud().storageused());
    EXPECT_EQ(sc.cloud().userid().substr(0, 4), "dov_");
}

TEST(SimScenarioTest, ScenarioFilesRoundTripAndCanExtendTheDefault) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The smallest useful scenario: a device model and one service, with the guide left to be
    // generated from it.
    sim::SimScenario small;
    small.mutable_device()->set_model("TEST-1");
    auto* s = small.add_services();
    s->set_servicename("テスト局");
    s->set_source(2);
    s->mutable_stream()->set_krnetworkid(4);
    s->mutable_stream()->set_krtsid(16400);
    s->mutable_stream()->set_krserviceid(101);
    s->mutable_stream()->set_krservicetype(1);
    small.set_generateguide(true);
    sim::SimScenario back;
    QString error;
    // Written to JSON and read back; `now` is passed in because the generated guide is built
    // around it.
    ASSERT_TRUE(sim::scenarioFromJson(sim::scenarioToJson(small), now, &back, &error))
        << error.toStdString();
    EXPECT_EQ(back.device().model(), "TEST-1");
    EXPECT_EQ(back.services_size(), 1);
    // More than 80 events for the one service, so about ten or more for each of the eight days.
    EXPECT_GT(back.events_size(), 8 * 10);  // the guide was generated
    // Without `extendDefault`, sections the file does not give stay empty instead of being filled
    // from the default.
    EXPECT_EQ(back.recordings_size(), 0);

    const QByteArray extend =
        R"({"extendDefault": true, "device": {"model": "VK-T9", "version": "10.0.31"}})";
    sim::SimScenario extended;
    // With `extendDefault` only the device section is replaced; services and recordings come from
    // the default.
    ASSERT_TRUE(sim::scenarioFromJson(extend, now, &extended, &error)) << error.toStdString();
    EXPECT_EQ(extended.device().model(), "VK-T9");
    EXPECT_EQ(extended.device().serial(), "");  // the section is replaced, not merged
    EXPECT_GE(extended.services_size(), 28);
    EXPECT_GE(extended.recordings_size(), 200);

    sim::SimScenario emptied;
    ASSERT_TRUE(sim::scenarioFromJson(R"({"extendDefault": true, "recordings": []})", now, &emptied,
                                      &error));
    // An empty list that is present counts as given and clears the section, while the absent
    // reservations keep their default. Present but empty and absent must therefore stay
    // distinguishable when the file is read.
    EXPECT_EQ(emptied.recordings_size(), 0);
    EXPECT_GE(emptied.reservations_size(), 10);

    // A misspelt section name is refused with a message; ignoring it would leave the default in
    // place unnoticed.
    EXPECT_FALSE(sim::scenarioFromJson(R"({"devise": {}})", now, &extended, &error));
    EXPECT_FALSE(error.isEmpty());

    // The example scenarios that come with the simulator stay loadable.
    const QDir examples(QStringLiteral(KORVANE_SIM_SCENARIOS));
    const QStringList files = examples.entryList({QStringLiteral("*.json")});
    // An empty list would let the loop below pass without having loaded anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        sim::SimScenario sc;
        EXPECT_TRUE(sim::loadScenarioFile(examples.filePath(file), now, &sc, &error))
            << error.toStdString();
        EXPECT_FALSE(sc.name().empty()) << file.toStdString();
        // At least as many services as the default's minimum, so an example that does not extend
        // it has to bring that many itself.
        EXPECT_GE(sc.services_size(), 28) << file.toStdString();
    }
}

// The simulator, its address and the reader come from the base fixture; the tests here call the
// tuner as the app does and look at what it remembers between calls.
class SimStateTest : public test::SimTunerTest {};

TEST_F(SimStateTest, ReservationsChangeAndAnnounceThemselves) {
    auto stream = getClient(address, reader, "xsrStateService").funcXSRNotifyStateChanged({});
    std::vector<std::uint32_t> ids;
    stream.onMessage([&](const XSRNotifyStateChanged& s) { ids.push_back(s.stateupdateid()); });
    // The stream announces the current id when it opens. Waiting for it makes `ids[0]` the state
    // before the reservation and `ids[1]` the one after it.
    ASSERT_TRUE(test::waitUntil([&] { return ids.size() == 1; }));

    const auto before = await(callXSRGetScheduledRecordingItemList(address, reader));
    X_ScheduledRecordingItem item;
    item.set_srsclass(DMS_X_SRS_CLASS_EPG);
    item.set_title("ドラマ『七つの鍵』 第5話");
    // Start times are Japanese local time written as seconds, nine hours ahead of UTC, and one day
    // is added to lie in the future. For a UTC time of 1000000 this gives 1000000 + 32400 + 86400
    // = 1118800.
    item.mutable_starttime()->set_seconds(QDateTime::currentSecsSinceEpoch() + 9 * 3600 + 86400);
    item.set_duration(3600);
    const auto created = await(callXSRCreateRecordSchedule(address, reader, item));
    ASSERT_EQ(created.resultcode(), 0u);
    // The request carried no id; the tuner assigns one, and the deletion below needs it.
    EXPECT_NE(created.item().id(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return ids.size() == 2; }));
    // Ids only have to rise; the step between them is not fixed here.
    EXPECT_GT(ids[1], ids[0]);
    const auto after = await(callXSRGetScheduledRecordingItemList(address, reader));
    EXPECT_EQ(after.recordingitems_size(), before.recordingitems_size() + 1);

    // The first deletion finds the reservation and the second, with the same id, does not, so it
    // is answered with 501.
    EXPECT_EQ(await(callXSRDeleteRecordSchedule(address, reader, created.item().id())).resultcode(),
              0u);
    EXPECT_EQ(await(callXSRDeleteRecordSchedule(address, reader, created.item().id())).resultcode(),
              501u);

    X_ScheduledRecordingItem past = item;
    // The same item, but starting a day before the tuner's present, which must be refused.
    past.mutable_starttime()->set_seconds(QDateTime::currentSecsSinceEpoch() + 9 * 3600 - 86400);
    const auto refused = await(callXSRCreateRecordSchedule(address, reader, past));
    EXPECT_NE(refused.resultcode(), 0u);
    // The reply carries the refusal twice: a result code that is not 0, and the particular error
    // in `rawresult`.
    EXPECT_EQ(refused.rawresult(), 0x8002000Bu);
}

TEST_F(SimStateTest, RecordingsPageChangeAndAnnounceTheirUpdates) {
    auto updates =
        getClient(address, reader, "cdsContainerUpdateService").funcCdsNotifyContainerUpdate({});
    std::vector<CdsNotifyContainerUpdate> items;
    updates.onMessage([&](const CdsNotifyContainerUpdate& u) { items.push_back(u); });
    // This stream sends nothing when it opens, so the simulator is asked whether it is there. An
    // update made before that would reach nobody and the wait for it further down would fail.
    ASSERT_TRUE(
        test::waitUntil([&] { return sim.openStreams("FuncCdsNotifyContainerUpdate") == 1; }));

    CdsGetVideoItemPropertyExRequest page;
    // A page starts at a content id and not at a position: the first item must be 1010 itself,
    // followed by up to 19 more.
    page.set_contentidbegin(1010);
    page.set_maxnum(20);
    page.set_nothumbnail(true);
    const auto reply = await(getClientWithPort(address, sim.ports().content, "contents")
                                 .funcCdsGetVideoItemPropertyEx(page));
    ASSERT_EQ(reply.itemprops_size(), 20);
    EXPECT_EQ(reply.itemprops(0).contentid(), 1010u);
    // The total counts the whole list of recordings, not the 20 on this page.
    EXPECT_EQ(reply.totalnum(), sim.scenario().recordings_size());
    EXPECT_TRUE(reply.itemprops(0).representthumbnail().empty());
    // Resource addresses name the simulator's host and web port.
    EXPECT_EQ(reply.itemprops(0).res(0).resuri().rfind("http://127.0.0.1:8000/", 0), 0u);

    EXPECT_EQ(
        await(callUpdateVideoItemProtection(address, reader, UiContext(), 1010, true)).resultcode(),
        0u);
    // A changed protection is announced as an update of the recordings container that names the
    // id. Waiting for it here also keeps it apart from the updates caused by the calls below.
    ASSERT_TRUE(test::waitUntil([&] { return items.size() == 1; }));
    EXPECT_EQ(items[0].containertype(), CDS_CONTAINER_TYPE_REC);
    EXPECT_EQ(items[0].updatedidlist(0), 1010u);
    // A protected recording cannot be deleted; an unprotected one can, once.
    EXPECT_NE(await(callCdsDestroyObjectVideoItem(address, reader, UiContext(), 1010)).resultcode(),
              0u);
    // Lifting the protection is what makes the next deletion succeed; the recording is otherwise
    // unchanged.
    EXPECT_EQ(await(callUpdateVideoItemProtection(address, reader, UiContext(), 1010, false))
                  .resultcode(),
              0u);
    EXPECT_EQ(await(callCdsDestroyObjectVideoItem(address, reader, UiContext(), 1010)).resultcode(),
              0u);
    // The id is gone after the first deletion, so a repeated one must report a failure and not
    // success.
    EXPECT_NE(await(callCdsDestroyObjectVideoItem(address, reader, UiContext(), 1010)).resultcode(),
              0u);
}

TEST_F(SimStateTest, TheChannelListOfAWaveCarriesWhatIsOnAirNow) {
    VideoCondition bs;
    // The request names the wave by its enum value; the services in the reply carry it as source
    // 2.
    bs.set_source(VIDEO_SRC_BS);
    const auto reply = await(
        getClientWithPort(address, sim.ports().channel, "channel").getVideoBroadcastProps(bs));
    ASSERT_GE(reply.broadcastprops_size(), 8);
    // Shifted by nine hours to match the times in the guide, which are Japanese local time.
    const qint64 jstNow = QDateTime::currentSecsSinceEpoch() + 9 * 3600;
    for (const auto& p : reply.broadcastprops()) {
        EXPECT_EQ(p.source(), 2);
        EXPECT_EQ(p.stream().krnetworkid(), 4u);
        EXPECT_FALSE(p.title().empty());
        // The start is inclusive and the end exclusive: in the second in which one programme ends,
        // the next one is already on air.
        EXPECT_LE(p.epgbase().scheduledstarttime().seconds(), jstNow);
        EXPECT_GT(p.epgbase().scheduledendtime().seconds(), jstNow);
        // The count has to be settled before the first resource is read below.
        ASSERT_EQ(p.res_size(), 2);
        EXPECT_TRUE(QString::fromStdString(p.res(0).resuri()).endsWith("mpd"));
    }
}

// HTTP control on loopback, through a real HTTP client.
class SimControlTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        // The base comes first: the control server is built on the simulator that the base fixture
        // sets up.
        test::SimTunerTest::SetUp();
        control = std::make_unique<sim::SimControlServer>(sim);
        // Port 0 asks for a free one, and the port actually taken is returned; 0 as the result
        // means that listening failed.
        port = control->listenOnLoopback(0);
        ASSERT_NE(port, 0);
    }
    // Sends one request, waits for the whole answer and returns its status with the body as JSON.
    // A body that is not JSON gives an empty document, and an attempt that got no HTTP answer
    // gives status 0, so checking the status is enough to notice either a refusal or a lost
    // connection.
    std::pair<int, QJsonDocument> request(const QByteArray& verb, const QString& path,
                                          const QByteArray& body = {}) {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = http.sendCustomRequest(req, verb, body);
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        // The reply has to be released by the caller; `deleteLater` leaves that to the event loop,
        // after the signals still in progress.
        reply->deleteLater();
        return {status, doc};
    }
    std::unique_ptr<sim::SimControlServer> control;
    quint16 port = 0;
    QNetworkAccessManager http;
};

// The steps build on each other: the call log is compared with the calls made before it, and the
// ports read first are compared again after the drop and the move.
TEST_F(SimControlTest, FaultsCallsStreamsAndDropsAreDrivenOverHttp) {
    EXPECT_EQ(request("GET", "/health").first, 200);
    const auto ports = request("GET", "/ports").second.object();
    EXPECT_EQ(ports["general"].toInt(), sim.ports().general);
    EXPECT_EQ(ports["channel"].toInt(), sim.ports().channel);

    // A fault set over HTTP shapes the next call.
    auto set = request("POST", "/faults",
                       R"({"method": "FuncXKrcGetDeviceInfo", "resultCode": 4097, "times": 1})");
    EXPECT_EQ(set.first, 200);
    // With `times` at 1 the fault shapes this call only, and the same call right after it
    // succeeds.
    EXPECT_EQ(await(callXKrcGetDeviceInfo(address, reader, UiContext())).resultcode(), 4097u);
    EXPECT_EQ(await(callXKrcGetDeviceInfo(address, reader, UiContext())).resultcode(),
              0u);  // used up
    // The name "*" applies the fault to every method, and 14 is the gRPC status UNAVAILABLE. The
    // client turns such a transport failure into its own failure result code, so callers still get
    // a reply to look at.
    request("POST", "/faults", R"({"method": "*", "status": 14})");
    EXPECT_EQ(request("GET", "/faults").second.object().keys(), QStringList{"*"});
    EXPECT_EQ(await(callXKrcX_GetCloudStorageStorageQuota(address, reader)).resultcode(),
              kFailureResultCode);
    EXPECT_EQ(request("DELETE", "/faults").first, 200);
    EXPECT_EQ(await(callXKrcX_GetCloudStorageStorageQuota(address, reader)).resultcode(), 0u);
    // An unknown method and an unknown kind of nonsense are both refused, so a typing error in a
    // test script cannot pass as a fault that was set.
    EXPECT_EQ(request("POST", "/faults", R"({"method": "NoSuchMethod", "hang": true})").first, 400);
    EXPECT_EQ(request("POST", "/faults", R"({"method": "*", "nonsense": "poetry"})").first, 400);

    // The call log.
    const auto calls = request("GET", "/calls?method=FuncXKrcGetDeviceInfo").second.array();
    // The two device info calls from above, including the one that got the fault: faulty answers
    // are logged as well. The quota calls are left out by the method filter.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toObject()["port"].toInt(), sim.ports().general);
    EXPECT_TRUE(calls[0].toObject()["peer"].toString().startsWith("ipv4:127.0.0.1:"));
    EXPECT_EQ(calls[0].toObject()["path"].toString(), "/dovur.v1.DOVUR/FuncXKrcGetDeviceInfo");
    request("DELETE", "/calls");
    EXPECT_TRUE(request("GET", "/calls").second.array().isEmpty());

    // Pushing onto and ending a stream.
    auto stream = getClient(address, reader, "tunerStateService").funcCdsNotifyTunerState({});
    std::vector<std::uint32_t> errors;
    // Empty until the stream ends, which keeps "not ended" apart from an end with status 0.
    std::optional<int> ended;
    stream.onMessage([&](const CdsNotifyTunerState& s) { errors.push_back(s.error()); });
    stream.onError([&](const GrpcError& e) { ended = e.codeNumber(); });
    // A push reaches only the streams open at that moment, so the opening is awaited first;
    // otherwise `delivered` could be 0.
    ASSERT_TRUE(test::waitUntil([&] { return sim.openStreams("FuncCdsNotifyTunerState") == 1; }));
    EXPECT_EQ(request("GET", "/streams").second.object()["FuncCdsNotifyTunerState"].toInt(), 1);
    const auto pushed = request(
        "POST", "/streams/FuncCdsNotifyTunerState",
        R"({"error": 2147676195, "errorState": "CDS_INFOMATION_MANAGER_TUNER_ERROR_STATE_OCCURRED"})");
    EXPECT_EQ(pushed.second.object()["delivered"].toInt(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return errors.size() == 1; }));
    // JSON has no hexadecimal numbers, so the request gave the code in decimal: 2147676195 is
    // 0x8002F023.
    EXPECT_EQ(errors[0], 0x8002F023u);
    request("POST", "/streams/FuncCdsNotifyTunerState/end", R"({"status": 14})");
    ASSERT_TRUE(test::waitUntil([&] { return ended.has_value(); }));
    // The status given to the end request must arrive unchanged at the client's error handler.
    EXPECT_EQ(*ended, 14);

    // Dropping every connection: the servers come back on the same ports.
    const auto dropped = request("POST", "/drop");
    EXPECT_EQ(dropped.first, 200);
    // Compared with the ports read at the start of the test. The reader is not updated after a
    // drop, so a new port would leave the client calling the old one.
    EXPECT_EQ(dropped.second.object()["general"].toInt(), ports["general"].toInt());
    // The old connections are gone, so this call succeeds only if the client connects again within
    // its 3 s.
    EXPECT_EQ(await(callXKrcX_Test(address, reader, std::chrono::seconds(3))).resultcode(), 0u);

    // The scenario can be read and replaced.
    const auto scenario = request("GET", "/scenario").second.object();
    EXPECT_EQ(scenario["device"].toObject()["version"].toString(), "10.0.35");
    EXPECT_EQ(
        request("PUT", "/scenario", R"({"extendDefault": true, "device": {"version": "10.0.40"}})")
            .first,
        200);
    // The new version is served without a restart, so calls are answered from the replaced
    // scenario.
    EXPECT_EQ(await(callXKrcGetDeviceInfo(address, reader, UiContext())).version(), "10.0.40");
    EXPECT_EQ(request("GET", "/nowhere").first, 404);

    // Moving: the servers come back on another address with the same ports.
    EXPECT_EQ(request("POST", "/move", R"({"address": "nowhere"})").first, 400);
    const auto moved = request("POST", "/move", R"({"address": "127.0.0.2"})");
    // The move must have succeeded before the new address is used; the refused request above must
    // not have changed anything.
    ASSERT_EQ(moved.first, 200);
    EXPECT_EQ(moved.second.object()["general"].toInt(), ports["general"].toInt());
    EXPECT_EQ(sim.address(), "127.0.0.2");
    EXPECT_EQ(
        await(callXKrcX_Test(sim.tunerAddress(), reader, std::chrono::seconds(3))).resultcode(),
        0u);
    // Nothing may answer at the old address any more. The short limit of 1 s keeps this expected
    // failure quick.
    EXPECT_NE(await(callXKrcX_Test(address, reader, std::chrono::seconds(1))).resultcode(), 0u);
}

TEST_F(SimControlTest, TheLivePlayersPeersOnAirRecordingsAndMessages) {
    // The programme on air in the channel list follows the tuner's clock.
    VideoCondition tr;
    tr.set_source(VIDEO_SRC_TR);
    // Always takes the first service of the wave, so two calls can be compared only because the
    // list keeps its order.
    auto onAir = [&] {
        return await(getClientWithPort(address, sim.ports().channel, "channel")
                         .getVideoBroadcastProps(tr))
            .broadcastprops(0);
    };
    const VideoBroadcastProp now = onAir();
    // Moves the clock to one second past the end of the current programme. The end is in Japanese
    // time, so nine hours are added to the simulator's UTC clock before subtracting. With an end
    // at 10:30:00 and a clock at 10:12:00 this is 1080 + 1 = 1081 seconds, which gives 10:30:01.
    sim.advanceClock(now.epgbase().scheduledendtime().seconds() - (sim.nowUtc() + 9 * 3600) + 1);
    const VideoBroadcastProp next = onAir();
    EXPECT_NE(next.stream().krpresenteventid(), now.stream().krpresenteventid());
    // The following programme starts exactly where the previous one ended, so advancing the clock
    // by the remaining time plus one second cannot land in a gap.
    EXPECT_EQ(next.epgbase().scheduledstarttime().seconds(),
              now.epgbase().scheduledendtime().seconds());

    // A direct recording of the programme on air is the running one-touch item and makes
    // the tuner record.
    for (const bool withStart : {false}) {
        SCOPED_TRACE(withStart ? "with its start" : "on air");
        // Clears what the scenario already has running or reserved, so the state checked below can
        // only come from the item created here.
        sim.mutateScenario([](sim::SimScenario& sc) {
            sc.clear_runningrecording();
            sc.clear_reservations();
        });
        X_ScheduledRecordingItem item;
        item.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
        item.set_title(next.title());
        // The programme is named by its network, stream, service and event ids, all taken from the
        // channel list entry that is on air after the clock was moved.
        item.set_networkid(next.stream().krnetworkid());
        item.set_tsid(next.stream().krtsid());
        item.set_serviceid(next.stream().krserviceid());
        item.set_eventid(next.stream().krpresenteventid());
        if (withStart) {
            *item.mutable_starttime() = next.epgbase().scheduledstarttime();
            item.set_duration(600);
        }
        ASSERT_EQ(await(callXSRCreateRecordSchedule(address, reader, item)).resultcode(), 0u);
        const auto state = await(callXSRGetRecordState(address, reader));
        // Creating the reservation is enough: the tuner reports that it is recording without a
        // further call.
        EXPECT_EQ(state.recordstate(), 1u);
        const auto otr = await(callXSRBGetOtrInfo(address, reader));
        // The item is checked for presence first, because reading an unset message field gives a
        // default object and not an error.
        ASSERT_TRUE(otr.has_item());
        EXPECT_EQ(otr.item().srsclass(), DMS_X_SRS_CLASS_DIRECT);
        EXPECT_EQ(otr.item().serviceid(), next.stream().krserviceid());
    }

    // The automatic message, and a recording's rating raised with a container update.
    ASSERT_EQ(request("POST", "/automessage",
                      R"({"message": "お知らせ\r\n二行目", "vertical": 1, "horizontal": 3})")
                  .first,
              200);
    const auto message = await(callCdsGetAutomessageProperty(address, sim.ports().general));
    // In the request the line break is a JSON escape, decoded by the control server; here it is a
    // C++ escape. Both stand for the same two characters, which must come through unchanged.
    EXPECT_EQ(message.property().message(), "お知らせ\r\n二行目");
    EXPECT_EQ(int(message.property().krverticalposition()), 1);
    EXPECT_EQ(int(message.property().krhorizontalposition()), 3);
    auto updates =
        getClient(address, reader, "cdsContainerUpdateService").funcCdsNotifyContainerUpdate({});
    std::vector<std::uint32_t> updated;
    updates.onMessage(
        [&](const CdsNotifyContainerUpdate& u) { updated.push_back(u.updatedidlist(0)); });
    ASSERT_TRUE(
        test::waitUntil([&] { return sim.openStreams("FuncCdsNotifyContainerUpdate") == 1; }));
    // The id is taken from the scenario instead of being written out, so the test does not depend
    // on how the default numbers its recordings.
    const std::uint32_t id = sim.scenario().recordings(0).contentid();
    EXPECT_EQ(request("POST", QStringLiteral("/recordings/%1").arg(id),
                      R"({"rating": 12, "recording": true})")
                  .first,
              200);
    // Rating and recording state were changed in one request and must be announced as one update.
    ASSERT_TRUE(test::waitUntil([&] { return updated.size() == 1; }));
    EXPECT_EQ(updated[0], id);
    // The scenario is read afresh to see that the change was stored and not merely announced.
    EXPECT_EQ(sim.scenario().recordings(0).epgbase().rating(), 12u);
    EXPECT_TRUE(sim.scenario().recordings(0).krrecordingstate());
    EXPECT_EQ(request("POST", "/recordings/999999", R"({"rating": 1})").first, 404);
}

// The first line a simulator program prints (its ports), or an empty object once it ended
// without one (its error output then says why).
QJsonObject readyLine(QProcess& process) {
    // Also stops when the process has ended, so a program that fails at once does not cost the
    // full 60 s.
    test::waitUntil(
        [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
        std::chrono::seconds(60));
    // A line printed just before the program ended is still used; only when there is none is the
    // failure recorded, and an empty object returned.
    if (!process.canReadLine()) {
        ADD_FAILURE() << "no ready line: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(process.readLine()).object();
}

TEST(SimProgramTest, TheProgramReportsItsPortsAndServes) {
    QProcess sim;
    // Every port of the system's choosing: the defaults (8000 and on, 1900) may be in use.
    sim.start(
        QStringLiteral(KORVANE_SIM_BINARY),
        {QStringLiteral("--ports"), QStringLiteral("0,0,0,0,0"), QStringLiteral("--http-ports"),
         QStringLiteral("0,0,0"), QStringLiteral("--ssdp-port"), QStringLiteral("0"),
         QStringLiteral("--control-port"), QStringLiteral("0")});
    ASSERT_TRUE(sim.waitForStarted());
    const QJsonObject ready = readyLine(sim);
    // The program was asked for port 0 and has to print the port it really got. A name missing
    // from the line also reads as 0 and fails here.
    ASSERT_GT(ready["general"].toInt(), 0);
    ASSERT_GT(ready["control"].toInt(), 0);
    ASSERT_GT(ready["http"].toInt(), 0);
    ASSERT_GT(ready["ssdp"].toInt(), 0);
    auto reader = std::make_shared<BasicStateReader>();
    // The order matters, as the ports are told apart by position alone: general, epg, thumbnail,
    // content, channel.
    reader->setGrpcPorts({ready["general"].toInt(), ready["epg"].toInt(),
                          ready["thumbnail"].toInt(), ready["content"].toInt(),
                          ready["channel"].toInt()});
    // The gRPC port comes from the reader. The 8000 in the address is not a port this program was
    // told to use.
    const auto info =
        await(callXKrcGetDeviceInfo(QStringLiteral("http://127.0.0.1:8000"), reader, UiContext()));
    EXPECT_EQ(info.resultcode(), 0u);
    EXPECT_EQ(info.model(), "KRV-100");
    // The pooled connections are closed while the server still runs, so none is left trying to
    // reach a process that has ended.
    awaitVoid(GrpcClientManagerPool::instance().shutdownAll());
    sim.terminate();
    // The program has to end by itself on the terminate request; 30 s is the limit for an orderly
    // end.
    EXPECT_TRUE(sim.waitForFinished(30000));
}

}  // namespace

namespace {

// One SSDP search sent to the group on the loopback interface, and the uuids that answered
// it so far.
class SsdpSearch {
  public:
    explicit SsdpSearch(quint16 port) {
        // Port 0 gives every search a port of its own, and the answers come back to it. A late
        // answer to an earlier search therefore cannot be counted for this one.
        EXPECT_TRUE(_socket.bind(QHostAddress::AnyIPv4, 0));
        for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
            // Multicast would otherwise leave through the system's default interface; the loopback
            // keeps the search on this machine.
            if (nic.flags() & QNetworkInterface::IsLoopBack) _socket.setMulticastInterface(nic);
        }
        // Lets the group members on the sending machine receive the search, which is where the
        // simulators run.
        _socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        // The HOST header names the standard port 1900, but the datagram goes to `port`, where the
        // simulators listen. The empty line at the end closes the request.
        const QByteArray search =
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
            "MX: 1\r\nST: urn:dovrel-jp:device:Velkamo:1\r\n\r\n";
        _socket.writeDatagram(search, QHostAddress(QStringLiteral("239.255.255.250")), port);
    }
    // Waits until `count` answers came.
    bool waitForAnswers(qsizetype count) {
        // Counts answers and not tuners: a tuner that answers twice counts as two, and the
        // comparison of the uuids afterwards shows it.
        return test::waitUntil([&] { return uuids().size() >= count; }, std::chrono::seconds(20));
    }
    // Empties the socket into `_uuids` and returns a sorted copy, so a call changes the object
    // although it looks like a getter. Answers stay collected across calls, and sorting makes the
    // result independent of which tuner was faster.
    QStringList uuids() {
        static const QRegularExpression usn(QStringLiteral("USN:\\s*uuid:([0-9a-f-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
        while (_socket.hasPendingDatagrams()) {
            const auto m = usn.match(QString::fromUtf8(_socket.receiveDatagram().data()));
            // Datagrams without a USN line carrying a uuid are dropped without a failure.
            if (m.hasMatch()) _uuids.append(m.captured(1));
        }
        QStringList sorted = _uuids;
        sorted.sort();
        return sorted;
    }

  private:
    QUdpSocket _socket;
    QStringList _uuids;
};

// A simulator program that lives as long as this object. A failed ASSERT returns from the test
// early, and the destructor then still ends the process.
struct SimProcess {
    QProcess process;
    QJsonObject ready;
    bool start(const QStringList& args) {
        process.start(QStringLiteral(KORVANE_SIM_BINARY), args);
        // Two things can fail: the program cannot be started, or it ends or stays silent without
        // printing its ports. Both give false, and `ready` may be read only after true.
        if (!process.waitForStarted()) return false;
        ready = readyLine(process);
        return !ready.isEmpty();
    }
    ~SimProcess() {
        process.terminate();
        // Waits for the end, because destroying a QProcess whose program is still running would
        // kill it.
        process.waitForFinished(30000);
    }
};

}  // namespace

TEST(SimProgramTest, TwoTunersAnswerOnOneSsdpPortAndTheControlSilencesOne) {
    // The second tuner needs a uuid of its own, since the uuids are all that tells the answers
    // apart.
    const QString scenario = test::freshDir("ssdp") + "/second.json";
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"extendDefault": true, "ssdpUuid": "4d696e69-5475-6e65-7230-000000000002",
                   "device": {"serial": "SN00000002"}})");
    // Closing writes the buffered text to disk before the second program opens the file.
    file.close();
    const QStringList common{QStringLiteral("--ports"),        QStringLiteral("0,0,0,0,0"),
                             QStringLiteral("--http-ports"),   QStringLiteral("0,0,0"),
                             QStringLiteral("--control-port"), QStringLiteral("0")};
    SimProcess first;
    ASSERT_TRUE(
        first.start(common + QStringList{QStringLiteral("--ssdp-port"), QStringLiteral("0")}));
    // The first program lets the system choose the SSDP port and the second is given that number,
    // so the first must be up and have reported it before the second starts.
    const int port = first.ready["ssdp"].toInt();
    ASSERT_GT(port, 0);
    SimProcess second;
    ASSERT_TRUE(
        second.start(common + QStringList{QStringLiteral("--ssdp-port"), QString::number(port),
                                          QStringLiteral("--scenario"), scenario}));
    // The first program runs without a scenario file, so this is the uuid of the default scenario.
    const QString one = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");
    const QString two = QStringLiteral("4d696e69-5475-6e65-7230-000000000002");

    {
        // The block ends the search and closes its socket, so each search below starts with no
        // answers collected.
        SsdpSearch search(static_cast<quint16>(port));
        ASSERT_TRUE(search.waitForAnswers(2)) << search.uuids().join(',').toStdString();
        EXPECT_EQ(search.uuids(), (QStringList{one, two}));
    }

    QNetworkAccessManager http;
    // Talks to the control port of the second program only; the first keeps its normal behaviour
    // throughout the test.
    auto call = [&](const QByteArray& verb, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2")
                                     .arg(second.ready["control"].toInt())
                                     .arg(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = http.sendCustomRequest(req, verb, body);
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return std::make_pair(status, o);
    };
    // The searches the second tuner has received so far.
    auto searchesOfTheSecond = [&] { return call("GET", "/ssdp").second["searches"].toArray(); };
    EXPECT_EQ(call("GET", "/ssdp").second["uuid"].toString(), two);
    // A delay that is not a number is refused, and the searches that follow rely on no fault being
    // left behind by it.
    EXPECT_EQ(call("POST", "/ssdp/faults", R"({"delayMs": "soon"})").first, 400);

    // Silent: the second takes the search and does not answer it.
    EXPECT_EQ(call("POST", "/ssdp/faults", R"({"silent": true})").first, 200);
    // Read before the search is sent, so a larger count later can only mean that a new search has
    // arrived.
    qsizetype seen = searchesOfTheSecond().size();
    {
        SsdpSearch search(static_cast<quint16>(port));
        ASSERT_TRUE(search.waitForAnswers(1));
        // A missing answer proves nothing until the second tuner has received the search. Its own
        // record shows that, and only then are the uuids compared.
        ASSERT_TRUE(test::waitUntil([&] { return searchesOfTheSecond().size() > seen; },
                                    std::chrono::seconds(20)));
        EXPECT_FALSE(searchesOfTheSecond().last().toObject()["answered"].toBool());
        EXPECT_EQ(search.uuids(), QStringList{one});
    }

    // Late: the second's answer comes well after the first's.
    EXPECT_EQ(call("DELETE", "/ssdp/faults").first, 200);
    EXPECT_EQ(call("POST", "/ssdp/faults", R"({"delayMs": 4000})").second["delayMs"].toInt(), 4000);
    // The list of received searches keeps growing across the blocks, so the starting count is
    // taken again.
    seen = searchesOfTheSecond().size();
    {
        SsdpSearch search(static_cast<quint16>(port));
        ASSERT_TRUE(search.waitForAnswers(1));
        ASSERT_TRUE(test::waitUntil([&] { return searchesOfTheSecond().size() > seen; },
                                    std::chrono::seconds(20)));
        // Checked while the 4 s delay is still running: the second has recorded the search, but
        // only the first has answered.
        EXPECT_EQ(search.uuids(), QStringList{one});
        // The same search object keeps listening, so the delayed answer joins the one already
        // collected. The 20 s limit leaves ample room for the 4 s.
        ASSERT_TRUE(search.waitForAnswers(2));
        EXPECT_EQ(search.uuids(), (QStringList{one, two}));
    }
}
