#include "core/program_files.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace korvane {

QString programDir() {
    // The kernel's link to the running file, read once; it also serves before the application
    // object exists (tests and tools that look up a file first).
    static const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (dir.isEmpty() && QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationDirPath();
    return dir;
}

QString programDataPath(const QString& relative) {
    return programDir() + QStringLiteral("/../share/korvane/") + relative;
}

QString programModulePath(const QString& name) {
    return programDir() + QStringLiteral("/../lib/korvane/") + name;
}

}  // namespace korvane
