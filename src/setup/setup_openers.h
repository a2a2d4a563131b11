#pragma once

#include "setup/setup_env.h"

#include <optional>

class QWidget;

namespace korvane::setup {

// The screens the wizard leads to, through the composition root's openers.

// The points programme at the end of setup; null without an opener (the wizard then goes
// home).
[[nodiscard]] QWidget* openDazovareFromSetup(const SetupEnvPtr& env,
                                             const std::optional<DiscoveredDevice>& device);
// Replaces the whole stack of the navigator that holds `from` with the app's shell.
void goHome(const SetupEnv& env, QWidget* from);

}  // namespace korvane::setup
