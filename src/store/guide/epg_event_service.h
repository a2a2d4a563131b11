#pragma once

#include "core/future.h"
#include "core/guide_update_service.h"

#include "store/guide/epg_guide_store.h"
#include "store/guide/epg_writer.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace korvane::store {

// `failed`: every job has ended, but the guide of at least one could not be written (a
// full disk): what is stored is what was there before plus the batches that made it.
enum class LoadEpgState { idle, loading, completed, failed };
[[nodiscard]] QString toString(LoadEpgState state);  // "LoadEpgState.completed"

// Holds the guide's loading state; `changed` fires only when the state differs from the
// last one, so listeners never hear the same state twice in a row.
class LoadEpgStateNotifier final : public QObject {
    Q_OBJECT
  public:
    explicit LoadEpgStateNotifier(QObject* parent = nullptr) : QObject(parent) {}
    [[nodiscard]] LoadEpgState state() const { return _state; }
    void update(LoadEpgState state);

  signals:
    void changed(korvane::store::LoadEpgState state);

  private:
    LoadEpgState _state = LoadEpgState::idle;
};

// One guide fetch: the events of one transport stream and wave in [start, end).
struct EpgFetchRequest {
    QString url;   // "<scheme>://<host>:<port>" of the tuner's guide service
    int port = 0;  // the guide gRPC port at the time the job was queued
    dovur::v1::UpdateEpgEventResponse event;
    QDateTime start;        // UTC
    QDateTime end;          // UTC
    bool isRemote = false;  // reached through the remote tunnel
};

// A running fetch, as the fetcher hands it back.
class EpgFetchHandle {
  public:
    virtual ~EpgFetchHandle() = default;
    // Asks the fetch to end early (the service no longer wants its data). The fetcher
    // still reports `finished` afterwards; until then the fetch counts as open.
    virtual void cancel() = 0;
};

// The tuner side of the guide: implemented by the guide loader over the tuner's guide
// stream, and by fakes in tests.
class EpgFetcher {
  public:
    struct Callbacks {
        // Guide events of the request's transport stream. Called zero or more times,
        // normally once with everything of the attempt that counts, after the stream ended.
        std::function<void(std::vector<dovur::v1::VideoEPGInfo> events)> events;
        // The fetch has ended: exactly once, with the error text when it failed. Events
        // delivered before a failure are saved.
        std::function<void(std::optional<QString> error)> finished;
    };
    virtual ~EpgFetcher() = default;
    // Starts one fetch. Both callbacks run on the Qt event loop, never from inside this
    // call; they may be called after the service is gone (they then do nothing).
    virtual std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest& request,
                                                  Callbacks callbacks) = 0;
};

// Keeps eight days of the programme guide per transport stream in the database. Every
// update event (one transport stream and wave) becomes eight contiguous 24-hour fetch
// jobs from the moment of the call; one transport stream's jobs run one after another,
// at most three jobs of all transport streams are open at once (FIFO), and through the
// remote tunnel each job holds its slot 100 ms longer. What the jobs fetch is saved
// together: the events that arrive within 100 ms (at most 3,000 of them) share one write
// transaction, each channel's batch still whole or not at all, and a job is reported
// finished once its events are saved. `loadEpgState` turns `completed`
// when no transport stream has jobs left and their events are saved, or `failed` when a
// job of the run could not save what it fetched.
//
// The saves run on the guide's writer thread (EpgWriter), one save at a time: what
// arrives while one is written waits for the next. The search index hears of each
// committed batch on the event loop.
//
// A job belongs to the tuner and the database it was started for: after `stop`, a new
// `configure`, `dispose`, or the app reset emptying the database, whatever it still
// delivers is dropped and it writes nothing.
class EpgEventService final : public QObject, public GuideUpdateService {
    Q_OBJECT
  public:
    static constexpr int kDaysAhead = 8;
    static constexpr int kMaxOpenFetches = 3;
    static constexpr int kRemotePauseMs = 100;
    // Fetched events wait at most this long, and up to this many, for the others they are
    // saved with: a commit per job would write the same index pages hundreds of times.
    static constexpr int kSaveDelayMs = 100;
    static constexpr size_t kSaveEvents = 3000;

    struct Environment {
        // The guide gRPC port (50052 on the LAN, the tunnel's local port outside).
        std::function<int()> guidePort;
        // Whether the tuner is reached through the remote tunnel.
        std::function<bool()> isRemote;
        // The current time; the system clock when empty.
        EpgGuideStore::Clock clock;
        // Fewer log checkpoints while a run saves (off only to measure without it).
        bool bulkCheckpoints = true;
    };

    EpgEventService(SQLite::Database& db, EpgFetcher& fetcher, Environment environment,
                    QObject* parent = nullptr);
    // The same over a fetcher the service owns.
    EpgEventService(SQLite::Database& db, std::unique_ptr<EpgFetcher> fetcher,
                    Environment environment, QObject* parent = nullptr);
    ~EpgEventService() override;

    [[nodiscard]] LoadEpgStateNotifier& loadEpgState() { return _state; }

    // Points the service at a tuner ("<scheme>://<host>:<port>"). A different address
    // drops every job of the previous one.
    void configure(const QString& url) override;
    // Does nothing and returns false: after `stop` the service takes events at once.
    bool start() override;
    // Queues the eight jobs of one update event. Ignored before `configure`, while
    // stopping and after `dispose`.
    void callGetEpgs(const dovur::v1::UpdateEpgEventResponse& event);
    // Drops every queued job, cancels the open fetches (their data is dropped) and, unless
    // disposed, reports `completed`.
    void stop() override;
    void dispose();

    // Deletes programmes that ended more than 12 hours ago, on the writer thread; gives
    // the number deleted.
    Future<int> removeOldEpgData();

    [[nodiscard]] int openFetches() const { return _permitsHeld; }
    [[nodiscard]] int queuedJobs() const;
    // Events that arrived and are not yet saved, or a save still being written.
    [[nodiscard]] bool isSaving() const { return _saving || !_fetched.empty() || !_ended.empty(); }
    // Blocks until the writer thread has done everything handed to it so far, the end of a
    // run's checkpoint included (tests, benchmarks).
    void waitForWriterForTests() { _writer->waitIdle(); }
    // Transactions the guide's writer thread has committed so far.
    [[nodiscard]] int writerCommits() const { return _writer->commits(); }
    // Whether the writer's cache holds the channel's stored events (tests).
    [[nodiscard]] bool isCachedForTests(const QString& chIndex) {
        return _writer->isCached(chIndex);
    }
    [[nodiscard]] QString baseUrl() const { return _baseUrl; }

  signals:
    // A job has ended (for tests and diagnostics).
    void jobFinished(qint64 tsId, bool wrote);
    // A job of the current run has ended without its guide stored, before jobFinished:
    // `saving` tells a failed write (nothing of the failed batch is kept) from a failed
    // fetch.
    void jobFailed(qint64 tsId, bool saving, const QString& error);

  private:
    struct Job;
    // Fetched events waiting to be saved.
    struct Fetched {
        std::shared_ptr<Job> job;
        std::vector<dovur::v1::VideoEPGInfo> events;
        bool wrote = false;
    };
    // A fetch that has ended, reported once the events before it are saved.
    struct Ended {
        std::shared_ptr<Job> job;
        std::optional<QString> error;
    };
    void _enqueue(std::shared_ptr<Job> job);
    void _processNext(qint64 tsId);
    void _acquire(std::shared_ptr<Job> job);
    void _run(const std::shared_ptr<Job>& job);
    void _onEvents(const std::shared_ptr<Job>& job, std::vector<dovur::v1::VideoEPGInfo> events);
    void _onFinished(const std::shared_ptr<Job>& job, std::optional<QString> error);
    // Hands every waiting event to the writer; once they are saved, the fetches that ended
    // meanwhile are reported (unless `report` is false: the service is going away). While
    // a save is written the next waits for it.
    void _save(bool report = true);
    // A save is written: what it did, the search index told, the ended fetches reported.
    void _saved(std::vector<std::shared_ptr<Job>> jobs, std::deque<Ended> ended, bool report,
                EpgWriter::SaveResult result);
    void _failSave(const std::shared_ptr<Job>& job, const QString& error);
    void _report(const std::shared_ptr<Job>& job, std::optional<QString> error);
    void _release(const std::shared_ptr<Job>& job);
    void _dropJobs();
    // While a run saves: fewer checkpoints of the write-ahead log; after it, one checkpoint,
    // and the memory the conversions freed goes back to the system.
    void _beginBulk();
    void _endBulk();
    // The run is over: once what arrived is saved (or at once), the end of bulk saving and
    // the idle state (`completed`, or `failed` when a save of the run failed).
    void _finishRun(bool atOnce = false);
    static int _walCommitted(void* self, sqlite3* db, const char* name, int pages);
    void _finishIfSaved();
    static void _tellIndex(const SQLite::Database& db, quint64 databaseGeneration,
                           std::vector<EpgWriter::GroupChange> changes);
    [[nodiscard]] bool _isCurrent(const Job& job) const;
    [[nodiscard]] bool _allIdle() const;
    // What the state becomes once no job is left.
    [[nodiscard]] LoadEpgState _idleState() const;

    std::unique_ptr<EpgFetcher> _ownedFetcher;  // declared first: outlives the jobs
    SQLite::Database& _db;
    std::unique_ptr<EpgWriter> _writer;
    EpgFetcher& _fetcher;
    Environment _env;
    LoadEpgStateNotifier _state;
    QString _baseUrl;
    QHash<qint64, std::deque<std::shared_ptr<Job>>> _jobQueues;
    QHash<qint64, bool> _processing;
    std::deque<std::shared_ptr<Job>> _waitingForPermit;
    std::vector<std::shared_ptr<Job>> _open;
    std::vector<Fetched> _fetched;
    size_t _fetchedEvents = 0;
    std::deque<Ended> _ended;
    QTimer _saveTimer;
    int _permitsHeld = 0;
    bool _saving = false;     // a save is with the writer
    bool _saveAgain = false;  // and another is wanted once it is written
    bool _reportNext = true;  // whether that next save reports its ended fetches
    bool _finishWanted = false;
    quint64 _generation = 0;
    bool _saveFailed = false;  // a job of this run could not write its guide
    bool _bulk = false;
    bool _isStopping = false;
    bool _isDisposed = false;
};

}  // namespace korvane::store
