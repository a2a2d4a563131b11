// A process killed in the middle of saving the guide leaves a database that opens cleanly,
// passes SQLite's integrity check and holds whole batches only: no event outside a group,
// no detail without its event.
//
// The test binary runs itself as the writer (a "Child" test, which only runs when the
// parent sets KORVANE_EPG_CRASH_DIR) and SIGKILLs it right after it has begun a save: the
// guide store saving on the loop, and the guide update service saving on its writer thread.

#include "../store_fixtures.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/epg_guide_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>

using namespace korvane;
using namespace korvane::store;
using korvane::test::guideEvent;
using korvane::test::utc;

namespace {

constexpr int kEventsPerBatch = 1500;
constexpr int kChannels = 4;
const char* const kDirVariable = "KORVANE_EPG_CRASH_DIR";

std::vector<VideoEPGInfoEntity> batch(int channel, int round, const QDateTime& now) {
    std::vector<VideoEPGInfoEntity> out;
    out.reserve(kEventsPerBatch);
    for (int i = 0; i < kEventsPerBatch; ++i) {
        auto ev = guideEvent(16625, channel, i + 1, now.addSecs(qint64(i) * 600), 10);
        // Every round changes every description, so every save rewrites the whole channel.
        ev.mutable_epgbase()->set_dcdescription("round " + std::to_string(round));
        out.push_back(convertToVideoEPGInfoEntity(ev));
    }
    return out;
}

TEST(EpgCrashTest, ChildWritesBatchesUntilKilled) {
    const QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the writer of KilledDuringASaveLeavesAConsistentDatabase";
    DatabaseService::instance().initAt(dir);
    const QDateTime now = utc(2024, 3, 10, 3);
    EpgGuideStore store(DatabaseService::instance().database(), [&] { return now; });
    for (int round = 0;; ++round) {
        const int channel = round % kChannels + 1;
        auto events = batch(channel, round, now);
        std::printf("begin %d\n", round);
        std::fflush(stdout);
        store.saveEpgsIfChanged(channelIndex(16625, channel), std::move(events), now);
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}

// Starts `childTest` as the writer three times, kills it right after it has begun a save
// (once it has written a few rounds), and looks at what it left each time.
void expectKillsLeaveWholeBatches(const char* childTest) {
    DatabaseService::instance().closeForTests();
    const QString dir = test::freshDir("crash");
    int killedMidSave = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDirVariable, dir);
        // A killed writer cannot remove its own temporary folder: keep it inside ours.
        env.insert("TMPDIR", test::freshDir(QString("writer-%1").arg(attempt)));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=EpgCrashTest.") + childTest});
        ASSERT_TRUE(child.waitForStarted());
        // Let it write a few rounds (the first rounds create the groups), then kill it right
        // after it has begun the next one.
        const int wantedRounds = kChannels + 2 + attempt;
        QByteArray output;
        int saved = 0;
        bool killed = false;
        while (!killed && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
            saved = static_cast<int>(output.count("saved "));
            if (saved >= wantedRounds &&
                output.endsWith(QByteArray("begin ") + QByteArray::number(saved) + "\n")) {
                child.kill();  // SIGKILL
                killed = true;
            }
            ASSERT_LT(saved, 200) << "the writer never began a round while watched";
        }
        ASSERT_TRUE(killed) << output.toStdString();
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        if (!output.endsWith(QByteArray("saved ") + QByteArray::number(saved) + "\n"))
            ++killedMidSave;

        DatabaseService::instance().initAt(dir);  // also runs SQLite's quick check
        {
            SQLite::Database& db = DatabaseService::instance().database();
            EXPECT_FALSE(QFile::exists(dir + "/default.db.corrupted"));
            EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
            SQLite::Statement fk(db, "PRAGMA foreign_key_check");
            EXPECT_FALSE(fk.executeStep()) << "a row names a missing record";
            EpgCollection epg(db);
            const EpgLinkReport links = epg.linkReport();
            EXPECT_TRUE(links.sound())
                << links.detailsWithoutEvent << " " << links.eventsWithoutGroup << " "
                << links.eventsWithoutDetail << " " << links.danglingLinks;
            // Every channel holds one whole batch, of one round.
            EXPECT_EQ(epg.groupCount(), kChannels);
            for (const auto& group : epg.allGroups()) {
                const auto items = epg.items(group.id);
                ASSERT_EQ(items.size(), static_cast<size_t>(kEventsPerBatch))
                    << group.chIndex.toStdString();
                for (const auto& e : items)
                    EXPECT_EQ(e.epgBase->dcDescription, items.front().epgBase->dcDescription);
            }
        }  // statements end before the database closes
        DatabaseService::instance().closeForTests();
    }
    // The kills landed inside a save (after "begin", before "saved") at least once.
    EXPECT_GT(killedMidSave, 0);
}

TEST(EpgCrashTest, KilledDuringASaveLeavesAConsistentDatabase) {
    expectKillsLeaveWholeBatches("ChildWritesBatchesUntilKilled");
}

// Each fetch of the guide update service answers two channels' whole batches of the next
// round at once (enough to be saved without waiting), so that the writer thread is busy
// with them right after "begin"; "saved" comes with the job's end.
class RoundFetcher final : public EpgFetcher {
  public:
    explicit RoundFetcher(QDateTime now) : _now(std::move(now)) {}
    class Handle final : public EpgFetchHandle {
      public:
        void cancel() override {}
    };
    std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest&, Callbacks callbacks) override {
        QTimer::singleShot(0, [this, callbacks] {
            const int round = _round++;
            std::vector<dovur::v1::VideoEPGInfo> events;
            for (int c = 0; c < 2; ++c) {
                const int channel = (round * 2 + c) % kChannels + 1;
                for (int i = 0; i < kEventsPerBatch; ++i) {
                    auto ev = guideEvent(16625, channel, i + 1, _now.addSecs(qint64(i) * 600), 10);
                    ev.mutable_epgbase()->set_dcdescription("round " + std::to_string(round));
                    events.push_back(ev);
                }
            }
            std::printf("begin %d\n", round);
            std::fflush(stdout);
            callbacks.events(std::move(events));
            callbacks.finished(std::nullopt);
        });
        return std::make_unique<Handle>();
    }

  private:
    QDateTime _now;
    int _round = 0;
};

TEST(EpgCrashTest, ChildSavesThroughTheWriterThreadUntilKilled) {
    const QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the writer of KilledDuringAWriterThreadSave...";
    DatabaseService::instance().initAt(dir);
    const QDateTime now = utc(2024, 3, 10, 3);
    RoundFetcher fetcher(now);
    EpgEventService::Environment env;
    env.clock = [now] { return now; };
    EpgEventService service(DatabaseService::instance().database(), fetcher, env);
    service.configure("http://192.168.1.5:50052");
    int saved = 0;
    QObject::connect(&service, &EpgEventService::jobFinished, &service, [&](qint64, bool) {
        std::printf("saved %d\n", saved++);
        std::fflush(stdout);
    });
    dovur::v1::UpdateEpgEventResponse update;
    update.set_krtsid(16625);
    update.set_wavetype(1);
    for (;;) {
        if (service.queuedJobs() == 0 && service.openFetches() == 0 && !service.isSaving())
            service.callGetEpgs(update);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

// The same through the guide update service, whose saves run on its writer thread: a kill
// in the middle of one leaves whole batches too.
TEST(EpgCrashTest, KilledDuringAWriterThreadSaveLeavesAConsistentDatabase) {
    expectKillsLeaveWholeBatches("ChildSavesThroughTheWriterThreadUntilKilled");
}

}  // namespace
