#pragma once

#include <future>

namespace korvane {

// Fontconfig reads its configuration and its font cache once per process before the first font
// can be looked up: the largest single wait of the first screen's text (about four
// milliseconds here on a quiet thread). It needs nothing of Qt, so this starts it on a thread
// (the app makes one before its other static objects), while the application is made; the
// theme fonts reader waits for it before it asks Qt for fonts. Racing Qt's own start of
// fontconfig is safe: the later one finds it loaded, or drops its own copy.
class FontconfigLoader {
  public:
    FontconfigLoader();
    ~FontconfigLoader() = default;
    FontconfigLoader(const FontconfigLoader&) = delete;
    FontconfigLoader& operator=(const FontconfigLoader&) = delete;

    // Ready once fontconfig is loaded; not valid when no load was started (no thread, or a Qt
    // without fontconfig). Each waiting thread keeps a copy of its own.
    [[nodiscard]] std::shared_future<void> loaded() const { return _loaded; }

  private:
    std::shared_future<void> _loaded;
};

}  // namespace korvane
