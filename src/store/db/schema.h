#pragma once

#include <SQLiteCpp/Database.h>

namespace korvane::store::schema {

// Schema step 2: the record columns, links and indexes of the seven collections. The
// tables of step 1 held only their ids and no data yet, so this step recreates them.
//
// Stored forms: texts as UTF-8; instants as microseconds since the epoch (UTC), null when
// absent; truth values as 0 and 1; lists as JSON arrays; embedded objects as columns
// prefixed with the property's name.
void createRecordTables(SQLite::Database& db);

// Link tables, emptied before the collections by the app reset.
inline constexpr const char* kEpgGroupItemsTable = "video_epg_info_entity_group_items";

}  // namespace korvane::store::schema
