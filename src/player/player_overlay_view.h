#pragma once

// The overlay host's older name, kept for the callers that still use it.

#include "player/player_overlay_controller.h"

namespace korvane {

using PlayerOverlayView = PlayerOverlayController;

}  // namespace korvane
