#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// Gives every call of another store a time limit. A keyring that puts up an unlock prompt
// nobody answers never finishes its job; past the limit the caller is told that the store
// cannot be used, exactly as when there is no Secret Service, and a late answer is dropped
// (a write that lands afterwards is harmless: the caller already asks again).
class TimeLimitedCredentialStore final : public CredentialStore {
  public:
    // `inner` is not owned and must outlive this store.
    TimeLimitedCredentialStore(CredentialStore& inner, std::chrono::milliseconds limit);
    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& value, Callback done) override;
    void remove(const QString& key, Callback done) override;
    [[nodiscard]] std::chrono::milliseconds limit() const { return _limit; }

  private:
    [[nodiscard]] Callback _guard(Callback done) const;
    CredentialStore& _inner;
    std::chrono::milliseconds _limit;
};

// In memory; for tests. `setAvailable(false)` makes every call fail like a missing
// Secret Service does; `setAnswering(false)` holds every later call unanswered, like a
// keyring waiting on a prompt, until `answerHeldCalls`.
class MemoryCredentialStore final : public CredentialStore {
  public:
    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& value, Callback done) override;
    void remove(const QString& key, Callback done) override;
    void setAvailable(bool available) { _available = available; }
    void setAnswering(bool answering) { _answering = answering; }
    // Carries out the held calls now, in call order, and answers them.
    void answerHeldCalls();
    [[nodiscard]] int heldCalls() const { return static_cast<int>(_held.size()); }
    [[nodiscard]] const QHash<QString, QString>& values() const { return _values; }

  private:
    void _answer(std::function<CredentialResult()> work, Callback done);
    bool _available = true;
    bool _answering = true;
    QHash<QString, QString> _values;
    std::vector<std::pair<std::function<CredentialResult()>, Callback>> _held;
};

}  // namespace korvane::host
