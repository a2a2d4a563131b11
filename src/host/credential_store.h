#pragma once

#include "core/credential_store.h"

#include <QString>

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

}  // namespace korvane::host
