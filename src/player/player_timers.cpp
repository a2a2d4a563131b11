/*
 * Supplies the player's single-shot timers in two forms, one driven by the Qt event loop and one
 * by a clock that is moved by hand. Manual timers put their actions into an ordered map shared
 * with their factory, and advance() takes them out and runs them. They hold that map weakly, so a
 * timer may outlive its factory.
 */
#include "player/player_timers.h"

#include <QElapsedTimer>

#include <optional>

namespace korvane {

namespace {

class LoopTimer final : public PlayerTimer {
  public:
    LoopTimer() {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // The action may start this timer again or delete its owner: run a copy.
            auto fn = std::move(_fn);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly,
            // and before the call, so that a restart inside it keeps its new action.
            _fn = nullptr;
            if (fn) fn();
        });
    }
    void start(int ms, std::function<void()> fn) override {
        _fn = std::move(fn);
        _timer.start(ms);
    }
    void cancel() override {
        _timer.stop();
        _fn = nullptr;
    }
    [[nodiscard]] bool isActive() const override { return _timer.isActive(); }

  private:
    QTimer _timer;
    std::function<void()> _fn;
};

class ManualTimer final : public PlayerTimer {
  public:
    explicit ManualTimer(std::weak_ptr<ManualPlayerTimers::State> state)
        : _state(std::move(state)) {}
    ~ManualTimer() override { cancel(); }
    void start(int ms, std::function<void()> fn) override {
        cancel();
        auto s = _state.lock();
        if (!s) return;
        // Sorted by due time, then by start order: at 1000000, two starts of 50 ms get {1000050,
        // 1} and {1000050, 2}.
        _key = {s->now + ms, s->nextId++};
        // Cancelled (erased) when the timer goes, so `this` is alive whenever this runs.
        s->due[*_key] = [this, fn = std::move(fn)] {
            // Cleared before the action; afterwards it would wipe the key of a restart made inside
            // it.
            _key.reset();
            fn();
        };
    }
    void cancel() override {
        if (!_key) return;
        if (auto s = _state.lock()) s->due.erase(*_key);
        _key.reset();
    }
    [[nodiscard]] bool isActive() const override { return _key.has_value(); }

  private:
    std::weak_ptr<ManualPlayerTimers::State> _state;
    std::optional<std::pair<qint64, std::uint64_t>> _key;
};

}  // namespace

std::unique_ptr<PlayerTimer> LoopPlayerTimers::make() { return std::make_unique<LoopTimer>(); }

qint64 LoopPlayerTimers::nowMs() const {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Offset so the first reading is never near zero (a "never" of 0 stays far behind).
    return clock.elapsed() + 1000000;
}

ManualPlayerTimers::ManualPlayerTimers() : _state(std::make_shared<State>()) {}
ManualPlayerTimers::~ManualPlayerTimers() = default;

std::unique_ptr<PlayerTimer> ManualPlayerTimers::make() {
    return std::make_unique<ManualTimer>(_state);
}

void ManualPlayerTimers::advance(qint64 ms) {
    const qint64 end = _state->now + ms;
    // The front is looked up anew each round, because an action may start or cancel timers. With
    // advance(100), a 30 ms timer that restarts itself runs at 30, 60 and 90.
    while (!_state->due.empty() && _state->due.begin()->first.first <= end) {
        auto it = _state->due.begin();
        _state->now = std::max(_state->now, it->first.first);
        auto fn = std::move(it->second);
        _state->due.erase(it);
        fn();
    }
    _state->now = end;
}

int ManualPlayerTimers::pending() const { return static_cast<int>(_state->due.size()); }

PlayerTimers& loopPlayerTimers() {
    static LoopPlayerTimers timers;
    return timers;
}

}  // namespace korvane
