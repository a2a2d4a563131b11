#pragma once

#include "store/channels/channel.h"
#include "store/db/search_history.h"
#include "store/recordings/content.h"

#include "core/future.h"

#include <QString>

#include <SQLiteCpp/Database.h>

#include <atomic>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace korvane::store {

class LocalSearchIndex;

// Another process holds the database: nothing is wrong with the files, so nothing is
// recovered; start-up reports it instead.
class DatabaseLockedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One schema step: brings the database from version `version - 1` to `version`.
struct Migration {
    int version;
    std::function<void(SQLite::Database&)> apply;
};

// The local database of the process: one SQLite file in the application data directory
// with the app's seven collections. Opened once at start-up; survives the app reset, which
// only empties the collections.
//
// Files in the directory: "default.db" (with SQLite's "-wal" and "-shm"), and
// "default.db.lock", which an open instance holds locked so that a second instance is told
// plainly that the database is in use instead of finding it "unreadable".
class DatabaseService final {
  public:
    static inline const QString kDataFile = QStringLiteral("default.db");
    static inline const QString kLockFile = QStringLiteral("default.db.lock");

    // The collections, in registration order.
    static const std::vector<QString>& collectionTables();
    // The schema steps, oldest first; the last one's version is the current schema version.
    static const std::vector<Migration>& migrations();
    [[nodiscard]] static int currentSchemaVersion();

    [[nodiscard]] static DatabaseService& instance();

    // Opens the database in the application data directory.
    void init();
    // Opens the database in `directory`. A file that SQLite cannot read (its header, its
    // schema or the first pages of a table or index) is moved aside to "<name>.corrupted"
    // with its "-wal" and "-shm" files and a fresh database is opened. The open reads no
    // more than that: after an unclean exit a full integrity check runs on a worker, over
    // a connection of its own, and a file it finds damaged is moved aside at the next
    // start (with an error line now). Throws DatabaseLockedError when another process holds
    // the database and std::exception for every other failure.
    void initAt(const QString& directory);
    // The two halves of init and initAt. The first opens the files (the lock, the recovery,
    // the schema) and touches nothing of the event loop's, so a worker may run it while the
    // window draws; it throws as initAt does. The second, on the loop's thread once the first
    // has returned, makes the search index and starts the integrity check.
    void openFiles();
    void openFilesAt(const QString& directory);
    void finishOpen();
    // Completes when the open's integrity check is over: true when none was needed (the
    // last session ended cleanly) or it found the file sound, false when it found damage.
    [[nodiscard]] Future<bool> integrityChecked() const { return _checked.future(); }

    [[nodiscard]] bool isOpen() const { return _db != nullptr; }
    // The open handle; throws std::logic_error before init.
    [[nodiscard]] SQLite::Database& database();
    [[nodiscard]] QString directory() const { return _directory; }
    [[nodiscard]] int schemaVersion();

    // Empties every collection in one transaction (the app reset).
    void clearAllCollections();
    // Raised each time the collections are emptied (before they are) or another database
    // is opened: in-memory copies of stored records and work started before are void then.
    // Any thread may read it (the guide's writer asks it under the write lock).
    [[nodiscard]] quint64 clearGeneration() const { return _clearGeneration.load(); }

    // The local search's index of the open database; none while closed. The app starts it
    // reading after its first frame; a search that finds it unread starts it too.
    [[nodiscard]] LocalSearchIndex* searchIndex() { return _searchIndex.get(); }
    // The index when `db` is this service's database (writers tell it what they changed).
    [[nodiscard]] LocalSearchIndex* searchIndexOf(const SQLite::Database& db) {
        return _db.get() == &db ? _searchIndex.get() : nullptr;
    }

    [[nodiscard]] ChannelCollection channels() { return ChannelCollection(database()); }
    [[nodiscard]] ContentCollection contents() { return ContentCollection(database()); }

    // The search history (see SearchHistoryCollection).
    [[nodiscard]] std::vector<SearchHistory> fetchSearchHistory();
    void addSearchKeyword(const QString& keyword);
    void removeSearchKeyword(const QString& keyword);
    void removeAllSearchKeywords();

    // Moves the data file and its "-wal" and "-shm" companions to "<name>.corrupted",
    // replacing an earlier copy. The lock file holds no data and stays: it is what keeps a
    // second instance out while this one recovers.
    static void recoverCorruptedDatabaseFiles(const QString& directory);

    // Closes the database and releases the lock (at exit; a later init opens it again).
    void close();
    // Tests close it to reopen in another directory.
    void closeForTests();

  private:
    DatabaseService() = default;
    void _takeLock();
    void _writeLockState(const char* state);
    void _openDatabase();
    void _probeStructure();
    void _migrate();
    void _startIntegrityCheck();
    void _integrityCheckDone(const std::shared_ptr<std::atomic<bool>>& check, bool sound,
                             const QString& message);

    QString _directory;
    int _lockFd = -1;
    // What the lock file said when this process took it: the last session was still open
    // (it ended without closing), or a check found the file damaged.
    bool _uncleanExit = false;
    bool _markedDamaged = false;
    bool _damageFound = false;
    std::shared_ptr<std::atomic<bool>> _checkCancelled;
    Promise<bool> _checked;
    std::atomic<quint64> _clearGeneration = 0;
    std::unique_ptr<SQLite::Database> _db;
    std::unique_ptr<LocalSearchIndex> _searchIndex;
};

}  // namespace korvane::store
