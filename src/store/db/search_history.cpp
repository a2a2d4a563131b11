/*
 * Keeps the searched keywords in the search_history table, reading and writing rows through one
 * shared column table, so that the select list, the insert statement and the bindings agree on
 * their column order. The three methods that change rows each open their own write transaction and
 * end it with a commit, while the two reads open none.
 */
#include "store/db/search_history.h"

#include "store/db/column_table.h"
#include "store/db/sql_condition.h"
#include "store/db/write_transaction.h"

#include <SQLiteCpp/Statement.h>

namespace korvane::store {

const ColumnTable<SearchHistory>& searchHistoryTable() {
    using namespace columns;
    using namespace sql_type;
    static const ColumnTable<SearchHistory> table(
        "search_history",
        {
            text<SearchHistory>("keyword", kText, KORVANE_FIELD(keyword)),
            instantOrInvalid<SearchHistory>("timestamp", kNullableInteger,
                                            KORVANE_FIELD(timestamp)),
        },
        {{"search_history_timestamp", "timestamp"}});
    return table;
}

std::vector<SearchHistory> SearchHistoryCollection::fetchSearchHistory() {
    // Same-instant entries: the later stored first.
    SQLite::Statement q(_db, "SELECT " + searchHistoryTable().selectList() +
                                 " FROM search_history ORDER BY timestamp DESC, id DESC LIMIT ?");
    q.bind(1, kShown);
    std::vector<SearchHistory> out;
    while (q.executeStep()) {
        SearchHistory h;
        // The id leads the select list, so the columns of the table definition are read from index
        // 1.
        h.id = q.getColumn(0).getInt64();
        searchHistoryTable().read(q, h, 1);
        out.push_back(h);
    }
    return out;
}

void SearchHistoryCollection::addSearchKeyword(const QString& keyword, const QDateTime& now) {
    auto tx = writeTransaction(_db);
    // This must run before the insert: after it, the same condition would remove the new row too.
    SQLite::Statement del(_db, "DELETE FROM search_history WHERE keyword = ?");
    del.bind(1, keyword.toStdString());
    del.exec();
    SQLite::Statement put(_db, searchHistoryTable().insertSql());
    searchHistoryTable().bind(put, SearchHistory{0, keyword, now});
    put.exec();
    const qint64 total = _db.execAndGet("SELECT count(*) FROM search_history").getInt64();
    // The count includes the row just stored. With 101 rows and kKept at 100 the limit is 1, so
    // one row goes: the oldest, or the lower id among equal times. SQLite sorts null first in
    // ascending order, so entries without a time go before any other.
    if (total > kKept) {
        SQLite::Statement trim(
            _db,
            "DELETE FROM search_history WHERE id IN (SELECT id FROM search_history "
            "ORDER BY timestamp ASC, id ASC LIMIT ?)");
        trim.bind(1, static_cast<int64_t>(total - kKept));
        trim.exec();
    }
    tx.commit();
}

void SearchHistoryCollection::removeSearchKeyword(const QString& keyword) {
    auto tx = writeTransaction(_db);
    SQLite::Statement del(_db, "DELETE FROM search_history WHERE keyword = ?");
    del.bind(1, keyword.toStdString());
    del.exec();
    tx.commit();
}

void SearchHistoryCollection::removeAllSearchKeywords() {
    auto tx = writeTransaction(_db);
    _db.exec("DELETE FROM search_history");
    tx.commit();
}

qint64 SearchHistoryCollection::count() {
    return _db.execAndGet("SELECT count(*) FROM search_history").getInt64();
}

}  // namespace korvane::store
