#pragma once

// How asynchronous work is written in Korvane
// ===========================================
//
// Every asynchronous operation of the app returns a `korvane::Future<T>`: a shared handle on
// a value (or an error, a `std::exception_ptr`) that arrives later. The producer holds the
// matching `Promise<T>` and settles it once; settling again is ignored.
//
//   * All futures live on the Qt event loop, the thread of QCoreApplication. A promise is
//     settled on that thread, continuations run on that thread. Work that finishes on
//     another thread (gRPC's completion threads) hands its result over with `postToLoop`
//     and settles the promise there. Futures hold no lock and are not thread-safe.
//   * Continuations never run inside the call that settles the promise, nor inside the
//     call that attaches them: each is queued as an event of the loop. A long chain of
//     already-finished futures therefore never deepens the stack, and code after `then`
//     always runs before the continuation does.
//   * The one exception is for producers whose settle is itself the whole of a function
//     posted to the loop (a reply handed over from gRPC's threads): `resolveInThisTurn` /
//     `rejectInThisTurn` run the first continuation waiting at that moment in place, so
//     that the layer directly above the producer (the request wrappers' default-reply
//     guard) does not cost a loop turn of its own. Nothing of the app is on the stack
//     then, so that continuation sees what a posted one sees. The other waiting
//     continuations are posted before it runs, in their order, exactly as `resolve` posts
//     them; whatever it settles posts its own continuations as usual; inside it, a further
//     settle in this turn posts everything. Continuations attached later are posted.
//   * `then(f)` runs `f(value)` on success and passes an error straight through. `f` may
//     return nothing, a value or another future; what it throws becomes the error of the
//     future `then` returns. `onError(f)` runs `f(error)` on failure and turns it into a
//     value (or rethrows); a success passes straight through. `finally(f)` runs `f()` on
//     either outcome and passes the outcome through.
//   * A continuation that touches a widget or another QObject is attached with a guard:
//     `then(guard, f)`. When the guard is gone by the time the value arrives, `f` does not
//     run and the resulting future fails with `FutureCancelled`.
//   * Streams of many values (server-streaming calls) are not futures: they deliver to
//     callbacks registered on a `ResponseStream` (dovur_client.h), also on the loop.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvane {

// Runs `fn` on the Qt event loop, later. Safe to call from any thread; does nothing when
// there is no application object (the process is ending).
inline void postToLoop(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// The error of a future whose guard object was destroyed before its value arrived.
class FutureCancelled : public std::runtime_error {
  public:
    FutureCancelled() : std::runtime_error("the receiver of this result is gone") {}
};

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

// Set while a continuation runs in place (settleInThisTurn): a settle in this turn inside it
// posts instead, so that the stack never deepens. One flag for every value type; futures
// live on the loop's thread only.
inline bool& runningInThisTurn() {
    static bool running = false;
    return running;
}

template <class T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct FutureState : std::enable_shared_from_this<FutureState<T>> {
    std::optional<StoredValue<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::function<void(const FutureState&)>> callbacks;

    void settle() {
        done = true;
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (auto& cb : pending) schedule(std::move(cb));
    }
    // See the header comment: the first waiting continuation runs here, the rest are posted
    // first so that they keep their place before anything it posts.
    void settleInThisTurn() {
        bool& running = runningInThisTurn();
        if (running || callbacks.empty()) {
            settle();
            return;
        }
        done = true;
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (std::size_t i = 1; i < pending.size(); ++i) schedule(std::move(pending[i]));
        const auto self = this->shared_from_this();  // the continuation may drop the promise
        running = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{running};
        pending.front()(*self);
    }
    void schedule(std::function<void(const FutureState&)> cb) {
        postToLoop([self = this->shared_from_this(), cb = std::move(cb)] { cb(*self); });
    }
    void subscribe(std::function<void(const FutureState&)> cb) {
        if (done)
            schedule(std::move(cb));
        else
            callbacks.push_back(std::move(cb));
    }
};

template <class X>
struct IsFuture : std::false_type {};
template <class X>
struct IsFuture<Future<X>> : std::true_type {
    using Inner = X;
};

// The future type a continuation returning R produces: R itself when it is a future.
template <class R>
struct Flatten {
    using type = Future<R>;
};
template <class X>
struct Flatten<Future<X>> {
    using type = Future<X>;
};

// Settles `promise` with what `fn()` gives: a plain value, nothing, or another future.
template <class U, class Fn>
void settleFrom(Promise<U>& promise, Fn&& fn);

}  // namespace detail

template <class T>
class Promise {
  public:
    Promise() : _state(std::make_shared<detail::FutureState<T>>()) {}

    [[nodiscard]] Future<T> future() const { return Future<T>(_state); }
    [[nodiscard]] bool isSettled() const { return _state->done; }

    template <class V = T, std::enable_if_t<!std::is_void_v<V>, int> = 0>
    void resolve(V value) const {
        if (_state->done) return;
        _state->value.emplace(std::move(value));
        _state->settle();
    }
    template <class V = T, std::enable_if_t<std::is_void_v<V>, int> = 0>
    void resolve() const {
        if (_state->done) return;
        _state->value.emplace();
        _state->settle();
    }
    void reject(std::exception_ptr error) const {
        if (_state->done) return;
        _state->error = std::move(error);
        _state->settle();
    }

    // As resolve / reject, but the first continuation waiting now runs inside this call
    // (see the header comment). Only for the last thing a function posted to the loop does.
    template <class V = T, std::enable_if_t<!std::is_void_v<V>, int> = 0>
    void resolveInThisTurn(V value) const {
        if (_state->done) return;
        _state->value.emplace(std::move(value));
        _state->settleInThisTurn();
    }
    template <class V = T, std::enable_if_t<std::is_void_v<V>, int> = 0>
    void resolveInThisTurn() const {
        if (_state->done) return;
        _state->value.emplace();
        _state->settleInThisTurn();
    }
    void rejectInThisTurn(std::exception_ptr error) const {
        if (_state->done) return;
        _state->error = std::move(error);
        _state->settleInThisTurn();
    }
    template <class E>
    void rejectWith(E error) const {
        reject(std::make_exception_ptr(std::move(error)));
    }

  private:
    std::shared_ptr<detail::FutureState<T>> _state;
};

template <class T>
class Future {
  public:
    using ValueType = T;

    // A future that never settles; mostly a placeholder before assignment.
    Future() : _state(std::make_shared<detail::FutureState<T>>()) {}

    [[nodiscard]] bool isFinished() const { return _state->done; }
    [[nodiscard]] bool hasValue() const { return _state->done && !_state->error; }
    [[nodiscard]] bool hasError() const { return _state->done && _state->error; }
    [[nodiscard]] std::exception_ptr error() const { return _state->error; }

    // The value of a finished future; rethrows its error. Not for pending futures.
    template <class V = T, std::enable_if_t<!std::is_void_v<V>, int> = 0>
    [[nodiscard]] const V& value() const {
        if (!_state->done) throw std::logic_error("future read before it finished");
        if (_state->error) std::rethrow_exception(_state->error);
        return *_state->value;
    }

    // f(const T&) on success (f() for Future<void>); see the header comment.
    template <class F>
    auto then(F&& f) const {
        return _then(nullptr, false, std::forward<F>(f));
    }
    // With a null guard it runs like `then(f)`.
    template <class F>
    auto then(const QObject* guard, F&& f) const {
        return _then(guard, guard != nullptr, std::forward<F>(f));
    }

    // f(std::exception_ptr) on failure, returning a T (nothing for void) or a Future<T>.
    template <class F>
    Future<T> onError(F&& f) const {
        Promise<T> next;
        _state->subscribe([next, f = std::forward<F>(f)](const detail::FutureState<T>& s) mutable {
            if (!s.error) {
                forward(next, s);
                return;
            }
            detail::settleFrom(next, [&] { return f(s.error); });
        });
        return next.future();
    }

    // f() on either outcome; the outcome passes through unchanged.
    template <class F>
    Future<T> finally(F&& f) const {
        Promise<T> next;
        _state->subscribe([next, f = std::forward<F>(f)](const detail::FutureState<T>& s) mutable {
            try {
                f();
            } catch (...) {
            }
            forward(next, s);
        });
        return next.future();
    }

    // The outcome of a finished future: its value (nothing for Future<void>), or its error
    // rethrown. Not for pending futures.
    decltype(auto) result() const {
        if (!_state->done) throw std::logic_error("future read before it finished");
        if (_state->error) std::rethrow_exception(_state->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*_state->value);
    }

    // f(future) on either outcome while `guard` lives (a null guard: always); for code that
    // must see failures too and produces no new future.
    template <class F>
    void whenDone(const QObject* guard, F&& f) const {
        QPointer<const QObject> watch(guard);
        const bool guarded = guard != nullptr;
        subscribe([watch, guarded, f = std::forward<F>(f)](const Future<T>& done) mutable {
            if (guarded && watch.isNull()) return;
            f(done);
        });
    }

    // Observes the outcome without producing a new future.
    void subscribe(std::function<void(const Future<T>&)> f) const {
        _state->subscribe([f = std::move(f)](const detail::FutureState<T>& s) {
            f(Future<T>(std::const_pointer_cast<detail::FutureState<T>>(s.shared_from_this())));
        });
    }

  private:
    template <class>
    friend class Promise;
    template <class>
    friend class Future;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : _state(std::move(state)) {}

    template <class U>
    static void forward(const Promise<U>& next, const detail::FutureState<U>& s) {
        if (s.error) {
            next.reject(s.error);
        } else if constexpr (std::is_void_v<U>) {
            next.resolve();
        } else {
            next.resolve(*s.value);
        }
    }

    template <class F>
    static auto invokeWith(F& f, const detail::FutureState<T>& s) {
        if constexpr (std::is_void_v<T>) {
            (void)s;
            return f();
        } else {
            return f(*s.value);
        }
    }

    template <class F>
    auto _then(const QObject* guard, bool guarded, F&& f) const {
        using R = decltype(invokeWith(std::declval<std::decay_t<F>&>(),
                                      std::declval<const detail::FutureState<T>&>()));
        using Next = typename detail::Flatten<R>::type;
        using U = typename Next::ValueType;
        Promise<U> next;
        QPointer<const QObject> watch(guard);
        _state->subscribe([next, f = std::forward<F>(f), watch,
                           guarded](const detail::FutureState<T>& s) mutable {
            if (s.error) {
                next.reject(s.error);
                return;
            }
            if (guarded && watch.isNull()) {
                next.rejectWith(FutureCancelled());
                return;
            }
            detail::settleFrom(next, [&] { return invokeWith(f, s); });
        });
        return next.future();
    }

    std::shared_ptr<detail::FutureState<T>> _state;
};

namespace detail {

template <class U, class Fn>
void settleFrom(Promise<U>& promise, Fn&& fn) {
    using R = decltype(fn());
    try {
        if constexpr (IsFuture<R>::value) {
            static_assert(std::is_same_v<typename IsFuture<R>::Inner, U>);
            R inner = fn();
            inner.subscribe([promise](const Future<U>& done) {
                if (done.hasError()) {
                    promise.reject(done.error());
                } else if constexpr (std::is_void_v<U>) {
                    promise.resolve();
                } else {
                    promise.resolve(done.value());
                }
            });
        } else if constexpr (std::is_void_v<R>) {
            static_assert(std::is_void_v<U>,
                          "a continuation of a valued future must return a value");
            fn();
            promise.resolve();
        } else {
            promise.resolve(fn());
        }
    } catch (...) {
        promise.reject(std::current_exception());
    }
}

}  // namespace detail

template <class T>
[[nodiscard]] Future<std::decay_t<T>> makeReadyFuture(T&& value) {
    Promise<std::decay_t<T>> p;
    p.resolve(std::forward<T>(value));
    return p.future();
}

[[nodiscard]] inline Future<void> makeReadyFuture() {
    Promise<void> p;
    p.resolve();
    return p.future();
}

template <class T>
[[nodiscard]] Future<T> makeFailedFuture(std::exception_ptr error) {
    Promise<T> p;
    p.reject(std::move(error));
    return p.future();
}

// A future that resolves `delay` from now on the event loop. With a context object it
// never resolves once the context is gone (its timer goes with it).
[[nodiscard]] inline Future<void> delayFuture(std::chrono::milliseconds delay,
                                              const QObject* context = nullptr) {
    Promise<void> p;
    QTimer::singleShot(delay, context ? context : QCoreApplication::instance(),
                       [p] { p.resolve(); });
    return p.future();
}

// A future that completes when all of `futures` have finished, whatever their outcome.
template <class T>
[[nodiscard]] Future<void> whenAllSettled(const std::vector<Future<T>>& futures) {
    Promise<void> all;
    if (futures.empty()) {
        all.resolve();
        return all.future();
    }
    auto left = std::make_shared<std::size_t>(futures.size());
    for (const auto& f : futures) {
        f.subscribe([all, left](const Future<T>&) {
            if (--*left == 0) all.resolve();
        });
    }
    return all.future();
}

}  // namespace korvane
