#pragma once

// The player screen's timers and clock behind one small interface, so the screen's tests
// move time by hand instead of waiting on the wall clock. A timer is single-shot; starting
// it again replaces what was pending, so at most one of each kind runs.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace korvane {

class PlayerTimer {
  public:
    virtual ~PlayerTimer() = default;
    // Cancels what was pending and runs `fn` once after `ms`.
    virtual void start(int ms, std::function<void()> fn) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

class PlayerTimers {
  public:
    virtual ~PlayerTimers() = default;
    [[nodiscard]] virtual std::unique_ptr<PlayerTimer> make() = 0;
    // A monotonic clock in ms.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
};

// The event loop's timers and a steady clock.
class LoopPlayerTimers final : public PlayerTimers {
  public:
    [[nodiscard]] std::unique_ptr<PlayerTimer> make() override;
    [[nodiscard]] qint64 nowMs() const override;
};

// Timers that fire only when the test advances the clock, in the order they are due.
class ManualPlayerTimers final : public PlayerTimers {
  public:
    ManualPlayerTimers();
    ~ManualPlayerTimers() override;
    [[nodiscard]] std::unique_ptr<PlayerTimer> make() override;
    [[nodiscard]] qint64 nowMs() const override { return _state->now; }
    // Moves the clock by `ms`, running every timer that comes due on the way.
    void advance(qint64 ms);
    [[nodiscard]] int pending() const;

    struct State {
        qint64 now = 1000000;
        std::uint64_t nextId = 1;
        // due time, id -> action
        std::map<std::pair<qint64, std::uint64_t>, std::function<void()>> due;
    };

  private:
    std::shared_ptr<State> _state;
};

// The process's event-loop timers (shared by every screen that is not given its own).
[[nodiscard]] PlayerTimers& loopPlayerTimers();

}  // namespace korvane
