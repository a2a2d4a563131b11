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

    // Every preference key ("device_id" is kept, in the same write), then the database, then
    // the image and file cache: a failure leaves the wipes before it done.
    static void logicalWipe();
    static void logicalWipeDb();
    static void logicalWipeCache();
};

}  // namespace korvane
