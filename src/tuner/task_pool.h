#pragma once

#include "core/future.h"

#include <deque>
#include <functional>
#include <memory>

namespace korvane {

// Runs at most `limit` asynchronous tasks at a time on the event loop and queues the rest,
// first in, first out. Each finishing task starts exactly one queued task. A task's error
// reaches only the caller that scheduled it. No thread, no lock.
class TaskPool final {
  public:
    using Task = std::function<Future<void>()>;

    explicit TaskPool(int limit);

    // Completes when the task has run, failing with its error; completes at once, without
    // running it, once the pool is closed (also for tasks queued when it was closed).
    Future<void> schedule(Task task);
    // Drops the queue (its futures complete without their tasks running); tasks already
    // running finish on their own; nothing further starts. A closed pool stays closed.
    void close();

    [[nodiscard]] int limit() const { return _state->limit; }
    [[nodiscard]] int running() const { return _state->running; }
    [[nodiscard]] int queued() const { return static_cast<int>(_state->queue.size()); }
    [[nodiscard]] bool isClosed() const { return _state->closed; }

  private:
    struct Entry {
        Task task;
        Promise<void> done;
    };
    struct State {
        int limit = 1;
        int running = 0;
        bool closed = false;
        std::deque<Entry> queue;
    };
    static Future<void> _schedule(const std::shared_ptr<State>& state, Task task);

    std::shared_ptr<State> _state;
};

}  // namespace korvane
