#pragma once

// The loaders' test fixture: a fresh database and the simulated tuner on loopback, with a
// connected tuner so that failed tries are followed by health checks.

#include "store/db/database_service.h"
#include "store_fixtures.h"
#include "tuner/tuner_test_support.h"

#include <sqlite3.h>

namespace korvane::test {

class LoaderTest : public SimTunerTest {
  protected:
    void SetUp() override {
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("loaders"));
        SimTunerTest::SetUp();
        // A connected tuner, so that failed tries are followed by health checks.
        reader->setConnectedDevices({ConnectedTuner{QStringLiteral("127.0.0.1"), 8000}});
    }
    void TearDown() override {
        SimTunerTest::TearDown();
        store::DatabaseService::instance().closeForTests();
    }
    SQLite::Database& db() { return store::DatabaseService::instance().database(); }
    int totalChanges() { return sqlite3_total_changes(db().getHandle()); }
    qint64 rows(const char* table) {
        return db().execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64();
    }
    int calls(const char* method) {
        return static_cast<int>(sim.callsTo(QString::fromLatin1(method)).size());
    }
};

}  // namespace korvane::test
