#include "store/db/unified_rankings_cache.h"

#include "store/db/sql_condition.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace korvane::store {

bool UnifiedRankingsCache::isExpired(const QDateTime& now) const {
    if (!timestamp.isValid()) return true;
    return toMicros(now) - toMicros(timestamp) > kValidSeconds * 1000 * 1000;
}

void saveUnifiedRankingsCache(const QString& broadcastType, SQLite::Database& db,
                              const QString& json, const QDateTime& now) {
    SQLite::Transaction tx(db);
    SQLite::Statement del(db, "DELETE FROM unified_rankings_cache WHERE broadcastType = ?");
    del.bind(1, broadcastType.toStdString());
    del.exec();
    SQLite::Statement put(
        db,
        "INSERT INTO unified_rankings_cache (broadcastType, jsonData, timestamp) VALUES (?, ?, ?)");
    put.bind(1, broadcastType.toStdString());
    put.bind(2, json.toStdString());
    put.bind(3, static_cast<int64_t>(toMicros(now)));
    put.exec();
    tx.commit();
}

std::optional<QString> loadUnifiedRankingsCache(SQLite::Database& db, const QDateTime& now) {
    SQLite::Statement q(db,
                        "SELECT id, broadcastType, jsonData, timestamp FROM unified_rankings_cache "
                        "WHERE broadcastType = ? ORDER BY id LIMIT 1");
    q.bind(1, std::string("all"));
    if (!q.executeStep()) return std::nullopt;
    UnifiedRankingsCache record;
    record.id = q.getColumn(0).getInt64();
    record.broadcastType = text(q.getColumn(1));
    record.jsonData = text(q.getColumn(2));
    record.timestamp = optionalInstant(q.getColumn(3)).value_or(QDateTime());
    if (record.isExpired(now)) return std::nullopt;
    return record.jsonData;
}

}  // namespace korvane::store
