#include "app/fontconfig_loader.h"

#include <system_error>

#include <dlfcn.h>
#include <pthread.h>

namespace korvane {

FontconfigLoader::FontconfigLoader() {
    // Qt's GUI library links fontconfig: its start is looked up there rather than linked a
    // second time, and a Qt built without it has nothing to load.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init == nullptr) return;
    try {
        _loaded = std::async(std::launch::async, [init] {
                      pthread_setname_np(pthread_self(), "fontconfig");
                      (void)init();
                  }).share();
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads fontconfig itself when it first needs it.
    }
}

}  // namespace korvane
