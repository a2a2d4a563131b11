#pragma once

#include "core/future.h"

#include <optional>

namespace korvane {

// Counts tasks in flight and lets a caller wait until none is left. Tasks started while a
// caller waits join the same batch, so the wait ends only when the count falls to 0.
class DynamicTaskWaiter final {
  public:
    void onTaskStart();
    // Without a matching onTaskStart it completes the batch and resets the count to 0.
    void onTaskFinish();
    // Completes at once when no task is in flight.
    Future<void> waitAll();

    [[nodiscard]] int inFlight() const { return _count; }

  private:
    int _count = 0;
    std::optional<Promise<void>> _batch;
};

}  // namespace korvane
