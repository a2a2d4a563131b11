#pragma once

// The one entry into the points programme. It follows the points user's sign-in: the
// introduction while signed out ("still waiting" while the kept sign-in is being read), the
// missions while signed in. Opened at the end of setup, a sign-in made while it is open
// registers the set-up tuner and hands over to the app's home, once per screen. While it
// lives the window keeps the wizard's size.

#include "core/discovered_device.h"
#include "points/points_providers.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvane {
class WizardWindowSizer;
}

namespace korvane::points {

class DazovareSettingScreen final : public QWidget {
    Q_OBJECT
  public:
    enum class Shown { waiting, intro, missions, empty };

    DazovareSettingScreen(PointsEnvPtr env, bool fromSetup,
                          std::optional<DiscoveredDevice> device = std::nullopt,
                          std::function<void()> onGoHome = {}, QWidget* parent = nullptr);
    ~DazovareSettingScreen() override;

    [[nodiscard]] Shown shown() const { return _shown; }
    [[nodiscard]] QWidget* currentPage() const { return _page; }
    [[nodiscard]] const std::optional<bool>& firstSeenSignedOut() const { return _firstSeen; }
    // Whether the from-setup completion ran (it runs at most once).
    [[nodiscard]] bool completed() const { return _completionScheduled; }

  private:
    void _rebuild();
    void _show(Shown kind);
    void _complete(bool watchedSignInView);

    PointsEnvPtr _env;
    bool _fromSetup;
    std::optional<DiscoveredDevice> _device;
    std::function<void()> _onGoHome;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _page;
    Shown _shown = Shown::empty;
    bool _hasShown = false;
    std::optional<bool> _firstSeen;
    bool _completionScheduled = false;
    WizardWindowSizer* _sizer = nullptr;
};

}  // namespace korvane::points
