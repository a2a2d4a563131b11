#pragma once

#include "core/credential_store.h"

#include <QString>

#include <functional>
#include <vector>

namespace korvane::host {

namespace keychain {
struct Module;
}

inline const QString kDefaultKeychainModule = QStringLiteral("libkorvane_keychain.so");

// The Secret Service (GNOME keyring, KWallet) through QtKeychain, which lives in the module
// `module` (host/keychain_module.h, found as host/app_module.h tells), opened at the first
// call. Without the module every call answers that the store cannot be used, with the reason.
class KeychainCredentialStore final : public CredentialStore {
  public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("jp.dovrel.korvane2"),
                                     QString module = kDefaultKeychainModule);
    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& value, Callback done) override;
    void remove(const QString& key, Callback done) override;

  private:
    // The loaded client, or null after posting the failure to `done`.
    [[nodiscard]] const keychain::Module* _client(Callback& done) const;
    QString _service;
    QString _module;
};

// Holds every call until `release`, then makes the held calls on `inner` in call order;
// later calls go straight through. The app keeps the platform's store closed until its first
// frame is drawn: opening it loads the Secret Service client with its GLib stack and reaches
// D-Bus, several milliseconds of a start, and no secret is needed to draw the first frame.
class HeldCredentialStore final : public CredentialStore {
  public:
    // `inner` is not owned and must outlive this store.
    explicit HeldCredentialStore(CredentialStore& inner) : _inner(inner) {}
    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& value, Callback done) override;
    void remove(const QString& key, Callback done) override;
    // Idempotent.
    void release();
    [[nodiscard]] bool released() const { return _released; }
    [[nodiscard]] int heldCalls() const { return static_cast<int>(_held.size()); }

  private:
    void _call(std::function<void()> call);
    CredentialStore& _inner;
    bool _released = false;
    std::vector<std::function<void()>> _held;
};

}  // namespace korvane::host
