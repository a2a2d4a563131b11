/*
 * Empties preferences, database and cache in that order and logs only once all three have
 * returned. The database step is a callable held in a function-local static, which must be set
 * before a wipe runs.
 */
#include "app/app_reset.h"

#include "core/app_preferences.h"
#include "core/logger.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace korvane {

namespace {
std::function<void()>& databaseWipe() {
    static std::function<void()> wipe;
    return wipe;
}
}  // namespace

void AppReset::setDatabaseWipe(std::function<void()> wipe) { databaseWipe() = std::move(wipe); }

void AppReset::logicalWipe() {
    AppPreferences::instance().wipeForReset();
    logicalWipeDb();
    logicalWipeCache();
    Logger::trace(QStringLiteral("app data wiped"), QStringLiteral("AppReset"));
}

void AppReset::logicalWipeDb() {
    // Also reached when an empty function was set.
    if (!databaseWipe()) throw std::logic_error("no database wipe set");
    databaseWipe()();
}

// Empties the folder but keeps it; a missing folder counts as done. The first entry that can't be
// removed ends the loop.
void AppReset::logicalWipeCache() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty()) return;
    QDir cache(dir);
    if (!cache.exists()) return;
    const auto entries =
        cache.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // `isDir` follows links, so a link to a folder is removed as a link and its target stays
        // untouched.
        const bool ok = entry.isDir() && !entry.isSymLink()
                            ? QDir(entry.absoluteFilePath()).removeRecursively()
                            : QFile::remove(entry.absoluteFilePath());
        if (!ok)
            throw std::runtime_error("could not remove " + entry.absoluteFilePath().toStdString());
    }
}

}  // namespace korvane
