#include "host/credential_store.h"

#include <qt6keychain/keychain.h>

namespace korvane::host {

KeychainCredentialStore::KeychainCredentialStore(QString service) : _service(std::move(service)) {}

void KeychainCredentialStore::read(const QString& key, Callback done) {
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        CredentialResult r;
        if (j->error() == QKeychain::NoError) {
            r.ok = true;
            r.value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
        } else if (j->error() == QKeychain::EntryNotFound) {
            r.ok = true;
        } else {
            r.error = j->errorString();
        }
        done(r);
    });
    job->start();
}

void KeychainCredentialStore::write(const QString& key, const QString& value, Callback done) {
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        CredentialResult r;
        r.ok = j->error() == QKeychain::NoError;
        if (!r.ok) r.error = j->errorString();
        done(r);
    });
    job->start();
}

void KeychainCredentialStore::remove(const QString& key, Callback done) {
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        CredentialResult r;
        r.ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        if (!r.ok) r.error = j->errorString();
        done(r);
    });
    job->start();
}

}  // namespace korvane::host
