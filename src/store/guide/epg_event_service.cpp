#include "store/guide/epg_event_service.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "store/db/database_service.h"
#include "store/search/local_search.h"

#include <QTimer>

#include <sqlite3.h>

#include <algorithm>

namespace korvane::store {

namespace {

const QString kCategory = QStringLiteral("EpgEventService");

QString jst(const QDateTime& t) {
    return KorvaneConverter::toJapanWallClock(t).toString(Qt::ISODateWithMs);
}

}  // namespace

QString toString(LoadEpgState state) {
    switch (state) {
        case LoadEpgState::idle:
            return QStringLiteral("LoadEpgState.idle");
        case LoadEpgState::loading:
            return QStringLiteral("LoadEpgState.loading");
        case LoadEpgState::completed:
            return QStringLiteral("LoadEpgState.completed");
        case LoadEpgState::failed:
            return QStringLiteral("LoadEpgState.failed");
    }
    return {};
}

void LoadEpgStateNotifier::update(LoadEpgState state) {
    if (state == _state) return;
    _state = state;
    emit changed(state);
}

struct EpgEventService::Job {
    EpgFetchRequest request;
    qint64 tsId = 0;
    quint64 generation = 0;
    quint64 databaseGeneration = 0;
    std::unique_ptr<EpgFetchHandle> handle;
    bool holdsPermit = false;
    bool finished = false;
    bool wrote = false;
    std::optional<QString> saveError;
};

EpgEventService::EpgEventService(SQLite::Database& db, EpgFetcher& fetcher, Environment environment,
                                 QObject* parent)
    : QObject(parent), _db(db), _fetcher(fetcher), _env(std::move(environment)) {
    if (!_env.clock) _env.clock = [] { return QDateTime::currentDateTimeUtc(); };
    _writer = std::make_unique<EpgWriter>(db, _env.clock, this);
    // The loop's connection leaves its checkpoints to the writer thread (this replaces its
    // automatic checkpoint).
    sqlite3_wal_hook(_db.getHandle(), &EpgEventService::_walCommitted, this);
    if (!_env.guidePort) _env.guidePort = [] { return 50052; };
    if (!_env.isRemote) _env.isRemote = [] { return false; };
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kSaveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { _save(); });
}

EpgEventService::EpgEventService(SQLite::Database& db, std::unique_ptr<EpgFetcher> fetcher,
                                 Environment environment, QObject* parent)
    : EpgEventService(db, *fetcher, std::move(environment), parent) {
    _ownedFetcher = std::move(fetcher);
}

EpgEventService::~EpgEventService() {
    _isDisposed = true;
    // What has arrived is kept, as it would have been a moment later; nobody is told.
    _saving = false;
    _save(false);
    _dropJobs();
    _endBulk();
    sqlite3_wal_autocheckpoint(_db.getHandle(), 1000);
    // Writes what is queued, then ends its thread; what it still hands back is dropped
    // with this object.
    _writer.reset();
}

void EpgEventService::_beginBulk() {
    if (_bulk || !_env.bulkCheckpoints) return;
    _bulk = true;
    _writer->beginBulk();
}

void EpgEventService::_endBulk() {
    if (!_bulk) return;
    _bulk = false;
    _writer->endBulk();
}

int EpgEventService::_walCommitted(void* self, sqlite3*, const char*, int pages) {
    // SQLite's own threshold for a checkpoint, with the checkpoint on the writer thread: a
    // commit of the loop's (a page of recordings after a guide run) must not copy the log's
    // megabytes back into the file while the loop waits.
    if (pages >= 1000) static_cast<EpgEventService*>(self)->_writer->checkpoint();
    return SQLITE_OK;
}

void EpgEventService::_finishRun(bool atOnce) {
    _finishWanted = true;
    if (atOnce) {
        // Stopped or pointed elsewhere: said now, while the last save may still be written.
        _finishWanted = false;
        _endBulk();
        _state.update(_idleState());
        return;
    }
    _finishIfSaved();
}

void EpgEventService::_finishIfSaved() {
    if (!_finishWanted || isSaving() || _isDisposed || !_allIdle()) return;
    _finishWanted = false;
    _endBulk();
    _state.update(_idleState());
}

void EpgEventService::configure(const QString& url) {
    if (url != _baseUrl && !_baseUrl.isEmpty()) {
        _dropJobs();
        // What failed to be saved for the previous tuner says nothing about this one.
        _saveFailed = false;
        if (!_isDisposed) _finishRun(true);
    }
    _baseUrl = url;
}

bool EpgEventService::start() { return false; }

void EpgEventService::callGetEpgs(const dovur::v1::UpdateEpgEventResponse& event) {
    if (_baseUrl.isEmpty() || _isStopping || _isDisposed) return;
    // A new run starts clean; one that is still going keeps what went wrong so far.
    if (_state.state() != LoadEpgState::loading) _saveFailed = false;
    // A run that was about to report its end goes on instead.
    _finishWanted = false;
    _beginBulk();
    _state.update(LoadEpgState::loading);
    const QDateTime now = _env.clock().toUTC();
    for (int i = 0; i < kDaysAhead; ++i) {
        auto job = std::make_shared<Job>();
        job->tsId = event.krtsid();
        job->generation = _generation;
        job->request.url = _baseUrl;
        // Exact 24-hour steps from the present moment, not calendar days.
        job->request.start = now.addSecs(qint64(i) * 86400);
        job->request.end = job->request.start.addSecs(86400);
        job->request.event = event;
        job->request.port = _env.guidePort();
        job->request.isRemote = _env.isRemote();
        _enqueue(std::move(job));
    }
}

void EpgEventService::_enqueue(std::shared_ptr<Job> job) {
    const qint64 tsId = job->tsId;
    _jobQueues[tsId].push_back(std::move(job));
    if (!_processing.value(tsId, false)) _processNext(tsId);
}

void EpgEventService::_processNext(qint64 tsId) {
    auto it = _jobQueues.find(tsId);
    if (it == _jobQueues.end() || it->empty()) {
        // The transport stream's last events are saved before its cache goes, and before
        // the run's state can say that the guide is complete.
        _save();
        _processing[tsId] = false;
        _writer->clearCache(tsId);
        if (_allIdle() && !_isDisposed) _finishRun();
        return;
    }
    _processing[tsId] = true;
    std::shared_ptr<Job> job = std::move(it->front());
    it->pop_front();
    _acquire(std::move(job));
}

void EpgEventService::_acquire(std::shared_ptr<Job> job) {
    if (_permitsHeld < kMaxOpenFetches && _waitingForPermit.empty()) {
        ++_permitsHeld;
        job->holdsPermit = true;
        _run(job);
    } else {
        _waitingForPermit.push_back(std::move(job));
    }
}

void EpgEventService::_run(const std::shared_ptr<Job>& job) {
    job->databaseGeneration = DatabaseService::instance().clearGeneration();
    _open.push_back(job);
    QPointer<EpgEventService> self(this);
    std::weak_ptr<Job> weak = job;
    EpgFetcher::Callbacks callbacks;
    callbacks.events = [self, weak](std::vector<dovur::v1::VideoEPGInfo> events) {
        const auto j = weak.lock();
        if (self && j) self->_onEvents(j, std::move(events));
    };
    callbacks.finished = [self, weak](std::optional<QString> error) {
        const auto j = weak.lock();
        if (self && j) self->_onFinished(j, std::move(error));
    };
    try {
        job->handle = _fetcher.fetch(job->request, std::move(callbacks));
    } catch (const std::exception& e) {
        // A fetch that cannot even start ends like a failed one, from the event loop.
        const QString error = QString::fromUtf8(e.what());
        QTimer::singleShot(0, this, [self, weak, error] {
            const auto j = weak.lock();
            if (self && j) self->_onFinished(j, error);
        });
    }
}

bool EpgEventService::_isCurrent(const Job& job) const {
    return job.generation == _generation && !_isDisposed &&
           job.databaseGeneration == DatabaseService::instance().clearGeneration();
}

void EpgEventService::_onEvents(const std::shared_ptr<Job>& job,
                                std::vector<dovur::v1::VideoEPGInfo> events) {
    if (job->finished || job->saveError) return;
    if (!_isCurrent(*job)) {
        Logger::trace(QStringLiteral("EPG> dropped %1 events of a stopped job for tsid %2")
                          .arg(events.size())
                          .arg(job->tsId),
                      kCategory);
        return;
    }
    _fetchedEvents += events.size();
    _fetched.push_back({job, std::move(events), false});
    if (_fetchedEvents >= kSaveEvents) {
        _save();
    } else if (!_saveTimer.isActive()) {
        _saveTimer.start();
    }
}

void EpgEventService::_failSave(const std::shared_ptr<Job>& job, const QString& error) {
    // The job's remaining data is not saved; the fetch is not worth finishing.
    if (!job->saveError) job->saveError = error;
    if (job->handle && !job->finished) job->handle->cancel();
}

void EpgEventService::_save(bool report) {
    _saveTimer.stop();
    if (_saving) {
        // Written after the save under way, with whatever arrives until then.
        _saveAgain = true;
        _reportNext = _reportNext && report;
        return;
    }
    std::vector<Fetched> fetched = std::move(_fetched);
    std::deque<Ended> ended = std::move(_ended);
    _fetched.clear();
    _ended.clear();
    _fetchedEvents = 0;
    // A job stopped, or a database emptied, since its events came writes nothing of them.
    // (Events taken in before the service was disposed are still kept.)
    const quint64 database = DatabaseService::instance().clearGeneration();
    std::erase_if(fetched, [&](const Fetched& f) {
        if (f.job->saveError) return true;  // an earlier part of the job could not be written
        if (f.job->generation == _generation && f.job->databaseGeneration == database) return false;
        Logger::trace(QStringLiteral("EPG> dropped %1 events of a stopped job for tsid %2")
                          .arg(f.events.size())
                          .arg(f.job->tsId),
                      kCategory);
        return true;
    });
    if (fetched.empty()) {
        // Nothing of theirs is still to be written: the ended fetches are told now.
        if (report && !_isDisposed)
            for (Ended& e : ended) _report(e.job, std::move(e.error));
        _finishIfSaved();
        return;
    }
    std::vector<EpgWriter::Item> items;
    std::vector<std::shared_ptr<Job>> jobs;
    items.reserve(fetched.size());
    jobs.reserve(fetched.size());
    for (Fetched& f : fetched) {
        items.push_back({reinterpret_cast<quintptr>(f.job.get()), f.job->tsId, f.job->request.start,
                         std::move(f.events)});
        jobs.push_back(f.job);
    }
    _saving = true;
    QPointer<EpgEventService> self(this);
    auto endedShared = std::make_shared<std::deque<Ended>>(std::move(ended));
    _writer->save(
        std::move(items), database,
        [self, jobs = std::move(jobs), endedShared, report](EpgWriter::SaveResult result) mutable {
            if (self)
                self->_saved(std::move(jobs), std::move(*endedShared), report, std::move(result));
        });
}

void EpgEventService::_tellIndex(const SQLite::Database& db, quint64 databaseGeneration,
                                 std::vector<EpgWriter::GroupChange> changes) {
    // Rows of a database emptied since are gone: the index must not take them in.
    if (databaseGeneration != DatabaseService::instance().clearGeneration()) return;
    LocalSearchIndex* index = DatabaseService::instance().searchIndexOf(db);
    if (index) index->queueGuideChanges(std::move(changes));
}

void EpgEventService::_saved(std::vector<std::shared_ptr<Job>> jobs, std::deque<Ended> ended,
                             bool report, EpgWriter::SaveResult result) {
    _saving = false;
    if (!result.dropped) _tellIndex(_db, result.databaseGeneration, std::move(result.changes));
    for (size_t i = 0; i < jobs.size() && i < result.items.size(); ++i) {
        if (result.items[i].wrote) jobs[i]->wrote = true;
        if (result.items[i].error) _failSave(jobs[i], *result.items[i].error);
    }
    if (report && !_isDisposed)
        for (Ended& e : ended) _report(e.job, std::move(e.error));
    if (_saveAgain || !_fetched.empty() || !_ended.empty()) {
        const bool again = std::exchange(_reportNext, true);
        _saveAgain = false;
        _save(again);
        return;
    }
    _finishIfSaved();
}

void EpgEventService::_report(const std::shared_ptr<Job>& job, std::optional<QString> error) {
    const bool saving = job->saveError.has_value();
    if (saving) error = job->saveError;
    // A cancelled job of a stopped run ending with an error is no news.
    if (error && job->generation == _generation) {
        Logger::e(QStringLiteral("EPG> error   for tsid %1: [%2~%3] , %4")
                      .arg(job->tsId)
                      .arg(jst(job->request.start), jst(job->request.end), *error),
                  kCategory);
        // The guide on screen would read as whole while a day of it never reached the disk.
        if (saving) _saveFailed = true;
        emit jobFailed(job->tsId, saving, *error);
    }
    emit jobFinished(job->tsId, job->wrote);
}

void EpgEventService::_onFinished(const std::shared_ptr<Job>& job, std::optional<QString> error) {
    if (job->finished) return;
    job->finished = true;
    if (!isSaving()) {
        _report(job, std::move(error));
    } else {
        // Told once what came before is saved; its slot is given back now, so the next
        // fetches run meanwhile.
        _ended.push_back({job, std::move(error)});
        if (!_saveTimer.isActive()) _saveTimer.start();
    }
    if (job->request.isRemote && job->holdsPermit) {
        QPointer<EpgEventService> self(this);
        QTimer::singleShot(kRemotePauseMs, this, [self, job] {
            if (self) self->_release(job);
        });
    } else {
        _release(job);
    }
}

void EpgEventService::_release(const std::shared_ptr<Job>& job) {
    std::erase(_open, job);
    if (job->holdsPermit) {
        job->holdsPermit = false;
        --_permitsHeld;
    }
    while (_permitsHeld < kMaxOpenFetches && !_waitingForPermit.empty()) {
        std::shared_ptr<Job> next = std::move(_waitingForPermit.front());
        _waitingForPermit.pop_front();
        ++_permitsHeld;
        next->holdsPermit = true;
        _run(next);
    }
    const qint64 tsId = job->tsId;
    if (job->generation == _generation && !_isDisposed) {
        // The next job of the same transport stream, started from the event loop.
        QPointer<EpgEventService> self(this);
        QTimer::singleShot(0, this, [self, tsId] {
            if (self) self->_processNext(tsId);
        });
    } else {
        // A job of a stopped run: it does not start the next one (that chain belongs to the
        // run that replaced it), but its end may still complete the loading state.
        _save();
        _writer->clearCache(tsId);
        if (_allIdle() && !_isDisposed) _finishRun();
    }
}

void EpgEventService::stop() {
    _isStopping = true;
    _dropJobs();
    if (!_isDisposed) _finishRun(true);
    _isStopping = false;
}

void EpgEventService::dispose() {
    _isDisposed = true;
    stop();
}

void EpgEventService::_dropJobs() {
    // What has arrived is saved and its jobs are told, before the jobs stop counting.
    _save();
    ++_generation;
    _jobQueues.clear();
    _processing.clear();
    // Jobs that were taken off their queue but never got a slot are simply dropped.
    _waitingForPermit.clear();
    // Open fetches keep their slot until they report their end.
    const std::vector<std::shared_ptr<Job>> open = _open;
    for (const auto& job : open) {
        if (job->handle && !job->finished) job->handle->cancel();
    }
}

LoadEpgState EpgEventService::_idleState() const {
    return _saveFailed ? LoadEpgState::failed : LoadEpgState::completed;
}

bool EpgEventService::_allIdle() const {
    return std::none_of(_processing.cbegin(), _processing.cend(), [](bool busy) { return busy; });
}

Future<int> EpgEventService::removeOldEpgData() {
    Promise<int> done;
    SQLite::Database* db = &_db;
    _writer->removeOld(DatabaseService::instance().clearGeneration(),
                       [done, db](EpgWriter::RemoveResult result) {
                           _tellIndex(*db, result.databaseGeneration, std::move(result.changes));
                           done.resolve(result.removed);
                       });
    return done.future();
}

int EpgEventService::queuedJobs() const {
    int n = 0;
    for (const auto& q : _jobQueues) n += static_cast<int>(q.size());
    return n + static_cast<int>(_waitingForPermit.size());
}

}  // namespace korvane::store
