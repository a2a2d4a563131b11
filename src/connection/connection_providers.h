#pragma once

#include "app/state/provider_scope.h"

#include <QString>

namespace korvane {

// The connected tuner's firmware version from its device information; "" while none is
// connected (and "0.0" when the tuner did not answer it).
inline const StateProvider<QString> tunerSoftwareVersionProvider{"tunerSoftwareVersionProvider", QString()};

}  // namespace korvane

namespace korvane {

// Raised by one at every sleep (and display sleep while a video is shown): the player stops.
inline const StateProvider<int> pcSleepStopVideoProvider{"pcSleepStopVideoProvider", 0};

}  // namespace korvane
