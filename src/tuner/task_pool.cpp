/*
 * Starts a task directly while fewer than the limit are running and queues it otherwise; each task
 * that finishes frees its place and starts the next. The callbacks share ownership of the state,
 * so running tasks can finish after the pool object is gone.
 */
#include "tuner/task_pool.h"

#include <algorithm>

namespace korvane {

TaskPool::TaskPool(int limit) : _state(std::make_shared<State>()) {
    // At least 1, since with 0 every task would be queued and none would ever start.
    _state->limit = std::max(1, limit);
}

Future<void> TaskPool::schedule(Task task) { return _schedule(_state, std::move(task)); }

Future<void> TaskPool::_schedule(const std::shared_ptr<State>& state, Task task) {
    if (state->closed) return makeReadyFuture();
    if (state->running >= state->limit) {
        Entry entry{std::move(task), Promise<void>()};
        Future<void> f = entry.done.future();
        state->queue.push_back(std::move(entry));
        return f;
    }
    ++state->running;
    Future<void> run;
    try {
        run = task();
    } catch (...) {
        run = makeFailedFuture<void>(std::current_exception());
    }
    return run.finally([state] {
        // close() sets the count to 0 while tasks may still be running; without the clamp their
        // endings would take it to -1.
        state->running = std::max(0, state->running - 1);
        if (state->queue.empty() || state->closed) return;
        Entry next = std::move(state->queue.front());
        state->queue.pop_front();
        _schedule(state, std::move(next.task)).subscribe([done = next.done](const Future<void>& f) {
            if (f.hasError())
                done.reject(f.error());
            else
                done.resolve();
        });
    });
}

void TaskPool::close() {
    _state->closed = true;
    // The queue is emptied before any promise is resolved, so code run by resolving finds the pool
    // closed and empty.
    auto queue = std::move(_state->queue);
    _state->queue.clear();
    for (const Entry& e : queue) e.done.resolve();
    _state->running = 0;
}

}  // namespace korvane
