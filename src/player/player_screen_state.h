#pragma once

// Values the player screen shares with the views placed in it (the controls bar, its menus,
// the tap-action icon): the open menu, the last tap action and the fit-screen choice.

#include "core/state/provider_scope.h"

#include <QtGlobal>

namespace korvane {

// Which of the player's menus is open.
enum class MenuState { none, setting, chapter, program, episode, like, rec };

// The last gesture the screen confirmed with an icon. `seq` grows with every action, so a
// second jump the same way is still a change its listeners hear.
enum class TapAction { none, fowardTo15sec, backTo15sec, startPlaySpeedx2, endPlaySpeedx2 };
struct TapActionState {
    TapAction action = TapAction::none;
    quint64 seq = 0;
    friend bool operator==(const TapActionState&, const TapActionState&) = default;
};
inline const StateProvider<TapActionState> tapActionStateProvider{"tapActionState", {}};
// Sets the next action (a new sequence number).
void setTapAction(ProviderScope& scope, TapAction action);

// True: the picture fills the area at its aspect ratio; false: it stands in a box 70 % of
// the screen's width. Both are reset for every item opened.
inline const StateProvider<bool> fitScreenProvider{"fitScreenProvider", false};
inline const StateProvider<bool> showFitScreenSwitchProvider{"showFitScreenSwitchProvider", false};

}  // namespace korvane
