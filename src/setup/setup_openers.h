#pragma once

#include "setup/setup_env.h"

#include <optional>

class QWidget;

namespace korvane::setup {

// The screens the wizard leads to, through the composition root's openers; until those
// screens exist, plain pages stand in for them.

// The points programme at the end of setup: "ポイ活", whose "スキップする" goes home.
[[nodiscard]] QWidget* openDazovareFromSetup(const SetupEnvPtr& env,
                                             const std::optional<DiscoveredDevice>& device);
// Replaces the whole stack of the navigator that holds `from` with the app's shell.
void goHome(const SetupEnv& env, QWidget* from);

}  // namespace korvane::setup
