// The client stub against the simulated tuner: every method on its path and its port,
// streams, unknown enumeration numbers and replies that cannot be decoded.

#include "tuner/dovur_client.h"
#include "tuner/dovur_enums.h"
#include "tuner/grpc_request.h"
#include "tuner_test_support.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace dovur::v1;
using korvane::test::await;
using korvane::test::awaitVoid;
using korvane::test::settle;

namespace {

// Runs the client stub against the simulated tuner and checks both ends: what the caller gets and
// what the simulator recorded. The two outcome helpers turn unary calls and streams alike into a
// Future<int> that holds a status number, so the table built by everyMethod can be walked in one
// loop beside dovurMethods(). The other tests take single methods and steer the simulator with
// faults, pushed items and ended streams. Replies arrive through the event loop, so a test has to
// wait with await, settle or waitUntil before it reads a result.
class DovurClientTest : public test::SimTunerTest {
  protected:
    DOVURClient clientFor(PortRole role, const QString& purpose = QStringLiteral("test")) {
        return getClientWithPort(address, sim.ports().port(role), purpose);
    }
};

// Calls one method with an empty request on `client`; finishes when the reply (or, for a
// stream, its end) arrived. Yields the gRPC status code, 0 for success.
struct AnyCall {
    std::function<Future<int>(const DOVURClient&)> run;
};

// onError comes after then, so it turns a failed call into an ordinary value and await hands over
// the number instead of throwing. An error that carries no gRPC status counts as UNKNOWN (2).
template <class Resp>
Future<int> unaryOutcome(Future<Resp> f) {
    return f.then([](const Resp&) { return 0; }).onError([](std::exception_ptr e) {
        return static_cast<int>(grpcStatusOf(e).value_or(grpc::StatusCode::UNKNOWN));
    });
}

// An item, the end and an error all resolve the same promise. A stream that delivers items and
// then ends resolves it more than once, so this relies on the first outcome staying in place.
template <class Resp>
Future<int> streamOutcome(ResponseStream<Resp> s) {
    Promise<int> done;
    s.onDone([done] { done.resolve(0); });
    s.onError([done](const GrpcError& e) { done.resolve(e.codeNumber()); });
    // Streams that stay open: one item is enough.
    s.onMessage([done](const Resp&) { done.resolve(0); });
    // The callback is empty on purpose: its capture keeps a stream handle alive until the outcome
    // is in. Dropping the last handle cancels the call, so without it the stream could be
    // cancelled as soon as this function returns.
    return done.future().finally([s] {});
}

// The entries come from the KORVANE_DOVUR_METHODS list, so a method added there appears here
// without an edit. The key is the method name turned into text and has to equal MethodInfo::name,
// because the test looks entries up by it.
std::map<std::string, AnyCall> everyMethod() {
    std::map<std::string, AnyCall> m;
// The port role is ignored here: the caller picks the port through the client it passes in. The 5
// second timeout, the same for streams, is what the deadline bounds in the test rely on.
#define KORVANE_TEST_U(no, Name, lower, Req, Resp, role)                                        \
    m[#Name] = {[](const DOVURClient& c) {                                                      \
        return unaryOutcome(c.lower(Req(), CallOptions::withTimeout(std::chrono::seconds(5)))); \
    }};
#define KORVANE_TEST_S(no, Name, lower, Req, Resp, role)                                         \
    m[#Name] = {[](const DOVURClient& c) {                                                       \
        return streamOutcome(c.lower(Req(), CallOptions::withTimeout(std::chrono::seconds(5)))); \
    }};
    KORVANE_DOVUR_METHODS(KORVANE_TEST_U, KORVANE_TEST_S)
#undef KORVANE_TEST_U
#undef KORVANE_TEST_S
    return m;
}

TEST_F(DovurClientTest, EveryMethodTravelsOnItsPathToItsPort) {
    // With strict ports a method sent to another role's port is answered with UNIMPLEMENTED. That
    // makes a wrong port visible in the loop and is what the check after the loop needs.
    sim.mutateScenario([](sim::SimScenario& s) { s.set_strictports(true); });
    const auto calls = everyMethod();
    // A method absent from both the table and dovurMethods() would go unnoticed in the loop below;
    // the fixed count catches it.
    ASSERT_EQ(calls.size(), 48u);
    for (const MethodInfo& m : dovurMethods()) {
        SCOPED_TRACE(std::string(m.name));
        sim.clearCalls();
        Future<int> outcome = calls.at(std::string(m.name)).run(clientFor(m.port));
        ASSERT_TRUE(test::waitUntil([&] { return sim.calls().size() == 1; }));
        // Notification streams send nothing until something happens: end them.
        if (m.kind == MethodKind::serverStreaming) {
            // The simulator can end a stream only once it holds it open, hence the wait. It also
            // stops when the outcome is already there, since a stream may deliver an item or end
            // by itself. The result is not checked here; a stream that never opened shows up in
            // the await below.
            test::waitUntil(
                [&] {
                    return outcome.isFinished() || sim.openStreams(QString::fromLatin1(
                                                       m.name.data(), int(m.name.size()))) == 1;
                },
                std::chrono::seconds(2));
            sim.endStreams(QString::fromLatin1(m.name.data(), int(m.name.size())));
        }
        EXPECT_EQ(await(outcome), 0);
        const auto recorded = sim.calls();
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_EQ(recorded[0].path.toStdString(), std::string(m.path));
        EXPECT_EQ(recorded[0].port, sim.ports().port(m.port));
        EXPECT_EQ(recorded[0].role, m.port);
        // 5000 ms were asked for. The lower bound allows almost two seconds to be lost on a slow
        // machine before the deadline is written.
        EXPECT_GT(recorded[0].deadlineMs, 3000);
        EXPECT_LE(recorded[0].deadlineMs, 5050);  // the header rounds up
    }
    // On a port that is not its own a strict tuner does not know the method.
    const MethodInfo* channels = findDovurMethod("GetVideoBroadcastProps");
    EXPECT_EQ(await(calls.at("GetVideoBroadcastProps").run(clientFor(PortRole::general))),
              static_cast<int>(grpc::StatusCode::UNIMPLEMENTED));
    EXPECT_EQ(channels->port, PortRole::channel);
}

TEST_F(DovurClientTest, AGuideStreamCarriesTheProgrammesOfItsWindow) {
    const auto now = QDateTime::currentDateTimeUtc();
    GetVideoEPGInfoRequest req;
    // 0x7FE2 is 32738, the number at the end of the purpose text below.
    req.set_krtsid(0x7FE2);
    req.set_wavetype(1);
    req.mutable_begin()->set_seconds(now.toSecsSinceEpoch());
    req.mutable_end()->set_seconds(now.toSecsSinceEpoch() + 24 * 3600);
    auto stream =
        clientFor(PortRole::epg, "epgCollection_32738")
            .funcGetVideoEPGInfoProp(req, CallOptions::withTimeout(std::chrono::seconds(60)));
    std::vector<VideoEPGInfo> events;
    bool done = false;
    stream.onMessage([&](const GetVideoEPGInfoResponse& r) {
        for (const auto& e : r.epginfo()) events.push_back(e);
    });
    stream.onDone([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    ASSERT_GT(events.size(), 10u);
    // Programme times are Japan wall clock; the window is a true instant.
    const qint64 beginJst = req.begin().seconds() + 9 * 3600,
                 endJst = req.end().seconds() + 9 * 3600;
    for (const auto& e : events) {
        EXPECT_EQ(e.stream().krtsid(), 0x7FE2u);
        // Overlap with the window is enough. For a window that starts at 21:00 Japan time, a
        // programme from 20:30 to 21:30 belongs to it, while one that ends at exactly 21:00 does
        // not.
        EXPECT_GT(e.epgbase().scheduledendtime().seconds(), beginJst);
        EXPECT_LT(e.epgbase().scheduledstarttime().seconds(), endJst);
        EXPECT_NE(e.stream().krgenrecode() >> 24, 0u);
    }
    EXPECT_GT(stream.receivedCount(), 0);
}

TEST_F(DovurClientTest, NotificationStreamsStayOpenForPushedItemsAndEndWithTheTuner) {
    auto stream = clientFor(PortRole::general, "tunerStateService").funcCdsNotifyTunerState({});
    std::vector<CdsNotifyTunerState> items;
    std::optional<int> error;
    stream.onMessage([&](const CdsNotifyTunerState& s) { items.push_back(s); });
    stream.onError([&](const GrpcError& e) { error = e.codeNumber(); });
    // An item pushed before the simulator has the stream open would reach nobody.
    ASSERT_TRUE(test::waitUntil([&] { return sim.openStreams("FuncCdsNotifyTunerState") == 1; }));
    CdsNotifyTunerState pushed;
    pushed.set_error(0x8002F023);
    pushed.set_errorstate(static_cast<CdsInfomationManagerTunerErrorState>(7));  // not listed
    EXPECT_EQ(sim.pushToStreams("FuncCdsNotifyTunerState", pushed), 1);
    ASSERT_TRUE(test::waitUntil([&] { return items.size() == 1; }));
    EXPECT_EQ(items[0].error(), 0x8002F023u);
    // The unlisted 7 is read as this enumerator, while the plain number beside it comes through
    // unchanged.
    EXPECT_EQ(items[0].errorstate(), CDS_INFOMATION_MANAGER_TUNER_ERROR_STATE_OCCURRED);
    sim.endStreams("FuncCdsNotifyTunerState",
                   grpc::Status(grpc::StatusCode::UNAVAILABLE, "tuner restarts"));
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    // 14 is UNAVAILABLE, the status the stream was ended with, so the status reaches onError as
    // its number.
    EXPECT_EQ(*error, 14);
}

TEST_F(DovurClientTest, CancellingOrDroppingAStreamCancelsTheCall) {
    {
        auto stream = clientFor(PortRole::general, "xsrStateService").funcXSRNotifyStateChanged({});
        int received = 0;
        stream.onMessage([&](const XSRNotifyStateChanged&) { ++received; });
        ASSERT_TRUE(test::waitUntil([&] { return received == 1; }));  // the current state on open
        EXPECT_EQ(sim.openStreams("FuncXSRNotifyStateChanged"), 1);
        stream.cancel();
        ASSERT_TRUE(
            test::waitUntil([&] { return sim.openStreams("FuncXSRNotifyStateChanged") == 0; }));
    }
    {
        // Nobody calls cancel here. The stream must be seen open inside the block, or a count of 0
        // after it would prove nothing.
        auto stream = clientFor(PortRole::general, "firstSetting").funcPingDevice({});
        ASSERT_TRUE(test::waitUntil([&] { return sim.openStreams("FuncPingDevice") == 1; }));
    }  // the last handle goes
    ASSERT_TRUE(test::waitUntil([&] { return sim.openStreams("FuncPingDevice") == 0; }));
}

TEST_F(DovurClientTest, UnknownEnumerationNumbersFromTheTunerReadAsTheDefault) {
    sim.setFault("*", sim::SimFault::answerNonsense(sim::Nonsense::unknownEnums));
    auto reply = await(clientFor(PortRole::general).funcXSRGetScheduledRecordingItemList({}));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(reply.recordingitems_size(), 0);
    for (const auto& r : reply.recordingitems()) {
        EXPECT_EQ(r.state(), DMS_X_SRS_STATE_IDLE);
        EXPECT_EQ(r.srsclass(), DMS_X_SRS_CLASS_UNKNOWN);
        EXPECT_EQ(r.inputsource(), DMS_X_SRS_SOURCE_UNKNOWN);
        EXPECT_EQ(r.quality(), DMS_X_SRS_QUALITY_DR);
    }
    auto info = await(clientFor(PortRole::general).funcCdsGetTunerInfoProperty({}));
    for (int s : info.property().krstoragestate())
        EXPECT_EQ(s, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED);
    EXPECT_EQ(info.property().krstoragestate_size(), 4);  // the three slots and one more
}

TEST_F(DovurClientTest, RepliesThatCannotBeDecodedOrAreTooLargeFailTheCall) {
    sim.setFault("FuncXKrcGetDeviceInfo",
                 sim::SimFault::answerNonsense(sim::Nonsense::garbageBytes));
    auto garbage =
        clientFor(PortRole::general)
            .funcXKrcGetDeviceInfo({}, CallOptions::withTimeout(std::chrono::seconds(5)));
    ASSERT_TRUE(settle(garbage));
    EXPECT_TRUE(garbage.hasError());
    sim.setFault("FuncCdsGetVideoItemPropertyEx",
                 sim::SimFault::answerNonsense(sim::Nonsense::hugeRepeated));
    CdsGetVideoItemPropertyExRequest page;
    page.set_maxnum(5);
    auto huge =
        clientFor(PortRole::content)
            .funcCdsGetVideoItemPropertyEx(page, CallOptions::withTimeout(std::chrono::seconds(5)));
    ASSERT_TRUE(settle(huge));
    EXPECT_EQ(grpcStatusOf(huge.error()), grpc::StatusCode::RESOURCE_EXHAUSTED);
    // Unknown fields are the harmless counterpart: protobuf decodes a message that has them, so
    // the call succeeds.
    sim.setFault("FuncXKrcX_Test", sim::SimFault::answerNonsense(sim::Nonsense::unknownFields));
    auto extra = await(clientFor(PortRole::general).funcXKrcX_Test({}));
    EXPECT_EQ(extra.resultcode(), 0u);
}

}  // namespace
