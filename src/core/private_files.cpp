/*
 * Makes a folder tree or a single file owner-only with plain POSIX calls. securePrivateDirectory
 * creates the path, sets the mode of its last folder and then walks down through tightenBelow; a
 * failure on that way leaves through fail as a StartupError. securePrivateFile stands apart and
 * reports by its return value instead of throwing.
 */
#include "core/private_files.h"

#include "core/startup_error.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace korvane {

namespace private_files {

namespace {

[[noreturn]] void fail(const QByteArray& path, const char* what, int error) {
    throw StartupError(startupCauseForErrno(error),
                       std::string(what) + " " + path.toStdString() + ": " + std::strerror(error));
}

// mkdir -p, each new folder made 0700 from the start so it is never open to others.
void makePath(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fail(path, "not a folder:", ENOTDIR);
        return;
    }
    if (errno != ENOENT) fail(path, "cannot reach", errno);
    // With only /a present, /a/b/c recurses up to /a, then makes /a/b and /a/b/c. Folders that
    // already exist keep their mode here, and a slash at index 0 ends the recursion before the
    // path becomes empty.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) makePath(path.left(slash));
    // EEXIST is accepted because another process may make the folder between stat and mkdir.
    if (::mkdir(path.constData(), kDirectoryMode) != 0 && errno != EEXIST) {
        fail(path, "cannot create", errno);
    }
}

// Tightens what is below `dir` (already 0700). Entries that vanish meanwhile are skipped;
// a file that cannot be changed stops start-up, since it would stay open to others.
void tightenBelow(const QByteArray& dir) {
    DIR* d = ::opendir(dir.constData());
    if (d == nullptr) fail(dir, "cannot list", errno);
    while (const dirent* entry = ::readdir(d)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const QByteArray child = dir + '/' + name;
        struct stat st {};
        if (::lstat(child.constData(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) continue;
        if (S_ISDIR(st.st_mode)) {
            // The mask 07777 includes the setuid, setgid and sticky bits, so 02700 differs from
            // 0700 and is reset too.
            if ((st.st_mode & 07777) != kDirectoryMode &&
                ::chmod(child.constData(), kDirectoryMode) != 0) {
                // Saved first, since closedir may overwrite errno.
                const int err = errno;
                ::closedir(d);
                fail(child, "cannot restrict", err);
            }
            // Comes after the chmod: the owner needs read and search rights to list the folder.
            tightenBelow(child);
        } else if (S_ISREG(st.st_mode)) {
            if ((st.st_mode & 07777) != kFileMode && ::chmod(child.constData(), kFileMode) != 0) {
                const int err = errno;
                ::closedir(d);
                fail(child, "cannot restrict", err);
            }
        }
    }
    ::closedir(d);
}

}  // namespace

void securePrivateDirectory(const QString& directory) {
    if (directory.isEmpty())
        throw StartupError(StartupCause::dataFolderNotWritable, "no folder given");
    const QByteArray path = QFile::encodeName(directory);
    makePath(path);
    if (::chmod(path.constData(), kDirectoryMode) != 0) fail(path, "cannot restrict", errno);
    tightenBelow(path);
}

bool securePrivateFile(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::chmod(p.constData(), kFileMode) == 0) return true;
    if (errno != ENOENT) return false;
    // O_EXCL turns a file that appeared since the chmod into EEXIST instead of opening it.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Made by someone else in between: tighten what is there.
    return errno == EEXIST && ::chmod(p.constData(), kFileMode) == 0;
}

}  // namespace private_files

}  // namespace korvane
