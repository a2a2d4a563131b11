#pragma once

#include <SQLiteCpp/Database.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace korvane::store {

// A read-only connection to the database file for reads off the event loop, whose own
// connection is used by the loop alone. WAL lets it read while the loop and the guide writer
// write. Opened at its first use; one worker at a time reads through it.
class WorkerReadConnection final {
  public:
    explicit WorkerReadConnection(std::string path) : _path(std::move(path)) {}
    WorkerReadConnection(const WorkerReadConnection&) = delete;
    WorkerReadConnection& operator=(const WorkerReadConnection&) = delete;

    // Runs `read` with the connection, on the calling thread. False when the file cannot be
    // opened: the caller reads on the loop instead. What `read` throws goes to the caller.
    bool use(const std::function<void(SQLite::Database&)>& read);

  private:
    std::mutex _mutex;
    const std::string _path;
    std::unique_ptr<SQLite::Database> _db;
    bool _failed = false;
};

}  // namespace korvane::store
