#include "app/assets.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace korvane {

QString assetPath(const QString& relative) {
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../share/korvane/assets/") + relative;
        if (QFileInfo::exists(beside)) return beside;
    }
    return QStringLiteral(KORVANE_ASSET_DIR "/") + relative;
}

}  // namespace korvane
