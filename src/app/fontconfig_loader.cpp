#include "app/fontconfig_loader.h"

#include <system_error>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

namespace korvane {

FontconfigLoader::FontconfigLoader() {
    // Qt's GUI library links fontconfig: its start is looked up there rather than linked a
    // second time, and a Qt built without it has nothing to load.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init == nullptr) return;
    // A thread of its own, never joined: the loader is a static object, destroyed by exit(),
    // which `--help` and `--version` call within milliseconds of the start; a join there
    // can wait forever for a thread that has already gone.
    std::promise<void> loaded;
    _loaded = loaded.get_future().share();
    try {
        std::thread([init, loaded = std::move(loaded)]() mutable {
            pthread_setname_np(pthread_self(), "fontconfig");
            (void)init();
            loaded.set_value();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads fontconfig itself when it first needs it.
        _loaded = {};
    }
}

}  // namespace korvane
