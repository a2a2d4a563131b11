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

void HeldCredentialStore::_call(std::function<void()> call) {
    if (_released) {
        call();
        return;
    }
    _held.push_back(std::move(call));
}

void HeldCredentialStore::read(const QString& key, Callback done) {
    _call([this, key, done = std::move(done)]() mutable { _inner.read(key, std::move(done)); });
}

void HeldCredentialStore::write(const QString& key, const QString& value, Callback done) {
    _call([this, key, value, done = std::move(done)]() mutable {
        _inner.write(key, value, std::move(done));
    });
}

void HeldCredentialStore::remove(const QString& key, Callback done) {
    _call([this, key, done = std::move(done)]() mutable { _inner.remove(key, std::move(done)); });
}

void HeldCredentialStore::release() {
    if (_released) return;
    _released = true;
    // A held call's continuation may make another call: it then goes straight through.
    std::vector<std::function<void()>> held;
    held.swap(_held);
    for (auto& call : held) call();
}

}  // namespace korvane::host
