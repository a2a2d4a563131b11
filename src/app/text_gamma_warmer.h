#pragma once

#include <future>
#include <thread>

namespace korvane {

// The theme's text is unhinted CJK outlines, which FreeType darkens and Qt then blends through
// a gamma table. Qt builds that table when the first such text is drawn: about two milliseconds
// of pow() on the GUI thread, inside the first screen's first paint. This builds it on a worker
// as soon as the GUI application exists. Qt builds the table without a lock, so `finish()` must
// come before anything draws text: the start-up calls it just before the event loop, by when
// the table is long made, and a worker that draws text earlier waits for it too.
class TextGammaWarmer {
  public:
    TextGammaWarmer();
    ~TextGammaWarmer();
    TextGammaWarmer(const TextGammaWarmer&) = delete;
    TextGammaWarmer& operator=(const TextGammaWarmer&) = delete;

    // Waits for the table; at once when it is made or was never started. Any thread.
    void finish() const;
    // Ready once the table is made (or was never started).
    [[nodiscard]] std::shared_future<void> made() const { return _made; }

  private:
    std::shared_future<void> _made;
    std::thread _thread;
};

}  // namespace korvane
