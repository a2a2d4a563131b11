#include "store/guide/epg_event_service.h"
#include "../store_fixtures.h"
#include "store/guide/epg_collection.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

using namespace korvane;
using namespace korvane::store;
using korvane::test::guideEvent;
using korvane::test::utc;

namespace {

// A tuner guide that answers from memory, on the event loop, when told to.
class FakeEpgFetcher final : public EpgFetcher {
  public:
    struct Open {
        EpgFetchRequest request;
        Callbacks callbacks;
        bool cancelled = false;
    };
    class Handle final : public EpgFetchHandle {
      public:
        Handle(FakeEpgFetcher* owner, int index) : _owner(owner), _index(index) {}
        void cancel() override { _owner->opened[static_cast<size_t>(_index)]->cancelled = true; }

      private:
        FakeEpgFetcher* _owner;
        int _index;
    };

    std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest& request,
                                          Callbacks callbacks) override {
        opened.push_back(std::make_shared<Open>(Open{request, std::move(callbacks)}));
        pending.push_back(opened.back());
        maxOpen = std::max(maxOpen, static_cast<int>(pending.size()));
        return std::make_unique<Handle>(this, static_cast<int>(opened.size()) - 1);
    }

    // Completes the oldest open fetch from the event loop: its events (two programmes of
    // two services, in its window), then its end.
    void answerOldest(std::optional<QString> error = std::nullopt) {
        ASSERT_FALSE(pending.empty());
        std::shared_ptr<Open> open = pending.front();
        pending.erase(pending.begin());
        QTimer::singleShot(0, [open, error] {
            std::vector<dovur::v1::VideoEPGInfo> events;
            const qint64 ts = open->request.event.krtsid();
            const qint64 day = open->request.start.secsTo(open->request.end) > 0
                                   ? open->request.start.toSecsSinceEpoch() / 86400
                                   : 0;
            for (int service = 1; service <= 2; ++service) {
                events.push_back(
                    guideEvent(ts, service, day * 10 + service, open->request.start, 30));
            }
            open->callbacks.events(std::move(events));
            open->callbacks.finished(error);
        });
    }
    void answerAll() {
        while (!pending.empty()) answerOldest();
    }

    std::vector<std::shared_ptr<Open>> opened;
    std::vector<std::shared_ptr<Open>> pending;
    int maxOpen = 0;
};

class EpgEventServiceTest : public korvane::test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        EpgEventService::Environment env;
        env.guidePort = [] { return 50052; };
        env.isRemote = [this] { return remote; };
        env.clock = [this] { return now; };
        service = std::make_unique<EpgEventService>(db(), fetcher, env);
        states =
            std::make_unique<QSignalSpy>(&service->loadEpgState(), &LoadEpgStateNotifier::changed);
    }
    void TearDown() override {
        states.reset();
        service.reset();
        StoreTest::TearDown();
    }
    static dovur::v1::UpdateEpgEventResponse update(qint64 ts, qint64 wave = 2) {
        dovur::v1::UpdateEpgEventResponse e;
        e.set_krtsid(static_cast<uint32_t>(ts));
        e.set_wavetype(static_cast<uint32_t>(wave));
        return e;
    }
    // Answers every fetch as it opens until nothing is left.
    void runToEnd() {
        ASSERT_TRUE(test::waitUntil([&] {
            fetcher.answerAll();
            return service->queuedJobs() == 0 && service->openFetches() == 0 &&
                   fetcher.pending.empty() && !service->isSaving();
        }));
        // The end of the run's checkpoint too, before the test reads the log.
        service->waitForWriterForTests();
        test::spin(std::chrono::milliseconds(10));
    }
    LoadEpgState lastState() const {
        return states->isEmpty() ? LoadEpgState::idle : states->last().at(0).value<LoadEpgState>();
    }

    QDateTime now = utc(2024, 3, 10, 3, 17, 42);
    bool remote = false;
    FakeEpgFetcher fetcher;
    std::unique_ptr<EpgEventService> service;
    std::unique_ptr<QSignalSpy> states;
};

TEST_F(EpgEventServiceTest, NothingIsQueuedBeforeConfigureOrAfterDispose) {
    service->callGetEpgs(update(16625));
    EXPECT_EQ(service->queuedJobs(), 0);
    EXPECT_TRUE(fetcher.opened.empty());
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::idle);
    service->configure("http://192.168.1.5:50052");
    service->dispose();
    const int heard = states->count();
    service->callGetEpgs(update(16625));
    EXPECT_TRUE(fetcher.opened.empty());
    EXPECT_EQ(states->count(), heard);
}

TEST_F(EpgEventServiceTest, EightContiguousDayWindowsPerTransportStream) {
    service->configure("http://192.168.1.5:50052");
    EXPECT_FALSE(service->start());
    service->callGetEpgs(update(16625));
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::loading);
    runToEnd();
    ASSERT_EQ(fetcher.opened.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const EpgFetchRequest& r = fetcher.opened[i]->request;
        EXPECT_EQ(r.url, "http://192.168.1.5:50052");
        EXPECT_EQ(r.port, 50052);
        EXPECT_EQ(r.event.krtsid(), 16625u);
        EXPECT_EQ(r.event.wavetype(), 2u);
        EXPECT_EQ(r.start, now.addSecs(qint64(i) * 86400)) << i;  // from the moment of the call
        EXPECT_EQ(r.start.secsTo(r.end), 86400);
        if (i > 0) {
            EXPECT_EQ(r.start, fetcher.opened[i - 1]->request.end);
        }
    }
    EXPECT_EQ(fetcher.opened.back()->request.end, now.addSecs(192 * 3600));
    EXPECT_EQ(fetcher.maxOpen, 1);  // one transport stream: one job at a time
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::completed);
    // Two services, eight days, one programme each.
    EpgCollection epg(db());
    EXPECT_EQ(epg.groupCount(), 2);
    EXPECT_EQ(epg.eventCount(), 16);
    EXPECT_TRUE(epg.getByChIndex("16625_1").has_value());
    EXPECT_FALSE(service->isCachedForTests("16625_1"));  // dropped once the stream is done
}

TEST_F(EpgEventServiceTest, AtMostThreeFetchesAreOpenAndWaitersGoInOrder) {
    service->configure("http://192.168.1.5:50052");
    for (qint64 ts : {101, 102, 103, 104, 105}) service->callGetEpgs(update(ts));
    EXPECT_EQ(service->openFetches(), 3);
    ASSERT_EQ(fetcher.pending.size(), 3u);
    EXPECT_EQ(fetcher.pending[0]->request.event.krtsid(), 101u);
    EXPECT_EQ(fetcher.pending[2]->request.event.krtsid(), 103u);
    fetcher.answerOldest();
    ASSERT_TRUE(test::waitUntil([&] { return fetcher.opened.size() == 4u; }));
    // The slot goes to the stream that asked first: 104, not 101's next day.
    EXPECT_EQ(fetcher.opened[3]->request.event.krtsid(), 104u);
    runToEnd();
    EXPECT_EQ(fetcher.maxOpen, 3);
    EXPECT_EQ(fetcher.opened.size(), 40u);
    // No transport stream ever had two jobs at once: its windows came in order.
    for (qint64 ts : {101, 102, 103, 104, 105}) {
        QDateTime last;
        for (const auto& o : fetcher.opened) {
            if (o->request.event.krtsid() != ts) continue;
            if (last.isValid()) {
                EXPECT_EQ(o->request.start, last);
            }
            last = o->request.end;
        }
    }
    EXPECT_EQ(lastState(), LoadEpgState::completed);
}

TEST_F(EpgEventServiceTest, AJobEndingAfterATunerChangeWritesNothing) {
    service->configure("http://192.168.1.5:50052");
    service->callGetEpgs(update(16625));
    ASSERT_EQ(fetcher.pending.size(), 1u);
    service->stop();
    EXPECT_TRUE(fetcher.opened[0]->cancelled);
    EXPECT_EQ(service->queuedJobs(), 0);
    EXPECT_EQ(service->openFetches(), 1);  // still open until it reports its end
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::completed);

    // The new tuner's guide starts at once, beside the old job that has not ended yet.
    service->configure("http://192.168.1.6:50052");
    service->callGetEpgs(update(16625));
    ASSERT_EQ(fetcher.opened.size(), 2u);
    EXPECT_EQ(fetcher.opened[1]->request.url, "http://192.168.1.6:50052");
    EXPECT_EQ(service->openFetches(), 2);

    const int before = totalChanges();
    QSignalSpy finished(service.get(), &EpgEventService::jobFinished);
    fetcher.answerOldest();  // the old tuner's data arrives anyway
    ASSERT_TRUE(finished.wait());
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(EpgCollection(db()).eventCount(), 0);
    // Its end neither frees the new run's next day early nor ends the new run's loading.
    EXPECT_EQ(fetcher.opened.size(), 2u);
    EXPECT_EQ(service->openFetches(), 1);
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::loading);
    runToEnd();
    EXPECT_EQ(fetcher.opened.size(), 9u);
    EXPECT_EQ(EpgCollection(db()).eventCount(), 16);
    EXPECT_EQ(service->loadEpgState().state(), LoadEpgState::completed);
}

TEST_F(EpgEventServiceTest, AJobEndingAfterTheAppResetWritesNothing) {
    service->configure("http://192.168.1.5:50052");
    service->callGetEpgs(update(16625));
    DatabaseService::instance().clearAllCollections();
    QSignalSpy finished(service.get(), &EpgEventService::jobFinished);
    fetcher.answerOldest();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(EpgCollection(db()).eventCount(), 0);
}

TEST_F(EpgEventServiceTest, AFailedFetchIsLoggedAndTheNextDayStillRuns) {
    service->configure("http://192.168.1.5:50052");
    service->callGetEpgs(update(16625));
    fetcher.answerOldest(QStringLiteral("stream broke"));
    ASSERT_TRUE(test::waitUntil([&] { return fetcher.opened.size() == 2u; }));
    runToEnd();
    EXPECT_EQ(fetcher.opened.size(), 8u);
    EXPECT_EQ(EpgCollection(db()).eventCount(), 16);  // what came before the failure is kept too
}

TEST_F(EpgEventServiceTest, ThroughTheTunnelEachJobHoldsItsSlotALittleLonger) {
    remote = true;
    service->configure("http://127.0.0.1:39002");
    service->callGetEpgs(update(16625));
    EXPECT_TRUE(fetcher.opened[0]->request.isRemote);
    QSignalSpy finished(service.get(), &EpgEventService::jobFinished);
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    fetcher.answerOldest();
    ASSERT_TRUE(test::waitUntil([&] { return fetcher.opened.size() == 2u; }));
    const qint64 opened = sinceAnswer.elapsed();
    EXPECT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    // The next day opened only after the pause before the slot is given back (a timer
    // fires at most 5 % early; on a loaded machine later).
    EXPECT_GE(opened, EpgEventService::kRemotePauseMs * 95 / 100);
}

TEST_F(EpgEventServiceTest, ARefetchOfAnUnchangedGuideWritesNothing) {
    service->configure("http://192.168.1.5:50052");
    service->callGetEpgs(update(16625));
    runToEnd();
    checkpoint();
    const int before = totalChanges();
    service->callGetEpgs(update(16625));
    runToEnd();
    EXPECT_EQ(fetcher.opened.size(), 16u);
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(walBytes(), 0);
}

// Fetches that end close together are saved in one transaction, and a job is told finished
// only once its programmes are in the database; a stop keeps what had already arrived.
TEST_F(EpgEventServiceTest, JobsEndingTogetherShareOneCommitAndAreToldOnceSaved) {
    const int commitsBefore = service->writerCommits();
    service->configure("http://192.168.1.5:50052");
    for (qint64 ts : {101, 102, 103}) service->callGetEpgs(update(ts));
    ASSERT_EQ(fetcher.pending.size(), 3u);
    std::vector<std::pair<qint64, bool>> told;  // (tsid, its guide readable when told)
    QObject::connect(
        service.get(), &EpgEventService::jobFinished, service.get(), [&](qint64 ts, bool) {
            told.emplace_back(ts, EpgCollection(db()).getByChIndex(QString::number(ts) + "_1"));
        });
    fetcher.answerAll();
    ASSERT_TRUE(test::waitUntil([&] { return told.size() == 3; }));
    EXPECT_EQ(service->writerCommits() - commitsBefore, 1);
    for (const auto& [ts, readable] : told) EXPECT_TRUE(readable) << ts;

    // The next three days have opened; one answers and the run is stopped before its save.
    ASSERT_EQ(fetcher.pending.size(), 3u);
    const int events = EpgCollection(db()).eventCount();
    fetcher.answerOldest();
    test::spin(std::chrono::milliseconds(5));
    service->stop();
    // Saved on the writer thread all the same, and told once it is.
    ASSERT_TRUE(test::waitUntil([&] { return told.size() == 4u; }));
    EXPECT_EQ(EpgCollection(db()).eventCount(), events + 2);
    EXPECT_TRUE(told.back().second);
}

// The writer thread hands a job's end back only after its rows are committed: whatever
// the loop reads when told has the whole job, while the loop itself stays free to read
// meanwhile.
TEST_F(EpgEventServiceTest, AJobIsToldFinishedOnlyOnceTheWriterThreadCommittedItsRows) {
    service->configure("http://192.168.1.5:50052");
    service->callGetEpgs(update(16625));
    // The jobs of one transport stream end in order: the n-th told is the n-th opened, and
    // its day's two programmes (event ids day * 10 + service) must be readable by then.
    std::vector<int> ownRowsWhenTold;
    QObject::connect(service.get(), &EpgEventService::jobFinished, service.get(),
                     [&](qint64, bool wrote) {
                         EXPECT_TRUE(wrote);
                         const auto& job = fetcher.opened.at(ownRowsWhenTold.size());
                         const qint64 day = job->request.start.toSecsSinceEpoch() / 86400;
                         SQLite::Statement q(db(),
                                             "SELECT count(*) FROM video_epg_info_entity "
                                             "WHERE eventId IN (?, ?)");
                         q.bind(1, static_cast<int64_t>(day * 10 + 1));
                         q.bind(2, static_cast<int64_t>(day * 10 + 2));
                         q.executeStep();
                         ownRowsWhenTold.push_back(q.getColumn(0).getInt());
                     });
    runToEnd();
    ASSERT_EQ(ownRowsWhenTold.size(), 8u);
    for (size_t i = 0; i < ownRowsWhenTold.size(); ++i) EXPECT_EQ(ownRowsWhenTold[i], 2) << i;
    EXPECT_GT(service->writerCommits(), 0);
}

}  // namespace
