/*
 * Keeps the active notices sorted so that the front of the list is the one to show. notify and
 * clearState change the list and then sort it, while getCurrent just reads the front, so a new way
 * of adding entries has to end in _sort too.
 */
#include "playback/tuner_state_manager.h"

#include <algorithm>

namespace korvane {

namespace {
bool sameEntry(const ErrorMessageBase* a, const ErrorMessageBase* b) {
    return a == b || a->code() == b->code();
}
}  // namespace

bool TunerStateManager::notify(const TunerStateValue& value) {
    if (sameEntry(value.error, &errNone())) return false;
    if (value.occurred) {
        for (const auto& s : _states) {
            if (sameEntry(s.error, value.error)) return false;
        }
        _states.append(value);
    } else {
        const auto removed = _states.removeIf(
            [&](const TunerStateValue& s) { return sameEntry(s.error, value.error); });
        if (removed == 0) return false;
    }
    _sort();
    return true;
}

TunerStateValue TunerStateManager::getCurrent() const {
    if (_states.isEmpty()) return TunerStateValue{&errNone(), false};
    return _states.first();
}

void TunerStateManager::clearState(const TunerStateValue& value) {
    _states.removeIf([&](const TunerStateValue& s) { return sameEntry(s.error, value.error); });
    _sort();
}

void TunerStateManager::_sort() {
    // A stable sort keeps notices of equal priority in the order they came: priorities 5, 9, 5
    // become 9, 5, 5 with the older 5 still first.
    std::stable_sort(_states.begin(), _states.end(),
                     [](const TunerStateValue& a, const TunerStateValue& b) {
                         return a.error->priority() > b.error->priority();
                     });
}

}  // namespace korvane
