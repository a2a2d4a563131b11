#pragma once

#include "tuner/tuner_state_notifier.h"

#include <QList>

namespace korvane {

// The player screen's active notices, highest priority first: what its notice box shows.
// Two notices are the same when their entries have the same code; the no-error entry is
// never kept.
class TunerStateManager final {
  public:
    // Keeps an occurred notice (once) or drops an ended one; answers whether the list
    // changed.
    bool notify(const TunerStateValue& value);
    // The first notice, or the no-error value when none is kept.
    [[nodiscard]] TunerStateValue getCurrent() const;
    void clear() { _states.clear(); }
    // Drops that notice (the notice box's own removal).
    void clearState(const TunerStateValue& value);
    [[nodiscard]] const QList<TunerStateValue>& states() const { return _states; }

  private:
    void _sort();
    QList<TunerStateValue> _states;
};

}  // namespace korvane
