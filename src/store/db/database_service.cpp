#include "store/db/database_service.h"

#include "core/logger.h"
#include "store/db/schema.h"
#include "store/db/write_transaction.h"
#include "store/search/local_search.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QThreadPool>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace korvane::store {

namespace {

const QString kCategory = QStringLiteral("Database");

// What the lock file holds while a session has the database open, and after a check found
// the file damaged; it is empty after a clean close.
constexpr char kStateOpen[] = "open\n";
constexpr char kStateDamaged[] = "damaged\n";

// The files are unreadable as a database: the only case in which they are moved aside.
class CorruptDatabase : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

bool isCorruption(const SQLite::Exception& e) {
    const int code = e.getErrorCode() & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

void backupIfExists(const QString& directory, const QString& name) {
    const QString path = directory + QLatin1Char('/') + name;
    if (!QFile::exists(path)) return;
    const QString target = path + QStringLiteral(".corrupted");
    if (QFile::exists(target) && !QFile::remove(target)) {
        throw std::runtime_error("cannot remove " + target.toStdString());
    }
    if (!QFile::rename(path, target)) {
        throw std::runtime_error("cannot move " + path.toStdString() + " aside");
    }
}

}  // namespace

const std::vector<QString>& DatabaseService::collectionTables() {
    static const std::vector<QString> tables = {
        QStringLiteral("channel"),
        QStringLiteral("content"),
        QStringLiteral("video_epg_info_entity_group"),
        QStringLiteral("video_epg_info_entity"),
        QStringLiteral("video_epg_base_prop_entity"),
        QStringLiteral("search_history"),
        QStringLiteral("unified_rankings_cache"),
    };
    return tables;
}

const std::vector<Migration>& DatabaseService::migrations() {
    static const std::vector<Migration> steps = {
        {1,
         [](SQLite::Database& db) {
             // The collections; each record kind adds its columns in a later step.
             for (const QString& table : collectionTables()) {
                 db.exec("CREATE TABLE IF NOT EXISTS " + table.toStdString() +
                         " (id INTEGER PRIMARY KEY AUTOINCREMENT)");
             }
         }},
        {2, [](SQLite::Database& db) { schema::createRecordTables(db); }},
        {3, [](SQLite::Database& db) { schema::addTextHashIndexes(db); }},
        {4, [](SQLite::Database& db) { schema::addEventServiceIndex(db); }},
    };
    return steps;
}

int DatabaseService::currentSchemaVersion() { return migrations().back().version; }

DatabaseService& DatabaseService::instance() {
    static DatabaseService service;
    return service;
}

void DatabaseService::init() {
    openFiles();
    finishOpen();
}

void DatabaseService::initAt(const QString& directory) {
    openFilesAt(directory);
    finishOpen();
}

void DatabaseService::openFiles() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) throw std::runtime_error("the application data directory is unknown");
    openFilesAt(dir);
}

void DatabaseService::openFilesAt(const QString& directory) {
    if (_db) return;
    if (!QDir().mkpath(directory)) {
        throw std::runtime_error("cannot create the database directory " + directory.toStdString());
    }
    _directory = directory;
    _takeLock();
    try {
        if (_markedDamaged) {
            Logger::e(QStringLiteral("database found damaged by the last session's check; "
                                     "replacing it with a fresh empty database"),
                      kCategory);
            recoverCorruptedDatabaseFiles(directory);
        }
        try {
            _openDatabase();
        } catch (const SQLite::Exception& e) {
            if (!isCorruption(e)) throw;
            throw CorruptDatabase(e.what());
        }
    } catch (const CorruptDatabase& e) {
        Logger::e(
            QStringLiteral("database open failed, trying recovery: ") + QString::fromUtf8(e.what()),
            kCategory);
        // Move the files before the connection closes: closing may checkpoint or delete a
        // journal that belongs with the unreadable file.
        recoverCorruptedDatabaseFiles(directory);
        _db.reset();
        _openDatabase();
        Logger::e(QStringLiteral("database replaced by a fresh empty database; the unreadable "
                                 "files were kept as .corrupted"),
                  kCategory);
    } catch (...) {
        _db.reset();
        ::close(_lockFd);
        _lockFd = -1;
        throw;
    }
    _writeLockState(kStateOpen);
}

void DatabaseService::finishOpen() {
    if (!_db || _searchIndex) return;
    _checked = Promise<bool>();
    _searchIndex = std::make_unique<LocalSearchIndex>(*_db);
    if (_uncleanExit) {
        _startIntegrityCheck();
    } else {
        _checked.resolve(true);
    }
}

void DatabaseService::_writeLockState(const char* state) {
    if (_lockFd < 0) return;
    // Best effort: a state that cannot be written only costs a check or a recovery later.
    if (::ftruncate(_lockFd, 0) != 0) return;
    const size_t n = std::strlen(state);
    if (n > 0 && ::pwrite(_lockFd, state, n, 0) != static_cast<ssize_t>(n)) {
        Logger::e(QStringLiteral("cannot write the database lock file: ") +
                      QString::fromUtf8(std::strerror(errno)),
                  kCategory);
    }
}

void DatabaseService::_startIntegrityCheck() {
    Logger::trace(QStringLiteral("the last session ended without closing the database; checking it "
                                 "in the background"),
                  kCategory);
    const std::string path =
        QFile::encodeName(_directory + QLatin1Char('/') + kDataFile).toStdString();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    _checkCancelled = cancelled;
    QThreadPool::globalInstance()->start([path, cancelled] {
        bool sound = true;
        QString message;
        try {
            // A connection of its own: the app's connection stays on the event loop.
            SQLite::Database check(path, SQLite::OPEN_READONLY);
            check.setBusyTimeout(2000);
            sqlite3_progress_handler(
                check.getHandle(), 1000,
                [](void* flag) -> int {
                    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
                },
                cancelled.get());
            SQLite::Statement q(check, "PRAGMA integrity_check(20)");
            QStringList problems;
            while (q.executeStep()) {
                const QString row = QString::fromStdString(q.getColumn(0).getString());
                if (row != QLatin1String("ok")) problems << row;
            }
            sound = problems.isEmpty();
            message = problems.join(QStringLiteral("; "));
        } catch (const SQLite::Exception& e) {
            if (cancelled->load()) return;
            sound = !isCorruption(e);
            message = QString::fromUtf8(e.what());
        }
        if (cancelled->load()) return;
        postToLoop([cancelled, sound, message] {
            DatabaseService::instance()._integrityCheckDone(cancelled, sound, message);
        });
    });
}

void DatabaseService::_integrityCheckDone(const std::shared_ptr<std::atomic<bool>>& check,
                                          bool sound, const QString& message) {
    // Only the check of the open database counts.
    if (check->load() || check != _checkCancelled) return;
    _checkCancelled.reset();
    if (!sound) {
        Logger::e(QStringLiteral("database check after an unclean exit found damage; the database "
                                 "is replaced by a fresh empty one at the next start: ") +
                      message,
                  kCategory);
        _damageFound = true;
        _writeLockState(kStateDamaged);
    } else if (!message.isEmpty()) {
        Logger::e(QStringLiteral("database check after an unclean exit could not run: ") + message,
                  kCategory);
    }
    _checked.resolve(sound);
}

void DatabaseService::_takeLock() {
    const QByteArray path = QFile::encodeName(_directory + QLatin1Char('/') + kLockFile);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot open the database lock file " + path.toStdString() + ": " +
                                 std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            const QString msg =
                QStringLiteral("the database in %1 is in use by another Korvane process")
                    .arg(_directory);
            Logger::e(msg, kCategory);
            throw DatabaseLockedError(msg.toStdString());
        }
        throw std::runtime_error(std::string("cannot lock the database: ") + std::strerror(err));
    }
    _lockFd = fd;
    char state[16] = {};
    const ssize_t n = ::pread(fd, state, sizeof state - 1, 0);
    const std::string text(state, n > 0 ? static_cast<size_t>(n) : 0);
    _uncleanExit = text == kStateOpen;
    _markedDamaged = text == kStateDamaged;
    _damageFound = false;
}

void DatabaseService::_openDatabase() {
    const std::string path =
        QFile::encodeName(_directory + QLatin1Char('/') + kDataFile).toStdString();
    _db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    _db->setBusyTimeout(2000);
    _db->exec("PRAGMA journal_mode=WAL");
    _db->exec("PRAGMA foreign_keys=ON");
    // A cache of the tuner's data: with the write-ahead log, NORMAL still commits whole
    // transactions or nothing, and a power cut can only take back the last ones. The guide
    // saves a thousand small transactions a run; each would otherwise wait for the disk.
    _db->exec("PRAGMA synchronous=NORMAL");
    _db->exec("PRAGMA cache_size=-16384");
    ++_clearGeneration;
    _probeStructure();
    _migrate();
}

void DatabaseService::_probeStructure() {
    // The header and the schema (journal_mode above read the first page already), then the
    // root and one leaf of every table and index (the first rows, a lookup): a few pages each,
    // whatever the size of the file. A damaged page further in is left to the check after an
    // unclean exit.
    const auto quoted = [](const std::string& name) {
        std::string out = "\"";
        for (char c : name) {
            if (c == '"') out += '"';
            out += c;
        }
        return out + "\"";
    };
    // One probe per table, and one lookup by each index's first key column: the root page
    // and one path to a leaf.
    std::vector<std::string> probes;
    {
        SQLite::Statement q(*_db,
                            "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                            "rootpage > 0");
        while (q.executeStep())
            probes.push_back("SELECT 1 FROM " + quoted(q.getColumn(0).getString()) + " LIMIT 1");
    }
    {
        SQLite::Statement q(*_db,
                            "SELECT m.name, m.tbl_name, x.name, x.coll FROM sqlite_master AS m, "
                            "pragma_index_xinfo(m.name) AS x WHERE m.type = 'index' AND "
                            "m.rootpage > 0 AND x.seqno = 0 AND x.key = 1 AND x.name IS NOT NULL");
        while (q.executeStep()) {
            probes.push_back("SELECT 1 FROM " + quoted(q.getColumn(1).getString()) +
                             " INDEXED BY " + quoted(q.getColumn(0).getString()) + " WHERE " +
                             quoted(q.getColumn(2).getString()) + " = '' COLLATE " +
                             quoted(q.getColumn(3).getString()) + " LIMIT 1");
        }
    }
    if (probes.empty()) return;
    // All of them in one statement, parsed and run once: about half the time of a statement
    // each, which is a millisecond of every start.
    std::unique_ptr<SQLite::Statement> all;
    try {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < probes.size(); ++i) sql += (i == 0 ? "(" : ", (") + probes[i] + ")";
        all = std::make_unique<SQLite::Statement>(*_db, sql);
    } catch (const SQLite::Exception& e) {
        if (isCorruption(e)) throw;
    }
    if (all) {
        (void)all->executeStep();
        return;
    }
    // An index the planner cannot be pointed at this way fails the whole statement: each
    // probe on its own then, without those.
    for (const std::string& sql : probes) {
        std::unique_ptr<SQLite::Statement> probe;
        try {
            probe = std::make_unique<SQLite::Statement>(*_db, sql);
        } catch (const SQLite::Exception& e) {
            if (isCorruption(e)) throw;
            continue;
        }
        (void)probe->executeStep();
    }
}

void DatabaseService::_migrate() {
    const int version = _db->execAndGet("PRAGMA user_version").getInt();
    const int target = currentSchemaVersion();
    if (version > target) {
        Logger::e(
            QStringLiteral("database schema %1 is newer than this app's %2; it is used as it is")
                .arg(version)
                .arg(target),
            kCategory);
        return;
    }
    for (const Migration& step : migrations()) {
        if (step.version <= version) continue;
        auto tx = writeTransaction(*_db);
        step.apply(*_db);
        _db->exec("PRAGMA user_version = " + std::to_string(step.version));
        tx.commit();
    }
    // A file of the current version may still lack a table or an index of it (edited by
    // hand, or put together from copies): every query on it would fail, so it is made
    // again here, each time the database opens, without touching what is there.
    auto tx = writeTransaction(*_db);
    const schema::RepairReport repaired = schema::ensureRecordTables(*_db);
    tx.commit();
    if (!repaired.empty()) {
        QStringList made;
        for (const std::string& name : repaired.tablesCreated)
            made << QStringLiteral("table ") + QString::fromStdString(name);
        for (const std::string& name : repaired.indexesCreated)
            made << QStringLiteral("index ") + QString::fromStdString(name);
        Logger::e(QStringLiteral("database schema %1 was incomplete; made again: %2")
                      .arg(target)
                      .arg(made.join(QStringLiteral(", "))),
                  kCategory);
    }
}

SQLite::Database& DatabaseService::database() {
    if (!_db) throw std::logic_error("the database is not open");
    return *_db;
}

int DatabaseService::schemaVersion() {
    return database().execAndGet("PRAGMA user_version").getInt();
}

void DatabaseService::clearAllCollections() {
    SQLite::Database& db = database();
    // Raised first: a guide write that takes the write lock after this sees it and writes
    // nothing; one that took it before is committed, and emptied with the rest.
    ++_clearGeneration;
    auto tx = writeTransaction(db);
    // Links first, then each guide event before the detail it links to, so that no
    // foreign-key action has work left to do.
    db.exec(std::string("DELETE FROM ") + schema::kEpgGroupItemsTable);
    db.exec("DELETE FROM video_epg_info_entity");
    for (auto it = collectionTables().rbegin(); it != collectionTables().rend(); ++it) {
        db.exec("DELETE FROM " + it->toStdString());
    }
    tx.commit();
    if (_searchIndex) _searchIndex->allCleared();
}

std::vector<SearchHistory> DatabaseService::fetchSearchHistory() {
    return SearchHistoryCollection(database()).fetchSearchHistory();
}

void DatabaseService::addSearchKeyword(const QString& keyword) {
    SearchHistoryCollection(database()).addSearchKeyword(keyword);
}

void DatabaseService::removeSearchKeyword(const QString& keyword) {
    SearchHistoryCollection(database()).removeSearchKeyword(keyword);
}

void DatabaseService::removeAllSearchKeywords() {
    SearchHistoryCollection(database()).removeAllSearchKeywords();
}

void DatabaseService::recoverCorruptedDatabaseFiles(const QString& directory) {
    backupIfExists(directory, kDataFile);
    backupIfExists(directory, kDataFile + QStringLiteral("-wal"));
    backupIfExists(directory, kDataFile + QStringLiteral("-shm"));
}

void DatabaseService::closeForTests() { close(); }

void DatabaseService::close() {
    if (_checkCancelled) _checkCancelled->store(true);
    _checkCancelled.reset();
    _searchIndex.reset();
    const bool wasOpen = _db != nullptr;
    _db.reset();
    // Closed cleanly: the next open needs no check, unless this session found damage.
    if (wasOpen) _writeLockState(_damageFound ? kStateDamaged : "");
    ++_clearGeneration;
    if (_lockFd >= 0) {
        ::close(_lockFd);
        _lockFd = -1;
    }
    _directory.clear();
}

}  // namespace korvane::store
