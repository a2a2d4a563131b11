#pragma once

// The composition root's wiring of the screens and of each new provider scope, shared by
// main.cpp and the end-to-end tests so that both run the same app.

#include "points/points_providers.h"
#include "settings/settings_env.h"
#include "setup/setup_env.h"
#include "shell/shell_screens.h"
#include "ui/text_preparer.h"

#include <future>
#include <memory>

namespace korvane {

namespace guide {
class GuideOpeners;
}
class AppWindow;
class WindowManager;
namespace host {
class ConnectivitySource;
class LinuxDeviceMethods;
class PowerEvents;
class TunnelAgent;
}  // namespace host

// The screens that exist: the first-run setup and the connection supervisor's home view.
class CompositionScreens : public ShellScreens {
  public:
    // `window` may be null (no window sizing).
    CompositionScreens(host::ConnectivitySource& connectivity, host::PowerEvents& power,
                       WindowManager* window);

    QWidget* setupBegin(ProviderScope& scope) override;
    // The first-run page's texts, prepared while start-up went on: the first such page takes
    // them, later ones measure and draw their own.
    void setFirstRunTexts(std::shared_future<ui::TextPreparer::Prepared> texts) {
        _firstRunTexts = std::move(texts);
    }
    // The wizard's clocks (tests shorten them).
    void setSetupTimings(const setup::SetupTimings& timings) { _setupTimings = timings; }
    QWidget* homeView(ProviderScope& scope) override;
    QWidget* programGuideView(ProviderScope& scope, FocusNode& waveNode,
                              FocusNode& dateNode) override;
    QWidget* reserveListView(ProviderScope& scope, const QString& baseUrl) override;
    QWidget* searchScreen(ProviderScope& scope, const QString& baseUrl, bool connected,
                          PlayCallback play) override;
    QWidget* contentListView(ProviderScope& scope, const QString& baseUrl,
                             PlayCallback play) override;
    QWidget* overallSettingView(ProviderScope& scope) override;
    QWidget* notificationListView(ProviderScope& scope) override;
    QWidget* dazovareSettingScreen(ProviderScope& scope, std::function<void()> onStart) override;
    QWidget* setupStep1(ProviderScope& scope) override;
    // The version the settings show.
    void setAppVersion(const settings::AppVersion& version) { _version = version; }

  protected:
    [[nodiscard]] std::shared_ptr<setup::SetupEnv> _setupEnv(ProviderScope& scope);
    [[nodiscard]] std::shared_ptr<settings::SettingsEnv> _settingsEnv(ProviderScope& scope);
    [[nodiscard]] std::shared_ptr<const points::PointsEnv> _pointsEnv(ProviderScope& scope);
    // The home view; with `bonusApplied` it shows the registration-bonus dialog.
    [[nodiscard]] QWidget* _homeView(ProviderScope& scope, bool bonusApplied);
    // Replaces every route of the navigator that holds `from` with the app's shell.
    void _openHome(ProviderScope& scope, QWidget* from, bool bonus);

    host::ConnectivitySource& _connectivity;
    host::PowerEvents& _power;
    WindowManager* _window;
    setup::SetupTimings _setupTimings;
    settings::AppVersion _version;
    std::shared_future<ui::TextPreparer::Prepared> _firstRunTexts;
};

// Every new scope starts from the tuner's configured ports, and its tunnel service drives
// the host's one tunnel agent.
void configureAppScope(ProviderScope& scope, host::TunnelAgent* agent);

// What the guide opens of the screens beside and above it: the detail page and its converter
// through the scope's opener, record now and the reservation dialog over the kit's dialogs,
// the player through the shell's one request.
[[nodiscard]] std::shared_ptr<guide::GuideOpeners> makeAppGuideOpeners(ShellScreens& screens);

// What a new scope's screens open through the shell: the detail page (the opener the
// screens below it call) plays through the shell's one open-the-player request.
void configureScreensScope(ProviderScope& scope, ShellScreens& screens);

// After the event loop. The tuner calls still out end first (the pool takes no new ones,
// waits for those in flight, then cancels the rest), while the provider scope their answers
// read still exists; then the app root goes, so its scope stops every stream, poller and
// timer it owns; last the database closes, so that its write-ahead log is checkpointed.
void shutDownInOrder(AppWindow& window);

// The host's "openTvInput" shows the UI kit's text entry over `window`, and the TV edition's
// text fields reach it through TvTextInputHelper.
void installTvTextInput(host::LinuxDeviceMethods& device, QWidget* window);

}  // namespace korvane
