// The request wrappers against the simulated tuner, table-driven: the method, port and
// deadline of each, its default reply after every kind of failure (status, deadline,
// nonsense, a hung or vanished tuner), the failure toast and the health check.

#include "tuner/grpc_request.h"
#include "core/logger.h"
#include "host/native_log.h"
#include "tuner_test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <string_view>

using namespace korvane;
using namespace dovur::v1;
using korvane::test::await;
using korvane::test::awaitVoid;
using korvane::test::settle;
using std::chrono::milliseconds;

namespace {

// Checks the request wrappers mainly through one table: a row holds the expected method, deadline
// and failure codes together with a lambda that makes the call and reduces its reply to a result
// code. The fixture gives the lambdas an Env, and runAll starts the chosen rows together, so one
// fault set on the simulator is tried on the whole table. Further tests look at request texts,
// default replies, toasts, log lines, health checks and the client pool. Faults, reader settings
// and pooled channels carry over from step to step within a test, so the order of the steps
// matters.
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t k1234 = kFailureResultCode;
constexpr std::uint32_t kDead = kDeadlineResultCode;
// Produced by codeOf and not by a wrapper, so it works only as long as no reply carries 0xFFFFFFFF
// as its own code.
constexpr std::uint32_t kRethrown = 0xFFFFFFFF;  // the failure reached the caller

// What a row needs from the fixture. The table is static and its lambdas capture nothing, so
// address, reader, screen and port have to be handed in with each call.
struct Env {
    QString address;
    StateReaderPtr ref;
    UiContext context;
    int generalPort;
};

// Brings replies of different types down to one future type, so that they fit into one table. An
// error becomes the value kRethrown, so a wrapper that passes its failure on can be compared like
// the others.
template <class R>
Future<std::uint32_t> codeOf(Future<R> f) {
    return f.then([](const R& r) { return static_cast<std::uint32_t>(r.resultcode()); })
        .onError([](std::exception_ptr) { return kRethrown; });
}

// One row per wrapper, not per method: the first four rows all send FuncCdsUpdateObjectVideoItem,
// which is why results are keyed by wrapper name. Where onDeadline equals onFailure, the wrapper
// does not tell a passed deadline from other failures.
struct WrapperCase {
    const char* wrapper;
    const char* method;
    int deadlineMs;            // as sent
    std::uint32_t onFailure;   // a status other than 4, a dropped or missing tuner
    std::uint32_t onDeadline;  // status 4
    // The Env may be a temporary that is gone before the reply arrives, as in runAll, so a lambda
    // may use the reference only while it starts the call and must not keep it in a continuation.
    std::function<Future<std::uint32_t>(const Env&)> call;
};

// Built once on first use. The rows then stay where they are, which lets the hung-tuner test keep
// pointers to them while calls are pending.
const std::vector<WrapperCase>& wrappers() {
    static const std::vector<WrapperCase> cases = {
        {"callCdsUpdateObjectVideoItem", "FuncCdsUpdateObjectVideoItem", 5000, k1234, k1234,
         [](const Env& e) {
             VideoItemProp item;
             item.set_contentid(1001);
             item.set_krprotection(true);
             return codeOf(callCdsUpdateObjectVideoItem(e.address, e.ref, e.context, 2, item));
         }},
        {"callUpdateVideoItemProtection", "FuncCdsUpdateObjectVideoItem", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(callUpdateVideoItemProtection(e.address, e.ref, e.context, 1002, true));
         }},
        {"callUpdateVideoItemResumeOffset", "FuncCdsUpdateObjectVideoItem", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(callUpdateVideoItemResumeOffset(e.address, e.ref, 1003, 120));
         }},
        {"callUpdateVideoItemViewingState", "FuncCdsUpdateObjectVideoItem", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(callUpdateVideoItemViewingState(e.address, e.ref, 1004,
                                                           VIDEO_ITEM_KR_VIEWING_STATE_PLAYED));
         }},
        {"callCdsDestroyObjectVideoItem", "FuncCdsDestroyObjectVideoItem", 5000, k1234, kDead,
         [](const Env& e) {
             // The recording rows use ids 1001 to 1005, one each. Rows run side by side in runAll,
             // so deleting an item that another row updates could change that row's result.
             return codeOf(callCdsDestroyObjectVideoItem(e.address, e.ref, e.context, 1005));
         }},
        {"callCdsGetTunerInfoProperty", "FuncCdsGetTunerInfoProperty", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callCdsGetTunerInfoProperty(e.address, e.ref, e.context));
         }},
        {"callCdsGetCardInfoProperty", "FuncCdsGetCardInfoProperty", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(callCdsGetCardInfoProperty(e.address, e.ref, e.context));
         }},
        {"callCdsGetEmmMailProperty", "FuncCdsGetEmmMailProperty", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callCdsGetEmmMailProperty(e.address, e.ref, e.context));
         }},
        {"callCdsGetReceiverMessageProperty", "FuncCdsGetReceiverMessageProperty", 5000, k1234,
         kDead,
         [](const Env& e) {
             return codeOf(callCdsGetReceiverMessageProperty(e.address, e.ref, e.context));
         }},
        {"callCdsGetNetworkInfoProperty", "FuncCdsGetNetworkInfoProperty", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callCdsGetNetworkInfoProperty(e.address, e.ref, e.context));
         }},
        {"callCdsGetProgressInfoProperty", "FuncCdsGetProgressInfoProperty", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callCdsGetProgressInfoProperty(e.address, e.ref, e.context));
         }},
        {"callCdsGetAutomessageProperty", "FuncCdsGetAutomessageProperty", 5000, k1234, kDead,
         [](const Env& e) {
             // This wrapper takes the port itself instead of the reader, which is the reason Env
             // carries generalPort.
             return codeOf(callCdsGetAutomessageProperty(e.address, e.generalPort));
         }},
        {"callCdsUpdateObjectReceiverMessageKrRead", "FuncCdsUpdateObjectReceiverMessage", 5000,
         k1234, k1234,
         [](const Env& e) {
             ReceiverMessageProperty m;
             m.set_mailid(1);
             m.set_krreading(true);
             return codeOf(
                 callCdsUpdateObjectReceiverMessageKrRead(e.address, e.ref, e.context, m));
         }},
        {"callCdsUpdateObjectEmmMailKrRead", "FuncCdsUpdateObjectEmmMail", 5000, k1234, k1234,
         [](const Env& e) {
             EmmMailProperty m;
             m.set_mailid(1);
             m.set_krreading(true);
             return codeOf(callCdsUpdateObjectEmmMailKrRead(e.address, e.ref, e.context, m));
         }},
        {"callXKrcGetDeviceInfo", "FuncXKrcGetDeviceInfo", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callXKrcGetDeviceInfo(e.address, e.ref, e.context)); }},
        {"callXKrcX_SetCloudStorageAccountUserID", "FuncXKrcX_SetCloudStorageAccountUserID", 5000,
         k1234, kDead,
         [](const Env& e) {
             return codeOf(callXKrcX_SetCloudStorageAccountUserID(e.address, e.ref, "dov_test"));
         }},
        {"callXKrcX_GetCloudStorageAccountUserID", "FuncXKrcX_GetCloudStorageAccountUserID", 5000,
         k1234, k1234,
         [](const Env& e) {
             return codeOf(callXKrcX_GetCloudStorageAccountUserID(e.address, e.ref));
         }},
        {"callXKrcX_GetCloudStorageStorageQuota", "FuncXKrcX_GetCloudStorageStorageQuota", 5000,
         k1234, k1234,
         [](const Env& e) {
             return codeOf(callXKrcX_GetCloudStorageStorageQuota(e.address, e.ref));
         }},
        {"callXKrcX_GetCloudStorageDownloadQuota", "FuncXKrcX_GetCloudStorageDownloadQuota", 5000,
         k1234, kDead,
         [](const Env& e) {
             return codeOf(callXKrcX_GetCloudStorageDownloadQuota(e.address, e.ref));
         }},
        {"callXKrcX_GetXmppAccount", "FuncXKrcX_GetXmppAccount", 5000, k1234, kDead,
         [](const Env& e) { return codeOf(callXKrcX_GetXmppAccount(e.address, e.ref)); }},
        {"callXKrcX_Test", "FuncXKrcX_Test", 3000, k1234, k1234,
         [](const Env& e) { return codeOf(callXKrcX_Test(e.address, e.ref, milliseconds(3000))); }},
        {"callXKrcX_ResetAll", "FuncXKrcX_ResetAll", 120000, k1234, kDead,
         [](const Env& e) {
             // This wrapper yields a ResetAllOutcome, so the reply is taken out before codeOf
             // reads its code. The answered flag is lost here and has a test of its own further
             // down.
             return codeOf(
                 callXKrcX_ResetAll(e.address, e.ref, e.context).then([](const ResetAllOutcome& o) {
                     return o.reply;
                 }));
         }},
        {"callXKrcX_FormatDrive", "FuncXKrcX_FormatDrive", 30000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callXKrcX_FormatDrive(e.address, e.ref, e.context, "2"));
         }},
        {"callXKrcX_SetTunerSetting", "FuncXKrcX_SetTunerSetting", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callXKrcX_SetTunerSetting(e.address, e.ref, e.context, true));
         }},
        {"callXKrcX_GetOfdmTunerInfo", "FuncXKrcX_GetOfdmTunerInfo", 5000, k1234, kDead,
         [](const Env& e) { return codeOf(callXKrcX_GetOfdmTunerInfo(e.address, e.ref)); }},
        {"callXKrcX_SetTuning", "FuncXKrcX_SetTuning", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(callXKrcX_SetTuning(e.address, WaveSource::TR, 557, e.ref));
         }},
        {"callFuncXKrcX_StartChannelScan", "FuncXKrcX_StartChannelScan", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(
                 callFuncXKrcX_StartChannelScan(e.address, e.ref, e.context, WaveSource::BS, 23));
         }},
        {"callXKrcX_StopChannelScan", "FuncXKrcX_StopChannelScan", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(callXKrcX_StopChannelScan(e.address, e.ref, e.context, 7));
         }},
        {"callXKrcX_CancelChannelScan", "FuncXKrcX_CancelChannelScan", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callXKrcX_CancelChannelScan(e.address, e.ref, 7)); }},
        {"callXKrcX_UpdateFirmware", "FuncXKrcX_UpdateFirmware", 5000, kRethrown, kRethrown,
         [](const Env& e) {
             // The row expects kRethrown for both kinds of failure: this wrapper has no failure
             // reply and hands the error to its caller.
             return codeOf(callXKrcX_UpdateFirmware(e.address, e.ref, "http://fw.example/fw.bin"));
         }},
        {"callXSRGetScheduledRecordingItemList", "FuncXSRGetScheduledRecordingItemList", 5000,
         k1234, k1234,
         [](const Env& e) {
             return codeOf(callXSRGetScheduledRecordingItemList(e.address, e.ref));
         }},
        {"callXSRGetRecordState", "FuncXSRGetRecordState", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callXSRGetRecordState(e.address, e.ref)); }},
        {"callXSRCreateRecordSchedule", "FuncXSRCreateRecordSchedule", 5000, k1234, k1234,
         [](const Env& e) {
             X_ScheduledRecordingItem item;
             item.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
             item.set_title("ニュース");
             // Nine hours is the offset of Japan wall clock from UTC, so the sent number reads as
             // the current time in Japan and not as a start nine hours ahead.
             item.mutable_starttime()->set_seconds(QDateTime::currentSecsSinceEpoch() + 9 * 3600);
             item.set_duration(1800);
             return codeOf(callXSRCreateRecordSchedule(e.address, e.ref, item));
         }},
        {"callXSRDeleteRecordSchedule", "FuncXSRDeleteRecordSchedule", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callXSRDeleteRecordSchedule(e.address, e.ref, 3)); }},
        {"callXSRBGetOtrInfo", "FuncXSRBGetOtrInfo", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callXSRBGetOtrInfo(e.address, e.ref)); }},
        {"callXSRBErrList", "FuncXSRBErrList", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callXSRBErrList(e.address, e.ref)); }},
        {"callGetRegisteredRemotePlayClientList", "FuncGetRegisteredRemotePlayClientList", 5000,
         k1234, kDead,
         [](const Env& e) {
             return codeOf(callGetRegisteredRemotePlayClientList(e.address, e.ref, "uuid-1"));
         }},
        {"callRegisterRemotePlayClient", "FuncRegisterRemotePlayClient", 5000, k1234, kDead,
         [](const Env& e) {
             return codeOf(
                 callRegisterRemotePlayClient(e.address, e.ref, "デスクトップ", "uuid-1"));
         }},
        {"callUnregisterRemotePlayClient", "FuncUnregisterRemotePlayClient", 5000, k1234, k1234,
         [](const Env& e) {
             return codeOf(callUnregisterRemotePlayClient(e.address, e.ref,
                                                          "5b0e6c0e-8a44-4c62-9f1d-2f6a0a4b1c11"));
         }},
        {"callGetRemoteFunctionOff", "FuncGetRemoteFunctionOff", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callGetRemoteFunctionOff(e.address, e.ref)); }},
        {"callSetRemoteFunctionOff", "FuncSetRemoteFunctionOff", 5000, k1234, k1234,
         [](const Env& e) { return codeOf(callSetRemoteFunctionOff(e.address, e.ref, true)); }},
    };
    return cases;
}

// Records toasts instead of showing them. The text and the context of one toast share an index in
// the two lists. The contexts are plain pointers, so once a screen is destroyed they are good for
// comparing only.
class FakeToastSink final : public RequestToastSink {
  public:
    bool hasMessenger() const override { return messenger; }
    void showTopOverlayToast(QObject* context, const QString& text) override {
        shown << text;
        contexts << context;
    }
    // Set to false to act as an app that has no place to show a toast; the requests must then stay
    // silent.
    bool messenger = true;
    QStringList shown;
    QList<QObject*> contexts;
};

// Adds a log that can be read back, a recording toast sink and a destroyable screen to the
// simulator fixture. By default the conditions for a toast are met: the tuner counts as connected,
// the sink has a messenger and the screen exists. A test that expects silence therefore has to
// take one of them away.
class GrpcRequestTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        // The base class goes first, because the lines below already use the reader it provides.
        test::SimTunerTest::SetUp();
        // Drops the logger state left by an earlier test before it is started on a fresh
        // directory.
        Logger::resetForTests();
        Logger::initAt(test::freshDir("log"));
        Logger::setNativeLog(&native);
        reader->setToastSink(&toasts);
        // Toasts are shown for a connected tuner only, and the simulator is reached at 127.0.0.1.
        // Without this entry a failure would give just a log line.
        reader->setConnectedDevices({{QStringLiteral("127.0.0.1"), 8000}});
        screen = std::make_unique<QObject>();
    }
    void TearDown() override {
        // The log sink is a member of this fixture, so the logger must let go of it before the
        // fixture is destroyed.
        Logger::setNativeLog(nullptr);
        Logger::resetForTests();
        test::SimTunerTest::TearDown();
    }
    Env env() const { return {address, reader, UiContext(screen.get()), sim.ports().general}; }

    // Runs every case side by side and returns their results by wrapper name.
    std::map<std::string, std::uint32_t> runAll(
        const std::function<bool(const WrapperCase&)>& include,
        milliseconds timeout = milliseconds(15000)) {
        // All calls are started before the first is awaited. With a fault that delays every reply
        // by 6.5 seconds the whole table takes about that long, not that long per row.
        std::vector<std::pair<std::string, Future<std::uint32_t>>> running;
        for (const auto& c : wrappers())
            if (include(c)) running.emplace_back(c.wrapper, c.call(env()));
        std::map<std::string, std::uint32_t> out;
        for (auto& [name, f] : running) {
            EXPECT_TRUE(settle(f, timeout)) << name << " did not return";
            // A call that did not finish leaves no entry, so a later results.at() throws for that
            // wrapper; the expectation above has by then named it.
            if (f.isFinished() && f.hasValue()) out[name] = f.value();
        }
        return out;
    }
    // Searches all lines since SetUp for a part of the text, so a line written by an earlier step
    // of the same test also counts.
    bool logged(const QString& text) const {
        for (const QString& line : native.lines())
            if (line.contains(text)) return true;
        return false;
    }

    host::MemoryNativeLog native;
    FakeToastSink toasts;
    // Held by pointer so that a test can destroy the screen while a call is still under way.
    std::unique_ptr<QObject> screen;
};

auto all = [](const WrapperCase&) { return true; };

TEST_F(GrpcRequestTest, EveryWrapperCallsItsMethodOnTheGeneralPortWithItsDeadline) {
    // A row that got lost from the table would simply not be tested; the fixed count makes that
    // visible.
    ASSERT_EQ(wrappers().size(), 41u);
    // With no recording protected, the row that destroys one cannot be refused on that ground.
    sim.mutateScenario([](sim::SimScenario& s) {
        for (auto& r : *s.mutable_recordings()) r.set_krprotection(false);
    });
    // Taken after the protection was cleared, so that putting it back after the full reset keeps
    // it cleared.
    const sim::SimScenario before = sim.scenario();
    for (const auto& c : wrappers()) {
        SCOPED_TRACE(c.wrapper);
        // Rows run one at a time here, unlike in runAll, because the checks below expect exactly
        // one recorded call.
        sim.clearCalls();
        EXPECT_EQ(await(c.call(env())), kOk);
        const auto calls = sim.calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].method, QString::fromLatin1(c.method));
        EXPECT_EQ(calls[0].port, sim.ports().general);
        // A 5000 ms row may show up to 5100, the 120000 ms reset up to 121250. The lower bound
        // below lets 2 seconds be lost before sending, so a 5000 ms row must show more than 3000.
        EXPECT_LE(calls[0].deadlineMs, c.deadlineMs * 101 / 100 + 50);  // the header rounds up
        EXPECT_GT(calls[0].deadlineMs, c.deadlineMs - 2000);
        // The full reset forgets the reservations and clients the later cases act on.
        if (std::string_view(c.wrapper) == "callXKrcX_ResetAll") sim.setScenario(before);
    }
    // The rows ran with a live screen and a connected tuner, so a toast would have been possible;
    // success must not raise one.
    EXPECT_TRUE(toasts.shown.isEmpty());
    // The address carries the web port 8000; the call went to the general gRPC port.
    EXPECT_TRUE(address.endsWith(":8000"));
}

TEST_F(GrpcRequestTest, RequestsCarryTheFieldsOfTheirCall) {
    const Env e = env();
    // Gives the text of the last request to that method. Without a call it is empty, the same as
    // for a request whose fields all have their defaults.
    auto text = [&](const char* method) {
        const auto calls = sim.callsTo(method);
        return calls.isEmpty() ? std::string() : calls.last().request.toStdString();
    };
    await(callUpdateVideoItemResumeOffset(e.address, e.ref, 1003, 120));
    EXPECT_EQ(text("FuncCdsUpdateObjectVideoItem"),
              "videoItemFlag: 8 property { contentId: 1003 krResumeOffset: 120 }");
    // Wave and frequency both travel as text: BS is sent as "bs" and 1049 as "1049". In the scan
    // below TR is sent as "tb", not "tr".
    await(callXKrcX_SetTuning(e.address, WaveSource::BS, 1049, e.ref));
    EXPECT_EQ(text("FuncXKrcX_SetTuning"), "broadcastWave: \"bs\" frequency: \"1049\"");
    await(callFuncXKrcX_StartChannelScan(e.address, e.ref, e.context, WaveSource::TR, 23));
    EXPECT_EQ(text("FuncXKrcX_StartChannelScan"),
              "broadcastWave: \"tb\" scanType: \"initial\" areaCode: 23");
    // The field has the opposite sense of the argument: false is sent as onPowerSupply true. Keep
    // this in mind before changing either side.
    await(callXKrcX_SetTunerSetting(e.address, e.ref, e.context, false));
    EXPECT_EQ(text("FuncXKrcX_SetTunerSetting"), "onPowerSupply: true");
    await(callXKrcX_UpdateFirmware(e.address, e.ref, "http://fw.example/a.bin"));
    EXPECT_EQ(text("FuncXKrcX_UpdateFirmware"),
              "updateMode: \"immediately\" firmwareUrl: \"http://fw.example/a.bin\"");
    await(callRegisterRemotePlayClient(e.address, e.ref, "書斎のPC", "u-1"));
    EXPECT_EQ(text("FuncRegisterRemotePlayClient"),
              "client { uuid: \"u-1\" deviceName: \"書斎のPC\" }");
    await(callXKrcX_ResetAll(e.address, e.ref, e.context));
    EXPECT_EQ(text("FuncXKrcX_ResetAll"), "");  // toFactory false: nothing on the wire
    await(callXSRDeleteRecordSchedule(e.address, e.ref, 42));
    EXPECT_EQ(text("FuncXSRDeleteRecordSchedule"), "stateUpdateId: 42");
}

TEST_F(GrpcRequestTest, AFailureStatusGivesTheFailureReply) {
    // 14 is UNAVAILABLE and 13 is INTERNAL. Neither is the deadline status 4, so a row that knows
    // kDead must not give it here.
    for (int code : {14, 13}) {
        sim.setFault("*", sim::SimFault::failWith(static_cast<grpc::StatusCode>(code)));
        const auto results = runAll(all);
        for (const auto& c : wrappers())
            EXPECT_EQ(results.at(c.wrapper), c.onFailure) << c.wrapper << " status " << code;
    }
}

TEST_F(GrpcRequestTest, PastTheDeadlineGivesDeadWhereTheCallTellsItApart) {
    // A tuner that answers too late: every wrapper with a short deadline runs into it.
    sim.setFault("*", sim::SimFault::delayBy(milliseconds(6500)));
    // 6.5 seconds is beyond the 5000 ms and 3000 ms rows and well inside the 15 second limit of
    // runAll. The rows with 30 and 120 seconds would simply get the late reply, so they are left
    // out.
    const auto results = runAll([](const WrapperCase& c) { return c.deadlineMs <= 5000; });
    for (const auto& c : wrappers())
        if (c.deadlineMs <= 5000) {
            EXPECT_EQ(results.at(c.wrapper), c.onDeadline) << c.wrapper;
        }
    // The long ones are told apart by the status alone.
    sim.clearFaults();
    // The simulator answers with status 4 at once, which spares waiting out 30 and 120 seconds.
    sim.setFault("*", sim::SimFault::failWith(grpc::StatusCode::DEADLINE_EXCEEDED));
    const auto longOnes = runAll([](const WrapperCase& c) { return c.deadlineMs > 5000; });
    EXPECT_EQ(longOnes.at("callXKrcX_FormatDrive"), kDead);
    EXPECT_EQ(longOnes.at("callXKrcX_ResetAll"), kDead);
}

TEST_F(GrpcRequestTest, TheResetTellsTheTunersOwnAnswerFromACallWithoutOne) {
    const Env e = env();
    struct Case {
        const char* name;
        std::optional<sim::SimFault> fault;
        // Whether a reply came from the tuner at all, whatever its code says.
        bool answered;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"done", std::nullopt, true, 0},
        {"refused with the failure code", sim::SimFault::answerResultCode(k1234), true, k1234},
        {"refused", sim::SimFault::answerResultCode(7), true, 7},
        {"unavailable", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), false, k1234},
        {"deadline", sim::SimFault::failWith(grpc::StatusCode::DEADLINE_EXCEEDED), false, kDead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        if (c.fault) sim.setFault("FuncXKrcX_ResetAll", *c.fault);
        const ResetAllOutcome o = await(callXKrcX_ResetAll(e.address, e.ref, e.context));
        EXPECT_EQ(o.answered, c.answered);
        EXPECT_EQ(o.reply.resultcode(), c.code);
    }
}

TEST_F(GrpcRequestTest, NonsenseFromTheTunerNeverBreaksAWrapper) {
    using sim::Nonsense;
    for (Nonsense n : {Nonsense::empty, Nonsense::unknownEnums, Nonsense::unknownFields,
                       Nonsense::hugeRepeated, Nonsense::garbageBytes}) {
        SCOPED_TRACE(sim::nonsenseName(n).toStdString());
        sim.setFault("*", sim::SimFault::answerNonsense(n));
        // The same simulator serves all five rounds, so what the calls of one round delete or
        // change stays that way in the next.
        const auto results = runAll(all);
        for (const auto& c : wrappers()) {
            // Checked before at() is called, so that a missing result names its wrapper instead of
            // ending the test with an exception.
            ASSERT_TRUE(results.count(c.wrapper)) << c.wrapper;
            const std::uint32_t got = results.at(c.wrapper);
            // These two kinds must not look like a deadline either: a row with kDead for a late
            // reply still has to give its onFailure here.
            if (n == Nonsense::hugeRepeated || n == Nonsense::garbageBytes) {
                EXPECT_EQ(got, c.onFailure) << c.wrapper;  // undecodable: a failed call
            } else if (n == Nonsense::empty) {
                EXPECT_EQ(got, kOk) << c.wrapper;  // the tuner's own (empty) reply
            } else {
                // Enum values or fields of a newer firmware: the tuner's reply is read as it
                // came (the calls change the tuner, so its code may be a refusal of its own),
                // never replaced by the failure reply.
                EXPECT_NE(got, c.onFailure) << c.wrapper;
            }
        }
    }
}

TEST_F(GrpcRequestTest, AHungTunerThatDropsTheConnectionGivesTheFailureReply) {
    sim.setFault("*", sim::SimFault::hangs());
    std::vector<std::pair<const WrapperCase*, Future<std::uint32_t>>> running;
    for (const auto& c : wrappers()) running.emplace_back(&c, c.call(env()));
    // Every call reaches the tuner and waits there.
    ASSERT_TRUE(test::waitUntil(
        [&] { return static_cast<size_t>(sim.calls().size()) == wrappers().size(); }));
    QString error;
    // The connections are cut only after every call was seen at the tuner. A call that arrived
    // later would go out on a new connection, hang there and end with its deadline code instead of
    // onFailure.
    ASSERT_TRUE(sim.dropConnections(&error)) << error.toStdString();
    for (auto& [c, f] : running) {
        ASSERT_TRUE(settle(f, milliseconds(8000))) << c->wrapper;
        EXPECT_EQ(f.value(), c->onFailure) << c->wrapper;
    }
    // The tuner is back: calls work again on the same pooled channels.
    sim.clearFaults();
    EXPECT_EQ(await(callXKrcX_Test(address, reader, milliseconds(3000))).resultcode(), kOk);
}

TEST_F(GrpcRequestTest, ATunerThatIsNotThereGivesTheFailureReply) {
    sim.stop();
    const auto results = runAll(all);
    for (const auto& c : wrappers()) EXPECT_EQ(results.at(c.wrapper), c.onFailure) << c.wrapper;
    EXPECT_TRUE(toasts.shown.size() > 0);  // a connected tuner that vanished is worth a toast
    // Every toast has the text for UNAVAILABLE. A call that had run into its deadline against the
    // stopped tuner would show the other text.
    for (const QString& t : toasts.shown) EXPECT_EQ(t, "接続が不安定になっています");
}

TEST_F(GrpcRequestTest, APeerThatNeverSpeaksRunsIntoTheDeadlineAndOneThatSpeaksNonsenseFails) {
    QTcpServer silent;  // accepts connections and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer rude;  // answers every connection with junk and hangs up
    ASSERT_TRUE(rude.listen(QHostAddress::LocalHost));
    QObject::connect(&rude, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so they are taken until the server
        // returns null.
        while (QTcpSocket* s = rude.nextPendingConnection()) {
            s->write("HTTP/1.1 400 Bad Request\r\n\r\n\x00\x01\x02 not http/2");
            // Qt closes the socket only after the pending bytes are written, so the client does
            // receive them before the hang-up.
            s->disconnectFromHost();
        }
    });
    for (QTcpServer* server : {&silent, &rude}) {
        // Only the general port is changed. The address stays the same, which shows that the
        // wrappers take their port from the reader.
        GrpcPorts ports = reader->grpcPorts();
        ports.general = server->serverPort();
        reader->setGrpcPorts(ports);
        const Env e = env();
        auto device = callXKrcGetDeviceInfo(e.address, e.ref, UiContext());
        auto pairing = callRegisterRemotePlayClient(e.address, e.ref, "pc", "u");
        auto destroy = callCdsDestroyObjectVideoItem(e.address, e.ref, UiContext(), 1);
        // The calls run at the same time with deadlines of 5 seconds, so 9 seconds is enough for
        // the silent server too.
        ASSERT_TRUE(settle(device, milliseconds(9000)));
        ASSERT_TRUE(settle(pairing, milliseconds(9000)));
        ASSERT_TRUE(settle(destroy, milliseconds(9000)));
        const bool hangs = server == &silent;
        // Device info has no deadline code of its own and gives k1234 for both servers. The other
        // two calls give kDead for the silent server and k1234 for the one that hangs up.
        EXPECT_EQ(device.value().resultcode(), k1234);
        EXPECT_EQ(device.value().model(), "dummy");
        EXPECT_EQ(pairing.value().resultcode(), hangs ? kDead : k1234);
        EXPECT_EQ(destroy.value().resultcode(), hangs ? kDead : k1234);
    }
}

TEST_F(GrpcRequestTest, DefaultRepliesCarryTheirPlaceholders) {
    sim.setFault("*", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    const Env e = env();
    const auto device = await(callXKrcGetDeviceInfo(e.address, e.ref, UiContext()));
    EXPECT_EQ(device.resultcode(), k1234);
    EXPECT_EQ(device.model(), "dummy");
    EXPECT_EQ(device.version(), "0.0");
    EXPECT_EQ(device.serial(), "dummy-serial");
    const auto card = await(callCdsGetCardInfoProperty(e.address, e.ref, UiContext()));
    EXPECT_EQ(card.resultcode(), k1234);
    EXPECT_TRUE(card.property().krenable());
    EXPECT_EQ(card.property().krcasystemid(), 1u);
    EXPECT_EQ(card.property().krcardid(), "0000 1111 2222 3333 4444");
    EXPECT_EQ(card.property().krcardidmakertype(), 10u);
    EXPECT_EQ(card.property().krcardidversion(), 1u);
    EXPECT_EQ(card.property().kroriginalrmpmakerid(), "dummy-maker");
    ASSERT_EQ(card.property().groupproperty_size(), 1);
    EXPECT_EQ(card.property().groupproperty(0).groupid(), std::string("\x01\x02\x03\x04", 4));
    // A progress reply stands in only for a firmware without the method.
    const auto plain = await(callCdsGetProgressInfoProperty(e.address, e.ref, UiContext()));
    EXPECT_EQ(plain.props_size(), 0);
    // A fault set for one method takes precedence over the one set for "*", which stays in force
    // for the others. UNIMPLEMENTED is the status that brings up the three placeholder entries;
    // under UNAVAILABLE the list was empty.
    sim.setFault("FuncCdsGetProgressInfoProperty",
                 sim::SimFault::failWith(grpc::StatusCode::UNIMPLEMENTED));
    const auto progress = await(callCdsGetProgressInfoProperty(e.address, e.ref, UiContext()));
    EXPECT_EQ(progress.resultcode(), k1234);
    ASSERT_EQ(progress.props_size(), 3);
    EXPECT_EQ(progress.props(0).progress(), CDS_PROPERTY_PROGRESS_TYPE_EPG);
    EXPECT_EQ(progress.props(0).krprogresscurrent(), 50);
    EXPECT_EQ(progress.props(0).krprogressstate(), CDS_PROPERTY_PROGRESS_STATE_CANCELED);
    EXPECT_EQ(progress.props(1).progress(), CDS_PROPERTY_PROGRESS_TYPE_TUNER);
    EXPECT_EQ(progress.props(1).krprogresstotal(), 30);
    EXPECT_EQ(progress.props(2).progress(), CDS_PROPERTY_PROGRESS_TYPE_BOARD);
    EXPECT_EQ(progress.props(2).krprogressstate(), CDS_PROPERTY_PROGRESS_STATE_COMPLETED);
    // Fresh objects every time: a caller may change its copy.
    auto again = await(callXKrcGetDeviceInfo(e.address, e.ref, UiContext()));
    EXPECT_EQ(again.model(), "dummy");
}

TEST_F(GrpcRequestTest, SomeFailuresReachTheCallerWhenAsked) {
    sim.setFault("*", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    const Env e = env();
    // The last argument asks for the error instead of the failure reply. The table calls these two
    // wrappers without it and gets k1234; the firmware call below hands on its error without being
    // asked.
    auto list = callXSRGetScheduledRecordingItemList(e.address, e.ref, true);
    auto state = callXSRGetRecordState(e.address, e.ref, true);
    auto firmware = callXKrcX_UpdateFirmware(e.address, e.ref, "http://fw.example/x.bin");
    ASSERT_TRUE(settle(list));
    ASSERT_TRUE(settle(state));
    ASSERT_TRUE(settle(firmware));
    // The error has to keep its gRPC status on the way, because a caller that asked for it can
    // tell causes apart only by that.
    EXPECT_EQ(grpcStatusOf(list.error()), grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(grpcStatusOf(state.error()), grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(grpcStatusOf(firmware.error()), grpc::StatusCode::UNAVAILABLE);
}

TEST_F(GrpcRequestTest, CreatingAReservationSetsItsTitleLengthInUtf8Bytes) {
    X_ScheduledRecordingItem item;
    item.set_srsclass(DMS_X_SRS_CLASS_DIRECT);
    item.set_title("アイウエ");
    item.mutable_starttime()->set_seconds(QDateTime::currentSecsSinceEpoch() + 9 * 3600);
    item.set_duration(600);
    const auto reply = await(callXSRCreateRecordSchedule(address, reader, item));
    // Four kana take three bytes each in UTF-8, so the length is 12; counting characters would
    // give 4.
    EXPECT_EQ(item.titlelength(), 12u);  // the caller's item changed in place
    EXPECT_EQ(reply.resultcode(), kOk);
    EXPECT_EQ(reply.item().titlelength(), 12u);
    EXPECT_TRUE(
        sim.callsTo("FuncXSRCreateRecordSchedule").last().request.contains("titleLength: 12"));
    X_ScheduledRecordingItem empty;
    // A length that is already set must not survive: the wrapper overwrites the 99 with 0 for the
    // empty title.
    empty.set_titlelength(99);
    (void)await(callXSRCreateRecordSchedule(address, reader, empty));
    EXPECT_EQ(empty.titlelength(), 0u);
}

TEST_F(GrpcRequestTest, OtrInfoAndErrorListAskNothingOnceTheScreenIsGone) {
    reader->setMounted(false);
    EXPECT_EQ(await(callXSRBGetOtrInfo(address, reader)).resultcode(), k1234);
    EXPECT_EQ(await(callXSRBErrList(address, reader)).resultcode(), k1234);
    // The code alone would not show it, as a call that was made and failed gives k1234 too. The
    // empty record proves that nothing was sent.
    EXPECT_TRUE(sim.calls().isEmpty());
}

TEST_F(GrpcRequestTest, AFailureToastNamesTheCauseForAConnectedTunerOnly) {
    // Built while the screen exists and used to the end of the test, so the last step runs with a
    // context whose screen is gone.
    const Env e = env();
    sim.setFault("FuncXKrcGetDeviceInfo",
                 sim::SimFault::failWith(grpc::StatusCode::DEADLINE_EXCEEDED));
    (void)await(callXKrcGetDeviceInfo(e.address, e.ref, e.context));
    // Compares the whole list, so a second toast for the same failure would fail here as well.
    EXPECT_EQ(toasts.shown, QStringList{"通信に時間がかかっています"});
    EXPECT_EQ(toasts.contexts.value(0), screen.get());
    EXPECT_TRUE(logged(
        "[GRPC] funcXKrcGetDeviceInfo call fail gRPC Error (code: 4, codeName: DEADLINE_EXCEEDED"));

    sim.setFault("FuncCdsGetTunerInfoProperty",
                 sim::SimFault::failWith(grpc::StatusCode::INTERNAL));
    (void)await(callCdsGetTunerInfoProperty(e.address, e.ref, e.context));
    // INTERNAL has no text of its own, so the general one is shown with the status number, here
    // 13.
    EXPECT_EQ(toasts.shown.value(1), "内部エラーが発生しています (code:13)");
    EXPECT_TRUE(logged("[GRPC] callCdsGetTunerInfoProperty call fail"));

    // Not the connected tuner: a log line, no toast.
    reader->setConnectedDevices({{QStringLiteral("192.168.1.20"), 8000}});
    sim.setFault("FuncXKrcX_StopChannelScan",
                 sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    (void)await(callXKrcX_StopChannelScan(e.address, e.ref, e.context, 1));
    // Still the two toasts from above: the connected device now has another host than the tuner
    // that was called.
    EXPECT_EQ(toasts.shown.size(), 2);
    EXPECT_TRUE(
        logged(QStringLiteral("[GRPC] showException> %1 is not found. 接続が不安定になっています")
                   .arg(address)));

    // No context, an inactive app, no messenger, or a screen gone meanwhile: nothing.
    reader->setConnectedDevices({{QStringLiteral("127.0.0.1"), 8000}});
    // Baseline for the silent cases. The fault on FuncXKrcX_StopChannelScan is still set, so each
    // call below does fail, and none may add a toast or a log line.
    const int lines = native.lines().size();
    (void)await(callXKrcX_StopChannelScan(e.address, e.ref, UiContext(), 1));
    reader->setAppActive(false);
    (void)await(callXKrcX_StopChannelScan(e.address, e.ref, e.context, 1));
    // Each condition is restored before the next is taken away, so that every call is silent for
    // one reason only.
    reader->setAppActive(true);
    toasts.messenger = false;
    (void)await(callXKrcX_StopChannelScan(e.address, e.ref, e.context, 1));
    toasts.messenger = true;
    // Started while the screen lives and finished after it was destroyed, so the screen has to be
    // looked at when the failure arrives, not only when the call starts. This step comes last
    // because the screen is not created again.
    auto pending = callXKrcX_StopChannelScan(e.address, e.ref, e.context, 1);
    screen.reset();
    (void)await(pending);
    EXPECT_EQ(toasts.shown.size(), 2);
    EXPECT_EQ(native.lines().size(), lines);
}

TEST_F(GrpcRequestTest, ToastTextsFollowTheStatus) {
    auto grpcError = [](grpc::StatusCode c) { return std::make_exception_ptr(GrpcError(c, "x")); };
    EXPECT_EQ(failureToastText(grpcError(grpc::StatusCode::UNAVAILABLE)),
              "接続が不安定になっています");
    EXPECT_EQ(failureToastText(grpcError(grpc::StatusCode::DEADLINE_EXCEEDED)),
              "通信に時間がかかっています");
    // 12 is the number of UNIMPLEMENTED. Only the statuses with a text of their own leave the
    // number out.
    EXPECT_EQ(failureToastText(grpcError(grpc::StatusCode::UNIMPLEMENTED)),
              "内部エラーが発生しています (code:12)");
    // An error that is not a gRPC error shows its what() text in the brackets instead of a code.
    EXPECT_EQ(failureToastText(std::make_exception_ptr(std::runtime_error("disk full"))),
              "不明なエラーが発生しています (disk full)");
}

TEST_F(GrpcRequestTest, HealthChecksAreCountedAndLogged) {
    PerformanceCounter counter;
    counter.commit(40);
    counter.commit(60);
    EXPECT_EQ(counter.text(), "last:60(ms), avg:50.0(ms), worst:60(ms)");
    counter.commit(1);
    // The average is over all commits: (40 + 60 + 1) / 3 = 33.67, printed with all its digits. The
    // worst stays at 60 although the last value dropped to 1.
    EXPECT_EQ(counter.text(), "last:1(ms), avg:33.666666666666664(ms), worst:60(ms)");

    // The counter is shared and may already hold checks from earlier tests, so only the growth is
    // compared.
    const qint64 before = healthCheckPerformance().count;
    EXPECT_TRUE(await(TunerHealthCheck(address, reader)));
    EXPECT_EQ(healthCheckPerformance().count, before + 1);
    EXPECT_TRUE(logged("health check performance: last:"));
    EXPECT_EQ(sim.callsTo("FuncXKrcX_Test").last().request, "testType: \"health_check\"");
    // The deadline travels rounded up to whole milliseconds of a header; a loaded machine adds a
    // little.
    EXPECT_LE(sim.callsTo("FuncXKrcX_Test").last().deadlineMs, 2100);
    // A connection from outside gets a longer deadline: more than 3000 ms, against at most 2100
    // above.
    reader->setOutsideConnect(true);
    EXPECT_TRUE(await(TunerHealthCheck(address, reader)));
    EXPECT_GT(sim.callsTo("FuncXKrcX_Test").last().deadlineMs, 3000);

    sim.setFault("FuncXKrcX_Test", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    EXPECT_FALSE(await(TunerHealthCheck(address, reader)));
    // Only the two successful checks were counted; the failed one, including its retry, leaves the
    // statistics alone.
    EXPECT_EQ(healthCheckPerformance().count, before + 2);
    EXPECT_TRUE(logged("health check retry (0)"));
    // The single check below TunerHealthCheck takes a client directly and also answers false on a
    // failure instead of throwing.
    EXPECT_FALSE(await(callHealthCheck(getClient(address, reader))));
}

TEST_F(GrpcRequestTest, ThePingStreamOfTheSetupRunsOnItsOwnChannel) {
    auto ping = createPingDeviceDispatcher(address, reader);
    int items = 0;
    ping.onMessage([&](const PingDeviceResponse&) { ++items; });
    ASSERT_TRUE(test::waitUntil([&] { return items == 1; }));
    // Pool keys have the form host:port:purpose. The purpose "firstSetting" keeps the ping stream
    // on a channel apart from the "default" one that ordinary requests use.
    EXPECT_TRUE(GrpcClientManagerPool::instance().keys().contains(
        QStringLiteral("127.0.0.1:%1:firstSetting").arg(sim.ports().general)));
    EXPECT_EQ(sim.callsTo("FuncPingDevice").last().deadlineMs, -1);
    ping.cancel();
}

TEST_F(GrpcRequestTest, ClientsComeFromThePoolByHostPortAndPurpose) {
    EXPECT_EQ(tunerHost("http://192.168.1.20:8000"), "192.168.1.20");
    EXPECT_EQ(tunerAddressPort("http://192.168.1.20:8000"), 8000);
    // The square brackets belong to the URL form of an IPv6 address and are not part of the host.
    EXPECT_EQ(tunerHost("http://[fe80::1]:8000"), "fe80::1");
    // The port 8000 in the address is not used here: getClient takes the general port from the
    // reader. No call is made in these checks, so nobody has to listen at these addresses.
    const auto c = getClient("http://10.1.2.3:8000", reader);
    EXPECT_EQ(c.channel()->port(), sim.ports().general);
    EXPECT_EQ(c.channel()->purpose(), "default");
    // Without an explicit port the one in the address is used, here 8000.
    const auto d = getClientWithPort("http://10.1.2.3:8000", std::nullopt, "contents");
    EXPECT_EQ(d.channel()->port(), 8000);
    // With an explicit port the one in the address does not count, so :8000 and :9999 lead to the
    // same pooled channel.
    EXPECT_EQ(getClientWithPort("http://10.1.2.3:8000", 50054, "contents").channel(),
              getClientWithPort("http://10.1.2.3:9999", 50054, "contents").channel());
    // No purpose is given, yet the "contents" channel of that host and port has to leave the pool.
    awaitVoid(terminateWithPort("http://10.1.2.3:8000", 50054));
    EXPECT_FALSE(GrpcClientManagerPool::instance().keys().contains("10.1.2.3:50054:contents"));
    // An empty address never reaches any tuner.
    auto none = callXKrcGetDeviceInfo(QString(), reader, UiContext());
    EXPECT_EQ(await(none).resultcode(), k1234);
}

// The pool remembers an address's channel; a tuner switch (another address and ports, or
// only other ports) and a shutdown of the channel must still be taken at the next call.
TEST_F(GrpcRequestTest, ARememberedClientFollowsTunerSwitchesAndShutdowns) {
    sim::TunerSim other;
    QString error;
    // Ports held on 127.0.0.1, where nothing listens on them: this tuner's address with the
    // other tuner's ports reaches nobody.
    ASSERT_TRUE(other.startWithPortsFreeOn(QStringLiteral("127.0.0.2"),
                                           {QStringLiteral("127.0.0.1")}, &error))
        << error.toStdString();
    const GrpcPorts here = reader->grpcPorts();
    // Both port sets are copied up front, so that the steps can switch the reader back and forth
    // between them.
    const GrpcPorts there = other.ports().toGrpcPorts();
    auto& pool = GrpcClientManagerPool::instance();
    struct Step {
        const char* name;
        std::function<void()> act;
        QString address;
        int port;
        // The simulator that must receive the request, or null when nobody listens at that address
        // and port and the failure reply is due.
        sim::TunerSim* answers;
        bool sameChannel;  // as the step before
    };
    const QString otherAddress = other.tunerAddress();
    // Each step builds on the ports and channels the one before left behind, so the steps cannot
    // be reordered or run alone. Switching back to an earlier tuner counts as a new channel too,
    // not as the one used before the switch.
    const std::vector<Step> steps{
        {"first call", [] {}, address, here.general, &sim, false},
        {"again", [] {}, address, here.general, &sim, true},
        {"the other tuner", [&] { reader->setGrpcPorts(there); }, otherAddress, there.general,
         &other, false},
        {"back", [&] { reader->setGrpcPorts(here); }, address, here.general, &sim, false},
        // Ports of the other tuner at this tuner's address: this host, the other port.
        {"other ports only", [&] { reader->setGrpcPorts(there); }, address, there.general, nullptr,
         false},
        {"back again", [&] { reader->setGrpcPorts(here); }, address, here.general, &sim, false},
        {"after its channel shut down",
         [&] { awaitVoid(pool.shutdown("127.0.0.1", here.general, "default")); }, address,
         here.general, &sim, false},
        {"after the pool shut down", [&] { awaitVoid(pool.shutdownAll()); }, address, here.general,
         &sim, false},
        // Written without its scheme: another text, the same host and so the same channel.
        {"the address written otherwise", [] {}, QString(address).remove("http://"), here.general,
         &sim, true},
    };
    // Holding the previous channel keeps its object alive, so a new channel cannot get the same
    // memory address and pass for the old one in the comparison.
    std::shared_ptr<GrpcClientManager> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        sim.clearCalls();
        other.clearCalls();
        // Fetched before the request is made, so the checks show that the pool gives out a live
        // channel right after a switch or shutdown, without a failed call first.
        const auto channel = getClient(step.address, reader).channel();
        EXPECT_EQ(channel->host(), tunerHost(step.address));
        EXPECT_EQ(channel->port(), step.port);
        EXPECT_FALSE(channel->isShutdown());
        EXPECT_EQ(channel == before, step.sameChannel);
        before = channel;
        const auto reply = await(callXKrcGetDeviceInfo(step.address, reader, UiContext()));
        EXPECT_EQ(reply.resultcode(), step.answers ? kOk : k1234);
        // Both simulators are checked in each step, so a request that went to the tuner used
        // before the switch is noticed even if it was answered well.
        EXPECT_EQ(sim.callsTo("FuncXKrcGetDeviceInfo").size(), step.answers == &sim ? 1 : 0);
        EXPECT_EQ(other.callsTo("FuncXKrcGetDeviceInfo").size(), step.answers == &other ? 1 : 0);
    }
    // The pool outlives this test, so its channels are closed here while the second simulator is
    // still running.
    awaitVoid(pool.shutdownAll());
    other.stop();
}

}  // namespace
