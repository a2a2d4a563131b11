#pragma once

#include <QString>

namespace korvane {

// The program's own files lie in one layout below a prefix, the same in the build tree and
// wherever the program is installed: the program in bin/, its data in share/korvane/ (assets,
// the licence list) and the modules it opens in lib/korvane/. Each is found from the folder
// the running program was started from, so that a copy under any prefix finds its own.

// The folder of the running program (symbolic links resolved).
[[nodiscard]] QString programDir();

// <prefix>/share/korvane/<relative>.
[[nodiscard]] QString programDataPath(const QString& relative);

// <prefix>/lib/korvane/<name>.
[[nodiscard]] QString programModulePath(const QString& name);

}  // namespace korvane
