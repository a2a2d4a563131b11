/*
 * Keeps the edition flags in one function-local optional, where empty means not yet set: setAppEnv
 * fills it once, appEnv reads it afterwards, and the test reset empties it again.
 */
#include "core/app_env.h"

#include <optional>
#include <stdexcept>

namespace korvane {

namespace {

std::optional<AppEnv>& envSlot() {
    static std::optional<AppEnv> env;
    return env;
}

}  // namespace

const AppEnv& appEnv() {
    if (!envSlot()) throw std::logic_error("appEnv is not initialised");
    return *envSlot();
}

void setAppEnv(const AppEnv& env) {
    if (envSlot()) throw std::logic_error("appEnv is already initialised");
    envSlot() = env;
}

bool appEnvIsSet() { return envSlot().has_value(); }

void resetAppEnvForTests() { envSlot().reset(); }

}  // namespace korvane
