#pragma once

#include <functional>

namespace korvane {

// The wipes behind the app reset (the settings pages call them). Each step throws on
// failure and the error reaches the caller; a later step's failure leaves the earlier
// steps done.
class AppReset final {
public:
    AppReset() = delete;

    // The data store's "empty every collection in one transaction". The composition root
    // sets it once; the foundation does not know the database.
    static void setDatabaseWipe(std::function<void()> wipe);

    // (1) every preference key ("device_id" is kept, in the same write), (2) the database,
    // (3) the image and file cache, in this order.
    static void logicalWipe();
    static void logicalWipeDb();
    static void logicalWipeCache();
};

}  // namespace korvane
