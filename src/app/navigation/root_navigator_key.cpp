/*
 * Holds the process-wide keys; the root key lives in a slot, created at generation 0, and each
 * renewal replaces it with a key of the next generation that has no navigator until attached.
 */
#include "app/navigation/root_navigator_key.h"

#include "app/navigation/navigator.h"

#include <memory>

namespace korvane {

namespace {
quint64 gGeneration = 0;
std::unique_ptr<NavigatorKey>& keySlot() {
    static std::unique_ptr<NavigatorKey> key = std::make_unique<NavigatorKey>(gGeneration);
    return key;
}
}  // namespace

NavigatorKey& rootNavigatorKey() { return *keySlot(); }

void renewRootNavigatorKey() { keySlot() = std::make_unique<NavigatorKey>(++gGeneration); }

MessengerKey& scaffoldMessengerKey() {
    static MessengerKey key;
    return key;
}

}  // namespace korvane
