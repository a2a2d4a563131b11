#pragma once

// The app-wide providers whose values are the tuner protocol's own types. They live in the
// same provider scope as the foundation's (app/providers.h); only the declaration sits
// here, because the foundation library cannot see the tuner's types.

#include "app/state/provider_scope.h"
#include "tuner/kr_connection_state.h"

namespace korvane {

// The app's connection state to the tuner.
inline const StateProvider<KrConnectionState> krConnectionStateProvider{"krConnectionStateProvider",
                                                                        KrConnectionState::standby};

// True unless the state is one of the three connected ones.
[[nodiscard]] constexpr bool isTunerlessMode(KrConnectionState state) { return !isConnected(state); }

}  // namespace korvane
