#include "app_composition.h"

#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "connection/home_view.h"
#include "connection/out_side_service.h"
#include "connection/tuner_ports.h"
#include "core/state/provider_scope.h"
#include "setup/setup_begin.h"
#include "setup/setup_env.h"
#include "setup/setup_page.h"
#include "shell/app_root_home.h"
#include "store/store_providers.h"

namespace korvane {

CompositionScreens::CompositionScreens(host::ConnectivitySource& connectivity,
                                       host::PowerEvents& power, WindowManager* window)
    : _connectivity(connectivity), _power(power), _window(window) {}

QWidget* CompositionScreens::setupBegin(ProviderScope& scope) {
    auto env = std::make_shared<setup::SetupEnv>();
    env->scope = &scope;
    env->connectivity = &_connectivity;
    env->window = _window;
    env->lan = LanSettings::fromConfig();
    env->settings = setup::SetupSettings::fromConfig();
    ProviderScope* sc = &scope;
    env->openers.openHome = [this, sc](QWidget* from) {
        Navigator* nav = Navigator::of(from);
        if (nav == nullptr) return;
        nav->pushAndRemoveUntil(
            AppRootHome::create(*sc, *this), [](Route*) { return false; },
            RouteSettings{QStringLiteral("/"), {}});
    };
    return setup::SetupPage::routed(new setup::SetupBegin(std::move(env)));
}

QWidget* CompositionScreens::homeView(ProviderScope& scope) {
    HomeViewConfig config;
    config.connectivity = &_connectivity;
    config.power = &_power;
    config.streams = &scope.read(tunerStreamControlProvider);
    config.guide = &scope.read(epgEventServiceProvider);
    return new HomeView(scope, std::move(config));
}

void configureAppScope(ProviderScope& scope, host::TunnelAgent* agent) {
    installTunerPorts(scope, TunerPorts::fromConfig());
    scope.overrideWith<OutSideService>(outSideServiceProvider, [agent](ProviderScope& s) {
        return std::make_unique<OutSideService>(s, agent, &s.read(tunerIdentityProbeProvider));
    });
}

}  // namespace korvane
