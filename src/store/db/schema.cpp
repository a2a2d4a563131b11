#include "store/db/schema.h"

#include "store/channels/channel.h"
#include "store/db/column_table.h"
#include "store/db/search_history.h"
#include "store/db/unified_rankings_cache.h"
#include "store/guide/epg_rows.h"
#include "store/recordings/content.h"

namespace korvane::store::schema {

namespace {

template <typename Record>
void appendTable(std::vector<std::string>& out, const ColumnTable<Record>& table) {
    out.push_back(table.createTable());
    for (auto& index : table.createIndexes()) out.push_back(std::move(index));
}

// The to-many link `items` of a group. A row goes with either end.
const char* const kGroupItemsTable = R"SQL(CREATE TABLE video_epg_info_entity_group_items (
    group_id INTEGER NOT NULL REFERENCES video_epg_info_entity_group (id) ON DELETE CASCADE,
    entity_id INTEGER NOT NULL REFERENCES video_epg_info_entity (id) ON DELETE CASCADE,
    PRIMARY KEY (group_id, entity_id)
) WITHOUT ROWID)SQL";
const char* const kGroupItemsIndex =
    "CREATE INDEX video_epg_info_entity_group_items_entity ON video_epg_info_entity_group_items (entity_id)";

}  // namespace

std::vector<std::string> recordTableStatements() {
    std::vector<std::string> out;
    appendTable(out, channelTable());
    appendTable(out, contentTable());
    appendTable(out, epg_rows::groupTable());
    appendTable(out, epg_rows::detailTable());
    appendTable(out, epg_rows::eventTable());
    out.emplace_back(kGroupItemsTable);
    out.emplace_back(kGroupItemsIndex);
    appendTable(out, searchHistoryTable());
    appendTable(out, unifiedRankingsCacheTable());
    return out;
}

void createRecordTables(SQLite::Database& db) {
    // The tables of the first schema version held only their ids, so they are made anew.
    for (const char* table : {"channel", "content", "video_epg_info_entity_group", "video_epg_info_entity",
                              "video_epg_base_prop_entity", "search_history", "unified_rankings_cache"}) {
        db.exec(std::string("DROP TABLE IF EXISTS ") + table);
    }
    for (const std::string& statement : recordTableStatements()) db.exec(statement);
}

}  // namespace korvane::store::schema
