#include "app_composition.h"

#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "connection/home_view.h"
#include "connection/out_side_service.h"
#include "connection/tuner_ports.h"
#include "core/state/provider_scope.h"
#include "guide/guide_openers.h"
#include "guide/overall_channel_setting.h"
#include "guide/program_guide_view.h"
#include "setup/setup_begin.h"
#include "setup/setup_env.h"
#include "setup/setup_page.h"
#include "shell/app_root_home.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"

#include <QPointer>
#include <QPushButton>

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

namespace {

// What the guide opens: the player through the shell's one open-the-player request; the
// reservation dialog and the detail page come with their screens.
class AppGuideOpeners final : public guide::GuideOpeners {
  public:
    explicit AppGuideOpeners(ShellScreens& screens) : _screens(screens) {}
    void openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request) override {
        _screens.openVideoPlayer(scope, request);
    }

  private:
    ShellScreens& _screens;
};

}  // namespace

QWidget* CompositionScreens::programGuideView(ProviderScope& scope, FocusNode& waveNode,
                                              FocusNode& dateNode) {
    return new guide::ProgramGuideView(scope, std::make_shared<AppGuideOpeners>(*this), &waveNode,
                                       &dateNode);
}

QWidget* CompositionScreens::overallSettingView(ProviderScope& scope) {
    auto* page = new PlaceholderPage(QStringLiteral("設定"),
                                     {{QStringLiteral("チャンネルの表示切り替え"), {}}});
    QPointer<PlaceholderPage> guard(page);
    ProviderScope* sc = &scope;
    QObject::connect(page->actionButton(0), &QPushButton::clicked, page, [guard, sc] {
        if (!guard) return;
        Navigator* nav = Navigator::of(guard);
        if (nav == nullptr) return;
        nav->push(
            new guide::OverallChannelSetting(*sc, sc->read(connectedDevicesProvider).value()));
    });
    return page;
}

void configureAppScope(ProviderScope& scope, host::TunnelAgent* agent) {
    installTunerPorts(scope, TunerPorts::fromConfig());
    scope.overrideWith<OutSideService>(outSideServiceProvider, [agent](ProviderScope& s) {
        return std::make_unique<OutSideService>(s, agent, &s.read(tunerIdentityProbeProvider));
    });
}

}  // namespace korvane
