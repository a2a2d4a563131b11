/*
 * Makes an object on its first read, files it under provider address and key, and destroys the
 * objects newest first. Reads go through _readOrCreate, which records a finished object in
 * _entries for its order and in _index for lookup. An object that a factory reads is finished, and
 * so recorded, before the one that asked for it. attachTo and of tie a scope to an object tree
 * through a dynamic property.
 */
#include "core/state/provider_scope.h"

#include <QVariant>

#include <algorithm>

namespace korvane {

namespace {
const char* const kScopeProperty = "korvane.providerScope";
}

ProviderScope::ProviderScope(QObject* parent) : QObject(parent) {}

ProviderScope::~ProviderScope() { dispose(); }

void* ProviderScope::_readOrCreate(const ProviderBase* provider, const QString& key,
                                   const std::function<Erased()>& make) {
    const Key k{provider, key};
    if (auto it = _index.find(k); it != _index.end()) return it->second;
    if (_disposing || _disposed) {
        throw std::logic_error(std::string("provider read in a disposed scope: ") +
                               provider->name());
    }
    if (std::find(_making.begin(), _making.end(), k) != _making.end()) {
        throw std::logic_error(std::string("provider depends on itself: ") + provider->name());
    }
    _making.push_back(k);
    Erased made;
    try {
        made = make();
    } catch (...) {
        // A failed factory records nothing. Without this pop, a later read of the same key would
        // be reported as depending on itself.
        _making.pop_back();
        throw;
    }
    _making.pop_back();
    _entries.emplace_back(k, made);
    _index.emplace(k, made.object);
    return made.object;
}

bool ProviderScope::exists(const ProviderBase& provider, const QString& key) const {
    return _index.count(Key{&provider, key}) != 0;
}

void ProviderScope::dispose() {
    if (_disposed || _disposing) return;
    _disposing = true;
    emit disposing();
    // Newest first. An object's destructor may still read the objects made before it.
    while (!_entries.empty()) {
        auto [key, erased] = std::move(_entries.back());
        _entries.pop_back();
        erased.destroy(erased.object);
        _index.erase(key);
    }
    _index.clear();
    _overrides.clear();
    _disposing = false;
    _disposed = true;
}

void ProviderScope::attachTo(QObject* host) {
    // The QPointer turns null once the scope is deleted, so a host may outlive it.
    host->setProperty(kScopeProperty, QVariant::fromValue(QPointer<QObject>(this)));
}

ProviderScope* ProviderScope::of(const QObject* object) {
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
        const QVariant v = o->property(kScopeProperty);
        if (v.isValid()) {
            if (auto* scope = qobject_cast<ProviderScope*>(v.value<QPointer<QObject>>().data())) {
                if (!scope->isDisposed()) return scope;
            }
        }
    }
    return nullptr;
}

}  // namespace korvane
