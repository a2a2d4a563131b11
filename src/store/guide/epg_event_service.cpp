#include "store/guide/epg_event_service.h"

#include <malloc.h>

#include "core/logger.h"
#include "core/resource_converter.h"
#include "store/db/database_service.h"

#include <QTimer>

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
    : QObject(parent),
      _db(db),
      _store(db, environment.clock),
      _fetcher(fetcher),
      _env(std::move(environment)) {
    if (!_env.clock) _env.clock = [] { return QDateTime::currentDateTimeUtc(); };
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
    _save(false);
    _dropJobs();
    _endBulk();
}

void EpgEventService::_beginBulk() {
    if (_bulk || !_env.bulkCheckpoints) return;
    _bulk = true;
    try {
        // About 32 MB of log between checkpoints instead of 4 MB: a run of a thousand small
        // commits otherwise pays mostly for checkpoints.
        _db.exec("PRAGMA wal_autocheckpoint=8192");
        // Each batch is a savepoint in its job's transaction; the pages a savepoint must be
        // able to restore (a few hundred KB) stay in memory instead of a temporary file
        // written twice as much as the database itself.
        _db.exec("PRAGMA temp_store=MEMORY");
    } catch (const SQLite::Exception& e) {
        Logger::e(
            QStringLiteral("cannot raise the checkpoint threshold: ") + QString::fromUtf8(e.what()),
            QStringLiteral("EpgEventService"));
    }
}

void EpgEventService::_endBulk() {
    if (!_bulk) return;
    _bulk = false;
    try {
        _db.exec("PRAGMA wal_autocheckpoint=1000");
        // Large sorts of other queries go to files again.
        _db.exec("PRAGMA temp_store=DEFAULT");
        _db.exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const SQLite::Exception& e) {
        Logger::e(
            QStringLiteral("cannot checkpoint after the guide run: ") + QString::fromUtf8(e.what()),
            QStringLiteral("EpgEventService"));
    }
    // The converted batches and statement buffers of a run are freed by now, but the
    // allocator keeps most of that memory mapped until asked.
    malloc_trim(0);
}

void EpgEventService::_finishRun(LoadEpgState state) {
    _endBulk();
    _state.update(state);
}

void EpgEventService::configure(const QString& url) {
    if (url != _baseUrl && !_baseUrl.isEmpty()) {
        _dropJobs();
        // What failed to be saved for the previous tuner says nothing about this one.
        _saveFailed = false;
        if (!_isDisposed) _finishRun(LoadEpgState::completed);
    }
    _baseUrl = url;
}

bool EpgEventService::start() { return false; }

void EpgEventService::callGetEpgs(const dovur::v1::UpdateEpgEventResponse& event) {
    if (_baseUrl.isEmpty() || _isStopping || _isDisposed) return;
    // A new run starts clean; one that is still going keeps what went wrong so far.
    if (_state.state() != LoadEpgState::loading) _saveFailed = false;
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
        _store.clearEpgCacheByTsId(tsId);
        if (_allIdle() && !_isDisposed) _finishRun(_idleState());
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

void EpgEventService::_saveFetched(Fetched& fetched) {
    const std::shared_ptr<Job>& job = fetched.job;
    if (job->saveError) return;  // an earlier part of the job could not be written
    // Group by channel index in the order of each channel's first event.
    std::vector<QString> order;
    QHash<QString, std::vector<VideoEPGInfoEntity>> groups;
    for (const dovur::v1::VideoEPGInfo& info : fetched.events) {
        const QString index = channelIndex(job->tsId, info.stream().krserviceid());
        auto it = groups.find(index);
        if (it == groups.end()) {
            order.push_back(index);
            it = groups.insert(index, {});
        }
        it->push_back(convertToVideoEPGInfoEntity(info));
    }
    for (const QString& index : order) {
        if (_store.saveEpgsIfChanged(index, std::move(groups[index]), job->request.start).written)
            fetched.wrote = true;
    }
}

void EpgEventService::_failSave(const std::shared_ptr<Job>& job, const std::exception_ptr& error) {
    // The job's remaining data is not saved; the fetch is not worth finishing.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        job->saveError = QString::fromUtf8(e.what());
    } catch (...) {
        job->saveError = QStringLiteral("unknown error");
    }
    if (job->handle && !job->finished) job->handle->cancel();
}

void EpgEventService::_save(bool report) {
    _saveTimer.stop();
    std::vector<Fetched> fetched = std::move(_fetched);
    std::deque<Ended> ended = std::move(_ended);
    _fetched.clear();
    _ended.clear();
    _fetchedEvents = 0;
    // A job stopped, or a database emptied, since its events came writes nothing of them.
    // (Events taken in before the service was disposed are still kept.)
    const quint64 database = DatabaseService::instance().clearGeneration();
    std::erase_if(fetched, [&](const Fetched& f) {
        if (f.job->generation == _generation && f.job->databaseGeneration == database) return false;
        Logger::trace(QStringLiteral("EPG> dropped %1 events of a stopped job for tsid %2")
                          .arg(f.events.size())
                          .arg(f.job->tsId),
                      kCategory);
        return true;
    });
    // All of them in one transaction, each channel's batch still whole or nothing.
    size_t next = 0;
    while (next < fetched.size()) {
        size_t at = next;
        const EpgGuideStore::BatchesResult saved = _store.saveBatches([&] {
            for (at = next; at < fetched.size(); ++at) _saveFetched(fetched[at]);
        });
        if (saved.committed) {
            if (!saved.error) break;
            // One batch could not be written: it alone was taken back, its job ends here,
            // and the jobs after it are saved in a transaction of their own.
            _failSave(fetched[at].job, saved.error);
            next = at + 1;
            continue;
        }
        // SQLite took the whole transaction back (a full disk, a failing file): the
        // batches are saved once more, a transaction each, so that those before the one
        // that cannot be written are kept.
        for (size_t i = next; i < fetched.size(); ++i) {
            fetched[i].wrote = false;
            try {
                _saveFetched(fetched[i]);
            } catch (...) {
                _failSave(fetched[i].job, std::current_exception());
            }
        }
        break;
    }
    for (const Fetched& f : fetched) {
        if (f.wrote) f.job->wrote = true;
    }
    if (!report) return;
    for (Ended& e : ended) _report(e.job, std::move(e.error));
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
    if (_fetched.empty() && _ended.empty()) {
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
        _store.clearEpgCacheByTsId(tsId);
        if (_allIdle() && !_isDisposed) _finishRun(_idleState());
    }
}

void EpgEventService::stop() {
    _isStopping = true;
    _dropJobs();
    if (!_isDisposed) _finishRun(_idleState());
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

int EpgEventService::queuedJobs() const {
    int n = 0;
    for (const auto& q : _jobQueues) n += static_cast<int>(q.size());
    return n + static_cast<int>(_waitingForPermit.size());
}

}  // namespace korvane::store
