/*
 * Gives each store test an on-disk database of its own and builds guide events as protobuf
 * messages to feed it. SetUp points the single DatabaseService instance at a new folder and
 * TearDown closes it, so tests share the service but not the data. The fixture's helpers reach the
 * database through that same instance, so they belong between those two steps.
 */
#pragma once

#include "core/resource_converter.h"
#include "store/db/database_service.h"
#include "support/test_env.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace korvane::test {

// A fresh database for each test.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store::DatabaseService::instance().closeForTests();
        dir = freshDir("store");
        store::DatabaseService::instance().initAt(dir);
    }
    void TearDown() override { store::DatabaseService::instance().closeForTests(); }
    SQLite::Database& db() { return store::DatabaseService::instance().database(); }
    // A running total for the connection, not the last statement's count: read it before and after
    // a step and compare.
    int totalChanges() { return sqlite3_total_changes(db().getHandle()); }
    // Empties the write-ahead log; a later commit that writes any page makes it grow again.
    void checkpoint() { db().exec("PRAGMA wal_checkpoint(TRUNCATE)"); }
    // QFileInfo gives 0 for a missing file, so an absent log and one just truncated by
    // checkpoint() read the same.
    qint64 walBytes() const { return QFileInfo(dir + "/default.db-wal").size(); }
    // The name goes into the SQL text as it is, since a table name can't be bound as a parameter.
    qint64 count(const char* table) {
        return db().execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64();
    }
    QString dir;
};

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// A guide event as the tuner streams it, starting at `start` (an instant) and lasting
// `minutes`.
inline dovur::v1::VideoEPGInfo guideEvent(qint64 tsId, qint64 serviceId, qint64 eventId,
                                          const QDateTime& start, int minutes,
                                          const std::string& title = "ニュース７") {
    dovur::v1::VideoEPGInfo e;
    e.set_title(title);
    e.set_eventid(static_cast<uint32_t>(eventId));
    e.set_wavetype(2);
    auto* s = e.mutable_stream();
    s->set_krnetworkid(4);
    s->set_krtsid(static_cast<uint32_t>(tsId));
    s->set_krserviceid(static_cast<uint32_t>(serviceId));
    s->set_krtsname("ＢＳ　テスト");
    s->set_krservicetype(1);
    s->set_krgenrecode(0x35);
    auto* b = e.mutable_epgbase();
    b->set_isvaliddata(true);
    *b->mutable_scheduledstarttime() = KorvaneConverter::fromJstDateTime(start);
    *b->mutable_scheduledendtime() =
        KorvaneConverter::fromJstDateTime(start.addSecs(qint64(minutes) * 60));
    b->set_dcdescription("今日の出来事");
    // These calls append to a repeated field, so a caller that wants other lines clears it first,
    // as entityFor does.
    b->add_ariblongdescription("第一行");
    b->add_ariblongdescription("second line");
    return e;
}

}  // namespace korvane::test
