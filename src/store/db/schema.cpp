/*
 * Builds the SQL of the record tables and runs the steps that create, extend and repair them in an
 * open database. Table and index statements come from the column tables, with the link between
 * groups and entities written out here, so creation and repair work from the same definitions.
 * createRecordTables starts from empty tables, the two add functions extend existing ones, and
 * ensureRecordTables puts back what is absent and then clears links into tables it had to
 * recreate. None of them begins a transaction, so a step that throws leaves its earlier statements
 * in effect unless the caller has one open.
 */
#include "store/db/schema.h"

#include "store/channels/channel.h"
#include "store/db/column_table.h"
#include "store/db/search_history.h"
#include "store/db/text_util.h"
#include "store/db/unified_rankings_cache.h"
#include "store/guide/epg_rows.h"
#include "store/recordings/content.h"

#include "core/logger.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <set>

namespace korvane::store::schema {

namespace {

const QString kCategory = QStringLiteral("Database");

// The table goes in before its indexes because the statements are run in list order, and an index
// needs its table.
template <typename Record>
void appendTable(std::vector<std::string>& out, const ColumnTable<Record>& table,
                 bool ifNotExists) {
    out.push_back(table.createTable(ifNotExists));
    for (auto& index : table.createIndexes(ifNotExists)) out.push_back(std::move(index));
}

// The to-many link `items` of a group. A row goes with either end.
std::string groupItemsTable(bool ifNotExists) {
    // The primary key lets a pair of group and entity be stored only once. Deletes cascade only on
    // a connection that has foreign key enforcement switched on.
    return std::string(ifNotExists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ") +
           R"SQL(video_epg_info_entity_group_items (
    group_id INTEGER NOT NULL REFERENCES video_epg_info_entity_group (id) ON DELETE CASCADE,
    entity_id INTEGER NOT NULL REFERENCES video_epg_info_entity (id) ON DELETE CASCADE,
    PRIMARY KEY (group_id, entity_id)
) WITHOUT ROWID)SQL";
}

// The primary key begins with group_id and cannot serve a search by entity_id alone. Without this
// index, deleting an entity would scan the whole link table for its rows.
std::string groupItemsIndex(bool ifNotExists) {
    return std::string(ifNotExists ? "CREATE INDEX IF NOT EXISTS " : "CREATE INDEX ") +
           "video_epg_info_entity_group_items_entity ON video_epg_info_entity_group_items "
           "(entity_id)";
}

// The result includes SQLite's own entries, such as the automatic indexes behind primary keys,
// which ensureRecordTables filters out of its report.
std::set<std::string> namesOf(SQLite::Database& db, const char* type) {
    std::set<std::string> out;
    SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = ?");
    q.bind(1, type);
    while (q.executeStep()) out.insert(q.getColumn(0).getString());
    return out;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool hasColumn(SQLite::Database& db, const std::string& table, const std::string& column) {
    SQLite::Statement q(db, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?");
    q.bind(1, table);
    q.bind(2, column);
    return q.executeStep() && q.getColumn(0).getInt() > 0;
}

// The hash of a text for the migration's UPDATE: NULL stays NULL.
void foldedHashFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text must be fetched before the byte count: sqlite3_value_text may convert the value to
    // UTF-8, and the count then belongs to the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int64(
        context, foldedTextHash(std::string_view(text ? text : "", static_cast<size_t>(bytes))));
}

constexpr const char* kHashFunction = "korvane_folded_hash";

}  // namespace

// With ifNotExists, SQLite compares names only: an existing table keeps its columns even when they
// differ from the definition here.
std::vector<std::string> recordTableStatements(bool ifNotExists) {
    std::vector<std::string> out;
    appendTable(out, channelTable(), ifNotExists);
    appendTable(out, contentTable(), ifNotExists);
    appendTable(out, epg_rows::groupTable(), ifNotExists);
    appendTable(out, epg_rows::detailTable(), ifNotExists);
    appendTable(out, epg_rows::eventTable(), ifNotExists);
    out.push_back(groupItemsTable(ifNotExists));
    out.push_back(groupItemsIndex(ifNotExists));
    appendTable(out, searchHistoryTable(), ifNotExists);
    appendTable(out, unifiedRankingsCacheTable(), ifNotExists);
    return out;
}

// ensureRecordTables walks this list to find foreign keys, so a table left out of it would keep
// its dangling links after a repair.
std::vector<std::string> recordTableNames() {
    return {channelTable().name(),         contentTable().name(),
            epg_rows::groupTable().name(), epg_rows::detailTable().name(),
            epg_rows::eventTable().name(), kEpgGroupItemsTable,
            searchHistoryTable().name(),   unifiedRankingsCacheTable().name()};
}

void createRecordTables(SQLite::Database& db) {
    // The tables of the first schema version held only their ids, so they are made anew.
    for (const char* table :
         {"channel", "content", "video_epg_info_entity_group", "video_epg_info_entity",
          "video_epg_base_prop_entity", "search_history", "unified_rankings_cache"}) {
        // Dropping a table takes its rows and its indexes with it, which frees the index names for
        // the statements below.
        db.exec(std::string("DROP TABLE IF EXISTS ") + table);
    }
    for (const std::string& statement : recordTableStatements()) db.exec(statement);
}

// Adds a hash column beside each of the two long texts, fills it for the stored rows and builds
// the indexes. The existence checks on indexes and columns let it run on a table that already has
// some of them.
void addTextHashIndexes(SQLite::Database& db) {
    const std::string table = epg_rows::detailTable().name();
    const std::pair<const char*, const char*> texts[] = {
        {"dcDescriptionHalfWidth", "dcDescriptionHalfWidthHash"},
        {"aribLongDescriptionHalfWidth", "aribLongDescriptionHalfWidthHash"},
    };
    // The indexes over the texts go first, so that filling the new columns does not keep
    // them up to date on the way.
    for (const auto& [text, hash] : texts) {
        db.exec("DROP INDEX IF EXISTS " + table + "_" + text);
    }
    std::string fill;
    std::string where;
    for (const auto& [text, hash] : texts) {
        // SQLite's ADD COLUMN has no IF NOT EXISTS form and fails on a column that is there. In
        // existing rows a new column starts as NULL.
        if (!hasColumn(db, table, hash)) {
            db.exec("ALTER TABLE " + table + " ADD COLUMN " + hash + " " +
                    sql_type::kNullableInteger);
        }
        // Both columns are filled in one pass over the table: the parts join into "SET aHash =
        // f(a), bHash = f(b) WHERE a IS NOT NULL OR b IS NOT NULL". Rows with neither text are
        // skipped, and a row with just one gets NULL for the other, because the function passes
        // NULL through.
        fill +=
            std::string(fill.empty() ? "" : ", ") + hash + " = " + kHashFunction + "(" + text + ")";
        where += std::string(where.empty() ? "" : " OR ") + text + " IS NOT NULL";
    }
    // A function of this connection only, and only for this statement: the file needs
    // nothing of it to be read, by this app or by any other SQLite.
    sqlite3* handle = db.getHandle();
    // Has to be registered before the UPDATE is prepared, or SQLite rejects the statement for an
    // unknown function.
    if (sqlite3_create_function(handle, kHashFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, foldedHashFunction, nullptr, nullptr) != SQLITE_OK) {
        throw SQLite::Exception(handle);
    }
    try {
        db.exec("UPDATE " + table + " SET " + fill + " WHERE " + where);
    } catch (...) {
        // Registering the same name and argument count with null callbacks removes the function.
        // It is done here as well as on the normal path, so that a failed UPDATE does not leave it
        // on the connection.
        sqlite3_create_function(handle, kHashFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                nullptr);
        throw;
    }
    sqlite3_create_function(handle, kHashFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                            nullptr);
    // Built after the fill, so each new hash index is made once over finished values instead of
    // being updated row by row.
    for (const std::string& index : epg_rows::detailTable().createIndexes(true)) db.exec(index);
}

void addEventServiceIndex(SQLite::Database& db) {
    // Asks for every index of the event table; those that exist already are passed over.
    for (const std::string& index : epg_rows::eventTable().createIndexes(true)) db.exec(index);
}

RepairReport ensureRecordTables(SQLite::Database& db) {
    RepairReport report;
    // IF NOT EXISTS does not tell whether anything was created, so the report comes from comparing
    // the names before and after.
    const std::set<std::string> tablesBefore = namesOf(db, "table");
    const std::set<std::string> indexesBefore = namesOf(db, "index");
    for (const std::string& statement : recordTableStatements(true)) {
        try {
            db.exec(statement);
        } catch (const SQLite::Exception& e) {
            // A unique index that the rows no longer allow: the rows are the user's cache
            // and stay; the app reads and writes them without the index, as before.
            if (!startsWith(statement, "CREATE UNIQUE INDEX") ||
                (e.getErrorCode() & 0xFF) != SQLITE_CONSTRAINT) {
                // Anything but a constraint failure on a unique index goes to the caller. The mask
                // reduces an extended result code to its primary one: SQLITE_CONSTRAINT_UNIQUE is
                // 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
                throw;
            }
            Logger::e(QStringLiteral("database index cannot be rebuilt over the stored rows: ") +
                          QString::fromUtf8(e.what()) + QStringLiteral(" (") +
                          QString::fromStdString(statement) + QLatin1Char(')'),
                      kCategory);
        }
    }
    for (const std::string& table : namesOf(db, "table")) {
        if (!tablesBefore.count(table)) report.tablesCreated.push_back(table);
    }
    for (const std::string& index : namesOf(db, "index")) {
        // A recreated table can bring automatic "sqlite_" indexes with it; they are part of the
        // table and not reported on their own.
        if (!indexesBefore.count(index) && !startsWith(index, "sqlite_"))
            report.indexesCreated.push_back(index);
    }

    // Rows that pointed into a table that was gone would point at whatever reuses those ids
    // now: do for them what the link does when its target is deleted.
    const std::set<std::string> recreated(report.tablesCreated.begin(), report.tablesCreated.end());
    if (recreated.empty()) return report;
    for (const std::string& table : recordTableNames()) {
        // A table that was itself just recreated has no rows, so it has no links to clear.
        if (recreated.count(table)) continue;
        // The column names are quoted because table, from and to are SQL keywords.
        SQLite::Statement keys(
            db, "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?)");
        keys.bind(1, table);
        while (keys.executeStep()) {
            const std::string parent = keys.getColumn(0).getString();
            if (!recreated.count(parent)) continue;
            const std::string from = keys.getColumn(1).getString();
            // The target column is NULL when the key was declared without one and so means the
            // parent's primary key, taken here to be "id".
            const std::string to =
                keys.getColumn(2).isNull() ? std::string("id") : keys.getColumn(2).getString();
            const std::string onDelete = keys.getColumn(3).getString();
            // The parent is new and empty, so NOT IN holds for every link that is set. If
            // video_epg_info_entity_group was recreated, each group_id in the link table matches,
            // and the CASCADE branch empties that table.
            const std::string dangling = from + " IS NOT NULL AND " + from + " NOT IN (SELECT " +
                                         to + " FROM " + parent + ")";
            if (onDelete == "CASCADE") {
                db.exec("DELETE FROM " + table + " WHERE " + dangling);
            } else if (onDelete == "SET NULL") {
                // The row stays and loses only its link. Keys with another delete action are left
                // as they are.
                db.exec("UPDATE " + table + " SET " + from + " = NULL WHERE " + dangling);
            }
        }
    }
    return report;
}

}  // namespace korvane::store::schema
