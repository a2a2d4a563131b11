#pragma once

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <vector>

namespace korvane::store {

// A keyword the user searched for, with the time it was last searched.
struct SearchHistory {
    qint64 id = 0;
    QString keyword;
    QDateTime timestamp;  // UTC; invalid when the stored record has none
};

// The `SearchHistory` collection: at most 100 keywords, each once, newest first.
class SearchHistoryCollection final {
  public:
    static constexpr int kShown = 10;
    static constexpr int kKept = 100;

    explicit SearchHistoryCollection(SQLite::Database& db) : _db(db) {}

    // The 10 newest, newest first.
    [[nodiscard]] std::vector<SearchHistory> fetchSearchHistory();
    // In one write transaction: drops the keyword's earlier entries (letter case counts),
    // stores it with `now` and trims the history to the 100 newest.
    void addSearchKeyword(const QString& keyword,
                          const QDateTime& now = QDateTime::currentDateTimeUtc());
    void removeSearchKeyword(const QString& keyword);
    void removeAllSearchKeywords();
    [[nodiscard]] qint64 count();

  private:
    SQLite::Database& _db;
};

template <typename Record>
class ColumnTable;
// The stored columns of a search history entry (store/db/column_table.h), with the indexes of its
// table.
[[nodiscard]] const ColumnTable<SearchHistory>& searchHistoryTable();

}  // namespace korvane::store
