#pragma once

#include <QString>

namespace korvane {

// The path of a file under assets/: beside the binary when installed, else the source tree's
// copy (set at build time), so that tests and `scripts/run` need no install step.
[[nodiscard]] QString assetPath(const QString& relative);

}  // namespace korvane
