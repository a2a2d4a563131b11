#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// The credential store's interface sits below every library so the preferences can keep
// their secrets in it; the host layer implements it (host/credential_store.h).
namespace korvane::host {

// Result of a credential-store call. `ok` false means the store could not be used (no
// Secret Service, locked, refused); the secret is then neither kept nor read, and the
// feature that needs it asks again. There is never a fallback to a plain file.
struct CredentialResult {
    bool ok = false;
    std::optional<QString> value;  // reads only: nothing when the key holds no secret
    QString error;
};

// The platform's secure credential store. All calls are asynchronous: the continuation runs
// later on the event loop, never inside the call.
class CredentialStore {
public:
    using Callback = std::function<void(const CredentialResult&)>;
    virtual ~CredentialStore() = default;
    virtual void read(const QString& key, Callback done) = 0;
    virtual void write(const QString& key, const QString& value, Callback done) = 0;
    virtual void remove(const QString& key, Callback done) = 0;
};

// In memory; for tests. `setAvailable(false)` makes every call fail like a missing
// Secret Service does.
class MemoryCredentialStore final : public CredentialStore {
public:
    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& value, Callback done) override;
    void remove(const QString& key, Callback done) override;
    void setAvailable(bool available) { _available = available; }
    [[nodiscard]] const QHash<QString, QString>& values() const { return _values; }

private:
    bool _available = true;
    QHash<QString, QString> _values;
};

}  // namespace korvane::host
