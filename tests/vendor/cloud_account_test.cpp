// The cloud account client and its helpers against the simulated cloud account API, over
// real loopback sockets: the device-code request as sent, the sign-in poll, the plan state,
// the download volume, status errors and the time limit.

#include "vendor_fixture.h"

#include "core/logger.h"

#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_http.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::VendorFixture;

namespace {

// The service's paths, used both to plant faults and to find a request in the call log, so they
// have to match the path as the simulator records it.
const QString kDeviceCodes = QStringLiteral("/cloud/api/v2/DeviceCodes");
const QString kToken = QStringLiteral("/cloud/api/v2/StorageAccountConoHa/Token");
const QString kQuota = QStringLiteral("/cloud/api/v2/StorageAccountConoHa/Quota");
const QString kDownload = QStringLiteral("/cloud/api/v2/StorageAccountConoHa/Downloadflow");

// One client serves all the tests in the process, so a test changes its behaviour through
// configure() and not by building another.
CloudRecordApiClient& api() { return CloudRecordApiClient::shared(); }

// Runs the shared client against the fixture's simulator and adds helpers to read a failed future
// and the headers a request carried.
class CloudAccountTest : public VendorFixture {
  protected:
    // The base SetUp() has to be called by hand, as this one overrides it.
    void SetUp() override {
        VendorFixture::SetUp();
        resetHttpForTests();
    }

    // The error a failed future carries: its text, and the status error's details.
    template <class T>
    std::string failure(const Future<T>& f, int* status = nullptr, bool* timedOut = nullptr) {
        // Fails the test without leaving the function, since gtest's ASSERT macros cannot be used
        // where a value is returned. A future that carries no error yields the text "(no error)",
        // which then fails the caller's comparison.
        EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }, std::chrono::seconds(10)));
        if (!f.hasError()) return "(no error)";
        try {
            std::rethrow_exception(f.error());
        } catch (const CloudApiError& e) {
            // Written for a CloudApiError alone. For another exception both keep what the caller
            // put there, so a start value of -1 shows that no status was reported.
            if (status) *status = e.status();
            if (timedOut) *timedOut = e.timedOut();
            return e.what();
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Returns the headers of the latest call to the path, as later matches overwrite earlier ones,
    // or an empty object when there was none.
    QJsonObject lastCallHeaders(const QString& path) const {
        QJsonObject h;
        for (const auto& c : sim->calls())
            if (c.path == path) h = c.headers;
        return h;
    }
};

}  // namespace

// The body is compared byte for byte, so member order and spacing count as well as the values.
TEST_F(CloudAccountTest, SignInDeviceCodeSendsTheExactBody) {
    const QJsonObject reply = await(api().requestCloudStorageLoginDeviceCode());
    EXPECT_FALSE(reply.value("DeviceCode").toString().isEmpty());
    EXPECT_FALSE(reply.value("UserCode").toString().isEmpty());
    const auto codes = sim->cloudAccount().deviceCodes();
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().body,
              QByteArray(R"({"ClientID":"5f0c3e7a19","Data":"qjW5qBEzPgean9sbysbtSo1="})"));
    // Header names are looked up in lower case, the form in which the call log keeps them.
    const QJsonObject headers = lastCallHeaders(kDeviceCodes);
    EXPECT_EQ(headers.value("content-type").toString(), "application/json");
    EXPECT_EQ(headers.value("accept").toString(), "application/json");
}

// The caller's data goes into the request unchanged. The result differs from the sign-in call's:
// the service's reply sits under "json", beside the address of the web page to open.
TEST_F(CloudAccountTest, ManagementDeviceCodeCarriesTheWebPage) {
    const QString data =
        QString::fromLatin1(QByteArray(R"({"type":"open","uid":"dov_sim_free"})").toBase64());
    const QJsonObject reply = await(api().requestCloudStorageManagementDeviceCode(data));
    EXPECT_EQ(reply.value("CloudStorageLoginURL").toString(), sim->baseUrl() + "/cloud/tv");
    EXPECT_FALSE(reply.value("json").toObject().value("UserCode").toString().isEmpty());
    ASSERT_EQ(sim->cloudAccount().deviceCodes().size(), 1);
    // Put together from text rather than with QJsonObject, so the expected bytes do not depend on
    // the JSON writer under test.
    EXPECT_EQ(sim->cloudAccount().deviceCodes().first().body,
              QByteArray(R"({"ClientID":"5f0c3e7a19","Data":")") + data.toLatin1() + "\"}");
}

// Waiting for the user is a normal state: the poll maps 404 to an empty object, and the caller
// asks again with the same device code.
TEST_F(CloudAccountTest, PollIsEmptyUntilApprovedThenYieldsTheUserId) {
    const QJsonObject code = await(api().requestCloudStorageLoginDeviceCode());
    const QString device = code.value("DeviceCode").toString();
    EXPECT_EQ(await(api().requestCloudStorageLoginUserId(device)), QJsonObject())
        << "404: not signed in yet";
    // The client hides the 404, so the call log is the place to see that the empty object came
    // from it.
    EXPECT_EQ(sim->calls().last().status, 404);

    // The control interface signs the user code in, as the web page would.
    const QUrl approve(QStringLiteral("http://127.0.0.1:%1/cloud/approve").arg(sim->controlPort()));
    // The approval names the user code while the poll names the device code; the service has to
    // link the two, as both came from one request.
    const QByteArray body =
        QJsonDocument(QJsonObject{{"userCode", code.value("UserCode")}, {"uid", "dov_sim_paid"}})
            .toJson(QJsonDocument::Compact);
    EXPECT_EQ(await(httpPost(approve, {{"Content-Type", "application/json"}}, body)).status, 200);
    const QJsonObject signedIn = await(api().requestCloudStorageLoginUserId(device));
    // The user id arrives wrapped: VerifyData is base64 text of a JSON object with the uid.
    const QJsonObject verify =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(signedIn.value("VerifyData").toString().toLatin1()))
            .object();
    EXPECT_EQ(verify.value("uid").toString(), "dov_sim_paid");
    // The call log keeps the client id and the device code out.
    const QByteArray log = QJsonDocument(sim->callsJson()).toJson();
    EXPECT_FALSE(log.contains(device.toLatin1()));
    EXPECT_FALSE(log.contains("5f0c3e7a19"));
}

// VerifyData given with the approval is passed on as it stands. Text that is not base64 therefore
// reaches the caller, and neither the simulator nor the client rejects it on the way.
TEST_F(CloudAccountTest, AnApprovalWithVerifyDataAnswersItAsItIs) {
    const QJsonObject code = await(api().requestCloudStorageLoginDeviceCode());
    const QUrl approve(QStringLiteral("http://127.0.0.1:%1/cloud/approve").arg(sim->controlPort()));
    const QByteArray body = QJsonDocument(QJsonObject{{"userCode", code.value("UserCode")},
                                                      {"verifyData", "%% not base64 %%"}})
                                .toJson(QJsonDocument::Compact);
    EXPECT_EQ(await(httpPost(approve, {{"Content-Type", "application/json"}}, body)).status, 200);
    const QJsonObject signedIn =
        await(api().requestCloudStorageLoginUserId(code.value("DeviceCode").toString()));
    EXPECT_EQ(signedIn.value("VerifyData").toString(), "%% not base64 %%");
}

// Moves the simulator's clock instead of sleeping. The code is issued at offset 0 with a delay of
// 30 s, so the first poll finds nothing and the one at 31 s finds the sign-in.
TEST_F(CloudAccountTest, DeviceCodeSignsInByItselfAfterTheScenarioDelay) {
    sim->scenario().cloudAccount.autoApproveSeconds = 30;
    const QString device =
        await(api().requestCloudStorageLoginDeviceCode()).value("DeviceCode").toString();
    EXPECT_EQ(await(api().requestCloudStorageLoginUserId(device)), QJsonObject());
    sim->setClockOffsetSeconds(31);
    EXPECT_TRUE(await(api().requestCloudStorageLoginUserId(device)).contains("VerifyData"));
}

// 404 alone means "not yet"; the statuses here fail the future with the operation's name and the
// number. 401 is among them, so a refusal is not taken for waiting.
TEST_F(CloudAccountTest, PollStatusOtherThan404IsAnError) {
    const struct {
        int status;
        const char* expected;
    } cases[] = {
        {500, "requestCloudStorageLoginUserId statusCode: 500"},
        {401, "requestCloudStorageLoginUserId statusCode: 401"},
        {503, "requestCloudStorageLoginUserId statusCode: 503"},
    };
    for (const auto& c : cases) {
        // Faults stay until they are cleared, so without this a round could still be answered by
        // the one before.
        sim->clearFaults();
        fault(kDeviceCodes, c.status, R"({"error":"x"})");
        int status = 0;
        // The device code need not exist, as the fault answers in place of the account.
        EXPECT_EQ(failure(api().requestCloudStorageLoginUserId("any"), &status), c.expected);
        EXPECT_EQ(status, c.status);
    }
    const QByteArray log = QJsonDocument(sim->callsJson()).toJson();
    EXPECT_FALSE(log.contains("5f0c3e7a19")) << "requests a fault answers are masked too";
    // Shows that the requests were logged with the value masked; on an empty log the check above
    // would pass without proving anything.
    EXPECT_TRUE(log.contains("clientID=***"));
}

// A single fault for all paths. The text names the operation, so callers of the same failing
// service can be told apart, and it carries both status and body.
TEST_F(CloudAccountTest, StatusErrorsCarryTheOperationsText) {
    fault(QStringLiteral("*"), 503, "busy");
    const struct {
        const char* name;
        // Held as a function so that a request starts when its row is reached; plain futures would
        // all be started while the table is built.
        std::function<Future<QJsonObject>()> call;
        const char* expected;
    } cases[] = {
        {"sign-in code", [] { return api().requestCloudStorageLoginDeviceCode(); },
         "DeviceCode取得失敗: status=503, body=busy"},
        {"management code", [] { return api().requestCloudStorageManagementDeviceCode("e30="); },
         "ManagementDeviceCode取得失敗: status=503, body=busy"},
        {"plan", [] { return api().requestCloudStorageFreePlanInfo("dov_sim_free"); },
         "FreePlanInfo取得失敗: status=503, body=busy"},
        {"quota", [] { return api().getStorageQuota("dov_sim_free"); },
         "storageQuota取得失敗: status=503, body=busy"},
        {"volume", [] { return api().getDownloadFlowDelta("dov_sim_free"); },
         "DownloadFlow取得失敗: status=503, body=busy"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.call()), c.expected) << c.name;
    // Reporting a download is the exception: it answers false for a failed request instead of
    // failing the future.
    EXPECT_FALSE(await(api().notifyDownloadFlowDelta("dov_sim_free", 10)));
}

// For a signed-in user, is_free_plan decides first and counts as false when missing, so {} is a
// paid plan. The expiry flag matters for a free plan alone and also counts as false when missing;
// on a paid plan it is ignored even when true.
TEST(CloudPlanStatus, TableOfPlanInformation) {
    using S = CloudStoragePlanStatus;
    const auto obj = [](const char* json) {
        return std::optional<QJsonObject>(QJsonDocument::fromJson(json).object());
    };
    const struct {
        const char* uid;
        std::optional<QJsonObject> info;
        S expected;
    } cases[] = {
        {"", std::nullopt, S::unsubscribed},
        {"", obj(R"({"is_free_plan":false})"), S::unsubscribed},
        {"", obj(R"({"is_free_plan":true,"is_free_plan_expired":true})"), S::unsubscribed},
        {"dov_x", obj(R"({"is_free_plan":false})"), S::paidPlan},
        {"dov_x", obj(R"({"is_free_plan":false,"is_free_plan_expired":true})"), S::paidPlan},
        {"dov_x", obj(R"({"is_free_plan":true,"is_free_plan_expired":true})"), S::freePlanExpired},
        {"dov_x", obj(R"({"is_free_plan":true,"is_free_plan_expired":false})"), S::freePlan},
        {"dov_x", obj(R"({"is_free_plan":true})"), S::freePlan},
        {"dov_x", obj(R"({})"), S::paidPlan},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePlanStatus(c.uid, c.info), c.expected)
            << c.uid << " " << QJsonDocument(c.info.value_or(QJsonObject())).toJson().toStdString();
    try {
        (void)parsePlanStatus("dov_x", std::nullopt);
        // Reached when nothing was thrown. ADD_FAILURE() does not throw, so the handler below
        // cannot swallow it.
        ADD_FAILURE() << "no plan information for a user must be an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "internal error @ parsePlanStatus");
    }
}

// Checks the plan twice for each account, from the raw reply and through cloudPlanActive(), which
// must agree; of the three, the expired one is not active.
TEST_F(CloudAccountTest, PlanOfEachSimulatedAccount) {
    const struct {
        const char* uid;
        CloudStoragePlanStatus status;
        bool active;
    } cases[] = {
        {"dov_sim_free", CloudStoragePlanStatus::freePlan, true},
        {"dov_sim_expired", CloudStoragePlanStatus::freePlanExpired, false},
        {"dov_sim_paid", CloudStoragePlanStatus::paidPlan, true},
    };
    for (const auto& c : cases) {
        const QJsonObject info = await(api().requestCloudStorageFreePlanInfo(c.uid));
        EXPECT_EQ(parsePlanStatus(c.uid, info), c.status) << c.uid;
        EXPECT_EQ(await(cloudPlanActive(c.uid)), c.active) << c.uid;
    }
    // free_plan_expire counts seconds, not milliseconds. Comparing QDateTime values compares the
    // instant and ignores the zone, so the offset of nine hours, 32400 s, needs a check of its
    // own.
    EXPECT_EQ(freePlanExpireDate(QJsonObject{{"free_plan_expire", 1700000000}}),
              QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(freePlanExpireDate(QJsonObject{{"free_plan_expire", 1700000000}}).offsetFromUtc(),
              9 * 3600);
    // A new tuner's first plan request opens its free plan: 25 GB for a month on the
    // simulator's clock; with the switch off, and for ids that are no tuner's, 404.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The request itself creates the account. before was read first, so it cannot be later than
    // the moment the plan began.
    const QJsonObject fresh = await(api().requestCloudStorageFreePlanInfo("dov_newtuner"));
    EXPECT_EQ(parsePlanStatus("dov_newtuner", fresh), CloudStoragePlanStatus::freePlan);
    // A month is 28 to 31 days long, depending on the date the test runs. The upper bound of 32
    // days adds a day of slack.
    EXPECT_GE(fresh.value("free_plan_expire").toInteger(), before + 28 * 86400);
    EXPECT_LE(fresh.value("free_plan_expire").toInteger(), before + 32 * 86400);
    // 25 * 2^30 = 26843545600 bytes, too large for a 32-bit int, hence the LL.
    EXPECT_EQ(await(api().getStorageQuota("dov_newtuner")).value("total").toInteger(), 25LL << 30);
    // This id lacks the dov_ prefix, so it gets no plan although the switch is still on. The body
    // follows the status in the text, so only the beginning is compared.
    EXPECT_TRUE(failure(cloudPlanActive("nobody")).starts_with("FreePlanInfo取得失敗: status=404"));
    // The id used next must be one not asked for before: dov_newtuner already has its plan and
    // would be found with the switch off too.
    sim->scenario().cloudAccount.freePlanOnFirstRequest = false;
    EXPECT_TRUE(
        failure(cloudPlanActive("dov_nobody")).starts_with("FreePlanInfo取得失敗: status=404"));
    const QJsonObject quota = await(api().getStorageQuota("dov_sim_free"));
    EXPECT_GT(quota.value("total").toInteger(), quota.value("used").toInteger());
}

// A download is allowed while used_size is below total_size: 99 of 100 passes, 100 of 100 does
// not. A missing or null number forbids it, so an incomplete reply is not read as zero used.
TEST_F(CloudAccountTest, CheckDownloadFlowTable) {
    const struct {
        const char* name;
        std::optional<QString> uid;
        const char* reply;  // served instead of the account's volume when set
        bool expected;
    } cases[] = {
        {"no user", std::nullopt, nullptr, false},
        {"volume left", QString("dov_sim_free"), nullptr, true},
        {"used up", QString("dov_sim_paid"), nullptr, false},
        {"equal", QString("dov_sim_free"), R"({"total_size":100,"used_size":100})", false},
        {"below", QString("dov_sim_free"), R"({"total_size":100,"used_size":99})", true},
        {"used missing", QString("dov_sim_free"), R"({"total_size":100})", false},
        {"total missing", QString("dov_sim_free"), R"({"used_size":1})", false},
        {"used null", QString("dov_sim_free"), R"({"total_size":100,"used_size":null})", false},
    };
    for (const auto& c : cases) {
        sim->clearFaults();
        // Without a reply in the row the simulator answers from the account's own figures.
        if (c.reply) fault(kDownload, 200, c.reply);
        EXPECT_EQ(await(checkDownloadFlow(c.uid)), c.expected) << c.name;
    }
    sim->clearFaults();
    // A failed request is different from a used-up volume: the future fails with the request's
    // text instead of yielding false.
    fault(kDownload, 500, "oops");
    EXPECT_EQ(failure(checkDownloadFlow(QString("dov_sim_free"))),
              "DownloadFlow取得失敗: status=500, body=oops")
        << "errors of the request reach the caller";
}

// The service may show less than has been counted. 900 + 150 = 1050 is stored, but with a lag of
// 200 it reports 850, which is below 1000, so the check still allows a download although the true
// count is past the total.
TEST_F(CloudAccountTest, ReportedDownloadsCountAndTheVolumeMayReportLower) {
    auto& account = sim->scenario().cloudAccount.accounts["dov_sim_free"];
    account.downloadTotal = 1000;
    account.downloadUsed = 900;
    account.downloadReportLag = 200;
    EXPECT_TRUE(await(api().notifyDownloadFlowDelta("dov_sim_free", 150)));
    EXPECT_EQ(sim->scenario().cloudAccount.accounts["dov_sim_free"].downloadUsed, 1050);
    const QJsonObject volume = await(api().getDownloadFlowDelta("dov_sim_free"));
    EXPECT_EQ(volume.value("used_size").toInteger(), 850) << "the service counts late";
    EXPECT_TRUE(await(checkDownloadFlow(QString("dov_sim_free"))));
    // An id without an account makes the report answer false; the future does not fail.
    EXPECT_FALSE(await(api().notifyDownloadFlowDelta("dov_nobody", 1)));
}

// The simulator accepts the requests and does not answer. The future then fails with a
// CloudApiError of status 0 whose timedOut() is true, and where the text has a body, the limit
// stands in its place.
TEST_F(CloudAccountTest, HungApiEndsAtTheTimeLimitLikeAStatusError) {
    configure({{"vendor/cloud_account_timeout_ms", "400"}});
    vendorsim::SimFault hang;
    hang.path = QStringLiteral("*");
    hang.hang = true;
    sim->addFault(hang);
    const struct {
        const char* name;
        std::function<Future<QJsonObject>()> call;
        const char* expected;
    } cases[] = {
        {"poll", [] { return api().requestCloudStorageLoginUserId("code"); },
         "requestCloudStorageLoginUserId statusCode: 0"},
        {"sign-in code", [] { return api().requestCloudStorageLoginDeviceCode(); },
         "DeviceCode取得失敗: status=0, body=(no reply within 400 ms)"},
        {"plan", [] { return api().requestCloudStorageFreePlanInfo("dov_sim_free"); },
         "FreePlanInfo取得失敗: status=0, body=(no reply within 400 ms)"},
        {"volume", [] { return api().getDownloadFlowDelta("dov_sim_free"); },
         "DownloadFlow取得失敗: status=0, body=(no reply within 400 ms)"},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        // Starts at -1 so that the 0 expected below is known to come from the error and not from
        // this line.
        int status = -1;
        bool timedOut = false;
        EXPECT_EQ(failure(c.call(), &status, &timedOut), c.expected) << c.name;
        EXPECT_TRUE(timedOut) << c.name;
        EXPECT_EQ(status, 0) << c.name;
        // 10 s lies well above the 400 ms limit, to allow for a slow machine, and below the 15 s
        // of the general limit, so falling back to that one is noticed.
        EXPECT_LT(t.elapsed(), 10000) << c.name << ": the account limit, not the 15 s vendor one";
    }
    // Goes through the helper rather than the client, to show that it adds no wait of its own and
    // passes the time-out on.
    const auto check = checkDownloadFlow(QString("dov_sim_free"));
    bool timedOut = false;
    (void)failure(check, nullptr, &timedOut);
    EXPECT_TRUE(timedOut) << "a cloud playback's volume check does not hang";
    // A time-out is treated like other failures of the report: false, without an error.
    EXPECT_FALSE(await(api().notifyDownloadFlowDelta("dov_sim_free", 1)));
}

// The text of the error names the setting at fault, so whoever sets up the program can see what to
// fill in.
TEST_F(CloudAccountTest, UnsetAddressOrClientIdSendsNothing) {
    configure({{"vendor/cloud_client_id", ""}});
    EXPECT_NE(failure(api().requestCloudStorageLoginDeviceCode()).find("vendor/cloud_client_id"),
              std::string::npos);
    configure({{"vendor/cloud_account_base", ""}});
    EXPECT_NE(failure(api().getStorageQuota("dov_sim_free")).find("vendor/cloud_account_base"),
              std::string::npos);
    EXPECT_FALSE(await(api().notifyDownloadFlowDelta("dov_sim_free", 1)));
    // Read after all three calls, the report included: they have to stop before a request goes
    // out, not merely fail on the reply.
    EXPECT_EQ(sim->calls().size(), 0);
}

// The id is dov_ and the SHA-224 of model and serial joined by an underscore. The digest has 28
// bytes, written as 56 hex digits, so the length does not depend on the input.
TEST(CloudDefaultAccount, DovPlus56LowercaseHex) {
    const QRegularExpression shape(QStringLiteral("^dov_[0-9a-f]{56}$"));
    const struct {
        const char* model;
        const char* serial;
    } cases[] = {{"DOV-X1", "0001"}, {"", ""}, {"機種", "シリアル"}};
    // Goes through text outside ASCII too, which must still end in plain hex digits.
    for (const auto& c : cases) {
        const QString id =
            defaultUserAccount(QString::fromUtf8(c.model), QString::fromUtf8(c.serial));
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    }
    // Computes the id independently for "a_b"; toHex() writes lower case, as the pattern above
    // demands. Another hash or separator would give a device a different account.
    EXPECT_EQ(defaultUserAccount("a", "b"),
              "dov_" + QCryptographicHash::hash("a_b", QCryptographicHash::Sha224).toHex());
    EXPECT_NE(defaultUserAccount("a", "b"), defaultUserAccount("a", "c"));
}

// The client id, device codes and user ids never reach the log, also when requests fail.
TEST_F(CloudAccountTest, TheLogHoldsNoClientIdDeviceCodeOrUserId) {
    // The logger is shared by the process, so it is pointed at a new directory first; the file
    // then holds this test's lines and no others.
    Logger::resetForTests();
    Logger::initAt(test::freshDir(QStringLiteral("cloud-log")));
    // Fetched before the fault is planted, because that fault would answer this request too.
    const QString device =
        await(api().requestCloudStorageLoginDeviceCode()).value("DeviceCode").toString();
    fault(QStringLiteral("*"), 500, "oops");
    (void)failure(api().requestCloudStorageLoginUserId(device));
    (void)failure(checkDownloadFlow(QString("dov_sim_free")));
    // Without a user the helper answers false and writes a line of its own, which is looked for
    // below.
    EXPECT_FALSE(await(checkDownloadFlow(std::nullopt)));
    sim->clearFaults();
    // Adds a failure that comes before sending, beside the refused requests above, since its
    // message is made on another path and has a user id at hand as well.
    configure({{"vendor/cloud_account_base", ""}});
    (void)failure(api().requestCloudStorageFreePlanInfo("dov_sim_paid"));
    // Lines may still be waiting to be written; reading the file without this could miss the very
    // ones to be searched.
    Logger::flush();
    QFile f(Logger::logFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // A line known to be logged. It shows that the file was really filled; with an empty log the
    // searches below would pass without meaning.
    EXPECT_TRUE(log.contains(QStringLiteral("error: dovUid is null")));
    for (const QString& secret : {sim->scenario().cloudAccount.clientId, device,
                                  QStringLiteral("dov_sim_free"), QStringLiteral("dov_sim_paid")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    // Takes the logger off this directory, so later tests do not write there.
    Logger::resetForTests();
}

// With extendDefault the file is laid over the built-in accounts: dov_sim_free gets the new
// download_used and keeps its plan, dov_new is added, and dov_sim_paid stays although the file
// does not name it.
TEST(CloudAccountScenario, BlockLoadsDumpsAndRefusesBadAccounts) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    vendorsim::VendorScenario loaded;
    QString error;
    ASSERT_TRUE(vendorsim::vendorScenarioFromJson(
        R"({"extendDefault":true,"cloudAccount":{"clientId":"0123456789","autoApproveSeconds":5,
            "accounts":{"dov_sim_free":{"download_used":7},"dov_new":{"is_free_plan":false}}}})",
        now, &loaded, &error))
        << error.toStdString();
    EXPECT_EQ(loaded.cloudAccount.clientId, "0123456789");
    EXPECT_EQ(loaded.cloudAccount.autoApproveSeconds, 5);
    EXPECT_EQ(loaded.cloudAccount.accounts.value("dov_sim_free").downloadUsed, 7);
    EXPECT_TRUE(loaded.cloudAccount.accounts.value("dov_sim_free").isFreePlan)
        << "members left out keep the built-in values";
    EXPECT_FALSE(loaded.cloudAccount.accounts.value("dov_new").isFreePlan);
    EXPECT_TRUE(loaded.cloudAccount.accounts.contains("dov_sim_paid"));

    vendorsim::VendorScenario again;
    // Writes the merged scenario out and reads it back. Comparing the whole account map also
    // covers members that are not checked one by one above.
    ASSERT_TRUE(vendorsim::vendorScenarioFromJson(vendorsim::vendorScenarioToJson(loaded), now,
                                                  &again, &error));
    EXPECT_EQ(again.cloudAccount.clientId, loaded.cloudAccount.clientId);
    EXPECT_EQ(again.cloudAccount.accounts, loaded.cloudAccount.accounts);

    // The accounts must be an object keyed by user id, and an account must be an object itself; a
    // list or a bare number is refused, not skipped.
    for (const char* bad :
         {R"({"cloudAccount":{"accounts":[]}})", R"({"cloudAccount":{"accounts":{"dov_x":3}}})"}) {
        EXPECT_FALSE(vendorsim::vendorScenarioFromJson(bad, now, &loaded, &error)) << bad;
    }
}

// Speaks to the simulator with plain HTTP calls. The headers have to be left out on purpose here,
// and the client's own requests carry Accept.
TEST_F(CloudAccountTest, ControlRefusesAnUnknownCodeAndTheServiceWantsJson) {
    const QUrl approve(QStringLiteral("http://127.0.0.1:%1/cloud/approve").arg(sim->controlPort()));
    EXPECT_EQ(await(httpPost(approve, {}, R"({"userCode":"NOPE"})")).status, 404);
    const QUrl quota(sim->baseUrl() + kQuota + QStringLiteral("?dovUid=dov_sim_free"));
    // The same address is asked for twice, so the header alone makes the difference between 406
    // and 200.
    EXPECT_EQ(await(httpGet(quota)).status, 406) << "without Accept: application/json";
    EXPECT_EQ(await(httpGet(quota, {{"Accept", "application/json"}})).status, 200);
}

// These failures have no HTTP status to report: a reply of 200 that is not a JSON object, and a
// connection that breaks. They must still reach the caller as errors and not as an empty object.
TEST_F(CloudAccountTest, NetworkAndDecodingErrorsReachTheCaller) {
    const struct {
        const char* name;
        // A function rather than a ready fault, as it has to run after the loop has cleared the
        // faults of the round before.
        std::function<void()> arrange;
        const char* contains;
    } cases[] = {
        {"not JSON", [&] { fault(kQuota, 200, "<html>", "text/html"); }, "not a JSON object"},
        {"a JSON array", [&] { fault(kQuota, 200, "[]"); }, "not a JSON object"},
        {"dropped",
         [&] {
             vendorsim::SimFault drop;
             drop.path = kQuota;
             drop.drop = true;
             sim->addFault(drop);
         },
         "network error"},
    };
    for (const auto& c : cases) {
        sim->clearFaults();
        c.arrange();
        int status = -1;
        const std::string text = failure(api().getStorageQuota("dov_sim_free"), &status);
        EXPECT_NE(text.find(c.contains), std::string::npos) << c.name << ": " << text;
        // failure() leaves the number untouched unless the error is a CloudApiError, so -1 shows
        // that callers can tell a broken reply from a refusal by the service.
        EXPECT_EQ(status, -1) << c.name << ": not a status error";
    }
}
