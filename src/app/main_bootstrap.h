#pragma once

#include "app/global_env.h"

#include <QString>

namespace korvane::host {
class CredentialStore;
}

namespace korvane {

class AppWindow;
class StartupHooks;

struct BootstrapOptions {
    AppEnv env;                        // the edition chosen on the command line
    host::CredentialStore* credentials = nullptr;
    QString logDirectory;              // empty: the application data directory
    QString dataDirectory;             // the database's; empty: the application data directory
    QString cacheDirectory;            // empty: the application cache directory
    QString preferencesFile;           // empty: the standard location
    QString version;                   // empty: the build's version
    QString buildNumber;
    QString revision;
};

// Runs start-up in its fixed order and shows the app root in `window`; on any failure logs
// "bootstrap failed" and shows the fallback screen instead, with the cause when the failure
// carries one (a StartupError, or a system error's errno). Returns false on failure.
bool bootstrap(AppWindow& window, StartupHooks& hooks, const BootstrapOptions& options);

}  // namespace korvane
