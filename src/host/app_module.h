#pragma once

// The app's own modules: shared objects in the program's lib/korvane/ (core/program_files.h),
// opened on first use, so that the libraries they link are not loaded and bound at every start
// of the app.

#include <QString>
#include <QStringList>

namespace korvane::host {

struct OpenedModule {
    // The module's entry point; null when the opened file has none.
    void* entry = nullptr;
    // The file that was opened; empty when none could be.
    QString path;
    // Why no file could be opened: each place tried, with its reason.
    QString error;
};

// Where a module file is looked for: a bare file name in the program's lib/korvane/, then on
// the loader's own search path; a name with a slash is that file alone.
[[nodiscard]] QStringList appModuleCandidates(const QString& name);

// Opens the module `name` (appModuleCandidates) and looks up `entryPoint` in it. The module's
// symbols stay out of the app's lookup scope. An opened module is never closed: its code may have
// registered itself with Qt.
[[nodiscard]] OpenedModule openAppModule(const QString& name, const char* entryPoint);

}  // namespace korvane::host
