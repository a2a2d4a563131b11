// The firmware check against a real information file served on loopback.

#include "connection/fw_info.h"
#include "core/resource_converter.h"
#include "fake_tuner_identity.h"
#include "mini_http_server.h"
#include "support/test_env.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace korvane;
using sim::HttpRequest;
using sim::HttpResponse;
using sim::MiniHttpServer;

namespace {

// Drives FirmwareInformation through its asynchronous calls against a loopback HTTP server, a fake
// tuner identity and fake record-state and reservation replies. Fixture tests set the served
// response, the tuner's version or its reservations, then run the event loop until the callback
// has delivered a result. The server handler reads `response` when a request arrives, so a test
// has to assign it before asking. The version and URL rules are static functions and are checked
// from plain tables without the fixture.
constexpr const char* kFirmwareHost = "firmware.example.test";

// `note` is spliced in as raw JSON, so a text needs its own quotes ("\"one\"") while 42 or null
// goes in bare. The other values are put between quotes unescaped and must not contain quotes or
// backslashes.
QByteArray infoFile(const QString& version, const QString& force, const QString& url = {},
                    const QString& note = QStringLiteral("\"fixes\"")) {
    // Only a null url gets the default download on kFirmwareHost; an empty but non-null string is
    // written as it stands.
    const QString u =
        url.isNull() ? QStringLiteral("https://%1/fw/KRV-100.bin").arg(kFirmwareHost) : url;
    // The four-argument arg() replaces all places in one pass, so a "%1" inside a value is not
    // expanded again.
    return QStringLiteral(R"({"VERSION":"%1","FORCE_VERSION":"%2","URL":"%3","RELEASE_NOTE":%4})")
        .arg(version, force, u, note)
        .toUtf8();
}

// The tuner's record state and reservations, as the tuner would report them.
class FakeFirmwareCalls final : public FirmwareTunerCalls {
  public:
    // Both replies start as default messages, meaning a tuner that answers with nothing recording
    // and nothing reserved. Resetting the optional makes the call itself fail.
    std::optional<dovur::v1::XSRGetRecordState> state = dovur::v1::XSRGetRecordState();
    std::optional<dovur::v1::XSRGetScheduledRecordingItemList> list =
        dovur::v1::XSRGetScheduledRecordingItemList();
    // Lets a test prove that the list was not even requested.
    int listCalls = 0;

    void getRecordState(
        const QString&,
        std::function<void(std::optional<dovur::v1::XSRGetRecordState>)> done) override {
        // The reply is copied now and delivered from the event loop, so the callback does not run
        // inside this call and later changes to `state` do not reach a reply already under way.
        QTimer::singleShot(0, [done, s = state] { done(s); });
    }
    void getScheduledRecordingItemList(
        const QString&,
        std::function<void(std::optional<dovur::v1::XSRGetScheduledRecordingItemList>)> done)
        override {
        // Counted when asked, not when answered.
        ++listCalls;
        QTimer::singleShot(0, [done, l = list] { done(l); });
    }
    // The start is relative to now and negative for the past; both numbers are seconds.
    // Reservations pile up until the list is cleared, and `list` must hold a value here.
    void reserve(qint64 startInSeconds, int duration) {
        auto* item = list->add_recordingitems();
        *item->mutable_starttime() = KorvaneConverter::fromJstDateTime(
            QDateTime::currentDateTimeUtc().addSecs(startInSeconds));
        item->set_duration(duration);
    }
};

class FirmwareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs for each request: keeps the Accept header for a later check and returns whatever
        // `response` holds at that moment.
        server = std::make_unique<MiniHttpServer>([this](const HttpRequest& r) {
            accept = r.header("accept");
            return response;
        });
        // Port 0 lets the system choose, so the information URL can only be built after listening.
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        settings.infoUrl =
            QStringLiteral("http://127.0.0.1:%1/firm_update/retail/KRV-100/info.json")
                .arg(server->port());
        settings.allowedHosts = {kFirmwareHost};
        // Well below the 1500 ms of the late answer, so that case ends by timeout.
        settings.timeoutMs = 400;
        fw = std::make_unique<FirmwareInformation>(settings, &identity, &calls);
        // The fake looks tuners up by host alone, so the port 8000 used below plays no part.
        identity.setTuner("127.0.0.1", "SN1", "10.0.30");
    }
    // A default result is also what the failure cases expect, so the check on the wait is what
    // tells a real "unknown" from a callback that did not come.
    FwCheckResult check() {
        std::optional<FwCheckResult> out;
        fw->existNewCore("http://127.0.0.1:8000", [&](const FwCheckResult& r) { out = r; });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }));
        return out.value_or(FwCheckResult{});
    }
    bool canUpdate() {
        std::optional<bool> out;
        fw->canUpdateFw("http://127.0.0.1:8000", [&](bool ok) { out = ok; });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }));
        // Without an answer this yields true, so a test expecting a refusal fails as well.
        return out.value_or(true);
    }

    std::unique_ptr<MiniHttpServer> server;
    HttpResponse response = HttpResponse::json(200, infoFile("10.0.35", "10.0.31"));
    QByteArray accept;
    FirmwareSettings settings;
    test::FakeTunerIdentity identity;
    FakeFirmwareCalls calls;
    // Declared last and so destroyed first, while the identity and calls it points to still exist.
    std::unique_ptr<FirmwareInformation> fw;
};

TEST_F(FirmwareTest, ComparesTheTunersVersionWithTheFile) {
    struct Case {
        QString tuner, version, force;
        FwCheckResult expected;
    };
    // A tuner below FORCE_VERSION gets the forced version as its target: 10.0.30 is told 10.0.31,
    // not 10.0.35. At 10.0.31 the force no longer applies and VERSION is offered. The suffix in
    // 10.0.35-beta does not count, and 10.1 ranks above 10.0.99.
    const QList<Case> cases{
        {"10.0.30",
         "10.0.35",
         "10.0.31",
         {FwVersion::existForceUpdateVersion, "10.0.30", "10.0.31", "fixes"}},
        {"10.0.31",
         "10.0.35",
         "10.0.31",
         {FwVersion::existLatestVersion, "10.0.31", "10.0.35", "fixes"}},
        {"10.0.35-beta",
         "10.0.35",
         "10.0.31",
         {FwVersion::latest, "10.0.35-beta", "10.0.35", "fixes"}},
        {"10.1", "10.0.99", "10.0.31", {FwVersion::latest, "10.1", "10.0.99", "fixes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tuner.toStdString());
        identity.setTuner("127.0.0.1", "SN1", c.tuner);
        response = HttpResponse::json(200, infoFile(c.version, c.force));
        EXPECT_EQ(check(), c.expected);
    }
    EXPECT_EQ(accept, "application/json");
}

TEST_F(FirmwareTest, AnythingWrongGivesUnknown) {
    HttpResponse late = HttpResponse::json(200, infoFile("10.0.35", "10.0.31"));
    late.delayMs = 1500;  // past the request's limit
    // Transport errors, malformed files and refused download URLs must all end in the same default
    // result, with no partly filled fields.
    const QList<std::pair<const char*, HttpResponse>> cases{
        {"404", HttpResponse::json(404, "{}")},
        {"late", late},
        {"not JSON", HttpResponse::json(200, "<html>")},
        {"a list", HttpResponse::json(200, "[1,2]")},
        {"VERSION missing",
         HttpResponse::json(200,
                            R"({"FORCE_VERSION":"1","URL":"https://firmware.example.test/x"})")},
        {"VERSION a number",
         HttpResponse::json(
             200, R"({"VERSION":10,"FORCE_VERSION":"1","URL":"https://firmware.example.test/x"})")},
        {"plain http download",
         HttpResponse::json(200,
                            infoFile("10.0.35", "10.0.31", "http://firmware.example.test/fw.bin"))},
        {"download elsewhere",
         HttpResponse::json(200, infoFile("10.0.35", "10.0.31", "https://example.com/fw.bin"))},
        {"download with user info",
         HttpResponse::json(
             200, infoFile("10.0.35", "10.0.31", "https://u:p@firmware.example.test/fw.bin"))},
    };
    for (const auto& [name, r] : cases) {
        SCOPED_TRACE(name);
        response = r;
        EXPECT_EQ(check(), FwCheckResult{});
    }
    // The file is good again, so only the missing tuner can cause the unknown result.
    response = HttpResponse::json(200, infoFile("10.0.35", "10.0.31"));
    identity.removeTuner("127.0.0.1");  // the device-information call fails
    EXPECT_EQ(check(), FwCheckResult{});
}

TEST_F(FirmwareTest, ReadsTheReleaseNoteInEveryShape) {
    // A list is joined with line breaks. A note of another type becomes empty text, but the rest
    // of the file stays usable.
    const QList<std::pair<QString, QString>> cases{
        {"\"one\"", "one"},
        {"[\"first\",\"second\"]", "first\nsecond"},
        {"42", ""},
        {"null", ""},
    };
    for (const auto& [json, expected] : cases) {
        response = HttpResponse::json(200, infoFile("10.0.35", "10.0.31", {}, json));
        std::optional<UpdateInfo> info;
        // Tracked apart from `info`, which stays empty on failure and could not end the wait.
        bool ended = false;
        fw->fetchUpdateInfo([&](std::optional<UpdateInfo> i, const QString&) {
            info = i;
            ended = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
        ASSERT_TRUE(info.has_value()) << json.toStdString();
        EXPECT_EQ(info->releaseNote, expected);
        EXPECT_EQ(info->url, QStringLiteral("https://%1/fw/KRV-100.bin").arg(kFirmwareHost));
    }
    std::optional<QString> error;
    response = HttpResponse::json(503, "{}");
    fw->fetchUpdateInfo([&](std::optional<UpdateInfo>, const QString& e) { error = e; });
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, "HTTP 503");
}

TEST(FirmwareVersionTest, ComparesThreeNumbers) {
    struct Case {
        const char *a, *b;
        int expected;
    };
    // Parts compare as numbers, so 9 is below 10. Missing parts count as 0, a fourth part is
    // ignored, and "v10" reads as 0, which makes v10.0.1 equal to 0.0.1.
    for (const Case& c :
         {Case{"10.0.31", "10.0.31", 0}, Case{"10.0.32", "10.0.31", 1}, Case{"10.1", "10.0.99", 1},
          Case{"10.0.31-rc2", "10.0.31", 0}, Case{"", "0.0.0", 0}, Case{"v10.0.1", "0.0.1", 0},
          Case{" 10.0.2 ", "10.0.10", -1}, Case{"10.0.31.9", "10.0.31", 0}, Case{"9", "10", -1}}) {
        EXPECT_EQ(FirmwareInformation::compareCoreVersion(c.a, c.b), c.expected)
            << c.a << " vs " << c.b;
    }
    // Support begins strictly above 10.0.31, and a suffix does not lift that version over the
    // limit.
    for (const auto& [v, expected] : {std::pair{"", false},
                                      {"0.0", false},
                                      {"10.0.31", false},
                                      {"10.0.31-x", false},
                                      {"10.0.32", true},
                                      {"11", true},
                                      {"10.1", true}}) {
        EXPECT_EQ(FirmwareInformation::supportsCdsNotifyContainerUpdate(v), expected) << v;
    }
}

TEST_F(FirmwareTest, UpdatesOnlyWhenNothingRecordsOrStartsSoon) {
    EXPECT_TRUE(canUpdate());  // no reservations

    // 299 and 301 seconds sit on either side of a five-minute limit, with about a second of slack
    // for the time the check takes.
    calls.reserve(299, 600);
    EXPECT_FALSE(canUpdate());
    calls.list->clear_recordingitems();
    calls.reserve(301, 600);
    EXPECT_TRUE(canUpdate());
    // The harmless 301-second reservation is still listed, so the running one alone turns the
    // answer.
    calls.reserve(-60, 600);  // running now
    EXPECT_FALSE(canUpdate());
    calls.list->clear_recordingitems();
    // These ended 6600 and 3540 seconds ago, start plus duration.
    calls.reserve(-7200, 600);  // ended long ago
    calls.reserve(-3600, 60);
    EXPECT_TRUE(canUpdate());

    calls.list->set_resultcode(0x1234);  // a failed reply is skipped
    // Due in ten seconds, it would block the update if the failed reply were read.
    calls.reserve(10, 60);
    EXPECT_TRUE(canUpdate());
    calls.list.reset();  // the call itself failed
    EXPECT_FALSE(canUpdate());

    // The list was reset above and needs a value again, so that only the record state can refuse.
    calls.list = dovur::v1::XSRGetScheduledRecordingItemList();
    calls.state->set_recordstate(1);  // recording now
    calls.listCalls = 0;
    EXPECT_FALSE(canUpdate());
    // The record state settles the answer before the list is requested.
    EXPECT_EQ(calls.listCalls, 0);
    // No reply about the state counts as a refusal too.
    calls.state.reset();
    EXPECT_FALSE(canUpdate());
}

TEST(FirmwareUrlTest, OnlyHttpsOnAnAllowedHost) {
    const QStringList allowed{"firmware.example.test"};
    // The whole host must match, ignoring case, so an allowed name followed by further labels is
    // refused. Port 443 may be spelled out because it is the https default; 8443 may not.
    for (const auto& [url, expected] : {std::pair{"https://firmware.example.test/a.bin", true},
                                        {"https://FIRMWARE.example.test/a.bin", true},
                                        {"https://firmware.example.test:443/a.bin", true},
                                        {"https://firmware.example.test:8443/a.bin", false},
                                        {"http://firmware.example.test/a.bin", false},
                                        {"https://firmware.example.test.evil.test/a.bin", false},
                                        {"https://user@firmware.example.test/a.bin", false},
                                        {"ftp://firmware.example.test/a.bin", false},
                                        {"", false},
                                        {"not a url", false}}) {
        EXPECT_EQ(FirmwareInformation::isAllowedFirmwareUrl(url, allowed), expected) << url;
    }
}

}  // namespace
