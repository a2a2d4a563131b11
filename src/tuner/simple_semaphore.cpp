/*
 * Hands out permits by count and queues further callers as promises, served in order of arrival.
 */
#include "tuner/simple_semaphore.h"

namespace korvane {

Future<void> SimpleSemaphore::acquire() {
    if (_taken < _permits) {
        ++_taken;
        return makeReadyFuture();
    }
    _waiters.emplace_back();
    return _waiters.back().future();
}

void SimpleSemaphore::release() {
    if (_waiters.empty()) {
        if (_taken > 0) --_taken;
        return;
    }
    // The permit changes hands, so _taken stays unchanged.
    Promise<void> next = _waiters.front();
    _waiters.pop_front();
    next.resolve();
}

}  // namespace korvane
