#pragma once

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <optional>

namespace korvane::store {

// The last live-ranking reply of one broadcast type, kept for ten minutes.
struct UnifiedRankingsCache {
    static constexpr qint64 kValidSeconds = 600;

    qint64 id = 0;
    QString broadcastType;
    QString jsonData;
    QDateTime timestamp;  // UTC

    // More than 600 s old; a record exactly 600 s old is still valid.
    [[nodiscard]] bool isExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};

// Replaces the record of `broadcastType` with `json`, stored at `now`, in one write
// transaction.
void saveUnifiedRankingsCache(const QString& broadcastType, SQLite::Database& db,
                              const QString& json,
                              const QDateTime& now = QDateTime::currentDateTimeUtc());
// The JSON text of the "all" record, unless there is none or it has expired.
[[nodiscard]] std::optional<QString> loadUnifiedRankingsCache(
    SQLite::Database& db, const QDateTime& now = QDateTime::currentDateTimeUtc());

template <typename Record>
class ColumnTable;
// The stored columns of a rankings cache record (store/db/column_table.h), with the indexes of its
// table.
[[nodiscard]] const ColumnTable<UnifiedRankingsCache>& unifiedRankingsCacheTable();

}  // namespace korvane::store
