#pragma once

#include "app/app_root.h"
#include "shell/shell_screens.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace korvane {

class ProviderScope;

// The app's home after setup: in the desktop and TV editions the shell with the home view
// as the right pane's first page, otherwise the home view alone. `homeBuilder` replaces
// the home view when given.
class AppRootHome final {
  public:
    AppRootHome() = delete;
    [[nodiscard]] static QWidget* create(ProviderScope& scope, ShellScreens& screens,
                                         std::function<QWidget*()> homeBuilder = {});
};

// The app root's delegate for the real app: the screens come from `screens`.
class ShellAppRootDelegate final : public AppRootDelegate {
  public:
    explicit ShellAppRootDelegate(std::unique_ptr<ShellScreens> screens,
                                  std::function<void(ProviderScope&)> configureScope = {});
    void configureScope(ProviderScope& scope) override;
    QWidget* createHome(ProviderScope& scope) override;
    QWidget* createSetup(ProviderScope& scope) override;
    QWidget* createPlayerOverlay(ProviderScope& scope) override;
    [[nodiscard]] ShellScreens& screens() { return *_screens; }

  private:
    std::unique_ptr<ShellScreens> _screens;
    std::function<void(ProviderScope&)> _configure;
};

}  // namespace korvane
