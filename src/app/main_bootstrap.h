#pragma once

#include "app/global_env.h"

#include <QString>

namespace korvane::host {
class CredentialStore;
class InstanceChannel;
}  // namespace korvane::host

namespace korvane {

class AppWindow;
class StartupHooks;

struct BootstrapOptions {
    AppEnv env;  // the edition chosen on the command line
    host::CredentialStore* credentials = nullptr;
    QString logDirectory;    // empty: the application data directory
    QString dataDirectory;   // the database's; empty: the application data directory
    QString cacheDirectory;  // empty: the application cache directory
    // The line to another instance on the same data folder; null: none is looked for.
    host::InstanceChannel* instance = nullptr;
    QString preferencesFile;  // empty: the standard location
    QString version;          // empty: the build's version
    QString buildNumber;
    QString revision;
    // Puts the window up, at its restored size and in the theme's background, as soon as
    // the preferences are read, so it is on screen while the app root is built (where the
    // display draws it at once; start-up never waits for it).
    bool launchFrame = false;
    // How long the "already running" card stays before this instance closes its window.
    int alreadyRunningCloseAfterMs = 5000;
};

// Runs start-up in its fixed order and shows the app root in `window`; on any failure logs
// "bootstrap failed" and shows the fallback screen instead, with the cause when the failure
// carries one (a StartupError, or a system error's errno). Returns false on failure.
//
// With an instance channel, an instance already running on the data folder is asked first
// to bring its window forward; when it answers, nothing else is done (no log, no folder, no
// database is touched) and the window says that the app is already running, then closes
// (which ends this instance) on "閉じる" or `alreadyRunningCloseAfterMs` later. Once the
// database is open, this instance answers such requests itself by bringing `window` forward.
bool bootstrap(AppWindow& window, StartupHooks& hooks, const BootstrapOptions& options);

}  // namespace korvane
