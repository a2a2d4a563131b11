#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Skips a test for something this machine lacks (root, a display with OpenGL, a program, a
// session bus ...), saying what: scripts/test lists every such skip at the end of its run,
// so a missing part never passes unnoticed.
#define KORVANE_SKIP_NEEDS(what) GTEST_SKIP() << "needs " << what

namespace korvane::test {

// The temporary folder that XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point into
// for this test process.
[[nodiscard]] QString sandboxDir();
// A new empty folder inside the sandbox.
[[nodiscard]] QString freshDir(const QString& name);
// Where screenshots and other artefacts go (KORVANE_TEST_OUTPUT, else the sandbox).
[[nodiscard]] QString outputDir();
// Runs the event loop until `done` holds or `timeout` passes; returns `done()`. The wait
// ends on its event; the timeout only bounds a failure, so the default leaves room for a
// machine running many tests and builds at once.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Runs the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

// A TCP port of 127.0.0.1 that nothing listens on, for a peer that must be refused: bound
// but not listening while this object lives, so nothing else can take it meanwhile.
class HeldPort {
  public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    [[nodiscard]] quint16 port() const { return _port; }

  private:
    int _fd = -1;
    quint16 _port = 0;
};

}  // namespace korvane::test
