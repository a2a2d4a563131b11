#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "support/test_env.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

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
        old.exec("PRAGMA journal_mode=WAL");
        DatabaseService::migrations().front().apply(old);
        old.exec("PRAGMA user_version = 1");
        old.exec("INSERT INTO channel DEFAULT VALUES");
    }
    auto& service = DatabaseService::instance();
    service.initAt(dir);
    EXPECT_EQ(service.schemaVersion(), DatabaseService::currentSchemaVersion());
    EXPECT_GE(service.schemaVersion(), 2);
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
        Channel c;
        c.key = "live/1";
        c.start_time = c.end_time = QDateTime::fromSecsSinceEpoch(0);
        EXPECT_GT(service.channels().put(c), 0);
    }
    service.closeForTests();
}

}  // namespace
