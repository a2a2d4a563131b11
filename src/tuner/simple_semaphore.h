#pragma once

#include "core/future.h"

#include <deque>

namespace korvane {

// A fixed number of permits on the event loop; callers beyond them wait in order. Every
// completed `acquire` must be followed by exactly one `release`, also when the guarded work
// fails; the semaphore does not check this.
class SimpleSemaphore final {
  public:
    explicit SimpleSemaphore(int permits) : _permits(permits) {}

    // Completes when the caller holds a permit.
    Future<void> acquire();
    // Gives a permit back, or hands it straight to the first waiter.
    void release();

    [[nodiscard]] int permits() const { return _permits; }
    [[nodiscard]] int taken() const { return _taken; }
    [[nodiscard]] int waiting() const { return static_cast<int>(_waiters.size()); }

  private:
    int _permits;
    int _taken = 0;
    std::deque<Promise<void>> _waiters;
};

}  // namespace korvane
