// HTTPS to the simulated services: the app trusts the simulator's own authority only
// through the extra-authority setting; without it (or with another authority) the request
// fails, because certificate checks are never turned off.

#include "vendor_fixture.h"

#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_http.h"

#include <QFile>
#include <QJsonDocument>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::VendorFixture;

namespace {

// Replaces the base fixture's simulator with one that speaks HTTPS under a freshly made identity,
// which the tests read for file paths.
class VendorTlsTest : public VendorFixture {
  protected:
    void SetUp() override {
        VendorFixture::SetUp();
        // The simulator left by the base SetUp is destroyed first; a plain assignment would build
        // the new one while the old one is still alive.
        sim.reset();
        sim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        QString error;
        // A fatal failure here, as in the start below, keeps the test body from running, so the
        // tests can rely on a filled identity and a running server.
        ASSERT_TRUE(vendorsim::makeSimTlsIdentity(test::freshDir(QStringLiteral("tls")),
                                                  QStringLiteral("127.0.0.1"), &identity, &error))
            << error.toStdString();
        sim->useTls(identity);
        ASSERT_TRUE(sim->start(QStringLiteral("127.0.0.1"), 0, 0, &error)) << error.toStdString();
        configure();
        // The reset follows configure(), as in the loop over the cases below, so that later
        // requests start from the settings just written.
        resetHttpForTests();
    }
    void TearDown() override {
        resetHttpForTests();
        VendorFixture::TearDown();
    }

    [[nodiscard]] QUrl quotaUrl() const {
        return QUrl(sim->baseUrl() +
                    QStringLiteral("/cloud/api/v2/StorageAccountConoHa/Quota?dovUid=dov_sim_free"));
    }

    vendorsim::SimTlsIdentity identity;
};

}  // namespace

TEST_F(VendorTlsTest, ServesHttpsAndNamesItsAuthority) {
    EXPECT_TRUE(sim->baseUrl().startsWith("https://127.0.0.1:"));
    const QJsonObject ready = QJsonDocument::fromJson(sim->readyLine()).object();
    EXPECT_EQ(ready.value("tls").toObject().value("ca").toString(), identity.caPath);
    EXPECT_EQ(ready.value("settings").toObject().value("vendor/extra_ca_file").toString(),
              identity.caPath);
    EXPECT_TRUE(QFile::exists(identity.caPath));
    EXPECT_TRUE(QFile::exists(identity.certPath));
    // The mask keeps only the two read bits: an owner-only key file leaves nothing and passes,
    // while mode 0640 would leave ReadGroup and fail.
    EXPECT_EQ(
        QFile::permissions(identity.keyPath) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
}

TEST_F(VendorTlsTest, TrustedOnlyThroughTheExtraAuthority) {
    // Another run's authority proves nothing about this server.
    vendorsim::SimTlsIdentity other;
    QString error;
    ASSERT_TRUE(vendorsim::makeSimTlsIdentity(test::freshDir(QStringLiteral("tls-other")),
                                              QStringLiteral("127.0.0.1"), &other, &error));
    const struct {
        const char* name;
        QString caFile;
        bool trusted;
    } cases[] = {
        {"no extra authority", QString(), false},
        {"another authority", other.caPath, false},
        {"a file that is no certificate", identity.keyPath + QStringLiteral(".missing"), false},
        {"the simulator's authority", identity.caPath, true},
    };
    for (const auto& c : cases) {
        configure({{"vendor/extra_ca_file", c.caFile}});
        resetHttpForTests();
        const HttpReply r = await(httpGet(quotaUrl(), {{"Accept", "application/json"}}));
        // transportOk is compared rather than the status, because a refused handshake yields no
        // HTTP answer; the status matters only in the trusted case.
        EXPECT_EQ(r.transportOk, c.trusted) << c.name << ": " << r.error.toStdString();
        if (c.trusted) {
            EXPECT_EQ(r.status, 200) << c.name;
        }
        // The same case goes through the API client too, so the setting has to govern both the
        // bare request and the service call.
        const auto quota = CloudRecordApiClient::shared().getStorageQuota("dov_sim_free");
        EXPECT_TRUE(test::waitUntil([&] { return quota.isFinished(); }, std::chrono::seconds(10)));
        EXPECT_EQ(quota.hasValue(), c.trusted) << c.name;
    }
    int served = 0;
    for (const auto& call : sim->calls()) served += call.service == QLatin1String("cloud");
    // Each case sends two cloud requests, one bare and one through the client. The three untrusted
    // cases must leave no record, so the count is 2 and not 8.
    EXPECT_EQ(served, 2) << "an untrusted handshake never reaches the service";
}

TEST_F(VendorTlsTest, EventsAreSignedForTheHttpsAddress) {
    configure({{"vendor/extra_ca_file", identity.caPath}});
    // The preference is set before the event is sent; the test then expects exactly one stored
    // event, answered with 201.
    AppPreferences::instance().setBool(prefkeys::activityLogAgreed, true);
    awaitVoid(sendDataToEventHubs(createBaseEventData(QStringLiteral("activate"))));
    ASSERT_EQ(sim->events().size(), 1);
    EXPECT_EQ(sim->calls().last().status, 201) << sim->calls().last().note.toStdString();
}
