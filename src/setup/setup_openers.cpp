/*
 * Forwards two navigation steps to callbacks held in SetupEnv, each checked before the call
 * because it may be unset.
 */
#include "setup/setup_openers.h"

#include "core/logger.h"

namespace korvane::setup {

QWidget* openDazovareFromSetup(const SetupEnvPtr& env,
                               const std::optional<DiscoveredDevice>& device) {
    if (env->openers.dazovareFromSetup) return env->openers.dazovareFromSetup(device);
    return nullptr;
}

void goHome(const SetupEnv& env, QWidget* from) {
    if (!env.openers.openHome) {
        // Without an opener the current page stays up and only the log tells.
        Logger::e(QStringLiteral("no home to open after setup"), QStringLiteral("setup"));
        return;
    }
    env.openers.openHome(from);
}

}  // namespace korvane::setup
