#include "store/db/database_service.h"

#include "core/logger.h"
#include "store/db/schema.h"
#include "store/search/local_search.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace korvane::store {

namespace {

const QString kCategory = QStringLiteral("Database");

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
    };
    return steps;
}

int DatabaseService::currentSchemaVersion() { return migrations().back().version; }

DatabaseService& DatabaseService::instance() {
    static DatabaseService service;
    return service;
}

void DatabaseService::init() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) throw std::runtime_error("the application data directory is unknown");
    initAt(dir);
}

void DatabaseService::initAt(const QString& directory) {
    if (_db) return;
    if (!QDir().mkpath(directory)) {
        throw std::runtime_error("cannot create the database directory " + directory.toStdString());
    }
    _directory = directory;
    _takeLock();
    try {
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
    _searchIndex = std::make_unique<LocalSearchIndex>(*_db);
    _searchIndex->startBuilding();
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
}

void DatabaseService::_openDatabase() {
    const std::string path =
        QFile::encodeName(_directory + QLatin1Char('/') + kDataFile).toStdString();
    _db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    _db->setBusyTimeout(2000);
    _db->exec("PRAGMA journal_mode=WAL");
    _db->exec("PRAGMA foreign_keys=ON");
    ++_clearGeneration;
    {
        SQLite::Statement check(*_db, "PRAGMA quick_check");
        if (check.executeStep()) {
            const std::string result = check.getColumn(0).getString();
            if (result != "ok") throw CorruptDatabase("quick check: " + result);
        }
    }
    _migrate();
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
        SQLite::Transaction tx(*_db);
        step.apply(*_db);
        _db->exec("PRAGMA user_version = " + std::to_string(step.version));
        tx.commit();
    }
    // A file of the current version may still lack a table or an index of it (edited by
    // hand, or put together from copies): every query on it would fail, so it is made
    // again here, each time the database opens, without touching what is there.
    SQLite::Transaction tx(*_db);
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
    SQLite::Transaction tx(db);
    // Links first, then each guide event before the detail it links to, so that no
    // foreign-key action has work left to do.
    db.exec(std::string("DELETE FROM ") + schema::kEpgGroupItemsTable);
    db.exec("DELETE FROM video_epg_info_entity");
    for (auto it = collectionTables().rbegin(); it != collectionTables().rend(); ++it) {
        db.exec("DELETE FROM " + it->toStdString());
    }
    tx.commit();
    ++_clearGeneration;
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
    _searchIndex.reset();
    _db.reset();
    ++_clearGeneration;
    if (_lockFd >= 0) {
        ::close(_lockFd);
        _lockFd = -1;
    }
    _directory.clear();
}

}  // namespace korvane::store
