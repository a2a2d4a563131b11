#pragma once

// Whether the program finds its own files where it looks for them (core/program_files.h):
// the assets, the caption engine with its fonts and sounds, the modules it opens and the
// licence list. For an installed copy: `korvane --check-files`.

#include <cstdio>

namespace korvane {

// Names each file on `out` with the path it was found at, or as missing with the place
// looked in; true when none is missing. Opens the caption engine and nothing else.
[[nodiscard]] bool checkProgramFiles(std::FILE* out);

}  // namespace korvane
