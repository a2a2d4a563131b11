#pragma once

// The app-wide providers whose values are the tuner protocol's own types. They live in the
// same provider scope as the foundation's (app/providers.h); only the declaration sits
// here, because the foundation library cannot see the tuner's types.

#include "app/state/provider_scope.h"
#include "tuner/grpc_stream_notifier.h"
#include "tuner/kr_connection_state.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_state_notifier.h"

#include <memory>

namespace korvane {

// The app's connection state to the tuner.
inline const StateProvider<KrConnectionState> krConnectionStateProvider{"krConnectionStateProvider",
                                                                        KrConnectionState::standby};

// The tuner's error condition: its state stream while a video plays, and the errors the app
// finds itself. Disposed with the scope (the app reset), which closes its stream and channel.
inline const Provider<TunerStateNotifier> tunerStateProvider{
    "tunerStateProvider",
    [](ProviderScope& scope) { return std::make_unique<TunerStateNotifier>(std::make_shared<ProviderStateReader>(scope)); }};

// The reservation-state and container-update streams, started and stopped by the connection
// supervisor as the connection comes and goes.
inline const Provider<XSRStateChangeNotifier> xsrStateChangeNotifyProvider{
    "xsrStateChangeNotifyProvider",
    [](ProviderScope& scope) { return std::make_unique<XSRStateChangeNotifier>(std::make_shared<ProviderStateReader>(scope)); }};
inline const Provider<CdsContainerUpdateNotifier> cdsContainerUpdateNotifyProvider{
    "cdsContainerUpdateNotifyProvider", [](ProviderScope& scope) {
        return std::make_unique<CdsContainerUpdateNotifier>(std::make_shared<ProviderStateReader>(scope));
    }};

// True unless the state is one of the three connected ones.
[[nodiscard]] constexpr bool isTunerlessMode(KrConnectionState state) { return !isConnected(state); }

}  // namespace korvane
