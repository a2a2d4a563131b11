/*
 * Lends one read-only SQLite connection, opened on first demand, to callers on worker threads,
 * holding the lock for the whole of each read.
 */
#include "store/db/worker_read_connection.h"

#include "core/logger.h"

namespace korvane::store {

bool WorkerReadConnection::use(const std::function<void(SQLite::Database&)>& read) {
    std::lock_guard lock(_mutex);
    if (!_db && !_failed) {
        try {
            _db = std::make_unique<SQLite::Database>(_path, SQLite::OPEN_READONLY);
            _db->setBusyTimeout(2000);
        } catch (const std::exception& e) {
            // A failed opening is final for this object: later calls return false without another
            // try or log line.
            _failed = true;
            Logger::e(QStringLiteral("no reading connection off the loop, reading on it: ") +
                          QString::fromUtf8(e.what()),
                      QStringLiteral("database"));
        }
    }
    if (!_db) return false;
    read(*_db);
    return true;
}

}  // namespace korvane::store
