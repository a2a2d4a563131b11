#pragma once

#include "core/state/notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvane {

class ProviderScope;

// Identity of a provider; providers are declared once (as `inline const` objects) and
// compared by address.
class ProviderBase {
  public:
    explicit constexpr ProviderBase(const char* name) : _name(name) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    [[nodiscard]] const char* name() const { return _name; }

  private:
    const char* _name;
};

// A provider of one object of type T per scope, made by its factory on the first read and
// destroyed with the scope. T may be a notifier, a service or a plain model.
template <class T>
class Provider : public ProviderBase {
  public:
    using ObjectType = T;
    using Factory = std::function<std::unique_ptr<T>(ProviderScope&)>;

    Provider(const char* name, Factory factory)
        : ProviderBase(name), _factory(std::move(factory)) {}
    [[nodiscard]] const Factory& factory() const { return _factory; }

  private:
    Factory _factory;
};

// A state holder: a StateNotifier<T> that starts from `initial`.
template <class T>
class StateProvider : public Provider<StateNotifier<T>> {
  public:
    StateProvider(const char* name, T initial)
        : Provider<StateNotifier<T>>(name, [initial](ProviderScope&) {
              return std::make_unique<StateNotifier<T>>(initial);
          }) {}
};

// How a family's parameter becomes part of the key: texts, numbers and enumerations by
// default; other parameter types give the family their own key function.
template <class P>
QString providerParamKey(const P& p) {
    if constexpr (std::is_enum_v<P>) {
        return QString::number(static_cast<long long>(p));
    } else if constexpr (std::is_arithmetic_v<P>) {
        return QString::number(p);
    } else {
        return QString(p);
    }
}

// A provider keyed by a parameter: one object per distinct parameter within a scope.
template <class T, class P>
class ProviderFamily : public ProviderBase {
  public:
    using ObjectType = T;
    using Factory = std::function<std::unique_ptr<T>(ProviderScope&, const P&)>;
    using KeyFunction = std::function<QString(const P&)>;

    ProviderFamily(const char* name, Factory factory, KeyFunction key = &providerParamKey<P>)
        : ProviderBase(name), _factory(std::move(factory)), _key(std::move(key)) {}
    [[nodiscard]] const Factory& factory() const { return _factory; }
    [[nodiscard]] QString keyOf(const P& p) const { return _key(p); }

  private:
    Factory _factory;
    KeyFunction _key;
};

// Owns the app's notifiers and services. Each is made on its first read and lives until the
// scope is disposed; disposal destroys them in the reverse order of their creation, so an
// object goes before the ones it read while it was being made, and the destructors stop
// every timer, stream and poller. The app root makes one scope and replaces it on a reset.
//
// Reading a provider while the scope is being disposed gives the object if it still exists
// and throws std::logic_error otherwise: nothing is made anew in a dying scope.
class ProviderScope final : public QObject {
    Q_OBJECT
  public:
    explicit ProviderScope(QObject* parent = nullptr);
    ~ProviderScope() override;

    template <class T>
    T& read(const Provider<T>& provider) {
        return *static_cast<T*>(_readOrCreate(&provider, QString(), [&] {
            auto it = _overrides.find(&provider);
            std::unique_ptr<T> made =
                it != _overrides.end()
                    ? std::any_cast<typename Provider<T>::Factory&>(it->second)(*this)
                    : provider.factory()(*this);
            if (!made)
                throw std::logic_error(std::string("provider made nothing: ") + provider.name());
            return _erase(std::move(made));
        }));
    }

    template <class T, class P>
    T& read(const ProviderFamily<T, P>& family, const P& param) {
        return *static_cast<T*>(_readOrCreate(&family, family.keyOf(param), [&] {
            std::unique_ptr<T> made = family.factory()(*this, param);
            if (!made)
                throw std::logic_error(std::string("provider made nothing: ") + family.name());
            return _erase(std::move(made));
        }));
    }

    // Whether the provider's object exists in this scope (reading would not make it).
    [[nodiscard]] bool exists(const ProviderBase& provider, const QString& key = {}) const;
    [[nodiscard]] int size() const { return static_cast<int>(_entries.size()); }

    // Makes the provider's object with `factory` instead of its own, in this scope only. It
    // must be set before the first read: later subsystems put their implementations behind
    // the interfaces that the foundation declares.
    template <class T>
    void overrideWith(const Provider<T>& provider, typename Provider<T>::Factory factory) {
        if (exists(provider))
            throw std::logic_error(std::string("provider already made: ") + provider.name());
        _overrides[&provider] = std::any(std::move(factory));
    }

    // Destroys every object now (the destructor does the same). Idempotent.
    void dispose();
    [[nodiscard]] bool isDisposed() const { return _disposed; }

    // Makes the scope findable from `host` and everything below it (see of()).
    void attachTo(QObject* host);
    // The scope attached to `object` or its nearest ancestor, or null.
    [[nodiscard]] static ProviderScope* of(const QObject* object);

  signals:
    // Emitted once, before the first object is destroyed.
    void disposing();

  private:
    struct Erased {
        void* object = nullptr;
        std::function<void(void*)> destroy;
    };
    template <class T>
    static Erased _erase(std::unique_ptr<T> made) {
        return Erased{made.release(), [](void* p) { delete static_cast<T*>(p); }};
    }
    using Key = std::pair<const ProviderBase*, QString>;
    void* _readOrCreate(const ProviderBase* provider, const QString& key,
                        const std::function<Erased()>& make);

    std::map<Key, void*> _index;
    std::vector<std::pair<Key, Erased>> _entries;  // creation order
    std::vector<Key> _making;
    std::map<const ProviderBase*, std::any> _overrides;
    bool _disposing = false;
    bool _disposed = false;
};

}  // namespace korvane
