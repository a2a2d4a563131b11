/*
 * Passes credential calls to a keychain client that lives in a separately loaded module, and can
 * queue such calls until the app lets them go. Load results are kept per module name for the life
 * of the process, so stores naming the same module share one client or one error. Each keychain
 * call fetches the client first and then hands its callback on. The holding store wraps another
 * store, keeps early calls as closures and replays them on release.
 */
#include "host/credential_store.h"

#include "core/logger.h"
#include "host/app_module.h"
#include "host/keychain_module.h"

#include <QHash>
#include <QTimer>

namespace korvane::host {

namespace {

// The client module, opened once per file name; one that cannot be opened is logged the
// first time and then answers every call with the same reason, without trying again.
struct KeychainLoad {
    const keychain::Module* module = nullptr;
    QString error;
};

// The reference points into the static table: use it before another name is loaded, since an
// insertion may move the entries.
const KeychainLoad& loadKeychain(const QString& name) {
    static QHash<QString, KeychainLoad> loads;
    auto it = loads.constFind(name);
    if (it != loads.constEnd()) return *it;
    KeychainLoad load;
    const OpenedModule opened = openAppModule(name, keychain::kModuleEntryPoint);
    const auto entry = reinterpret_cast<keychain::ModuleEntryPoint>(opened.entry);
    const keychain::Module* module = entry ? entry() : nullptr;
    // With an empty path the opener's own reason is kept. The version is tested before the
    // function pointers, which are meaningful only in a module of the expected version.
    if (opened.path.isEmpty()) {
        load.error = opened.error;
    } else if (!module || module->version != keychain::kModuleVersion || !module->read ||
               !module->write || !module->remove) {
        load.error = QStringLiteral("%1 is not this build's keychain module").arg(opened.path);
    } else {
        load.module = module;
    }
    if (!load.module) {
        load.error = QStringLiteral("the Secret Service client %1 cannot be loaded: %2")
                         .arg(name, load.error);
        Logger::e(load.error, QStringLiteral("CredentialStore"));
    }
    return *loads.insert(name, load);
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, QString module)
    : _service(std::move(service)), _module(std::move(module)) {}

const keychain::Module* KeychainCredentialStore::_client(Callback& done) const {
    const KeychainLoad& load = loadKeychain(_module);
    // `done` is moved from only on this path; on success it stays whole for the caller to pass to
    // the client.
    if (!load.module) {
        // Answered later on the loop, as every call of a store is.
        QTimer::singleShot(0, [done = std::move(done), error = load.error] {
            CredentialResult r;
            r.error = error;
            done(r);
        });
    }
    return load.module;
}

void KeychainCredentialStore::read(const QString& key, Callback done) {
    if (const keychain::Module* client = _client(done))
        client->read(_service, key, std::move(done));
}

void KeychainCredentialStore::write(const QString& key, const QString& value, Callback done) {
    if (const keychain::Module* client = _client(done))
        client->write(_service, key, value, std::move(done));
}

void KeychainCredentialStore::remove(const QString& key, Callback done) {
    if (const keychain::Module* client = _client(done))
        client->remove(_service, key, std::move(done));
}

void HeldCredentialStore::_call(std::function<void()> call) {
    if (_released) {
        call();
        return;
    }
    _held.push_back(std::move(call));
}

void HeldCredentialStore::read(const QString& key, Callback done) {
    // The key is copied because the caller's reference may be gone at replay. The closure runs
    // once, so it may move `done` out.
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
    // Set before the replay, so nothing is queued again. With A and B held, a call C made while A
    // runs reaches `_inner` before B.
    _released = true;
    // A held call's continuation may make another call: it then goes straight through.
    std::vector<std::function<void()>> held;
    held.swap(_held);
    for (auto& call : held) call();
}

}  // namespace korvane::host
