#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace korvane::test {

// The temporary folder that XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point into
// for this test process.
[[nodiscard]] QString sandboxDir();
// A new empty folder inside the sandbox.
[[nodiscard]] QString freshDir(const QString& name);
// Where screenshots and other artefacts go (KORVANE_TEST_OUTPUT, else the sandbox).
[[nodiscard]] QString outputDir();
// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

}  // namespace korvane::test
