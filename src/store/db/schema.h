#pragma once

#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

namespace korvane::store::schema {

// The statements that make the record tables, their links and their indexes, each record
// table from its column table (store/db/column_table.h).
//
// Stored forms: texts as UTF-8; instants as microseconds since the epoch (UTC), null when
// absent; truth values as 0 and 1; lists as JSON arrays; embedded objects as columns
// prefixed with the property's name.
//
// The schema of a stored file must not change under it: a column added to a column table
// needs a migration of its own, and the schema test compares these statements with the
// schema that version 2 of the database has always had.
// With `ifNotExists` each statement leaves an existing table or index of its name alone.
[[nodiscard]] std::vector<std::string> recordTableStatements(bool ifNotExists = false);

// The record tables and link tables of the current schema.
[[nodiscard]] std::vector<std::string> recordTableNames();

// Schema version 2: the record columns, links and indexes of the seven collections. The
// tables of version 1 held only their ids and no data yet, so this migration drops and
// recreates them.
void createRecordTables(SQLite::Database& db);

// Schema version 3: the two case-insensitive indexes over the guide details' long texts
// (`dcDescriptionHalfWidth`, `aribLongDescriptionHalfWidth`) become hash indexes. Each text
// gets an integer column with its foldedTextHash, filled here for the stored rows, an index
// over it replaces the index over the text, and every stored value stays as it was. A
// step that finds a column or index of version 3 already there (a file that version 2 made
// from this app's column tables) leaves it alone.
void addTextHashIndexes(SQLite::Database& db);
// Adds the guide events' index over their service id (the programme on air of a channel is
// found by it, a row at a time as a result list scrolls).
void addEventServiceIndex(SQLite::Database& db);

// What ensureRecordTables had to make again.
struct RepairReport {
    std::vector<std::string> tablesCreated;
    std::vector<std::string> indexesCreated;
    [[nodiscard]] bool empty() const { return tablesCreated.empty() && indexesCreated.empty(); }
};

// Makes every table and index of the current schema that the file lacks (a file that was
// edited by hand, or half restored from a copy), and leaves whatever is there untouched:
// safe to run on every open. Links that pointed into a table that had to be made again are
// treated as if their target had been deleted. A unique index that the stored rows no
// longer allow is logged and left out, so that no row is lost.
RepairReport ensureRecordTables(SQLite::Database& db);

// Link tables, emptied before the collections by the app reset.
inline constexpr const char* kEpgGroupItemsTable = "video_epg_info_entity_group_items";

}  // namespace korvane::store::schema
