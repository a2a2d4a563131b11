// The cloud helpers with a simulated tuner and the simulated cloud account API, both on
// loopback: the tuner's cloud user id, whether cloud storage is registered, and the
// recording actions' plan check as the composition root installs it.

#include "vendor_fixture.h"

#include "core/discovered_device.h"
#include "store/recordings/content_action_env.h"
#include "store/recordings/recording_actions.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"
#include "vendor/cloud_rec_helper.h"

#include <QElapsedTimer>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::VendorFixture;

namespace {

// Each case gets its own simulated tuner, a reader pointed at that tuner's ports and a provider
// scope. The expected user id is read from the tuner's scenario, so the assertions follow whatever
// the simulator is set up to answer.
class CloudRecHelperTest : public VendorFixture {
  protected:
    void SetUp() override {
        VendorFixture::SetUp();
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // The tuner listens on ephemeral ports, which are known only once start() has succeeded,
        // so the reader gets its ports after that.
        reader = std::make_shared<BasicStateReader>();
        reader->setGrpcPorts(tuner.ports().toGrpcPorts());
        tuner.mutateScenario(
            [&](sim::SimScenario& s) { tunerUid = QString::fromStdString(s.cloud().userid()); });
    }
    void TearDown() override {
        // The plan check is installed process-wide by one of the cases, so it is emptied here or
        // later tests would inherit it.
        store::defaultCloudPlanActive() = {};
        // The pool shuts its clients down while the tuner still runs. The wait gives up after five
        // seconds and its result is dropped, so a slow shutdown does not fail a case.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, std::chrono::seconds(5));
        tuner.stop();
        VendorFixture::TearDown();
    }
    // Replaces the list of connected devices with one that carries just an address; the ports come
    // from the reader.
    void connectTuner() {
        DiscoveredDevice d;
        d.address = QHostAddress(QStringLiteral("127.0.0.1"));
        scope.read(connectedDevicesProvider).set({d});
    }

    sim::TunerSim tuner;
    std::shared_ptr<BasicStateReader> reader;
    ProviderScope scope;
    QString tunerUid;
};

}  // namespace

TEST_F(CloudRecHelperTest, GetDovUidAsksTheFirstConnectedTuner) {
    EXPECT_EQ(await(getDovUid(scope, reader)), (GetDovUidResult{QString(), -1}))
        << "no connected tuner";
    EXPECT_FALSE(scope.read(dovCloudUserIdProvider).value().has_value());

    connectTuner();
    ASSERT_FALSE(tunerUid.isEmpty());
    EXPECT_EQ(await(getDovUid(scope, reader)), (GetDovUidResult{tunerUid, 0}));
    EXPECT_EQ(scope.read(dovCloudUserIdProvider).value(), std::optional<QString>(tunerUid));

    // The successful call above stored the id. Without clearing it, the last assertion could not
    // tell a kept old id from one written by the failed answer.
    scope.read(dovCloudUserIdProvider).set(std::nullopt);
    tuner.setFault(QStringLiteral("FuncXKrcX_GetCloudStorageAccountUserID"),
                   sim::SimFault::answerResultCode(0x801));
    EXPECT_EQ(await(getDovUid(scope, reader)).resultCode, 0x801);
    EXPECT_FALSE(scope.read(dovCloudUserIdProvider).value().has_value())
        << "a failed answer is not kept";
}

TEST_F(CloudRecHelperTest, GetDovUidForAScreenThatWentAway) {
    connectTuner();
    // The tuner is connected and able to answer, so the -1 here comes from the unmounted reader,
    // and the provider stays unset.
    reader->setMounted(false);
    EXPECT_EQ(await(getDovUid(scope, reader)), (GetDovUidResult{QString(), -1}));
    EXPECT_FALSE(scope.read(dovCloudUserIdProvider).value().has_value());
}

TEST_F(CloudRecHelperTest, IsCloudRegisteredPrefersTheKnownId) {
    connectTuner();  // the tuner would answer a non-empty id
    // The provider has three states: unset, a known empty id and a known id. The unset case must
    // stay last, because its lookup stores the tuner's id, which the final assertion reads.
    const struct {
        const char* name;
        std::optional<QString> known;
        bool expected;
    } cases[] = {
        {"known empty: the tuner is not asked", QString(), false},
        {"known id", QString("dov_sim_free"), true},
        {"unknown: the tuner's id", std::nullopt, true},
    };
    for (const auto& c : cases) {
        scope.read(dovCloudUserIdProvider).set(c.known);
        EXPECT_EQ(await(isCloudRegistered(scope, reader)), c.expected) << c.name;
    }
    EXPECT_EQ(scope.read(dovCloudUserIdProvider).value(), std::optional<QString>(tunerUid));
}

TEST_F(CloudRecHelperTest, RecordingToTheCloudFollowsThePlan) {
    using A = store::StartRecordAvailability;
    // "dov_nobody" stands for an account the service does not know, not a new tuner.
    sim->scenario().cloudAccount.freePlanOnFirstRequest = false;
    AppPreferences::instance().setInt(prefkeys::useCloudStorage, 1);
    // This has to precede the creation of env, which takes over the installed check when it is
    // made.
    store::defaultCloudPlanActive() = &cloudPlanActive;  // as the composition root does
    configure({{"vendor/cloud_account_timeout_ms", "400"}});
    store::ContentActionEnv env;
    env.scope = &scope;
    env.reader = reader;
    ASSERT_TRUE(env.cloudPlanActive) << "a new env starts with the installed check";
    const struct {
        const char* uid;
        A expected;
    } cases[] = {
        {"dov_sim_free", A::canStartRecord},
        {"dov_sim_paid", A::canStartRecord},
        {"dov_sim_expired", A::canNotStartCloudExpired},
        {"dov_nobody", A::canNotStartCloudExpired},
    };
    for (const auto& c : cases) {
        scope.read(dovCloudUserIdProvider).set(QString(c.uid));
        EXPECT_EQ(await(store::canStartRecord(env, QString())), c.expected) << c.uid;
    }
    vendorsim::SimFault hang;
    hang.path = QStringLiteral("*");
    hang.hang = true;
    sim->addFault(hang);
    // This account was allowed to record in the loop above, so the refusal below comes from the
    // hang and shows that the earlier answer is not reused.
    scope.read(dovCloudUserIdProvider).set(QString("dov_sim_free"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(await(store::canStartRecord(env, QString())), A::canNotStartCloudExpired)
        << "a plan request that hangs ends at the limit";
    EXPECT_LT(t.elapsed(), 10000);  // the 0.4 s account limit, not the vendor's 15 s
}
