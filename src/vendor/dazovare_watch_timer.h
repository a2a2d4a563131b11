#pragma once

// The points programme's watch timer: how long the programme now playing has been watched,
// in the full player and the mini player alike, and the moment ten minutes are reached.
// The time is measured with a monotonic clock, so a jump of the wall clock (a sleep, a time
// zone change, a clock set by hand) neither earns nor loses watching time.

#include "core/state/notifier.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {
class ProviderScope;
}

namespace korvane::vendor {

struct DazovareWatchTimerState {
    std::chrono::microseconds accumulated{0};
    // True from the tick that reached the threshold until a consumer clears it.
    bool thresholdReached = false;
    // A points toast text waiting for a screen that can show it.
    std::optional<QString> pendingToastMessage;
    friend bool operator==(const DazovareWatchTimerState&,
                           const DazovareWatchTimerState&) = default;
};

class DazovareWatchTimerNotifier final : public StateNotifier<DazovareWatchTimerState> {
  public:
    static constexpr std::chrono::seconds kThreshold{600};
    static constexpr std::chrono::milliseconds kTickInterval{1000};

    // A monotonic clock: any origin, never going back.
    using MonotonicClock = std::function<std::chrono::microseconds()>;

    // With a scope, a change of the live programme on air (the channel lists) starts a new
    // window; without one (tests of the timer alone) only the operations below act.
    explicit DazovareWatchTimerNotifier(ProviderScope* scope = nullptr, MonotonicClock clock = {});
    ~DazovareWatchTimerNotifier() override;

    // Notes now and (re)starts the 1 s ticks.
    void start();
    // Stops the ticks; the accumulated time stays.
    void stop();
    // Zero time, threshold cleared, programme forgotten; the pending toast stays.
    void resetAccumulated();
    // start() unless the threshold's time is already accumulated.
    void startUnlessCompleted();
    void consumeThresholdReached();
    void setPendingToast(const QString& text);
    void clearPendingToast();

    [[nodiscard]] bool isRunning() const { return _timer.isActive(); }
    // Run (once) by the tick that reaches the threshold; the mini player sets it.
    std::function<void()> onThresholdReached;

    // One tick now (the timer's work; tests drive it with an injected clock).
    void _tick();
    // A new channel list: a new event on the live channel shown starts a new window.
    void _onChannelListUpdated(const QList<QVariantMap>& channels);

  private:
    ProviderScope* _scope = nullptr;
    MonotonicClock _clock;
    QElapsedTimer _elapsed;  // the default clock
    QTimer _timer;
    std::chrono::microseconds _lastTick{0};
    std::optional<qint64> _lastEventId;
};

}  // namespace korvane::vendor
