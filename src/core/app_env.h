#pragma once

namespace korvane {

// The two edition flags, fixed for the life of the process. The desktop edition is
// isTv false, isDesktop true; the TV edition is isTv true, isDesktop false.
struct AppEnv {
    bool isTv = false;
    bool isDesktop = true;
    friend bool operator==(const AppEnv&, const AppEnv&) = default;
};

// The process-wide edition flags. Reading before start-up has set them, or setting them
// twice, is a programming error and throws std::logic_error.
[[nodiscard]] const AppEnv& appEnv();
void setAppEnv(const AppEnv& env);
[[nodiscard]] bool appEnvIsSet();
void resetAppEnvForTests();

}  // namespace korvane
