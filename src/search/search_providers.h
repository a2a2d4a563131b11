#pragma once

// The search screen's providers. They live in the app's scope, so they outlive a screen:
// the screen sets them afresh when it opens.

#include "core/state/provider_scope.h"
#include "store/channels/channel.h"

#include <optional>

namespace korvane::search {

// The channel whose results the screen shows; none: all channels. Initially none.
inline const StateProvider<std::optional<store::ChannelKey>> selectedChannelIdProvider{
    "selectedChannelIdProvider", std::nullopt};

// Whether the trend words of the external information are present (set when the screen
// opens; watched by the last-updated indicator).
inline const StateProvider<bool> eiPreloadedProvider{"eiPreloadedProvider", false};

}  // namespace korvane::search
