#pragma once

namespace korvane::search {

// The search screen's request counter: every search run and assistant request takes an id,
// and only the one holding the latest id may change the screen. Ids are never reused while
// the screen lives.
class SearchRequestTracker final {
  public:
    // The next id, which makes every earlier one stale.
    int begin() { return ++_latestId; }
    [[nodiscard]] bool isCurrent(int id) const { return id == _latestId; }
    [[nodiscard]] int latestId() const { return _latestId; }

  private:
    int _latestId = 0;
};

}  // namespace korvane::search
