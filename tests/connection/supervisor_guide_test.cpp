// The connection supervisor and the real guide update service: a tuner change stops the
// service, points it at the new tuner's guide address and lets it take events again, and a
// guide job started for the old tuner writes nothing into the database.

#include "store/db/database_service.h"
#include "store/guide/epg_event_service.h"
#include "store/store_fixtures.h"
#include "supervisor_fixture.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// A guide that holds every fetch open until the test answers it.
class HeldEpgFetcher final : public store::EpgFetcher {
  public:
    struct Open {
        store::EpgFetchRequest request;
        Callbacks callbacks;
        bool cancelled = false;
    };
    class Handle final : public store::EpgFetchHandle {
      public:
        explicit Handle(std::shared_ptr<Open> open) : _open(std::move(open)) {}
        void cancel() override { _open->cancelled = true; }

      private:
        std::shared_ptr<Open> _open;
    };
    std::unique_ptr<store::EpgFetchHandle> fetch(const store::EpgFetchRequest& request,
                                                 Callbacks callbacks) override {
        opened.push_back(std::make_shared<Open>(Open{request, std::move(callbacks)}));
        return std::make_unique<Handle>(opened.back());
    }
    std::vector<std::shared_ptr<Open>> opened;
};

class SupervisorGuideTest : public test::SupervisorTest {
  protected:
    void SetUp() override {
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(test::freshDir("guide-db"));
        SupervisorTest::SetUp();
        store::EpgEventService::Environment env;
        env.guidePort = [this] { return ports.grpc.epg; };
        service = std::make_unique<store::EpgEventService>(
            store::DatabaseService::instance().database(), fetcher, env);
        guide = service.get();
    }
    void TearDown() override {
        SupervisorTest::TearDown();  // the supervisor goes before the service it repoints
        service.reset();
        store::DatabaseService::instance().closeForTests();
    }
    QString guideAddressOf(const QString& host) const {
        return QStringLiteral("http://%1:%2").arg(host).arg(ports.grpc.epg);
    }
    qint64 storedProgrammes() {
        auto& db = store::DatabaseService::instance().database();
        qint64 n = 0;
        SQLite::Statement tables(
            db, "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'video_epg%'");
        while (tables.executeStep()) {
            n += db.execAndGet("SELECT count(*) FROM \"" + tables.getColumn(0).getString() + "\"")
                     .getInt64();
        }
        return n;
    }

    HeldEpgFetcher fetcher;
    std::unique_ptr<store::EpgEventService> service;
};

TEST_F(SupervisorGuideTest, ATunerChangeRepointsTheGuideAndDropsTheOldTunersJobs) {
    saveTuner();
    makeHome();

    // Connected on the LAN: the service takes the tuner's guide address.
    ASSERT_TRUE(
        test::waitUntil([&] { return service->baseUrl() == guideAddressOf("127.0.0.1"); }, 10s))
        << service->baseUrl().toStdString();

    // A guide update of that tuner starts its jobs; the first fetch is held open.
    dovur::v1::UpdateEpgEventResponse update;
    update.set_krtsid(16625);
    update.set_wavetype(2);
    service->callGetEpgs(update);
    ASSERT_TRUE(test::waitUntil([&] { return !fetcher.opened.empty(); }));
    const std::shared_ptr<HeldEpgFetcher::Open> oldJob = fetcher.opened.front();

    // Another tuner becomes the connected one.
    DiscoveredDevice other;
    other.uuid = QStringLiteral("4d696e69-5475-6e65-7230-0000000000ff");
    other.address = QHostAddress(QStringLiteral("127.0.0.2"));
    other.deviceSerial = QStringLiteral("KRV-100_VK3200A0099999");
    other.port = ports.stream;
    scope.read(connectedDevicesProvider).set({other});
    ASSERT_TRUE(test::waitUntil([&] { return service->baseUrl() == guideAddressOf("127.0.0.2"); }));
    EXPECT_TRUE(oldJob->cancelled);
    EXPECT_EQ(service->queuedJobs(), 0);

    // The old tuner's answer arrives late: nothing of it is written.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    oldJob->callbacks.events({test::guideEvent(16625, 101, 7, start, 30)});
    oldJob->callbacks.finished(std::nullopt);
    test::spin(50ms);
    EXPECT_EQ(storedProgrammes(), 0);

    // The repointed service takes the new tuner's events at once.
    service->callGetEpgs(update);
    ASSERT_TRUE(test::waitUntil([&] { return fetcher.opened.size() >= 2; }));
    const std::shared_ptr<HeldEpgFetcher::Open> newJob = fetcher.opened.back();
    EXPECT_EQ(newJob->request.url, guideAddressOf("127.0.0.2"));
    newJob->callbacks.events({test::guideEvent(16625, 101, 8, start, 30)});
    newJob->callbacks.finished(std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return storedProgrammes() > 0; }));
}

}  // namespace
