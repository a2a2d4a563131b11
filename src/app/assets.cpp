/*
 * Resolves a path inside the assets folder through the program data path.
 */
#include "app/assets.h"

#include "core/program_files.h"

namespace korvane {

QString assetPath(const QString& relative) {
    return programDataPath(QStringLiteral("assets/") + relative);
}

}  // namespace korvane
