#include "store/db/database_service.h"
#include "store/search/local_search.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <future>

using namespace korvane;
using store::DatabaseService;

namespace {

class DatabaseServiceTest : public ::testing::Test {
  public:
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        dir = test::freshDir("db");
    }
    void TearDown() override { DatabaseService::instance().closeForTests(); }
    QString file(const QString& name) const { return dir + "/" + name; }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString& name) {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A database with one channel, as a killed session leaves it (closed, its lock saying open).
    void leaveAKilledSessionWithOneChannel() {
        auto& db = DatabaseService::instance();
        db.initAt(dir);
        db.database().exec("INSERT INTO channel DEFAULT VALUES");
        db.closeForTests();
        writeFile("default.db.lock", "open\n");
    }
    void reopen() {
        DatabaseService::instance().closeForTests();
        DatabaseService::instance().initAt(dir);
    }
    QString dir;
};

TEST_F(DatabaseServiceTest, FreshOpenCreatesTheCollectionsAtTheCurrentSchema) {
    auto& db = DatabaseService::instance();
    db.initAt(dir);
    EXPECT_EQ(db.schemaVersion(), DatabaseService::currentSchemaVersion());
    for (const QString& table : DatabaseService::collectionTables()) {
        SQLite::Statement q(db.database(),
                            "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
        q.bind(1, table.toStdString());
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), 1) << table.toStdString();
    }
    EXPECT_EQ(db.database().execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_TRUE(QFile::exists(file("default.db.lock")));
}

TEST_F(DatabaseServiceTest, KeepsDataAcrossOpensAndClearsItOnReset) {
    auto& db = DatabaseService::instance();
    db.initAt(dir);
    db.database().exec("INSERT INTO search_history DEFAULT VALUES");
    reopen();
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM search_history").getInt(), 1);
    db.clearAllCollections();
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM search_history").getInt(), 0);
    EXPECT_FALSE(QFile::exists(file("default.db.corrupted")));
}

TEST_F(DatabaseServiceTest, GarbageFileIsMovedAsideWithItsJournalAndAFreshDatabaseOpens) {
    const QByteArray garbage(8192, '\x5a');
    writeFile("default.db", garbage);
    writeFile("default.db-wal", "old wal");
    writeFile("default.db-shm", "old shm");
    auto& db = DatabaseService::instance();
    db.initAt(dir);
    EXPECT_EQ(readFile("default.db.corrupted"), garbage);
    EXPECT_EQ(readFile("default.db-wal.corrupted"), "old wal");
    // SQLite rewrites the shared-memory index in place while it tries the file; it holds no
    // data, but it goes with the others.
    EXPECT_TRUE(QFile::exists(file("default.db-shm.corrupted")));
    EXPECT_EQ(db.schemaVersion(), DatabaseService::currentSchemaVersion());

    // A second corruption replaces the earlier copy: only the latest is kept.
    DatabaseService::instance().closeForTests();
    writeFile("default.db",
              "second garbage, long enough to be a "
              "header......................................................................");
    QFile::remove(file("default.db-wal"));
    QFile::remove(file("default.db-shm"));
    DatabaseService::instance().initAt(dir);
    EXPECT_TRUE(readFile("default.db.corrupted").startsWith("second garbage"));
}

TEST_F(DatabaseServiceTest, DamagedPagesAreFoundByTheQuickCheck) {
    {
        auto& db = DatabaseService::instance();
        db.initAt(dir);
        db.database().exec("CREATE TABLE filler (t TEXT)");
        for (int i = 0; i < 200; ++i) {
            db.database().exec("INSERT INTO filler VALUES (hex(randomblob(200)))");
        }
        db.database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db.closeForTests();
    }
    QByteArray bytes = readFile("default.db");
    ASSERT_GT(bytes.size(), 16384);
    // Scribble over the middle pages, keep the header valid.
    for (qsizetype i = 8192; i < bytes.size() - 4096; ++i) bytes[i] = static_cast<char>(i * 7);
    writeFile("default.db", bytes);
    DatabaseService::instance().initAt(dir);
    EXPECT_TRUE(QFile::exists(file("default.db.corrupted")));
    EXPECT_EQ(DatabaseService::instance().schemaVersion(), DatabaseService::currentSchemaVersion());
}

// A database whose last leaf pages are scribbled over, the first pages of every table and
// index intact: what a crash in the middle of a write can leave.
void damageTheLastPages(DatabaseServiceTest& t, bool uncleanExit);

bool waitForCheck(bool& sound) {
    auto f = DatabaseService::instance().integrityChecked();
    if (!test::waitUntil([&] { return f.isFinished(); }, std::chrono::seconds(20))) return false;
    sound = f.result();
    return true;
}

TEST_F(DatabaseServiceTest, OpenReadsOnlyTheStructureAfterACleanClose) {
    damageTheLastPages(*this, false);
    DatabaseService::instance().initAt(dir);
    bool sound = false;
    ASSERT_TRUE(waitForCheck(sound));
    EXPECT_TRUE(sound);  // nothing was checked
    EXPECT_FALSE(QFile::exists(file("default.db.corrupted")));
    EXPECT_EQ(
        DatabaseService::instance().database().execAndGet("SELECT count(*) FROM channel").getInt(),
        1);
}

TEST_F(DatabaseServiceTest, AfterAnUncleanExitTheCheckFindsDamageAndTheNextStartRecovers) {
    damageTheLastPages(*this, true);
    DatabaseService::instance().initAt(dir);
    // The open itself goes on with the file as it is.
    EXPECT_FALSE(QFile::exists(file("default.db.corrupted")));
    bool sound = true;
    ASSERT_TRUE(waitForCheck(sound));
    EXPECT_FALSE(sound);
    EXPECT_FALSE(QFile::exists(file("default.db.corrupted")));
    reopen();
    EXPECT_TRUE(QFile::exists(file("default.db.corrupted")));
    EXPECT_EQ(
        DatabaseService::instance().database().execAndGet("SELECT count(*) FROM channel").getInt(),
        0);
    ASSERT_TRUE(waitForCheck(sound));
    EXPECT_TRUE(sound);
    reopen();  // recovered once, then a normal database again
    EXPECT_EQ(DatabaseService::instance().schemaVersion(), DatabaseService::currentSchemaVersion());
}

TEST_F(DatabaseServiceTest, AfterAnUncleanExitASoundFileIsKept) {
    auto& db = DatabaseService::instance();
    leaveAKilledSessionWithOneChannel();
    db.initAt(dir);
    bool sound = false;
    ASSERT_TRUE(waitForCheck(sound));
    EXPECT_TRUE(sound);
    reopen();
    EXPECT_FALSE(QFile::exists(file("default.db.corrupted")));
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM channel").getInt(), 1);
}

// Start-up opens the files on a worker while the window draws and finishes on the loop's
// thread: the same database as initAt, the check after an unclean exit included, and a
// failure of the open thrown to whoever waits for the worker.
TEST_F(DatabaseServiceTest, FilesOpenedOnAWorkerAreFinishedOnTheLoopsThread) {
    auto& db = DatabaseService::instance();
    leaveAKilledSessionWithOneChannel();
    std::async(std::launch::async, [&] { db.openFilesAt(dir); }).get();
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.searchIndex(), nullptr);
    db.finishOpen();
    ASSERT_NE(db.searchIndex(), nullptr);
    EXPECT_EQ(db.searchIndex()->thread(), QThread::currentThread());
    bool sound = false;
    ASSERT_TRUE(waitForCheck(sound));
    EXPECT_TRUE(sound);
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM channel").getInt(), 1);

    db.closeForTests();
    QFile blocker(dir + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto failed = std::async(std::launch::async, [&] { db.openFilesAt(dir + "/not-a-folder"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
    EXPECT_FALSE(db.isOpen());
}

TEST_F(DatabaseServiceTest, HeldByAnotherProcessNothingIsRenamed) {
    auto& db = DatabaseService::instance();
    db.initAt(dir);
    db.database().exec("INSERT INTO channel DEFAULT VALUES");
    db.closeForTests();

    QProcess holder;
    holder.start("flock", {"-o", file("default.db.lock"), "sleep", "30"});
    ASSERT_TRUE(holder.waitForStarted());
    // Wait until the other process has the lock.
    ASSERT_TRUE(test::waitUntil([&] {
        return QProcess::execute("flock", {"-n", file("default.db.lock"), "true"}) != 0;
    }));
    EXPECT_THROW(db.initAt(dir), store::DatabaseLockedError);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(file("default.db.corrupted")));
    holder.kill();
    holder.waitForFinished();
    // flock's command may outlive it by a moment with the lock's descriptor still open.
    ASSERT_TRUE(test::waitUntil([&] {
        return QProcess::execute("flock", {"-n", file("default.db.lock"), "true"}) == 0;
    }));

    db.initAt(dir);
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM channel").getInt(), 1);
}

void damageTheLastPages(DatabaseServiceTest& t, bool uncleanExit) {
    auto& db = DatabaseService::instance();
    db.initAt(t.dir);
    db.database().exec("INSERT INTO channel DEFAULT VALUES");
    db.database().exec("CREATE TABLE filler (t TEXT)");
    db.database().exec("BEGIN");
    for (int i = 0; i < 3000; ++i)
        db.database().exec("INSERT INTO filler VALUES (hex(randomblob(200)))");
    db.database().exec("COMMIT");
    db.database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db.closeForTests();
    QByteArray bytes = t.readFile("default.db");
    ASSERT_GT(bytes.size(), 40 * 4096);
    for (qsizetype i = bytes.size() - 20 * 4096; i < bytes.size() - 4096; ++i)
        bytes[i] = static_cast<char>(i * 7);
    t.writeFile("default.db", bytes);
    if (uncleanExit) t.writeFile("default.db.lock", "open\n");
}

// The open looks up every index once: a damaged index root is found whether all lookups
// run as one statement or, with an index the lookup cannot be pointed at (a partial index),
// one by one; a sound file with such an index opens as it is.
TEST_F(DatabaseServiceTest, TheOpenReadsTheRootOfEveryIndex) {
    struct Case {
        const char* name;
        bool partialIndex;
        bool damageRoot;
    };
    for (const Case& c : {Case{"damaged root", false, true},
                          Case{"damaged root beside a partial index", true, true},
                          Case{"sound file with a partial index", true, false}}) {
        SCOPED_TRACE(c.name);
        DatabaseService::instance().closeForTests();
        dir = test::freshDir("db");
        int root = 0;
        int pageSize = 0;
        {
            auto& db = DatabaseService::instance();
            db.initAt(dir);
            db.database().exec("INSERT INTO channel DEFAULT VALUES");
            db.database().exec("CREATE TABLE probed (t TEXT)");
            db.database().exec("CREATE INDEX probed_t ON probed (t)");
            if (c.partialIndex)
                db.database().exec("CREATE INDEX probed_some ON probed (t) WHERE t > 'm'");
            db.database().exec("BEGIN");
            for (int i = 0; i < 400; ++i)
                db.database().exec("INSERT INTO probed VALUES (hex(randomblob(100)))");
            db.database().exec("COMMIT");
            root = db.database()
                       .execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'probed_t'")
                       .getInt();
            pageSize = db.database().execAndGet("PRAGMA page_size").getInt();
            db.database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
            db.closeForTests();
        }
        ASSERT_GT(root, 1);
        if (c.damageRoot) {
            QByteArray bytes = readFile("default.db");
            const qsizetype at = qsizetype(root - 1) * pageSize;
            ASSERT_GE(bytes.size(), at + pageSize);
            for (qsizetype i = at; i < at + pageSize; ++i) bytes[i] = static_cast<char>(i * 7);
            writeFile("default.db", bytes);
        }
        DatabaseService::instance().initAt(dir);
        EXPECT_EQ(QFile::exists(file("default.db.corrupted")), c.damageRoot);
        EXPECT_EQ(DatabaseService::instance()
                      .database()
                      .execAndGet("SELECT count(*) FROM channel")
                      .getInt(),
                  c.damageRoot ? 0 : 1);
    }
}

TEST_F(DatabaseServiceTest, RecoveryMovesOnlyTheFilesThatExist) {
    writeFile("default.db", "x");
    DatabaseService::recoverCorruptedDatabaseFiles(dir);
    EXPECT_TRUE(QFile::exists(file("default.db.corrupted")));
    EXPECT_FALSE(QFile::exists(file("default.db-wal.corrupted")));
    EXPECT_FALSE(QFile::exists(file("default.db")));
    DatabaseService::recoverCorruptedDatabaseFiles(dir);  // nothing left to move
    EXPECT_EQ(readFile("default.db.corrupted"), "x");
}

// The guide is saved on a connection of its own. A write on the app's connection that meets
// that writer's open transaction must wait for it, not fail: before, a record read and then
// written inside one transaction was dropped with "database is locked".
TEST_F(DatabaseServiceTest, AWriteWaitsForTheOtherConnectionsTransaction) {
    auto& db = DatabaseService::instance();
    db.initAt(dir);
    SQLite::Database other(file("default.db").toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO search_history DEFAULT VALUES");
    // The other connection commits as soon as this one has to wait for it.
    struct Waiter {
        SQLite::Database* other;
        int calls = 0;
    } waiter{&other};
    sqlite3_busy_handler(
        db.database().getHandle(),
        [](void* p, int) -> int {
            auto* w = static_cast<Waiter*>(p);
            if (w->calls++ == 0) w->other->exec("COMMIT");
            return w->calls < 100;
        },
        &waiter);
    store::Content c = store::Content::fromMap({{"key", 7}, {"thumbnail_valid", false}});
    store::ContentCollection contents(db.database());
    EXPECT_NO_THROW(EXPECT_EQ(contents.putAll({c}), 1));
    EXPECT_GE(waiter.calls, 1);
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM content").getInt(), 1);
    EXPECT_EQ(db.database().execAndGet("SELECT count(*) FROM search_history").getInt(), 1);
}

}  // namespace
