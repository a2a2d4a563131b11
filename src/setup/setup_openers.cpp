#include "setup/setup_openers.h"

#include "app/placeholder_page.h"
#include "core/logger.h"

#include <QPointer>
#include <QPushButton>

namespace korvane::setup {

QWidget* openDazovareFromSetup(const SetupEnvPtr& env,
                               const std::optional<DiscoveredDevice>& device) {
    if (env->openers.dazovareFromSetup) return env->openers.dazovareFromSetup(device);
    auto* page =
        new PlaceholderPage(QStringLiteral("ポイ活"), {{QStringLiteral("スキップする"), {}}});
    QPointer<PlaceholderPage> guard(page);
    QObject::connect(page->actionButton(0), &QPushButton::clicked, page, [env, guard] {
        if (guard) goHome(*env, guard);
    });
    return page;
}

void goHome(const SetupEnv& env, QWidget* from) {
    if (!env.openers.openHome) {
        Logger::e(QStringLiteral("no home to open after setup"), QStringLiteral("setup"));
        return;
    }
    env.openers.openHome(from);
}

}  // namespace korvane::setup
