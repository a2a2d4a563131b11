/*
 * Tries the candidate places for a module in order, stops at the first file that dlopen accepts,
 * and joins the reasons of the failed ones.
 */
#include "host/app_module.h"

#include "core/program_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace korvane::host {

QStringList appModuleCandidates(const QString& name) {
    if (name.contains(QLatin1Char('/'))) return {name};
    return {programModulePath(name), name};  // then the loader's own search path
}

OpenedModule openAppModule(const QString& name, const char* entryPoint) {
    QStringList tried;
    for (const QString& candidate : appModuleCandidates(name)) {
        const bool path = candidate.contains(QLatin1Char('/'));
        if (path && !QFileInfo::exists(candidate)) {
            tried << candidate + QStringLiteral(": no such file");
            continue;
        }
        void* handle = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        // A file that opens ends the search even if it lacks the symbol: entry is then null while
        // error is empty, so callers have to test entry.
        return {::dlsym(handle, entryPoint), candidate, QString()};
    }
    return {nullptr, QString(), tried.join(QStringLiteral("; "))};
}

}  // namespace korvane::host
