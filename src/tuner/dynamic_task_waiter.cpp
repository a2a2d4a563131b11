/*
 * Counts running tasks and resolves one shared promise when the count returns to zero.
 */
#include "tuner/dynamic_task_waiter.h"

namespace korvane {

void DynamicTaskWaiter::onTaskStart() {
    ++_count;
    // Only the first task opens a batch; later ones join it.
    if (!_batch) _batch.emplace();
}

void DynamicTaskWaiter::onTaskFinish() {
    --_count;
    if (_count > 0) return;
    if (_batch) {
        Promise<void> done = *_batch;
        _batch.reset();
        done.resolve();
    }
    _count = 0;
}

Future<void> DynamicTaskWaiter::waitAll() {
    if (_count > 0 && _batch) return _batch->future();
    return makeReadyFuture();
}

}  // namespace korvane
