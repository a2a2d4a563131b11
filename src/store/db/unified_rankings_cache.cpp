/*
 * Stores rankings JSON per broadcast type and hands it back while it is fresh. Saving replaces the
 * rows of its type within one write transaction; loading looks only at type "all" and gives no
 * value for a missing row and an expired one alike. An expired row is not deleted on load but
 * stays until a save for its type replaces it.
 */
#include "store/db/unified_rankings_cache.h"

#include "store/db/column_table.h"
#include "store/db/sql_condition.h"
#include "store/db/write_transaction.h"

#include <SQLiteCpp/Statement.h>

namespace korvane::store {

const ColumnTable<UnifiedRankingsCache>& unifiedRankingsCacheTable() {
    using namespace columns;
    using namespace sql_type;
    using R = UnifiedRankingsCache;
    static const ColumnTable<R> table(
        "unified_rankings_cache",
        {
            text<R>("broadcastType", kText, KORVANE_FIELD(broadcastType)),
            text<R>("jsonData", kText, KORVANE_FIELD(jsonData)),
            instantOrInvalid<R>("timestamp", kNullableInteger, KORVANE_FIELD(timestamp)),
        });
    return table;
}

bool UnifiedRankingsCache::isExpired(const QDateTime& now) const {
    // Without a valid time there is no age to compute, so the record counts as expired.
    if (!timestamp.isValid()) return true;
    // Compared in microseconds. A record exactly kValidSeconds old is still valid, and so is one
    // stamped later than `now`, whose age is negative.
    return toMicros(now) - toMicros(timestamp) > kValidSeconds * 1000 * 1000;
}

void saveUnifiedRankingsCache(const QString& broadcastType, SQLite::Database& db,
                              const QString& json, const QDateTime& now) {
    auto tx = writeTransaction(db);
    SQLite::Statement del(db, "DELETE FROM unified_rankings_cache WHERE broadcastType = ?");
    del.bind(1, broadcastType.toStdString());
    del.exec();
    SQLite::Statement put(db, unifiedRankingsCacheTable().insertSql());
    UnifiedRankingsCache record;
    record.broadcastType = broadcastType;
    record.jsonData = json;
    record.timestamp = now;
    unifiedRankingsCacheTable().bind(put, record);
    put.exec();
    tx.commit();
}

std::optional<QString> loadUnifiedRankingsCache(SQLite::Database& db, const QDateTime& now) {
    // Should several rows share the type, the lowest id wins.
    SQLite::Statement q(
        db, "SELECT " + unifiedRankingsCacheTable().selectList() +
                " FROM unified_rankings_cache WHERE broadcastType = ? ORDER BY id LIMIT 1");
    q.bind(1, std::string("all"));
    if (!q.executeStep()) return std::nullopt;
    UnifiedRankingsCache record;
    record.id = q.getColumn(0).getInt64();
    unifiedRankingsCacheTable().read(q, record, 1);
    if (record.isExpired(now)) return std::nullopt;
    return record.jsonData;
}

}  // namespace korvane::store
