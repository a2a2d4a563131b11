#pragma once

#include "core/credential_store.h"

#include <QString>

#include <functional>
#include <vector>

namespace korvane::host {

// The Secret Service (GNOME keyring, KWallet) through QtKeychain.
class KeychainCredentialStore final : public CredentialStore {
  public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("jp.dovrel.korvane2"));
    void read(const QString& key, Callback done) override;
    void write(const QString& key, const QString& value, Callback done) override;
    void remove(const QString& key, Callback done) override;

  private:
    QString _service;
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
