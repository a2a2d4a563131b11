#pragma once

#include <QString>

namespace korvane {

// The app's files hold the log, the database and, where no credential store could take
// them, the older stored forms of the remote account and the PIN. None of it is for other
// users of the machine: folders of the app are 0700 and its files 0600.
namespace private_files {

inline constexpr unsigned kDirectoryMode = 0700;
inline constexpr unsigned kFileMode = 0600;

// Creates `directory` (and missing parents) when absent, then gives it and everything
// below it owner-only modes: folders 0700, regular files 0600. Symbolic links are neither
// followed nor changed. Throws StartupError when the folder cannot be made or changed.
void securePrivateDirectory(const QString& directory);

// Creates the file empty with mode 0600 when absent, else sets mode 0600. Returns false
// (errno set) when that fails; the caller decides whether that matters.
bool securePrivateFile(const QString& path);

}  // namespace private_files

}  // namespace korvane
