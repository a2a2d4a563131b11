#pragma once

#include "core/app_env.h"
#include "core/state/provider_scope.h"

#include <QSize>
#include <QString>

namespace korvane {

class RouteObserver;

// The window's outer size minus its content size, zero until the first frame is drawn.
[[nodiscard]] QSize windowFrameOverhead();
void setWindowFrameOverhead(const QSize& overhead);

// The route observers of the root navigator, for the whole process (they survive the app
// reset): all modal routes (pages and popups), and page routes only.
[[nodiscard]] RouteObserver& routeObserver();
[[nodiscard]] RouteObserver& pageRouteObserver();

// True while the root navigator, or the shell's right pane, shows its first page.
inline const StateProvider<bool> isRootTopProvider{"isRootTopProvider", true};
// True while the home feed's ranking section starts below the top of the screen.
inline const StateProvider<bool> homeRankingVisibleProvider{"homeRankingVisibleProvider", true};
// A counter: each step asks the player to stop (screen lock, sleep, display sleep).
inline const StateProvider<int> pcSleepStopVideoProvider{"pcSleepStopVideoProvider", 0};

// The word used inside network messages ("ルーターと同じ" + word + "につないでいますか？").
[[nodiscard]] QString strEnvNet();

}  // namespace korvane
