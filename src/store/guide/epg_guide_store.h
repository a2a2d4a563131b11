#pragma once

#include "store/guide/epg_collection.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::store {

// What one save did.
struct EpgSaveResult {
    bool written = false;  // false: nothing was left after filtering, or nothing changed
    int removed = 0;       // stored programmes replaced by the batch
    int inserted = 0;      // programmes written
};

// The writer of the stored guide. It merges fetched batches of one channel into the
// database, replacing what they match or overlap and skipping batches that change nothing,
// and deletes programmes that ended long ago.
//
// Each saved batch is one write transaction holding the removals, the new events with
// their details, their links to the group, and the group itself when it is new: a crash
// leaves either the old guide of the channel or the new one, never events outside a group
// or details without an event.
//
// It keeps, per channel index, the stored events of that channel with their details, so
// that a refetch is compared without reading the database again. The cache is dropped per
// transport stream when its jobs are done (`clearEpgCacheByTsId`), for every channel that
// the retention pass changes, and entirely when the database has been emptied since.
//
// Several batches can share one write transaction (`saveBatches`, the channels of one
// guide job): each is then a savepoint inside it, still written whole or not at all, and
// the commit pays once for the index pages they share.
//
// It runs on one thread at a time (the guide's writer thread, or the event loop in tests);
// a save completes before the next one starts, which is what keeps the saves of one
// channel index from overlapping. It keeps prepared statements, so it must not outlive the
// open database handle. On a connection of its own it tells the search index through an
// index sink, and takes the database's clear generation from its writer.
class EpgGuideStore final {
  public:
    using Clock = std::function<QDateTime()>;
    // A committed change of one group: the events that went and those that came.
    using IndexSink = std::function<void(qint64 groupId, const std::vector<qint64>& removed,
                                         const std::vector<VideoEPGInfoEntity>& added)>;
    static constexpr qint64 kRetentionSeconds = 43200;

    // `clock` gives the current time; the default is the system clock.
    explicit EpgGuideStore(SQLite::Database& db, Clock clock = {});
    ~EpgGuideStore();
    EpgGuideStore(const EpgGuideStore&) = delete;
    EpgGuideStore& operator=(const EpgGuideStore&) = delete;

    // Every committed change goes to `sink` instead of the open database's search index.
    void setIndexSink(IndexSink sink) { _indexSink = std::move(sink); }
    // The clear generation the next saves belong to (instead of the database service's):
    // a new one drops the cache.
    void setEpoch(quint64 epoch) { _fixedEpoch = epoch; }

    // Saves one batch of converted programmes of one channel index. Programmes without a
    // detail, without a title unless shared from another service, without both times, or
    // that ended before now are dropped; of programmes in the batch that are the same
    // event or overlap, the later wins. Throws SQLite::Exception when the database fails
    // (nothing of the batch is then written). `begin` is the start of the fetched window;
    // it does not change the result.
    EpgSaveResult saveEpgsIfChanged(const QString& chIndex,
                                    std::vector<VideoEPGInfoEntity> programmes,
                                    const QDateTime& begin);

    // What saveBatches did: whether what the saves wrote is committed, and the error that
    // ended them, if one did.
    struct BatchesResult {
        bool committed = false;
        std::exception_ptr error;
        bool declined = false;  // `proceed` said no: nothing was written
    };
    // Runs `saves` (calls of saveEpgsIfChanged) in one write transaction. A save that
    // fails takes back its own batch only and ends `saves`; the batches before it are
    // committed. When the transaction itself is lost (a full disk, a failing file), none of
    // them is, and the cached channels they changed are read again when next saved.
    // `proceed`, when given, is asked once the transaction holds the write lock; false
    // writes nothing.
    BatchesResult saveBatches(const std::function<void()>& saves,
                              const std::function<bool()>& proceed = {});

    // Deletes the programmes that ended more than 12 hours ago (one that ended exactly 12
    // hours ago stays), one write transaction per group. Programmes without an end stay.
    // Returns the number deleted.
    int removeOldEpgData();

    // Forgets the cached events of every channel index of the transport stream.
    void clearEpgCacheByTsId(qint64 tsId);
    [[nodiscard]] bool isCached(const QString& chIndex) const { return _cache.contains(chIndex); }

    [[nodiscard]] EpgCollection collection() { return EpgCollection(_db); }

  private:
    struct CachedGroup {
        std::optional<qint64> groupId;
        std::vector<VideoEPGInfoEntity> items;
    };
    void _checkEpoch();
    CachedGroup& _cached(const QString& chIndex);
    SQLite::Statement& _statement(std::unique_ptr<SQLite::Statement>& slot, const char* sql);

    [[nodiscard]] quint64 _currentEpoch() const;
    void _tellIndex(qint64 groupId, const std::vector<qint64>& removed,
                    const std::vector<VideoEPGInfoEntity>& added);

    SQLite::Database& _db;
    Clock _clock;
    IndexSink _indexSink;
    std::optional<quint64> _fixedEpoch;
    quint64 _epoch = 0;
    QHash<QString, CachedGroup> _cache;
    std::unique_ptr<SQLite::Statement> _insertDetail;
    std::unique_ptr<SQLite::Statement> _insertEvent;
    std::unique_ptr<SQLite::Statement> _insertLink;
    std::unique_ptr<SQLite::Statement> _deleteEvent;
    std::unique_ptr<SQLite::Statement> _deleteDetail;
    // While saveBatches runs: the channels written, and the search index's news, told
    // once the transaction is committed.
    bool _batchesOpen = false;
    std::vector<QString> _batchChannels;
    std::vector<std::function<void()>> _afterCommit;
};

}  // namespace korvane::store
