#pragma once

// Row forms of the guide records, shared by the reader and the writer of the guide.

#include "store/guide/epg_info.h"

#include <SQLiteCpp/Statement.h>

namespace korvane::store::epg_rows {

// "e.id, e.krTsNameHalfWidth, ..., e.epg_base_id": the event columns in read order.
extern const char* const kEventSelect;
// "b.id, b.aribAudioComponent, ...": the detail columns in read order.
extern const char* const kDetailSelect;
inline constexpr int kEventSelectCount = 20;

extern const char* const kInsertEvent;   // 19 parameters, the last the epgBase id
extern const char* const kInsertDetail;  // 26 parameters

// Reads an event from `first` on; `kEventSelectCount` columns.
[[nodiscard]] VideoEPGInfoEntity readEvent(SQLite::Statement& q, int first = 0);
// Reads a detail from `first` on; an all-null row (no linked detail) gives none.
[[nodiscard]] std::optional<VideoEPGBasePropEntity> readDetail(SQLite::Statement& q, int first);

void bindEvent(SQLite::Statement& q, const VideoEPGInfoEntity& e, std::optional<qint64> detailId);
void bindDetail(SQLite::Statement& q, const VideoEPGBasePropEntity& d);

}  // namespace korvane::store::epg_rows
