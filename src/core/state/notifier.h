#pragma once

#include <QList>
#include <QObject>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvane {

// Whether two state values count as the same, so that writing one over the other notifies
// nobody. Values with == compare with it; a function compares equal only when both are
// empty; a protocol message by its encoded bytes; a value without any of these never
// compares equal, so every write of it notifies.
template <class T>
bool stateEquals(const T& a, const T& b);

namespace detail {
template <class T>
concept EncodedMessage = requires(const T& m) {
    { m.SerializeAsString() } -> std::convertible_to<std::string>;
};
template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsQList : std::false_type {};
template <class T>
struct IsQList<QList<T>> : std::true_type {};
}  // namespace detail

template <class T>
bool stateEquals(const T& a, const T& b) {
    if constexpr (detail::IsFunction<T>::value) {
        return !a && !b;
    } else if constexpr (detail::EncodedMessage<T>) {
        return a.SerializeAsString() == b.SerializeAsString();
    } else if constexpr (detail::IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || stateEquals(*a, *b);
    } else if constexpr (detail::IsQList<T>::value) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!stateEquals(a[i], b[i])) return false;
        }
        return true;
    } else if constexpr (std::equality_comparable<T>) {
        return a == b;
    } else {
        return false;
    }
}

// The signal side of every notifier; the value lives in the typed subclass.
class NotifierBase : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // The value was replaced by a different one.
    void changed();
};

// An observable holder of one immutable value. Writers replace the value; `changed` fires
// only when the new value differs from the old one (see stateEquals). Signals that must
// fire on every request are counters, never booleans.
template <class T>
class StateNotifier : public NotifierBase {
  public:
    using ValueType = T;

    explicit StateNotifier(T initial = T{}) : _value(std::move(initial)), _previous(_value) {}

    [[nodiscard]] const T& value() const { return _value; }
    // The value before the last change (the initial value until the first change).
    [[nodiscard]] const T& previous() const { return _previous; }

    // Replaces the value; returns whether it changed (and `changed` was emitted).
    bool set(T next) {
        if (stateEquals(next, _value)) return false;
        _previous = std::exchange(_value, std::move(next));
        emit changed();
        return true;
    }
    template <class F>
    bool update(F&& f) {
        return set(std::forward<F>(f)(std::as_const(_value)));
    }

    // Calls `f` after every change while `context` lives: f(next) or f(previous, next).
    template <class F>
    QMetaObject::Connection listen(const QObject* context, F f) {
        return QObject::connect(this, &NotifierBase::changed, context,
                                [this, f = std::move(f)]() mutable {
                                    if constexpr (std::is_invocable_v<F&, const T&, const T&>) {
                                        f(_previous, _value);
                                    } else {
                                        f(_value);
                                    }
                                });
    }
    // As listen, and calls f(value) once at once: the way a view binds itself to a value.
    template <class F>
    QMetaObject::Connection watch(const QObject* context, F f) {
        f(std::as_const(_value));
        return listen(context, std::move(f));
    }

  protected:
    T _value;
    T _previous;
};

}  // namespace korvane
