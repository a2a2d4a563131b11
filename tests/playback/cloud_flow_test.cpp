// The cloud download flow against the simulated cloud account API: each amount the host
// reports on "video_info_methods" is booked to the account, and the answer of the re-check
// after it decides whether playback may go on.

#include "host/video_player_channels.h"
#include "playback/cloud_object_store.h"
#include "playback/playback_providers.h"
#include "vendor/vendor_fixture.h"

#include <QJsonDocument>

using namespace korvane;
using test::waitUntil;

namespace {

class CloudFlowTest : public test::VendorFixture {
  protected:
    void report(const QVariantMap& args, const QString& method = "notifyDownloadFlowDelta") {
        channel.invokeMethod(method, args);
    }
    [[nodiscard]] qint64 used(const QString& uid) {
        return sim->scenario().cloudAccount.accounts.value(uid).downloadUsed;
    }
    [[nodiscard]] QList<vendorsim::SimCall> flowCalls(const QByteArray& method) const {
        QList<vendorsim::SimCall> out;
        for (const auto& c : sim->calls()) {
            if (c.path.endsWith("/StorageAccountConoHa/Downloadflow") && c.method == method)
                out.append(c);
        }
        return out;
    }
    host::VideoInfoMethods channel;
};

TEST_F(CloudFlowTest, AReportIsBookedToTheFirstUserAndTheRecheckDecides) {
    DovCloudDownloadFlow flow(&channel);
    int changes = 0;
    QObject::connect(&flow, &NotifierBase::changed, &flow, [&] { ++changes; });
    flow.stop();  // idle: nothing is published
    EXPECT_EQ(changes, 0);

    flow.start("dov_sim_free");
    flow.start("dov_sim_paid");  // already listening: the first id stays
    EXPECT_EQ(flow.running(), std::optional<QString>("dov_sim_free"));
    ASSERT_TRUE(channel.hasHandler());
    const qint64 before = used("dov_sim_free");
    report({{"size", 1048576}});
    ASSERT_TRUE(waitUntil([&] { return flowCalls("GET").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return used("dov_sim_free") == before + 1048576; }));
    EXPECT_TRUE(flow.value());
    EXPECT_EQ(changes, 0);

    // The account's month is used up: the re-check after the next report says so, once.
    auto& account = sim->scenario().cloudAccount.accounts["dov_sim_free"];
    account.downloadUsed = account.downloadTotal;
    report({{"size", 4096}});
    ASSERT_TRUE(waitUntil([&] { return !flow.value(); }));
    report({{"size", 4096}});
    ASSERT_TRUE(waitUntil([&] { return flowCalls("GET").size() == 3; }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(changes, 1);

    flow.stop();
    EXPECT_TRUE(flow.value());
    EXPECT_FALSE(channel.hasHandler());
    EXPECT_FALSE(flow.running());
}

TEST_F(CloudFlowTest, AReportWithoutASizeOrAnotherCallIsDroppedAndAFailedRecheckKeepsTheState) {
    DovCloudDownloadFlow flow(&channel);
    // Without a user id a report is logged and dropped.
    flow.handleNativeCall("notifyDownloadFlowDelta", {{"size", 10}});
    flow.start("dov_sim_free");
    for (const QVariantMap& args :
         {QVariantMap{}, QVariantMap{{"size", -1}}, QVariantMap{{"size", "lots"}}}) {
        report(args);
    }
    report({{"size", 10}}, "somethingElse");
    test::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(flowCalls("POST").isEmpty());
    EXPECT_TRUE(flowCalls("GET").isEmpty());

    fault("/cloud/StorageAccountConoHa/Downloadflow", 500);
    report({{"size", 10}});
    ASSERT_TRUE(waitUntil([&] { return !sim->calls().isEmpty(); }));
    test::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(flow.value());
}

TEST_F(CloudFlowTest, ThePlanOfAUserAndNoneWithoutOne) {
    auto none = fetchCloudStoragePlanStatus(QString());
    EXPECT_TRUE(await(none).isEmpty());
    EXPECT_TRUE(flowCalls("GET").isEmpty());
    const QVariantMap plan = await(fetchCloudStoragePlanStatus("dov_sim_free"));
    EXPECT_EQ(plan.value("is_free_plan"), QVariant(true));
    EXPECT_EQ(plan.value("is_free_plan_expired"), QVariant(false));
}

}  // namespace
