/*
 * Sorts errno values into start-up causes: no space or quota left, a folder that cannot be used,
 * and unknown for everything else.
 */
#include "core/startup_error.h"

#include <cerrno>

namespace korvane {

StartupCause startupCauseForErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return StartupCause::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOTDIR:
        case EEXIST:
        case ENOENT:
            return StartupCause::dataFolderNotWritable;
        default:
            return StartupCause::unknown;
    }
}

}  // namespace korvane
