#include "playback/captions/caption_assets.h"

#include "app/assets.h"
#include "core/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace korvane::captions {

QString soundAsset(int soundId) {
    if (soundId < 0 || soundId >= kSoundCount) return {};
    return QStringLiteral("assets/subtitle_sounds/rom%1.m4a").arg(soundId, 2, 10, QLatin1Char('0'));
}

namespace {
bool makePrivateDir(const QString& dir) {
    if (!QDir().mkpath(dir)) return false;
    const QFileInfo info(dir);
    if (info.isSymLink() || !info.isDir()) return false;
    return ::chmod(QFile::encodeName(dir).constData(), 0700) == 0;
}
}  // namespace

QString stagingRoot() {
    QString root = AppConfig::instance().string(QStringLiteral("captions/staging_dir"), {});
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
               QStringLiteral("/captions");
    makePrivateDir(root);
    return root;
}

QString stagingFolder(const QString& name) {
    const QString dir = stagingRoot() + QLatin1Char('/') + name;
    return makePrivateDir(dir) ? dir : QString();
}

QString assetFile(const QString& asset) {
    const QString relative = asset.startsWith(QLatin1String("assets/")) ? asset.mid(7) : asset;
    const QString path = assetPath(relative);
    return QFileInfo(path).isFile() ? path : QString();
}

QString stageFile(const QString& source, const QString& folder, QString* error) {
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("no staging folder");
        return {};
    }
    const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    const QFileInfo staged(target);
    const qint64 size = QFileInfo(source).size();
    if (staged.isFile() && !staged.isSymLink() && staged.size() == size) return target;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read ") + source;
        return {};
    }
    QSaveFile out(target);  // a temporary file renamed into place
    if (!out.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("cannot write ") + target;
        return {};
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(in.readAll()) != size || !out.commit()) {
        if (error) *error = QStringLiteral("cannot write ") + target;
        return {};
    }
    return target;
}

}  // namespace korvane::captions
