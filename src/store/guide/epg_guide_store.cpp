#include "store/guide/epg_guide_store.h"

#include "core/logger.h"
#include "store/db/database_service.h"
#include "store/db/write_transaction.h"
#include "store/guide/epg_rows.h"
#include "store/search/local_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <tuple>

namespace korvane::store {

namespace {

const QString kSaveCategory = QStringLiteral("saveEpgsIfChanged");

const std::optional<QDateTime>& startOf(const VideoEPGInfoEntity& e) {
    static const std::optional<QDateTime> none;
    return e.epgBase ? e.epgBase->scheduledStartTime : none;
}

const std::optional<QDateTime>& endOf(const VideoEPGInfoEntity& e) {
    static const std::optional<QDateTime> none;
    return e.epgBase ? e.epgBase->scheduledEndTime : none;
}

bool hasTimes(const VideoEPGInfoEntity& e) {
    return startOf(e).has_value() && endOf(e).has_value();
}

// a.start < b.end and a.end > b.start, both times of both present.
bool overlaps(const VideoEPGInfoEntity& a, const VideoEPGInfoEntity& b) {
    return *startOf(a) < *endOf(b) && *endOf(a) > *startOf(b);
}

// Errors after which SQLite may have rolled back the open transaction by itself.
bool endsTheTransaction(const SQLite::Exception& e) {
    switch (e.getErrorCode() & 0xFF) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_NOMEM:
        case SQLITE_CORRUPT:
        case SQLITE_BUSY:
            return true;
        default:
            return false;
    }
}

bool passesFilter(const VideoEPGInfoEntity& e, const QDateTime& now) {
    if (!e.epgBase) return false;
    const bool titled = e.title && !e.title->isEmpty();
    if (!titled && e.epgBase->referServiceId == 0) return false;
    if (!hasTimes(e)) return false;
    return *endOf(e) >= now;
}

bool conflicts(const VideoEPGInfoEntity& kept, const VideoEPGInfoEntity& incoming) {
    if (kept.isSameProgram(incoming)) return true;
    if (!hasTimes(kept)) return true;
    return hasTimes(incoming) && overlaps(kept, incoming);
}

std::vector<VideoEPGInfoEntity> dedupe(std::vector<VideoEPGInfoEntity> batch) {
    std::vector<VideoEPGInfoEntity> out;
    out.reserve(batch.size());
    for (VideoEPGInfoEntity& p : batch) {
        std::erase_if(out, [&](const VideoEPGInfoEntity& kept) { return conflicts(kept, p); });
        out.push_back(std::move(p));
    }
    return out;
}

// Every new programme has its own identical marked programme, and no marked one is left.
bool unchanged(const std::vector<const VideoEPGInfoEntity*>& marked,
               const std::vector<VideoEPGInfoEntity>& fresh) {
    if (marked.size() != fresh.size()) return false;
    std::vector<bool> used(marked.size(), false);
    for (const VideoEPGInfoEntity& n : fresh) {
        bool found = false;
        for (size_t i = 0; i < marked.size(); ++i) {
            if (!used[i] && epgInfoIdentical(*marked[i], n)) {
                used[i] = true;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

// What a batch can replace, for a cheap first test of each stored programme: the
// programme keys of the batch and the span its times cover, in milliseconds. A stored
// programme outside that span with none of those keys is kept without comparing it with
// each programme of the batch.
class BatchReach {
  public:
    explicit BatchReach(const std::vector<VideoEPGInfoEntity>& batch) {
        _keys.reserve(batch.size());
        for (const VideoEPGInfoEntity& n : batch) {
            _keys.push_back(keyOf(n));
            if (!hasTimes(n)) continue;
            if (!startOf(n)->isValid() || !endOf(n)->isValid()) _exact = true;
            const qint64 start = startOf(n)->toMSecsSinceEpoch();
            const qint64 end = endOf(n)->toMSecsSinceEpoch();
            _first = std::min(_first, start);
            _last = std::max(_last, end);
        }
    }
    // False only when no programme of the batch can replace `old`: it has both times, none
    // of the batch's keys, and ends before the batch's span or starts after it.
    [[nodiscard]] bool mayReach(const VideoEPGInfoEntity& old) const {
        if (_exact || !hasTimes(old)) return true;
        const Key key = keyOf(old);
        if (std::find(_keys.begin(), _keys.end(), key) != _keys.end()) return true;
        const QDateTime& start = *startOf(old);
        const QDateTime& end = *endOf(old);
        if (!start.isValid() || !end.isValid()) return true;
        return start.toMSecsSinceEpoch() < _last && end.toMSecsSinceEpoch() > _first;
    }

  private:
    using Key = std::tuple<qint64, qint64, qint64>;
    static Key keyOf(const VideoEPGInfoEntity& e) {
        return {e.waveType, e.stream ? e.stream->krServiceId : 0, e.eventId};
    }
    std::vector<Key> _keys;
    qint64 _first = std::numeric_limits<qint64>::max();
    qint64 _last = std::numeric_limits<qint64>::min();
    bool _exact = false;  // an invalid time: compare every pair as before
};

// The write of one batch: a transaction of its own, or a savepoint inside the transaction
// of saveBatches. Left without commit it takes back what it wrote, and nothing else.
class BatchWrite {
  public:
    BatchWrite(SQLite::Database& db, bool nested) : _db(db), _nested(nested) {
        _db.exec(nested ? "SAVEPOINT epg_batch" : "BEGIN IMMEDIATE");
    }
    ~BatchWrite() {
        if (_done) return;
        try {
            // After some errors SQLite has rolled the whole transaction back by itself.
            if (sqlite3_get_autocommit(_db.getHandle()) != 0) return;
            if (_nested) {
                _db.exec("ROLLBACK TO epg_batch");
                _db.exec("RELEASE epg_batch");
            } else {
                _db.exec("ROLLBACK");
            }
        } catch (const SQLite::Exception& e) {
            Logger::e(QStringLiteral("cannot take back a failed guide batch: ") +
                          QString::fromUtf8(e.what()),
                      kSaveCategory);
        }
    }
    BatchWrite(const BatchWrite&) = delete;
    BatchWrite& operator=(const BatchWrite&) = delete;
    void commit() {
        _db.exec(_nested ? "RELEASE epg_batch" : "COMMIT");
        _done = true;
    }

  private:
    SQLite::Database& _db;
    bool _nested;
    bool _done = false;
};

}  // namespace

EpgGuideStore::EpgGuideStore(SQLite::Database& db, Clock clock)
    : _db(db),
      _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      _epoch(_currentEpoch()) {}

EpgGuideStore::~EpgGuideStore() = default;

quint64 EpgGuideStore::_currentEpoch() const {
    return _fixedEpoch ? *_fixedEpoch : DatabaseService::instance().clearGeneration();
}

void EpgGuideStore::_checkEpoch() {
    const quint64 epoch = _currentEpoch();
    if (epoch != _epoch) {
        _cache.clear();
        _epoch = epoch;
    }
}

void EpgGuideStore::_tellIndex(qint64 groupId, const std::vector<qint64>& removed,
                               const std::vector<VideoEPGInfoEntity>& added) {
    if (_indexSink) {
        _indexSink(groupId, removed, added);
        return;
    }
    if (LocalSearchIndex* index = DatabaseService::instance().searchIndexOf(_db))
        index->guideGroupChanged(groupId, removed, added);
}

SQLite::Statement& EpgGuideStore::_statement(std::unique_ptr<SQLite::Statement>& slot,
                                             const char* sql) {
    if (!slot) slot = std::make_unique<SQLite::Statement>(_db, sql);
    slot->tryReset();
    slot->clearBindings();
    return *slot;
}

EpgGuideStore::CachedGroup& EpgGuideStore::_cached(const QString& chIndex) {
    auto it = _cache.find(chIndex);
    if (it != _cache.end()) return *it;
    CachedGroup group;
    EpgCollection epg(_db);
    if (const auto stored = epg.getByChIndex(chIndex)) {
        group.groupId = stored->id;
        group.items = epg.items(stored->id, LoadEpgBase::yes);
    }
    return *_cache.insert(chIndex, std::move(group));
}

EpgSaveResult EpgGuideStore::saveEpgsIfChanged(const QString& chIndex,
                                               std::vector<VideoEPGInfoEntity> programmes,
                                               const QDateTime& begin) {
    Q_UNUSED(begin);
    EpgSaveResult result;
    const QDateTime now = _clock();
    std::erase_if(programmes, [&](const VideoEPGInfoEntity& e) { return !passesFilter(e, now); });
    std::vector<VideoEPGInfoEntity> fresh = dedupe(std::move(programmes));
    if (fresh.empty()) return result;

    _checkEpoch();
    CachedGroup& cached = _cached(chIndex);

    // Mark the stored programmes that the batch replaces.
    std::vector<size_t> markedIndexes;
    std::vector<const VideoEPGInfoEntity*> marked;
    const BatchReach reach(fresh);
    for (size_t i = 0; i < cached.items.size(); ++i) {
        const VideoEPGInfoEntity& old = cached.items[i];
        if (!reach.mayReach(old)) continue;
        for (const VideoEPGInfoEntity& n : fresh) {
            bool mark = false;
            if (old.isSameProgram(n)) {
                mark = true;
            } else if (!hasTimes(old)) {
                Logger::e(QStringLiteral("remove item because of start/end time is null: ") +
                              old.displayString(),
                          kSaveCategory);
                mark = true;
            } else if (overlaps(old, n)) {
                Logger::trace(QStringLiteral("remove item because of overlapping: ") +
                                  old.displayString() + QStringLiteral(", ") + n.displayString(),
                              kSaveCategory);
                mark = true;
            }
            if (mark) {
                markedIndexes.push_back(i);
                marked.push_back(&old);
                break;
            }
        }
    }
    if (unchanged(marked, fresh)) return result;

    std::vector<qint64> removedIds;
    {
        BatchWrite tx(_db, _batchesOpen);
        qint64 groupId = 0;
        if (cached.groupId) {
            groupId = *cached.groupId;
        } else {
            groupId = EpgCollection(_db).putGroup({kNewRecordId, chIndex});
        }
        for (const VideoEPGInfoEntity* old : marked) {
            try {
                // The event first: its link rows go with it, and its detail is then unlinked.
                SQLite::Statement& delEvent =
                    _statement(_deleteEvent, "DELETE FROM video_epg_info_entity WHERE id = ?");
                delEvent.bind(1, static_cast<int64_t>(old->id));
                delEvent.exec();
                if (old->epgBaseId) {
                    SQLite::Statement& delDetail = _statement(
                        _deleteDetail, "DELETE FROM video_epg_base_prop_entity WHERE id = ?");
                    delDetail.bind(1, static_cast<int64_t>(*old->epgBaseId));
                    delDetail.exec();
                }
                ++result.removed;
                removedIds.push_back(old->id);
            } catch (const SQLite::Exception& e) {
                Logger::e(QStringLiteral("DB error; EPG removing existing entry: ") +
                              QString::fromUtf8(e.what()) + QStringLiteral(", "),
                          kSaveCategory);
                // A full disk or a failing file may have rolled the transaction back under
                // us: going on would write the rest of the batch outside it, one statement
                // at a time, and leave a half-replaced guide behind.
                if (endsTheTransaction(e) || sqlite3_get_autocommit(_db.getHandle()) != 0) throw;
            }
        }
        for (VideoEPGInfoEntity& n : fresh) {
            if (!n.stream) throw std::invalid_argument("a guide event must carry its stream");
            SQLite::Statement& insDetail =
                _statement(_insertDetail, epg_rows::insertDetail().c_str());
            epg_rows::bindDetail(insDetail, *n.epgBase);
            insDetail.exec();
            const qint64 detailId = _db.getLastInsertRowid();
            SQLite::Statement& insEvent = _statement(_insertEvent, epg_rows::insertEvent().c_str());
            epg_rows::bindEvent(insEvent, n, detailId);
            insEvent.exec();
            const qint64 eventId = _db.getLastInsertRowid();
            SQLite::Statement& insLink = _statement(_insertLink,
                                                    "INSERT INTO video_epg_info_entity_group_items "
                                                    "(group_id, entity_id) VALUES (?, ?)");
            insLink.bind(1, static_cast<int64_t>(groupId));
            insLink.bind(2, static_cast<int64_t>(eventId));
            insLink.exec();
            n.id = eventId;
            n.epgBaseId = detailId;
            n.epgBase->id = detailId;
            ++result.inserted;
        }
        tx.commit();
        cached.groupId = groupId;
    }

    // The cache follows the committed state only.
    for (auto it = markedIndexes.rbegin(); it != markedIndexes.rend(); ++it) {
        cached.items.erase(cached.items.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    LocalSearchIndex* index = DatabaseService::instance().searchIndexOf(_db);
    // An index not yet read finds these rows when it reads; it need not be told (and the
    // batch need not be copied for it). Its reading starts on a later turn of the loop,
    // never inside this save. A sink is always told: the index it feeds is another
    // thread's to ask.
    if (_indexSink || (index && index->followsGuideChanges())) {
        if (_batchesOpen) {
            // The index follows what is committed: it hears of the batch with the commit.
            _afterCommit.push_back([this, groupId = *cached.groupId, removedIds, fresh] {
                _tellIndex(groupId, removedIds, fresh);
            });
        } else {
            _tellIndex(*cached.groupId, removedIds, fresh);
        }
    }
    if (_batchesOpen) _batchChannels.push_back(chIndex);
    for (VideoEPGInfoEntity& n : fresh) cached.items.push_back(std::move(n));
    result.written = true;
    return result;
}

EpgGuideStore::BatchesResult EpgGuideStore::saveBatches(const std::function<void()>& saves,
                                                        const std::function<bool()>& proceed) {
    BatchesResult result;
    if (_batchesOpen) {
        // Already inside: the outer call commits.
        try {
            saves();
            result.committed = true;
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    }
    // The write lock at once: what `proceed` decides holds until the commit.
    _db.exec("BEGIN IMMEDIATE");
    if (proceed && !proceed()) {
        _db.exec("ROLLBACK");
        result.declined = true;
        return result;
    }
    _batchesOpen = true;
    try {
        saves();
    } catch (...) {
        result.error = std::current_exception();
    }
    _batchesOpen = false;
    if (sqlite3_get_autocommit(_db.getHandle()) == 0) {
        try {
            _db.exec("COMMIT");
            result.committed = true;
        } catch (const SQLite::Exception& e) {
            Logger::e(QStringLiteral("DB error; EPG commit: ") + QString::fromUtf8(e.what()),
                      kSaveCategory);
            if (!result.error) result.error = std::current_exception();
            try {
                if (sqlite3_get_autocommit(_db.getHandle()) == 0) _db.exec("ROLLBACK");
            } catch (const SQLite::Exception&) {
                // The connection rolls back when it closes.
            }
        }
    }
    std::vector<std::function<void()>> afterCommit = std::move(_afterCommit);
    std::vector<QString> channels = std::move(_batchChannels);
    _afterCommit.clear();
    _batchChannels.clear();
    if (result.committed) {
        for (const auto& tell : afterCommit) tell();
    } else {
        // The cache took the batches in; the database did not keep them.
        for (const QString& chIndex : channels) _cache.remove(chIndex);
    }
    return result;
}

int EpgGuideStore::removeOldEpgData() {
    const qint64 threshold = toMicros(_clock()) - kRetentionSeconds * 1000 * 1000;
    int removed = 0;
    EpgCollection epg(_db);
    for (const VideoEPGInfoEntityGroup& group : epg.allGroups()) {
        SQLite::Statement q(
            _db,
            "SELECT e.id, e.epg_base_id FROM video_epg_info_entity_group_items i "
            "JOIN video_epg_info_entity e ON e.id = i.entity_id "
            "JOIN video_epg_base_prop_entity b ON b.id = e.epg_base_id "
            "WHERE i.group_id = ? AND b.scheduledEndTime IS NOT NULL AND b.scheduledEndTime < ?");
        q.bind(1, static_cast<int64_t>(group.id));
        q.bind(2, static_cast<int64_t>(threshold));
        std::vector<std::pair<qint64, qint64>> old;
        while (q.executeStep())
            old.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getInt64());
        if (old.empty()) continue;
        auto tx = writeTransaction(_db);
        SQLite::Statement delEvent(_db, "DELETE FROM video_epg_info_entity WHERE id = ?");
        SQLite::Statement delDetail(_db, "DELETE FROM video_epg_base_prop_entity WHERE id = ?");
        for (const auto& [eventId, detailId] : old) {
            delEvent.bind(1, static_cast<int64_t>(eventId));
            delEvent.exec();
            delEvent.reset();
            delDetail.bind(1, static_cast<int64_t>(detailId));
            delDetail.exec();
            delDetail.reset();
        }
        tx.commit();
        removed += static_cast<int>(old.size());
        std::vector<qint64> ids;
        ids.reserve(old.size());
        for (const auto& [eventId, detailId] : old) ids.push_back(eventId);
        _tellIndex(group.id, ids, {});
        // The cached copy of this channel no longer matches the database.
        _cache.remove(group.chIndex);
    }
    return removed;
}

void EpgGuideStore::clearEpgCacheByTsId(qint64 tsId) {
    const QString prefix = QString::number(tsId) + QLatin1Char('_');
    for (auto it = _cache.begin(); it != _cache.end();) {
        if (it.key().startsWith(prefix)) {
            it = _cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace korvane::store
