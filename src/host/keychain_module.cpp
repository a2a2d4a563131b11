// The Secret Service client, built as the module libkorvane_keychain.so (keychain_module.h).

#include "host/keychain_module.h"

#include <qt6keychain/keychain.h>

namespace korvane::host::keychain {

namespace {

// A missing entry is a success with `r.value` left as constructed, so `ok` alone does not say that
// a secret was found. The job deletes itself after finishing, so nothing here frees it.
void readSecret(const QString& service, const QString& key, CredentialStore::Callback done) {
    auto* job = new QKeychain::ReadPasswordJob(service);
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

void writeSecret(const QString& service, const QString& key, const QString& value,
                 CredentialStore::Callback done) {
    auto* job = new QKeychain::WritePasswordJob(service);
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

// An entry that is not there counts as removed: removing the same key twice succeeds both times.
void removeSecret(const QString& service, const QString& key, CredentialStore::Callback done) {
    auto* job = new QKeychain::DeletePasswordJob(service);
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

// Filled by position, in the order of Module's fields. `readSecret` and `removeSecret` share a
// signature, so swapping them would still compile and make a read delete the secret.
const Module kModule{kModuleVersion, &readSecret, &writeSecret, &removeSecret};

}  // namespace

}  // namespace korvane::host::keychain

// C linkage keeps the symbol equal to kModuleEntryPoint, and default visibility exports it even
// from a build that hides symbols. The pointer leads to a static of the module, valid only while
// the module stays loaded.
extern "C" __attribute__((visibility("default"))) const korvane::host::keychain::Module*
korvane_keychain_module() {
    return &korvane::host::keychain::kModule;
}
