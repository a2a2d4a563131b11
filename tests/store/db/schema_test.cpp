/*
 * Checks that files of older schema versions, and current files with tables or indexes missing,
 * end with the current schema when the service opens them, and which rows survive. The tests build
 * or damage a file in a fresh directory, let DatabaseService::initAt open it, then look at the
 * result through raw SQL and the collections. Schemas are compared as text: schemaOf describes a
 * database by name, and makeUpgradedVersionTwo gives the expected one from the frozen version 2
 * statements plus the later steps. The tests share one service instance, so each closes it before
 * pointing it at its own directory.
 */
#include "store/db/schema.h"
#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_rows.h"
#include "support/test_env.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

using namespace korvane;
using namespace korvane::store;

namespace {

TEST(SchemaTest, AVersionOneDatabaseMovesToTheRecordSchema) {
    DatabaseService::instance().closeForTests();
    const QString dir = test::freshDir("schema");
    {
        // A database as the first schema step left it.
        SQLite::Database old((dir + "/default.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The journal mode is kept in the file itself, so the service meets a file that is already
        // in WAL mode. The inner scope closes this connection before the service opens the same
        // path.
        old.exec("PRAGMA journal_mode=WAL");
        // The step is applied directly, outside the service, so the version number is written by
        // hand on the next line to mark the file as version 1.
        DatabaseService::migrations().front().apply(old);
        old.exec("PRAGMA user_version = 1");
        // This throws unless the first step made a channel table whose columns can all be left
        // out, so it also checks the starting point of the upgrade.
        old.exec("INSERT INTO channel DEFAULT VALUES");
    }
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    EXPECT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    EXPECT_GE(service.schemaVersion(), 2);
    // SQLite keeps this setting per connection, not in the file, and the ON DELETE rules of the
    // link columns do nothing without it. The check therefore has to run on the service's own
    // connection.
    EXPECT_EQ(service.database().execAndGet("PRAGMA foreign_keys").getInt(), 1);
    // The record columns and the link table are there.
    for (const char* column : {"channel_nameHalfWidth", "origin_title", "ts_id"}) {
        SQLite::Statement q(service.database(),
                            "SELECT count(*) FROM pragma_table_info('channel') WHERE name = ?");
        q.bind(1, column);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), 1) << column;
    }
    EXPECT_TRUE(service.database().tableExists("video_epg_info_entity_group_items"));
    {
        // A real insert through the collection shows that the columns it writes exist, which the
        // three names checked above do not prove. A positive result is the id of the new row.
        Channel c;
        c.key = "live/1";
        c.start_time = c.end_time = QDateTime::fromSecsSinceEpoch(0);
        EXPECT_GT(service.channels().put(c), 0);
    }
    service.closeForTests();
}

// The record tables exactly as schema version 2 has made them since it was first released,
// kept here as written then: stored files hold this schema, so what the column tables
// generate must stay equal to it.
const char* const kVersion2Schema = R"SQL(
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
CREATE INDEX video_epg_info_entity_stream_krServiceId ON video_epg_info_entity (stream_krServiceId);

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

// Comments gone, white space collapsed, no space inside parentheses: what SQLite keeps of
// a statement, told apart only by meaning.
std::string normalized(std::string sql) {
    // This has to run before white space is collapsed: a comment ends at its line break, and with
    // the breaks gone the pattern would swallow the rest of the statement.
    sql = std::regex_replace(sql, std::regex("--[^\n]*"), "");
    sql = std::regex_replace(sql, std::regex("\\s+"), " ");
    // White space is already down to single spaces here, so matching one space next to a
    // parenthesis is enough. Before the collapse, a line break and indent after the opening
    // parenthesis would not match.
    sql = std::regex_replace(sql, std::regex("\\( "), "(");
    sql = std::regex_replace(sql, std::regex(" \\)"), ")");
    // ALTER TABLE ADD COLUMN writes its column after a space.
    sql = std::regex_replace(sql, std::regex(" ,"), ",");
    while (!sql.empty() && (sql.back() == ' ' || sql.back() == ';')) sql.pop_back();
    while (!sql.empty() && sql.front() == ' ') sql.erase(0, 1);
    // For example, a statement "CREATE TABLE t (", a line break, "  id INTEGER", a line break and
    // ");" becomes "CREATE TABLE t (id INTEGER)". The last semicolon has to go because SQLite
    // keeps a statement without it. Text that is only comments and white space comes out empty.
    return sql;
}

// Every table and index of a database by name: its statement and what SQLite reads of it.
std::map<std::string, std::string> schemaOf(SQLite::Database& db) {
    // Tables and indexes share one set of names within a SQLite database, so the name alone is a
    // sufficient key.
    std::map<std::string, std::string> out;
    // The filter leaves out SQLite's own entries, such as sqlite_sequence, which appears as soon
    // as a table uses AUTOINCREMENT.
    SQLite::Statement q(db,
                        "SELECT type, name, tbl_name, sql FROM sqlite_master "
                        "WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
    while (q.executeStep()) {
        const std::string type = q.getColumn(0).getString();
        const std::string name = q.getColumn(1).getString();
        std::string entry = type + " on " + q.getColumn(2).getString() + ": " +
                            normalized(q.getColumn(3).getString());
        // Whatever is not a table is read as an index. The table form gives position, type, null
        // rule, default and primary key, so column order counts as part of the schema. The index
        // form gives sort direction and collation, so an index that lost its NOCASE differs here
        // too.
        const char* pragma =
            type == "table"
                ? "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?)"
                : "SELECT seqno, cid, name, \"desc\", coll, \"key\" FROM pragma_index_xinfo(?)";
        SQLite::Statement info(db, pragma);
        info.bind(1, name);
        while (info.executeStep()) {
            entry += "\n ";
            // A column without a default reads as empty text, while a default of '' comes back
            // with its quotes, so the two stay distinct. Expressions inside an index, as in
            // channel_identity, have no column name here and are compared through the statement
            // text above.
            for (int i = 0; i < info.getColumnCount(); ++i)
                entry += " " + info.getColumn(i).getString();
        }
        if (type == "table") {
            // Foreign keys belong to tables only. Their update and delete actions are listed
            // because they decide what happens to linked rows: a link that cleared its column and
            // one that removed the row would otherwise differ in the statement text alone.
            SQLite::Statement keys(db,
                                   "SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM "
                                   "pragma_foreign_key_list(?)");
            keys.bind(1, name);
            while (keys.executeStep()) {
                entry += "\n  references";
                for (int i = 0; i < keys.getColumnCount(); ++i)
                    entry += " " + keys.getColumn(i).getString();
            }
        }
        out[name] = entry;
    }
    return out;
}

// The schema of a file that version 2 made and every later step then brought up to date.
void makeUpgradedVersionTwo(SQLite::Database& db) {
    // The first step comes first because the frozen text builds on its file: it drops the record
    // tables found there and makes them again. The result is the schema that a generated one is
    // measured against.
    DatabaseService::migrations().front().apply(db);
    // This takes the place of the registered version 2 step, which the loop below leaves out.
    // Running that step instead would compare the generated schema with itself, and a change in
    // the column tables would go unnoticed.
    db.exec(kVersion2Schema);
    for (const Migration& step : DatabaseService::migrations()) {
        // The steps run in the order of the list, so a later step can rely on the work of those
        // before it.
        if (step.version > 2) step.apply(db);
    }
}

// Compares in both directions. The size check gives a quick sign of trouble, the first loop finds
// names that are missing or described differently, and the last one finds names that only the
// actual schema has.
void expectSameSchema(const std::map<std::string, std::string>& expected,
                      const std::map<std::string, std::string>& actual) {
    EXPECT_EQ(expected.size(), actual.size());
    for (const auto& [name, entry] : expected) {
        const auto found = actual.find(name);
        // The iterator is read on the next line, so a missing name has to stop here. The assertion
        // leaves only this function, which is why the function returns void, and the calling test
        // goes on after it.
        ASSERT_NE(found, actual.end()) << name;
        EXPECT_EQ(found->second, entry) << name;
    }
    for (const auto& [name, entry] : actual) EXPECT_TRUE(expected.count(name)) << name;
}

// A new file and a file of version 2 upgraded by the later steps end with the same schema.
TEST(SchemaTest, TheColumnTablesMakeTheVersionTwoSchemaUpgraded) {
    DatabaseService::instance().closeForTests();
    const QString dir = test::freshDir("schema-v2");
    // This file lies beside the service's default.db under another name, so both databases can be
    // open at once and be compared directly.
    SQLite::Database frozen((dir + "/frozen.db").toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    makeUpgradedVersionTwo(frozen);

    auto& service = DatabaseService::instance();
    service.initAt(dir);
    // A file left at an older version would make the comparison below report many differences at
    // once, so the test stops here first.
    ASSERT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    expectSameSchema(schemaOf(frozen), schemaOf(service.database()));

    // Each generated statement is the one SQLite keeps.
    std::map<std::string, std::string> stored;
    {
        // Indexes that SQLite makes by itself have no statement, hence the null filter. The map
        // serves as a set: only its keys, the normalized statements, are used.
        SQLite::Statement q(service.database(),
                            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL");
        while (q.executeStep()) stored[normalized(q.getColumn(0).getString())] = "";
    }
    // The check goes one way. Statements that are stored but not generated, such as the one for
    // sqlite_sequence, do not fail it. A generated statement that SQLite holds in another form
    // does, even where both describe the same table.
    for (const std::string& statement : schema::recordTableStatements()) {
        EXPECT_TRUE(stored.count(normalized(statement))) << statement;
    }
    service.closeForTests();
}

// Every column of every row as text, by table, in id order.
std::map<std::string, std::vector<std::string>> rowsOf(SQLite::Database& db,
                                                       const std::vector<std::string>& tables,
                                                       const std::string& skipSuffix) {
    // A table without rows gets no entry, so two results are equal only if the same tables are
    // empty in both.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& table : tables) {
        std::string columns;
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        info.bind(1, table);
        while (info.executeStep()) {
            const std::string name = info.getColumn(0).getString();
            // The length check comes first so that the start position cannot wrap below zero for a
            // short name. The suffix must not be empty: it would match every column and leave the
            // SELECT below with nothing to select.
            if (name.size() >= skipSuffix.size() &&
                name.compare(name.size() - skipSuffix.size(), skipSuffix.size(), skipSuffix) == 0)
                continue;
            // For the columns id and key this builds quote(id) || '|' || quote(key). quote() turns
            // null into the word NULL and puts text in quotes, so null and empty text differ in
            // the result. Without it, a single null would make the whole joined row null.
            columns += (columns.empty() ? "quote(" : " || '|' || quote(") + name + ")";
        }
        // The sort is over the joined text, so an id of 10 comes before an id of 2. That does not
        // matter to a comparison as long as both sides are read by this function. Table names
        // cannot be bound, so the name is put into the statement itself.
        SQLite::Statement q(db, "SELECT " + columns + " FROM " + table + " ORDER BY 1");
        while (q.executeStep()) out[table].push_back(q.getColumn(0).getString());
    }
    return out;
}

// Fills a version 2 guide with every pairing of five texts, opens it with the service and compares
// the rows before and after. It then checks the hash columns that the upgrade added, the indexes
// that changed, and reading and writing through the guide code.
TEST(SchemaTest, AVersionTwoGuideMovesToHashIndexesWithEveryRowKept) {
    DatabaseService::instance().closeForTests();
    const QString dir = test::freshDir("schema-v2-guide");
    // The values cover null, empty, plain ASCII, full-width characters and a long text that ends
    // in a character outside the 16-bit range. Null and empty are both needed because only null
    // may go without a hash.
    const char* texts[] = {nullptr, "", "News ABC", "ニュース７ 天気予報",
                           "港町の一日。市場、漁船、商店街の手仕事を訪ねる。 Long Text 𠮷"};
    std::map<std::string, std::vector<std::string>> before;
    const std::vector<std::string> tables = schema::recordTableNames();
    {
        SQLite::Database old((dir + "/default.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("PRAGMA journal_mode=WAL");
        DatabaseService::migrations().front().apply(old);
        old.exec(kVersion2Schema);
        old.exec("PRAGMA user_version = 2");
        // The first row of a new table gets id 1, which the link inserts below use as the group
        // id.
        old.exec("INSERT INTO video_epg_info_entity_group (chIndex) VALUES ('16625_1')");
        SQLite::Statement detail(old,
                                 "INSERT INTO video_epg_base_prop_entity (dcDescription, "
                                 "dcDescriptionHalfWidth, aribLongDescriptionHalfWidth, "
                                 "referServiceId, scheduledStartTime) VALUES (?, ?, ?, ?, ?)");
        SQLite::Statement event(old,
                                "INSERT INTO video_epg_info_entity (title, titleHalfWidth, "
                                "epg_base_id) VALUES (?, ?, ?)");
        int n = 0;
        for (const char* dc : texts) {
            for (const char* arib : texts) {
                ++n;
                // A statement that has run must be reset before values can be bound to it again.
                // On the first pass the reset has nothing to undo.
                detail.reset();
                event.reset();
                // The bind call without a value stores null. It is needed for the first of the
                // texts, which is a null pointer.
                dc ? detail.bind(1, dc) : detail.bind(1);
                dc ? detail.bind(2, dc) : detail.bind(2);
                arib ? detail.bind(3, arib) : detail.bind(3);
                // The counter runs from 1 to 25 and equals 5 times the index of dc plus the index
                // of arib plus 1. Each detail thus has its own service id and start time, and a
                // row that was swapped or repeated would show.
                detail.bind(4, n);
                detail.bind(5, static_cast<int64_t>(n) * 1000000);
                detail.exec();
                event.bind(1, "番組 " + std::to_string(n));
                event.bind(2, "番組 " + std::to_string(n));
                // At this point the last inserted id is still the detail's. Once the event has
                // been inserted, the same call gives the event's id, which the link row needs, so
                // these steps cannot change places.
                event.bind(3, static_cast<int64_t>(old.getLastInsertRowid()));
                event.exec();
                old.exec(
                    "INSERT INTO video_epg_info_entity_group_items (group_id, entity_id) "
                    "VALUES (1, " +
                    std::to_string(old.getLastInsertRowid()) + ")");
            }
        }
        // Version 2 has no column ending in Hash, so nothing is skipped here. The same suffix is
        // passed so that the read after the upgrade, where such columns exist, gives rows of the
        // same shape.
        before = rowsOf(old, tables, "Hash");
    }
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    SQLite::Database& db = service.database();
    EXPECT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    EXPECT_EQ(rowsOf(db, tables, "Hash"), before);
    // Two empty results would also be equal, so the count proves that there were rows to compare:
    // five texts times five.
    EXPECT_EQ(before.at("video_epg_base_prop_entity").size(), 25u);

    // Each stored text has its hash, and an absent text none.
    const auto expectHashes = [](SQLite::Database& db) {
        SQLite::Statement q(db,
                            "SELECT id, dcDescriptionHalfWidth, dcDescriptionHalfWidthHash, "
                            "aribLongDescriptionHalfWidth, aribLongDescriptionHalfWidthHash FROM "
                            "video_epg_base_prop_entity");
        int rows = 0;
        while (q.executeStep()) {
            ++rows;
            // Columns 1 and 3 are the texts, and each has its hash in the column right after it.
            for (int text : {1, 3}) {
                const SQLite::Column t = q.getColumn(text);
                const SQLite::Column h = q.getColumn(text + 1);
                // Null text must have a null hash, while empty text takes the other branch and
                // must have a real one.
                if (t.isNull()) {
                    EXPECT_TRUE(h.isNull()) << q.getColumn(0).getInt64();
                } else {
                    EXPECT_FALSE(h.isNull()) << q.getColumn(0).getInt64();
                    // The length is passed along with the pointer, so the hash covers exactly the
                    // bytes that SQLite holds for the text.
                    EXPECT_EQ(h.getInt64(), foldedTextHash(std::string_view(
                                                t.getText(), static_cast<size_t>(t.getBytes()))))
                        << q.getColumn(0).getInt64();
                }
            }
        }
        // The count lets the caller see that rows were visited, since a loop over an empty table
        // would pass without checking anything.
        return rows;
    };
    EXPECT_EQ(expectHashes(db), 25);

    // The indexes over the texts are gone; a lookup by hash takes the new index.
    for (const char* gone : {"video_epg_base_prop_entity_dcDescriptionHalfWidth",
                             "video_epg_base_prop_entity_aribLongDescriptionHalfWidth"}) {
        // The name is looked up in the schema table, so 0 means that no index, or anything else,
        // still goes by it.
        SQLite::Statement q(db, "SELECT count(*) FROM sqlite_master WHERE name = ?");
        q.bind(1, gone);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), 0) << gone;
    }
    {
        SQLite::Statement plan(db,
                               "EXPLAIN QUERY PLAN SELECT id FROM video_epg_base_prop_entity "
                               "WHERE aribLongDescriptionHalfWidthHash = ?");
        // The plan is only explained, not run, so the bound value has no effect on the result.
        // What counts is the equality on the hash column.
        plan.bind(1, static_cast<int64_t>(foldedTextHash(std::string_view("news abc"))));
        ASSERT_TRUE(plan.executeStep());
        // Column 3 of the plan is its readable description, which names the index in use. A scan
        // of the whole table would not mention it.
        EXPECT_NE(plan.getColumn(3).getString().find(
                      "video_epg_base_prop_entity_aribLongDescriptionHalfWidthHash"),
                  std::string::npos)
            << plan.getColumn(3).getString();
    }
    {
        // Found case-insensitively, as the text index found it.
        SQLite::Statement q(db,
                            "SELECT count(*) FROM video_epg_base_prop_entity WHERE "
                            "dcDescriptionHalfWidthHash = ? AND dcDescriptionHalfWidth = ? "
                            "COLLATE NOCASE");
        // The hash is taken from UTF-16 text here, while the stored ones were compared with hashes
        // of UTF-8 bytes above. Both forms must give the same value for the same text, and letter
        // case must not change it, or this finds nothing.
        q.bind(1, static_cast<int64_t>(foldedTextHash(QStringView(u"NEWS abc"))));
        q.bind(2, "NEWS abc");
        ASSERT_TRUE(q.executeStep());
        // "News ABC" is one of the five dc texts and was stored once with each of the five arib
        // texts, which makes five rows. The text is compared along with the hash because different
        // texts can share a hash.
        EXPECT_EQ(q.getColumn(0).getInt(), 5);
    }

    // The guide reads back as it was written, and a detail written now gets its hashes.
    EpgCollection epg(db);
    ASSERT_EQ(epg.eventCount(), 25);
    const auto group = epg.getByChIndex(QStringLiteral("16625_1"));
    ASSERT_TRUE(group.has_value());
    // The details are asked for explicitly, since the checks below read epgBase of an item.
    const auto items = epg.items(group->id, LoadEpgBase::yes);
    ASSERT_EQ(items.size(), 25u);
    // Index 7 is the eighth pair, n = 8, which is 5 times 1 plus 2 plus 1: dc is the empty text
    // and arib is "News ABC". This relies on the items coming back in the order they were
    // inserted.
    ASSERT_TRUE(items[7].epgBase.has_value());
    EXPECT_EQ(items[7].epgBase->dcDescriptionHalfWidth, QStringLiteral(""));
    EXPECT_EQ(items[7].epgBase->aribLongDescriptionHalfWidth, QStringLiteral("News ABC"));
    VideoEPGBasePropEntity d;
    d.dcDescriptionHalfWidth = QStringLiteral("Ａ new One");
    d.aribLongDescriptionHalfWidth = QString::fromUtf8("𠮷野家 ABC");
    {
        // The statement has its own scope, so it is finalized before the service closes the file
        // further down.
        SQLite::Statement insert(db, epg_rows::insertDetail());
        epg_rows::bindDetail(insert, d);
        insert.exec();
    }
    // The count is the 25 upgraded rows plus this one. The hashes of all rows are checked again,
    // so the insert path must compute them just as the upgrade did.
    EXPECT_EQ(expectHashes(db), 26);

    // Opened again, the file is left as it is.
    service.closeForTests();
    // The database is asked for again after this, as db and epg were taken from the opening that
    // has just ended. A count of 26 shows that the second open neither lost nor repeated a row.
    service.initAt(dir);
    EXPECT_EQ(DatabaseService::instance().schemaVersion(), DatabaseService::currentSchemaVersion());
    EXPECT_EQ(expectHashes(service.database()), 26);
    service.closeForTests();
}

// Here the version 2 file has no rows. The test is about use after the upgrade: a channel and a
// search keyword are written and read back through the service, so the upgraded tables must fit
// what its code expects.
TEST(SchemaTest, AFileMadeByVersionTwoOpensAndTakesRecords) {
    DatabaseService::instance().closeForTests();
    const QString dir = test::freshDir("schema-v2-file");
    {
        SQLite::Database old((dir + "/default.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("PRAGMA journal_mode=WAL");
        DatabaseService::migrations().front().apply(old);
        old.exec(kVersion2Schema);
        old.exec("PRAGMA user_version = 2");
    }
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    EXPECT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    Channel c;
    c.key = "live/1";
    c.title = QStringLiteral("番組");
    c.start_time = c.end_time = QDateTime::fromSecsSinceEpoch(0);
    EXPECT_GT(service.channels().put(c), 0);
    // The size is asserted because front() on an empty list is undefined.
    ASSERT_EQ(service.channels().all().size(), 1u);
    EXPECT_EQ(service.channels().all().front().title, c.title);
    service.addSearchKeyword(QStringLiteral("ニュース"));
    ASSERT_EQ(service.fetchSearchHistory().size(), 1u);
    EXPECT_EQ(service.fetchSearchHistory().front().keyword, QStringLiteral("ニュース"));
    service.closeForTests();
}

// A file of version three lacks the events' service index: the upgrade adds it, and the
// on-air lookup by service takes it.
TEST(SchemaTest, AFileOfVersionThreeGetsTheEventServiceIndex) {
    DatabaseService::instance().closeForTests();
    const QString dir = test::freshDir("schema-v3-file");
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    // Only this index and the version number are changed, and the rest stays as the current
    // version made it. A step that runs above version 3 therefore has to cope with finding its
    // other work already done.
    service.database().exec("DROP INDEX video_epg_info_entity_stream_krServiceId");
    service.database().exec("PRAGMA user_version = 3");
    service.closeForTests();
    service.initAt(dir);
    EXPECT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    // The text is kept outside the inner scope so that it can be checked after the file is closed.
    // It stays empty if the plan gives no row, and the search at the end then fails.
    std::string detail;
    {
        // The statement is finalized before the file closes.
        SQLite::Statement plan(service.database(),
                               "EXPLAIN QUERY PLAN SELECT id FROM video_epg_info_entity "
                               "WHERE stream_krServiceId = ?");
        // The table is empty and the query is only explained, so any number would do here.
        plan.bind(1, static_cast<int64_t>(1024));
        if (plan.executeStep()) detail = plan.getColumn(3).getString();
    }
    service.closeForTests();
    EXPECT_NE(detail.find("video_epg_info_entity_stream_krServiceId"), std::string::npos) << detail;
}

// A file of the current version with a row in every collection and link.
class IncompleteSchemaTest : public ::testing::Test {
  protected:
    // Gives each record table exactly one row, which the tests count on when they compare with 1.
    // The file is closed at the end, so that edit can change it and the test's own initAt meets
    // the change.
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        dir = test::freshDir("schema-incomplete");
        auto& service = DatabaseService::instance();
        service.initAt(dir);
        Channel c;
        c.key = "live/1";
        c.title = QStringLiteral("番組");
        c.start_time = c.end_time = QDateTime::fromSecsSinceEpoch(0);
        // A fatal failure in SetUp keeps the test body from running on a half-filled file.
        ASSERT_GT(service.channels().put(c), 0);
        service.addSearchKeyword(QStringLiteral("ニュース"));
        auto& db = service.database();
        db.exec("INSERT INTO content (key) VALUES ('rec/1')");
        db.exec("INSERT INTO video_epg_info_entity_group (chIndex) VALUES ('16625_1')");
        // Details, events and groups each get id 1 as the first row of a new table, and the next
        // two inserts refer to these ids. With foreign keys enforced, the rows linked to have to
        // exist before the rows that link.
        db.exec("INSERT INTO video_epg_base_prop_entity (referServiceId) VALUES (7)");
        db.exec("INSERT INTO video_epg_info_entity (title, epg_base_id) VALUES ('t', 1)");
        db.exec(
            "INSERT INTO video_epg_info_entity_group_items (group_id, entity_id) VALUES (1, 1)");
        db.exec("INSERT INTO unified_rankings_cache (broadcastType, jsonData) VALUES ('bs', '{}')");
        service.closeForTests();
    }
    // Runs even when an assertion has cut the test short, so the next test does not start with
    // this file still open.
    void TearDown() override { DatabaseService::instance().closeForTests(); }
    // Changes the closed file behind the service's back.
    void edit(const char* sql) {
        // Without the create flag a wrong path throws, where it would otherwise make an empty
        // database and leave the real file unchanged. The version number is left alone, so the
        // service cannot tell from it that something is missing.
        SQLite::Database raw((dir + "/default.db").toStdString(), SQLite::OPEN_READWRITE);
        raw.exec(sql);
    }
    // Takes its tables from recordTableNames, which includes the link table. The service must be
    // open, and a table that is still missing makes the query throw.
    std::map<std::string, qint64> rowCounts() {
        std::map<std::string, qint64> out;
        for (const std::string& table : schema::recordTableNames()) {
            out[table] = DatabaseService::instance()
                             .database()
                             .execAndGet("SELECT count(*) FROM " + table)
                             .getInt64();
        }
        return out;
    }
    // The open file's schema is the one version 2 has always had, upgraded by the later
    // steps.
    void expectTheCurrentSchema() {
        // The expected schema is built in memory on each call, so it leaves nothing in the test
        // directory.
        SQLite::Database frozen(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        makeUpgradedVersionTwo(frozen);
        expectSameSchema(schemaOf(frozen), schemaOf(DatabaseService::instance().database()));
    }
    // Set once in SetUp and used by edit and by the later initAt calls, which must all reach the
    // same file.
    QString dir;
};

TEST_F(IncompleteSchemaTest, AMissingTableIsMadeAgainOnOpenAndNoOtherRowIsLost) {
    // No other table refers to channel, so dropping it leaves no broken links behind, and each
    // other table must keep its row.
    edit("DROP TABLE channel");
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    EXPECT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    expectTheCurrentSchema();
    const auto counts = rowCounts();
    // The dropped rows cannot come back: the table is made again empty.
    EXPECT_EQ(counts.at("channel"), 0);
    for (const auto& [table, n] : counts) {
        if (table != "channel") {
            EXPECT_EQ(n, 1) << table;
        }
    }
    EXPECT_EQ(service.fetchSearchHistory().front().keyword, QStringLiteral("ニュース"));
    // The collection works again.
    Channel c;
    c.key = "live/2";
    c.start_time = c.end_time = QDateTime::fromSecsSinceEpoch(0);
    EXPECT_GT(service.channels().put(c), 0);
    EXPECT_EQ(service.channels().all().size(), 1u);
    // And the repair is done once: the next open finds nothing to make.
    service.closeForTests();
    service.initAt(dir);
    expectTheCurrentSchema();
    // The row put in before the second open is still there. Making the table again at each open
    // would have emptied it.
    EXPECT_EQ(service.channels().all().size(), 1u);
}

TEST_F(IncompleteSchemaTest, MissingIndexesAreMadeAgainOnOpenOverTheStoredRows) {
    // The three cover different cases: a unique index over expressions, a plain one, and one on
    // the link table. The tables themselves stay, so the new indexes have to be built over rows
    // that already exist.
    edit(
        "DROP INDEX channel_identity; DROP INDEX content_start_time; "
        "DROP INDEX video_epg_info_entity_group_items_entity");
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    expectTheCurrentSchema();
    // Each table must still hold its row, so an index has to come back without its table being
    // dropped and made again.
    for (const auto& [table, n] : rowCounts()) EXPECT_EQ(n, 1) << table;
    EXPECT_EQ(service.channels().all().front().title, QStringLiteral("番組"));
}

// Links into a table that had to be made again would otherwise reach the new rows that
// take the old ids.
TEST_F(IncompleteSchemaTest, LinksIntoAMissingTableGoLikeLinksToDeletedRows) {
    // Enforcement is switched off because SQLite otherwise deletes a table's rows before dropping
    // it, which would clear or remove the links to them. With it off, the link row stays and still
    // names event 1, which no longer exists.
    edit(
        "PRAGMA foreign_keys=OFF; DROP TABLE video_epg_base_prop_entity; DROP TABLE "
        "video_epg_info_entity");
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    expectTheCurrentSchema();
    const auto counts = rowCounts();
    EXPECT_EQ(counts.at("video_epg_info_entity_group"), 1);
    // The link row has to go. Dropping the table also dropped its AUTOINCREMENT count, so the
    // first new event would get id 1 again and the old link would put it into the group. The group
    // itself stays, as it would after its events were deleted.
    EXPECT_EQ(counts.at(schema::kEpgGroupItemsTable), 0);
    EXPECT_EQ(counts.at("channel"), 1);
    EXPECT_EQ(counts.at("content"), 1);
    EXPECT_EQ(
        service.database().execAndGet("SELECT count(*) FROM pragma_foreign_key_check").getInt(), 0);
}

}  // namespace
