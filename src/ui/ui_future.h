#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvane::ui {

// A single-threaded future for the event loop: the outcome of a dialog or a task that
// completes later. Continuations are posted to the event loop and run only while their
// guard object still exists, so a screen that closed before the result arrived never sees it.
template <typename T>
class Future;

template <typename T>
class Promise;

namespace detail {
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct FutureState {
    bool finished = false;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> waiters;

    void finish() {
        finished = true;
        auto run = std::move(waiters);
        waiters.clear();
        for (auto& w : run) w();
    }
};

// Posts `fn` to the event loop; it is dropped when `guard` is gone by then.
inline void post(const QPointer<QObject>& guard, bool guarded, std::function<void()> fn) {
    QObject* target = guarded ? guard.data() : QCoreApplication::instance();
    if (target == nullptr) return;
    QMetaObject::invokeMethod(
        target,
        [guard, guarded, fn = std::move(fn)] {
            if (guarded && guard.isNull()) return;
            fn();
        },
        Qt::QueuedConnection);
}
}  // namespace detail

template <typename T>
class Future {
  public:
    Future() : _s(std::make_shared<detail::FutureState<T>>()) {}

    [[nodiscard]] bool isFinished() const { return _s->finished; }
    [[nodiscard]] bool hasError() const { return _s->finished && _s->error != nullptr; }
    [[nodiscard]] std::exception_ptr error() const { return _s->error; }

    // The value once finished; rethrows the error the future failed with.
    decltype(auto) result() const {
        if (_s->error) std::rethrow_exception(_s->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*_s->value);
    }

    // Runs `fn(value)` (or `fn()` for Future<void>) after success, on the event loop, while
    // `guard` lives (a null guard: always). A failure skips it.
    template <typename F>
    void then(QObject* guard, F fn) const {
        whenDone(guard, [fn = std::move(fn)](const Future<T>& f) mutable {
            if (f.hasError()) return;
            if constexpr (std::is_void_v<T>) {
                fn();
            } else {
                fn(f.result());
            }
        });
    }

    // Runs `fn(future)` once finished, success or failure; `future.result()` rethrows.
    template <typename F>
    void whenDone(QObject* guard, F fn) const {
        const QPointer<QObject> g(guard);
        const bool guarded = guard != nullptr;
        auto self = *this;
        auto deliver = [g, guarded, self, fn = std::make_shared<F>(std::move(fn))] {
            detail::post(g, guarded, [self, fn] { (*fn)(self); });
        };
        if (_s->finished) {
            deliver();
        } else {
            _s->waiters.push_back(std::move(deliver));
        }
    }

    [[nodiscard]] static Future ready() requires std::is_void_v<T> {
        Promise<T> p;
        p.resolve();
        return p.future();
    }
    template <typename U = T>
    [[nodiscard]] static Future ready(U value) requires(!std::is_void_v<T>) {
        Promise<T> p;
        p.resolve(std::move(value));
        return p.future();
    }
    [[nodiscard]] static Future failed(std::exception_ptr error) {
        Promise<T> p;
        p.reject(std::move(error));
        return p.future();
    }

  private:
    friend class Promise<T>;
    explicit Future(std::shared_ptr<detail::FutureState<T>> s) : _s(std::move(s)) {}
    std::shared_ptr<detail::FutureState<T>> _s;
};

template <typename T>
class Promise {
  public:
    Promise() : _s(std::make_shared<detail::FutureState<T>>()) {}

    [[nodiscard]] Future<T> future() const { return Future<T>(_s); }
    [[nodiscard]] bool isFinished() const { return _s->finished; }

    // The first outcome wins; later ones are ignored.
    void resolve() requires std::is_void_v<T> {
        if (_s->finished) return;
        _s->value.emplace();
        _s->finish();
    }
    template <typename U = T>
    void resolve(U value) requires(!std::is_void_v<T>) {
        if (_s->finished) return;
        _s->value.emplace(std::move(value));
        _s->finish();
    }
    void reject(std::exception_ptr error) {
        if (_s->finished) return;
        _s->error = std::move(error);
        _s->finish();
    }

  private:
    std::shared_ptr<detail::FutureState<T>> _s;
};

}  // namespace korvane::ui
