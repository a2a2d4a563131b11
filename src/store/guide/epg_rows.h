#pragma once

// Row forms of the guide records, shared by the reader and the writer of the guide.

#include "store/guide/epg_info.h"

#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>

namespace korvane::store {

template <typename Record>
class ColumnTable;
}  // namespace korvane::store

namespace korvane::store::epg_rows {

// The stored columns of the guide's records (store/db/column_table.h), with the indexes of
// their tables.
[[nodiscard]] const ColumnTable<VideoEPGInfoEntity>& eventTable();
[[nodiscard]] const ColumnTable<VideoEPGBasePropEntity>& detailTable();
[[nodiscard]] const ColumnTable<VideoEPGInfoEntityGroup>& groupTable();

// "e.id, e.krTsNameHalfWidth, ..., e.epg_base_id": the event columns in read order.
[[nodiscard]] const std::string& eventSelect();
// "b.id, b.aribAudioComponent, ...": the detail columns in read order.
[[nodiscard]] const std::string& detailSelect();
// The number of columns in eventSelect.
[[nodiscard]] int eventSelectCount();

[[nodiscard]] const std::string& insertEvent();   // the columns, the last the epgBase id
[[nodiscard]] const std::string& insertDetail();  // the columns

// Reads an event from `first` on; eventSelectCount() columns.
[[nodiscard]] VideoEPGInfoEntity readEvent(SQLite::Statement& q, int first = 0);
// Reads a detail from `first` on; an all-null row (no linked detail) gives none.
[[nodiscard]] std::optional<VideoEPGBasePropEntity> readDetail(SQLite::Statement& q, int first);

void bindEvent(SQLite::Statement& q, const VideoEPGInfoEntity& e, std::optional<qint64> detailId);
void bindDetail(SQLite::Statement& q, const VideoEPGBasePropEntity& d);

}  // namespace korvane::store::epg_rows
