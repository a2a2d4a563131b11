#pragma once

// The one retry loop of the tuner layer. Every caller that tries a tuner call (or a chain of
// them) more than once describes its attempts in a RetryPlan instead of writing its own
// recursion: how one attempt is made, which outcome ends the loop, and what happens
// between two attempts (a fixed pause, a health check, giving up because the screen went).

#include "core/future.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace korvane {

template <class T>
struct RetryPlan {
    int maxAttempts = 1;
    // Makes attempt number `attempt`, counted from 1.
    std::function<Future<T>(int attempt)> attempt;
    // Whether an attempt's outcome ends the loop; when empty, an outcome with a value does.
    std::function<bool(const Future<T>& outcome, int attempt)> isFinal;
    // Runs after an attempt that was not final, before the pause; false ends the loop with
    // that attempt's outcome. When empty the loop goes on.
    std::function<Future<bool>(const Future<T>& outcome, int nextAttempt)> beforeNext;
    // The pause between two attempts.
    std::chrono::milliseconds delay{0};
    // When set, the loop ends with FutureCancelled once this object is gone.
    const QObject* context = nullptr;
};

namespace detail {

template <class T>
class RetryRun : public std::enable_shared_from_this<RetryRun<T>> {
  public:
    explicit RetryRun(RetryPlan<T> plan)
        : _plan(std::move(plan)), _context(_plan.context), _guarded(_plan.context != nullptr) {}

    Future<T> start() {
        _run(1);
        return _promise.future();
    }

  private:
    bool _contextGone() const { return _guarded && _context.isNull(); }

    void _run(int n) {
        if (_contextGone()) return _promise.rejectWith(FutureCancelled());
        auto self = this->shared_from_this();
        Future<T> outcome;
        try {
            outcome = _plan.attempt(n);
        } catch (...) {
            outcome = makeFailedFuture<T>(std::current_exception());
        }
        outcome.subscribe([self, n](const Future<T>& f) { self->_settled(f, n); });
    }

    void _settled(const Future<T>& f, int n) {
        const bool final = _plan.isFinal ? _plan.isFinal(f, n) : f.hasValue();
        if (final || n >= _plan.maxAttempts) return _finish(f);
        auto self = this->shared_from_this();
        Future<bool> goOn = _plan.beforeNext ? _plan.beforeNext(f, n + 1) : makeReadyFuture(true);
        goOn.subscribe([self, f, n](const Future<bool>& g) {
            if (!g.hasValue() || !g.value()) return self->_finish(f);
            if (self->_plan.delay.count() <= 0) return self->_run(n + 1);
            delayFuture(self->_plan.delay).subscribe([self, n](const Future<void>&) {
                self->_run(n + 1);
            });
        });
    }

    void _finish(const Future<T>& f) {
        if (f.hasError()) return _promise.reject(f.error());
        if constexpr (std::is_void_v<T>) {
            _promise.resolve();
        } else {
            _promise.resolve(f.value());
        }
    }

    RetryPlan<T> _plan;
    QPointer<const QObject> _context;
    bool _guarded;
    Promise<T> _promise;
};

}  // namespace detail

// Runs the plan; the future settles with the outcome of the last attempt made.
template <class T>
[[nodiscard]] Future<T> retry(RetryPlan<T> plan) {
    return std::make_shared<detail::RetryRun<T>>(std::move(plan))->start();
}

}  // namespace korvane
