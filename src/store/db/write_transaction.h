#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

namespace korvane::store {

// A transaction that writes takes the write lock at BEGIN. A deferred one reads first and
// asks for the lock at its first write; while it holds a read snapshot SQLite will not wait
// for the guide writer's connection to finish (that could deadlock), so it fails at once
// with "database is locked" and the write is lost. Taken at BEGIN, the lock waits out the
// connection's busy timeout like any other.
[[nodiscard]] inline SQLite::Transaction writeTransaction(SQLite::Database& db) {
    return SQLite::Transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
}

}  // namespace korvane::store
