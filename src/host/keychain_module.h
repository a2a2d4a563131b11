#pragma once

// The boundary between the app and its Secret Service client. QtKeychain lives in a module of
// its own (libkorvane_keychain.so) that the app opens at its first credential call, which is
// after the first frame: linked, its library would be loaded and bound at every start.
//
// Both sides are built from one tree with one compiler and one Qt, so the boundary is plain
// C++ with Qt value types; the version number turns a module left over from another build
// into a clear error instead of a crash.

#include "core/credential_store.h"

#include <QString>

namespace korvane::host::keychain {

inline constexpr int kModuleVersion = 1;
// The one symbol the module exports: `const Module* korvane_keychain_module()`.
inline constexpr const char* kModuleEntryPoint = "korvane_keychain_module";

// Each call starts one job of the Secret Service for `service`; `done` runs later on the
// event loop with its result, as CredentialStore promises.
struct Module {
    int version = 0;
    void (*read)(const QString& service, const QString& key,
                 CredentialStore::Callback done) = nullptr;
    void (*write)(const QString& service, const QString& key, const QString& value,
                  CredentialStore::Callback done) = nullptr;
    void (*remove)(const QString& service, const QString& key,
                   CredentialStore::Callback done) = nullptr;
};

using ModuleEntryPoint = const Module* (*)();

}  // namespace korvane::host::keychain
