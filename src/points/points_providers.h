#pragma once

// What the points pages share: the two in-memory values through which the points screen
// and the code-entry step hand a sign-in over to each other, the openers above this layer
// that the composition root fills, and the layout rule of every points page.

#include "core/discovered_device.h"
#include "core/state/provider_scope.h"
#include "vendor/zeradeve_zudud.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvane {
class WindowManager;
}

namespace korvane::points {

// True while a sign-in started on the code-entry step runs or has succeeded: the points
// screen then leaves the navigation to that step.
inline const StateProvider<bool> showSignInViewProvider{"showSignInView", false};
// The registration result of a sign-in made while the screen was opened from setup; every
// write notifies (a result never equals another).
inline const StateProvider<std::optional<vendor::DovAppRegistResult>> dovAppRegistResultProvider{
    "dovAppRegistResultProvider", std::nullopt};

struct PointsOpeners {
    // Replaces every route of the navigator that holds `from` with the app's home; with
    // `bonus` its home view shows the registration-bonus dialog. Empty: nothing opens.
    std::function<void(QWidget* from, bool bonus)> openHome;
};

// What every points page is given. The pointers are not owned; a null window manager leaves
// the window as it is.
struct PointsEnv {
    ProviderScope* scope = nullptr;
    WindowManager* window = nullptr;
    PointsOpeners openers;
};
using PointsEnvPtr = std::shared_ptr<const PointsEnv>;

// Only a phone layout narrower than 600 is narrow; the desktop and TV layouts are wide.
[[nodiscard]] bool isWideLayout(double width);

inline const QString kPointsTitle = QStringLiteral("ポイ活");

}  // namespace korvane::points
