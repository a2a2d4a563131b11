#include "store/db/schema.h"

namespace korvane::store::schema {

namespace {

const char* const kRecordTables = R"SQL(
DROP TABLE IF EXISTS channel;
DROP TABLE IF EXISTS content;
DROP TABLE IF EXISTS video_epg_info_entity_group;
DROP TABLE IF EXISTS video_epg_info_entity;
DROP TABLE IF EXISTS video_epg_base_prop_entity;
DROP TABLE IF EXISTS search_history;
DROP TABLE IF EXISTS unified_rankings_cache;

CREATE TABLE channel (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    krRemoteProhibit INTEGER NOT NULL DEFAULT 0,
    branch_number INTEGER NOT NULL DEFAULT 0,
    broadcaster_id INTEGER NOT NULL DEFAULT 0,
    channel_id TEXT NOT NULL DEFAULT '',
    channel_name TEXT NOT NULL DEFAULT '',
    channel_nameHalfWidth TEXT NOT NULL DEFAULT '',
    dc_descriptionHalfWidth TEXT NOT NULL DEFAULT '',
    end_time INTEGER NOT NULL DEFAULT 0,
    epg_base_dc_description TEXT NOT NULL DEFAULT '',
    epg_base_referEventId INTEGER NOT NULL DEFAULT 0,
    epg_base_referServiceId INTEGER NOT NULL DEFAULT 0,
    genreMain INTEGER NOT NULL DEFAULT 0,
    genreSub INTEGER NOT NULL DEFAULT 0,
    key TEXT NOT NULL DEFAULT '',
    network_id INTEGER NOT NULL DEFAULT 0,
    origin_epgBase_dc_description TEXT NOT NULL DEFAULT '',
    origin_epgBase_referEventId INTEGER NOT NULL DEFAULT 0,
    origin_epgBase_referServiceId INTEGER NOT NULL DEFAULT 0,
    origin_title TEXT NOT NULL DEFAULT '',
    referServiceId INTEGER NOT NULL DEFAULT 0,
    service_id INTEGER NOT NULL DEFAULT 0,
    source INTEGER NOT NULL DEFAULT 1,
    start_month INTEGER NOT NULL DEFAULT 1,
    start_time INTEGER NOT NULL DEFAULT 0,
    start_weekday INTEGER NOT NULL DEFAULT 4,
    start_year INTEGER NOT NULL DEFAULT 1970,
    target_uri TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    titleHalfWidth TEXT NOT NULL DEFAULT '',
    ts_id INTEGER NOT NULL DEFAULT 0
);
-- One record per key; channels without a live resource share the empty key and are told
-- apart by their ids instead.
CREATE UNIQUE INDEX channel_identity ON channel (
    key,
    (CASE WHEN key = '' THEN network_id ELSE 0 END),
    (CASE WHEN key = '' THEN ts_id ELSE 0 END),
    (CASE WHEN key = '' THEN service_id ELSE 0 END));
CREATE INDEX channel_genreMain ON channel (genreMain);
CREATE INDEX channel_genreSub ON channel (genreSub);
CREATE INDEX channel_start_weekday ON channel (start_weekday);
CREATE INDEX channel_start_year ON channel (start_year);
CREATE INDEX channel_start_month ON channel (start_month);
CREATE INDEX channel_network_id ON channel (network_id);
CREATE INDEX channel_service_id ON channel (service_id);
CREATE INDEX channel_ts_id ON channel (ts_id);
CREATE INDEX channel_referServiceId ON channel (referServiceId);
CREATE INDEX channel_channel_nameHalfWidth ON channel (channel_nameHalfWidth COLLATE NOCASE);
CREATE INDEX channel_titleHalfWidth ON channel (titleHalfWidth COLLATE NOCASE);
CREATE INDEX channel_dc_descriptionHalfWidth ON channel (dc_descriptionHalfWidth COLLATE NOCASE);

CREATE TABLE content (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    broadcaster_id INTEGER NOT NULL DEFAULT 0,
    channel_id TEXT NOT NULL DEFAULT '',
    channel_name TEXT NOT NULL DEFAULT '',
    channel_nameHalfWidth TEXT NOT NULL DEFAULT '',
    dc_descriptionHalfWidth TEXT NOT NULL DEFAULT '',
    end_time INTEGER NOT NULL DEFAULT 0,
    epg_base_arib_long_description TEXT NOT NULL DEFAULT '[]',
    epg_base_dc_description TEXT NOT NULL DEFAULT '',
    event_id INTEGER NOT NULL DEFAULT 0,
    genreMain INTEGER NOT NULL DEFAULT 0,
    genreSub INTEGER NOT NULL DEFAULT 0,
    key TEXT NOT NULL DEFAULT '',
    network_id INTEGER NOT NULL DEFAULT 0,
    resume_position INTEGER NOT NULL DEFAULT 0,
    service_id INTEGER NOT NULL DEFAULT 0,
    source INTEGER NOT NULL DEFAULT 0,
    start_month INTEGER NOT NULL DEFAULT 1,
    start_time INTEGER NOT NULL DEFAULT 0,
    start_weekday INTEGER NOT NULL DEFAULT 4,
    start_year INTEGER NOT NULL DEFAULT 1970,
    target_duration INTEGER NOT NULL DEFAULT 0,
    target_uri TEXT NOT NULL DEFAULT '',
    thumbnail_asset TEXT NOT NULL DEFAULT '',
    thumbnail_img TEXT NOT NULL DEFAULT '',
    thumbnailValid INTEGER NOT NULL DEFAULT 0,
    title TEXT NOT NULL DEFAULT '',
    titleHalfWidth TEXT NOT NULL DEFAULT '',
    ts_id INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX content_key ON content (key);
CREATE INDEX content_genreMain ON content (genreMain);
CREATE INDEX content_genreSub ON content (genreSub);
CREATE INDEX content_start_time ON content (start_time);
CREATE INDEX content_start_weekday ON content (start_weekday);
CREATE INDEX content_start_year ON content (start_year);
CREATE INDEX content_start_month ON content (start_month);
CREATE INDEX content_network_id ON content (network_id);
CREATE INDEX content_service_id ON content (service_id);
CREATE INDEX content_ts_id ON content (ts_id);
CREATE INDEX content_channel_nameHalfWidth ON content (channel_nameHalfWidth COLLATE NOCASE);
CREATE INDEX content_titleHalfWidth ON content (titleHalfWidth COLLATE NOCASE);
CREATE INDEX content_dc_descriptionHalfWidth ON content (dc_descriptionHalfWidth COLLATE NOCASE);

CREATE TABLE video_epg_info_entity_group (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    chIndex TEXT NOT NULL DEFAULT ''
);
-- Unique without replace: a second group under a stored key is refused.
CREATE UNIQUE INDEX video_epg_info_entity_group_chIndex ON video_epg_info_entity_group (chIndex);

CREATE TABLE video_epg_base_prop_entity (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    aribAudioComponent TEXT NOT NULL DEFAULT '[]',
    aribCaProgramInfo INTEGER NOT NULL DEFAULT 0,
    aribCaProgramInfoAvailable INTEGER NOT NULL DEFAULT 0,
    aribCaProgramInfoPrice INTEGER NOT NULL DEFAULT 0,
    aribCaptionInfo INTEGER NOT NULL DEFAULT 0,
    aribCopyControlInfo TEXT,
    aribDataProgramInfo INTEGER NOT NULL DEFAULT 0,
    aribDataProgramInfoSync INTEGER NOT NULL DEFAULT 0,
    aribLongDescriptionHalfWidth TEXT,
    aribLongDescriptions TEXT,
    aribMultiEsInfo INTEGER NOT NULL DEFAULT 0,
    aribVideoComponentType TEXT NOT NULL DEFAULT '[]',
    dcDescription TEXT,
    dcDescriptionHalfWidth TEXT,
    endtimeUnknown INTEGER NOT NULL DEFAULT 0,
    foundShared INTEGER NOT NULL DEFAULT 0,
    isValidData INTEGER NOT NULL DEFAULT 0,
    originalLongDescription TEXT,
    rating INTEGER NOT NULL DEFAULT 0,
    referEventId INTEGER NOT NULL DEFAULT 0,
    referServiceId INTEGER NOT NULL DEFAULT 0,
    scheduledEndTime INTEGER,
    scheduledStartTime INTEGER,
    start_month INTEGER NOT NULL DEFAULT 0,
    start_weekday INTEGER NOT NULL DEFAULT 0,
    start_year INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX video_epg_base_prop_entity_referServiceId ON video_epg_base_prop_entity (referServiceId);
CREATE INDEX video_epg_base_prop_entity_dcDescriptionHalfWidth
    ON video_epg_base_prop_entity (dcDescriptionHalfWidth COLLATE NOCASE);
CREATE INDEX video_epg_base_prop_entity_aribLongDescriptionHalfWidth
    ON video_epg_base_prop_entity (aribLongDescriptionHalfWidth COLLATE NOCASE);
CREATE INDEX video_epg_base_prop_entity_start_weekday ON video_epg_base_prop_entity (start_weekday);
CREATE INDEX video_epg_base_prop_entity_start_year ON video_epg_base_prop_entity (start_year);
CREATE INDEX video_epg_base_prop_entity_start_month ON video_epg_base_prop_entity (start_month);

CREATE TABLE video_epg_info_entity (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    krTsNameHalfWidth TEXT,
    eventId INTEGER NOT NULL DEFAULT 0,
    genreMain INTEGER NOT NULL DEFAULT 0,
    genreSub INTEGER NOT NULL DEFAULT 0,
    scheduledEndTimeCache INTEGER,
    scheduledStartTimeCache INTEGER,
    stream_krEpg TEXT,
    stream_krFollowingEventId INTEGER NOT NULL DEFAULT 0,
    stream_krGenreCode INTEGER NOT NULL DEFAULT 0,
    stream_krNetworkId INTEGER NOT NULL DEFAULT 0,
    stream_krPresentEventId INTEGER NOT NULL DEFAULT 0,
    stream_krServiceId INTEGER NOT NULL DEFAULT 0,
    stream_krServiceType INTEGER NOT NULL DEFAULT 0,
    stream_krTsId INTEGER NOT NULL DEFAULT 0,
    stream_krTsName TEXT,
    title TEXT,
    titleHalfWidth TEXT,
    waveType INTEGER NOT NULL DEFAULT 0,
    -- The to-one link `epgBase`.
    epg_base_id INTEGER REFERENCES video_epg_base_prop_entity (id) ON DELETE SET NULL
);
CREATE INDEX video_epg_info_entity_titleHalfWidth ON video_epg_info_entity (titleHalfWidth COLLATE NOCASE);
CREATE INDEX video_epg_info_entity_krTsNameHalfWidth ON video_epg_info_entity (krTsNameHalfWidth COLLATE NOCASE);
CREATE INDEX video_epg_info_entity_genreMain ON video_epg_info_entity (genreMain);
CREATE INDEX video_epg_info_entity_genreSub ON video_epg_info_entity (genreSub);
CREATE INDEX video_epg_info_entity_scheduledStartTimeCache ON video_epg_info_entity (scheduledStartTimeCache);
CREATE INDEX video_epg_info_entity_scheduledEndTimeCache ON video_epg_info_entity (scheduledEndTimeCache);
CREATE INDEX video_epg_info_entity_epg_base_id ON video_epg_info_entity (epg_base_id);

-- The to-many link `items` of a group. A row goes with either end.
CREATE TABLE video_epg_info_entity_group_items (
    group_id INTEGER NOT NULL REFERENCES video_epg_info_entity_group (id) ON DELETE CASCADE,
    entity_id INTEGER NOT NULL REFERENCES video_epg_info_entity (id) ON DELETE CASCADE,
    PRIMARY KEY (group_id, entity_id)
) WITHOUT ROWID;
CREATE INDEX video_epg_info_entity_group_items_entity ON video_epg_info_entity_group_items (entity_id);

CREATE TABLE search_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    keyword TEXT NOT NULL DEFAULT '',
    timestamp INTEGER
);
CREATE INDEX search_history_timestamp ON search_history (timestamp);

CREATE TABLE unified_rankings_cache (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    broadcastType TEXT NOT NULL DEFAULT '',
    jsonData TEXT NOT NULL DEFAULT '',
    timestamp INTEGER
);
)SQL";

}  // namespace

void createRecordTables(SQLite::Database& db) { db.exec(kRecordTables); }

}  // namespace korvane::store::schema
