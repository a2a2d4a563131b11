#include "core/credential_store.h"

#include <QTimer>

namespace korvane::host {

namespace {

void later(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

}  // namespace

void MemoryCredentialStore::read(const QString& key, Callback done) {
    CredentialResult r;
    r.ok = _available;
    if (!_available) {
        r.error = QStringLiteral("credential store unavailable");
    } else if (_values.contains(key)) {
        r.value = _values.value(key);
    }
    later([done = std::move(done), r] { done(r); });
}

void MemoryCredentialStore::write(const QString& key, const QString& value, Callback done) {
    CredentialResult r;
    r.ok = _available;
    if (_available) {
        _values.insert(key, value);
    } else {
        r.error = QStringLiteral("credential store unavailable");
    }
    later([done = std::move(done), r] { done(r); });
}

void MemoryCredentialStore::remove(const QString& key, Callback done) {
    CredentialResult r;
    r.ok = _available;
    if (_available) {
        _values.remove(key);
    } else {
        r.error = QStringLiteral("credential store unavailable");
    }
    later([done = std::move(done), r] { done(r); });
}

}  // namespace korvane::host
