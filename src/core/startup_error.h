#pragma once

#include <QString>

#include <stdexcept>

namespace korvane {

// Why start-up could not go on, in terms the user can act on. The fallback screen puts it
// into words under its two fixed lines; `unknown` adds nothing.
enum class StartupCause {
    unknown,
    diskFull,               // no space (or quota) left for the app's files
    dataFolderNotWritable,  // a folder of the app cannot be created or written
    databaseInUse,          // another instance holds the local database
};

// A start-up failure whose cause is known where it happens.
class StartupError : public std::runtime_error {
  public:
    StartupError(StartupCause cause, const std::string& what)
        : std::runtime_error(what), _cause(cause) {}
    [[nodiscard]] StartupCause cause() const { return _cause; }

  private:
    StartupCause _cause;
};

// The cause an errno of a failed file-system call stands for: ENOSPC and EDQUOT a full
// disk; the errors of a folder that cannot be made or written (EACCES, EPERM, EROFS,
// ENOTDIR, EEXIST, ENOENT) an unwritable data folder; anything else unknown.
[[nodiscard]] StartupCause startupCauseForErrno(int error);

}  // namespace korvane
