#include "host/app_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace korvane::host {

namespace {

QStringList moduleCandidates(const QString& name) {
    if (name.contains(QLatin1Char('/'))) return {name};
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QLatin1Char('/') + name
                   << dir + QStringLiteral("/../lib/korvane/") + name;
    }
    candidates << name;  // the loader's own search path
    return candidates;
}

}  // namespace

OpenedModule openAppModule(const QString& name, const char* entryPoint) {
    QStringList tried;
    for (const QString& candidate : moduleCandidates(name)) {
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
        return {::dlsym(handle, entryPoint), candidate, QString()};
    }
    return {nullptr, QString(), tried.join(QStringLiteral("; "))};
}

}  // namespace korvane::host
