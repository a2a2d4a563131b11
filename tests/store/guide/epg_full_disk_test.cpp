// A guide save that runs out of disk space, on a real file system that fills: a small tmpfs
// mounted for the test.
#include "../store_fixtures.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_event_service.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>

using namespace korvane;
using namespace korvane::store;
using korvane::test::guideEvent;
using korvane::test::utc;

namespace {

// Hands each fetch's callbacks to the test, which answers them itself.
class ManualEpgFetcher final : public EpgFetcher {
  public:
    class Handle final : public EpgFetchHandle {
      public:
        void cancel() override {}
    };
    std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest& request,
                                          Callbacks callbacks) override {
        requests.push_back(request);
        open.push_back(std::move(callbacks));
        return std::make_unique<Handle>();
    }
    std::vector<EpgFetchRequest> requests;
    std::vector<Callbacks> open;
};

class EpgFullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        mountPoint = test::freshDir("epg-full-disk") + "/tmpfs";
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        // 2 MiB: the fresh database, its write-ahead log and the first day fit; a day of long
        // descriptions does not.
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0) {
            const int err = errno;
            if (err == EPERM || err == EACCES) {
                KORVANE_SKIP_NEEDS("root with CAP_SYS_ADMIN to mount a tmpfs it fills (")
                    << std::strerror(err) << ")";
            }
            FAIL() << "cannot mount a tmpfs on " << mountPoint.toStdString() << ": "
                   << std::strerror(err);
        }
        mounted = true;
        DatabaseService::instance().initAt(mountPoint);
        EpgEventService::Environment env;
        env.clock = [this] { return now; };
        service =
            std::make_unique<EpgEventService>(DatabaseService::instance().database(), fetcher, env);
        states =
            std::make_unique<QSignalSpy>(&service->loadEpgState(), &LoadEpgStateNotifier::changed);
    }
    void TearDown() override {
        states.reset();
        service.reset();
        DatabaseService::instance().closeForTests();
        if (mounted) {
            EXPECT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH), 0)
                << std::strerror(errno);
        }
    }
    SQLite::Database& db() { return DatabaseService::instance().database(); }

    // Answers the fetch `index` from the event loop and waits for its job to end.
    void answer(size_t index, std::vector<dovur::v1::VideoEPGInfo> events) {
        ASSERT_TRUE(test::waitUntil([&] { return fetcher.open.size() > index; }));
        QSignalSpy finished(service.get(), &EpgEventService::jobFinished);
        EpgFetcher::Callbacks callbacks = fetcher.open[index];
        QTimer::singleShot(0, [callbacks, events = std::move(events)]() mutable {
            callbacks.events(std::move(events));
            callbacks.finished(std::nullopt);
        });
        ASSERT_TRUE(finished.wait(10000));
    }
    // Programmes of one service, back to back from `from`.
    std::vector<dovur::v1::VideoEPGInfo> day(qint64 service, const QDateTime& from, int count,
                                             qint64 firstEventId, int descriptionChars = 0,
                                             const std::string& title = "ニュース７") {
        std::vector<dovur::v1::VideoEPGInfo> out;
        std::string description;
        for (int i = 0; i < descriptionChars; ++i) description += "番組説明";
        for (int i = 0; i < count; ++i) {
            auto e = guideEvent(kTs, service, firstEventId + i, from.addSecs(qint64(i) * 1800), 30,
                                title);
            if (descriptionChars > 0) {
                e.mutable_epgbase()->set_dcdescription(description);
                e.mutable_epgbase()->add_ariblongdescription(description);
            }
            out.push_back(std::move(e));
        }
        return out;
    }
    // The stored events of one service, by event id and title.
    std::map<qint64, QString> stored(qint64 serviceId) {
        std::map<qint64, QString> out;
        EpgCollection epg(db());
        const auto group = epg.getByChIndex(channelIndex(kTs, serviceId));
        if (!group) return out;
        for (const auto& e : epg.items(group->id, LoadEpgBase::yes))
            out[e.eventId] = e.title.value_or(QString());
        return out;
    }

    static constexpr qint64 kTs = 16625;
    QString mountPoint;
    bool mounted = false;
    QDateTime now = utc(2024, 3, 10, 3, 0, 0);
    ManualEpgFetcher fetcher;
    std::unique_ptr<EpgEventService> service;
    std::unique_ptr<QSignalSpy> states;
};

TEST_F(EpgFullDiskTest, ASaveThatFillsTheDiskFailsTheJobAndTheLoadAndKeepsEarlierBatches) {
    QSignalSpy failed(service.get(), &EpgEventService::jobFailed);
    service->configure("http://192.168.1.5:50052");
    dovur::v1::UpdateEpgEventResponse update;
    update.set_krtsid(kTs);
    update.set_wavetype(2);
    service->callGetEpgs(update);

    // The first day of two services fits.
    std::vector<dovur::v1::VideoEPGInfo> first = day(1, now, 10, 100);
    for (auto& e : day(2, now, 10, 200)) first.push_back(std::move(e));
    answer(0, std::move(first));
    EXPECT_EQ(failed.count(), 0);
    const auto before1 = stored(1);
    const auto before2 = stored(2);
    ASSERT_EQ(before1.size(), 10u);
    ASSERT_EQ(before2.size(), 10u);

    // The second day replaces service 1's programmes with ones of long descriptions, many
    // more than the disk holds; the batch has to remove stored programmes first.
    std::vector<dovur::v1::VideoEPGInfo> second = day(1, now, 300, 100, 400, "差し替え");
    answer(1, std::move(second));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toLongLong(), kTs);
    EXPECT_TRUE(failed.at(0).at(1).toBool()) << "a failed write, not a failed fetch";
    const QString error = failed.at(0).at(2).toString();
    EXPECT_TRUE(error.contains("full", Qt::CaseInsensitive)) << error.toStdString();

    // Nothing of the earlier batches is gone, and nothing of the failed one was written.
    EXPECT_EQ(stored(1), before1);
    EXPECT_EQ(stored(2), before2);
    EXPECT_EQ(EpgCollection(db()).eventCount(), 20);
    EXPECT_EQ(db().execAndGet("SELECT count(*) FROM video_epg_base_prop_entity").getInt(), 20);
    EXPECT_EQ(db().execAndGet("PRAGMA quick_check").getString(), "ok");

    // The other days have nothing to add; the run ends, and it says that it failed.
    for (size_t i = 2; i < EpgEventService::kDaysAhead; ++i) answer(i, {});
    ASSERT_TRUE(test::waitUntil([&] {
        return service->queuedJobs() == 0 && service->openFetches() == 0 && !service->isSaving();
    }));
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::failed);
    EXPECT_EQ(toString(service->loadEpgState().state()), "LoadEpgState.failed");
    ASSERT_FALSE(states->isEmpty());
    EXPECT_EQ(states->last().at(0).value<LoadEpgState>(), LoadEpgState::failed);
    for (const auto& s : *states) EXPECT_NE(s.at(0).value<LoadEpgState>(), LoadEpgState::completed);

    // The next run that saves everything completes again.
    service->callGetEpgs(update);
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::loading);
    for (size_t i = 8; i < 16; ++i) answer(i, {});
    ASSERT_TRUE(test::waitUntil(
        [&] { return service->loadEpgState().state() == LoadEpgState::completed; }));
    EXPECT_EQ(stored(1), before1);
}

// The channels of one job share a transaction; the batch that fails takes back only its
// own writes, and the batches of the job before it stay saved.
TEST_F(EpgFullDiskTest, ABatchThatFillsTheDiskKeepsTheJobsEarlierBatches) {
    QSignalSpy failed(service.get(), &EpgEventService::jobFailed);
    service->configure("http://192.168.1.5:50052");
    dovur::v1::UpdateEpgEventResponse update;
    update.set_krtsid(kTs);
    update.set_wavetype(2);
    service->callGetEpgs(update);

    std::vector<dovur::v1::VideoEPGInfo> first = day(1, now, 10, 100);
    for (auto& e : day(2, now, 10, 200)) first.push_back(std::move(e));
    answer(0, std::move(first));
    ASSERT_EQ(failed.count(), 0);
    const auto before2 = stored(2);
    ASSERT_EQ(before2.size(), 10u);

    // Service 1's new programmes fit; service 2's, after them in the same job, do not.
    std::vector<dovur::v1::VideoEPGInfo> second = day(1, now, 10, 100, 0, "新番組");
    for (auto& e : day(2, now, 300, 200, 400, "差し替え")) second.push_back(std::move(e));
    answer(1, std::move(second));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(1).toBool()) << "a failed write, not a failed fetch";
    const auto after1 = stored(1);
    ASSERT_EQ(after1.size(), 10u);
    for (const auto& [eventId, title] : after1)
        EXPECT_EQ(title, QStringLiteral("新番組")) << eventId;
    EXPECT_EQ(stored(2), before2);
    EXPECT_EQ(db().execAndGet("SELECT count(*) FROM video_epg_base_prop_entity").getInt(), 20);
    EXPECT_EQ(db().execAndGet("PRAGMA quick_check").getString(), "ok");
}

}  // namespace
