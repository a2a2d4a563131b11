#pragma once

// The tuner protocol's providers: the connection state, the tuner's ports (which the remote
// tunnel remaps), the connected tuners, the tuner-state notifier and the notification
// streams. They share the app root's one provider scope with every other subsystem's.

#include "core/discovered_device.h"
#include "core/state/provider_scope.h"
#include "tuner/grpc_stream_notifier.h"
#include "tuner/kr_connection_state.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_state_notifier.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// The app's connection state to the tuner.
inline const StateProvider<KrConnectionState> krConnectionStateProvider{"krConnectionStateProvider",
                                                                        KrConnectionState::standby};

inline const StateProvider<bool> outsideConnectProvider{"outsideConnectProvider", false};

// Tuner ports: the remote tunnel replaces each by its local port and restores them all.
inline const StateProvider<int> gprcPortProvider{"gprcPortProvider", 50051};

inline const StateProvider<int> gprcPortEpgProvider{"gprcPortEpgProvider", 50052};

inline const StateProvider<int> gprcPortThmbProvider{"gprcPortThmbProvider", 50053};

inline const StateProvider<int> gprcPortContentProvider{"gprcPortContentProvider", 50054};

inline const StateProvider<int> gprcPortChannelProvider{"gprcPortChannelProvider", 50055};

inline const StateProvider<int> streamPortProvider{"streamPortProvider", 8000};

inline const StateProvider<int> streamCmfvPortProvider{"streamCmfvPortProvider", 8002};

inline const StateProvider<int> streamCmfaPortProvider{"streamCmfaPortProvider", 8003};

// The connected tuners; the first one is the one in use.
inline const StateProvider<QList<DiscoveredDevice>> connectedDevicesProvider{
    "connectedDevicesProvider", {}};

// The cloud-storage user id of the connected tuner, once known.
inline const StateProvider<std::optional<QString>> dovCloudUserIdProvider{"dovCloudUserIdProvider",
                                                                          std::nullopt};

// The tuner's error condition: its state stream while a video plays, and the errors the app
// finds itself. Disposed with the scope (the app reset), which closes its stream and channel.
inline const Provider<TunerStateNotifier> tunerStateProvider{
    "tunerStateProvider", [](ProviderScope& scope) {
        return std::make_unique<TunerStateNotifier>(std::make_shared<ProviderStateReader>(scope));
    }};

// The reservation-state and container-update streams, started and stopped by the connection
// supervisor as the connection comes and goes.
inline const Provider<XSRStateChangeNotifier> xsrStateChangeNotifyProvider{
    "xsrStateChangeNotifyProvider", [](ProviderScope& scope) {
        return std::make_unique<XSRStateChangeNotifier>(
            std::make_shared<ProviderStateReader>(scope));
    }};
inline const Provider<CdsContainerUpdateNotifier> cdsContainerUpdateNotifyProvider{
    "cdsContainerUpdateNotifyProvider", [](ProviderScope& scope) {
        return std::make_unique<CdsContainerUpdateNotifier>(
            std::make_shared<ProviderStateReader>(scope));
    }};

// True unless the state is one of the three connected ones.
[[nodiscard]] constexpr bool isTunerlessMode(KrConnectionState state) {
    return !isConnected(state);
}

}  // namespace korvane
