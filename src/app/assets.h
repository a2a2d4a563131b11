#pragma once

#include <QString>

namespace korvane {

// The path of a file under assets/, in the program's share/korvane/assets/ (core/program_files.h;
// the build puts the source tree's assets there, so tests and `scripts/run` need no install).
[[nodiscard]] QString assetPath(const QString& relative);

}  // namespace korvane
