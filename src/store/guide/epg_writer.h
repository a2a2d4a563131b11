#pragma once

// The guide's writer thread: the one place the guide's bulk writes run, over a database
// connection of its own, so that the event loop never waits for them. WAL lets the loop's
// connection read meanwhile; nothing else writes the guide tables while a run saves.
//
// Work is handed over as tasks and done in order; what a task did comes back to the event
// loop (through `context`) only once its rows are committed. A task made for a database
// that has been emptied since (the app reset) writes nothing.

#include "store/guide/epg_guide_store.h"
#include "store/guide/epg_info.h"
#include "store/search/search_index.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvane::store {

class EpgWriter final {
  public:
    // A transaction of the writer takes at most about this long before it commits and the
    // next one begins: the loop's own writes (recordings, channels) wait for the one that
    // is open.
    static constexpr int kTransactionMs = 8;

    // One fetch's events, saved as a batch per channel index in the order of each
    // channel's first event.
    struct Item {
        quintptr job = 0;  // the items of one job: after one fails, the rest are not saved
        qint64 tsId = 0;
        QDateTime windowStart;
        std::vector<dovur::v1::VideoEPGInfo> events;
    };
    struct ItemResult {
        bool wrote = false;
        std::optional<QString> error;  // its job's guide could not be written
    };
    // What a committed batch changed, for the search index (the events that came already
    // folded into its form here, off the loop).
    using GroupChange = search_index::GroupChange;
    struct SaveResult {
        std::vector<ItemResult> items;  // one per item, in order
        std::vector<GroupChange> changes;
        bool dropped = false;            // the database was emptied since: nothing was written
        quint64 databaseGeneration = 0;  // the database's clear generation it was written for
    };
    struct RemoveResult {
        int removed = 0;
        std::vector<GroupChange> changes;
        quint64 databaseGeneration = 0;
    };

    // Writes to the file of `db` (the loop's connection) through a connection of its own.
    // `context` receives the results on the event loop; they are dropped once it is gone.
    EpgWriter(SQLite::Database& db, EpgGuideStore::Clock clock, QObject* context);
    // Does what is queued (what has arrived is kept), then ends the thread.
    ~EpgWriter();
    EpgWriter(const EpgWriter&) = delete;
    EpgWriter& operator=(const EpgWriter&) = delete;

    // Saves the items in transactions of about kTransactionMs, each batch still whole or
    // not at all; `done` gets one result per item. `databaseGeneration` is the database's
    // clear generation the items were fetched for.
    void save(std::vector<Item> items, quint64 databaseGeneration,
              std::function<void(SaveResult)> done);
    // Forgets the cached events of the transport stream's channels (after its saves).
    void clearCache(qint64 tsId);
    // Deletes the programmes that ended more than 12 hours ago.
    void removeOld(quint64 databaseGeneration, std::function<void(RemoveResult)> done);
    // While a run saves: fewer checkpoints; after it, one checkpoint and the memory handed
    // back. `done` runs on the loop once the run's end is written.
    void beginBulk();
    void endBulk(std::function<void()> done = {});
    // A checkpoint of the log, without waiting for readers or writers (one at a time: a
    // call while one is queued adds nothing). Any thread may ask.
    void checkpoint();
    // Waits for the writer to have done everything queued so far (tests).
    void waitIdle();
    // Whether the writer's cache holds the channel (tests; waits for the queue first).
    [[nodiscard]] bool isCached(const QString& chIndex);
    // Transactions the writer has committed so far.
    [[nodiscard]] int commits() const { return _commits.load(); }

  private:
    struct Context;
    using Task = std::function<void(Context&)>;
    void _post(Task task);
    void _run();
    void _deliver(std::function<void()> fn);

    QString _path;
    EpgGuideStore::Clock _clock;
    QPointer<QObject> _context;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Task> _tasks;
    bool _stopping = false;
    std::atomic<int> _commits = 0;
    std::atomic<bool> _checkpointQueued = false;
    std::thread _thread;
};

}  // namespace korvane::store
