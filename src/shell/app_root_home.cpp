#include "shell/app_root_home.h"

#include "app/global_env.h"
#include "shell/tv_root_view.h"

namespace korvane {

QWidget* AppRootHome::create(ProviderScope& scope, ShellScreens& screens,
                             std::function<QWidget*()> homeBuilder) {
    ShellScreens* s = &screens;
    ProviderScope* sc = &scope;
    auto builder = homeBuilder ? std::move(homeBuilder)
                               : std::function<QWidget*()>([s, sc] { return s->homeView(*sc); });
    const bool shell = !appEnvIsSet() || appEnv().isTv || appEnv().isDesktop;
    if (shell) return new TvRootView(scope, screens, std::move(builder));
    return builder();
}

ShellAppRootDelegate::ShellAppRootDelegate(std::unique_ptr<ShellScreens> screens,
                                           std::function<void(ProviderScope&)> configureScope)
    : _screens(std::move(screens)), _configure(std::move(configureScope)) {}

void ShellAppRootDelegate::configureScope(ProviderScope& scope) {
    if (_configure) _configure(scope);
}

QWidget* ShellAppRootDelegate::createHome(ProviderScope& scope) {
    return AppRootHome::create(scope, *_screens);
}

QWidget* ShellAppRootDelegate::createSetup(ProviderScope& scope) {
    return _screens->setupBegin(scope);
}

QWidget* ShellAppRootDelegate::createPlayerOverlay(ProviderScope& scope) {
    return _screens->playerOverlay(scope);
}

}  // namespace korvane
