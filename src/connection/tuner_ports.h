#pragma once

#include "core/state/provider_scope.h"
#include "tuner/dovur_service.h"

#include <QList>

namespace korvane {

// The tuner's own service ports: its three HTTP ports (sessions and streams, CMAF video,
// CMAF audio) and its five gRPC ports. They are settings, so the demo and the tests run
// against a simulated tuner on free ports:
//   tuner/http_port (8000), tuner/http_port_cmfv (8002), tuner/http_port_cmfa (8003),
//   grpc/port ... grpc/port_channel (50051 ... 50055).
// The port providers of app/providers.h start from them and go back to them when the
// remote tunnel closes.
struct TunerPorts {
    int stream = 8000;
    int streamCmfv = 8002;
    int streamCmfa = 8003;
    GrpcPorts grpc;

    [[nodiscard]] static TunerPorts fromConfig();
    // The eight ports in the order of the tunnel's port map.
    [[nodiscard]] QList<int> all() const;
    friend bool operator==(const TunerPorts&, const TunerPorts&) = default;
};

// Makes the eight port providers of `scope` start from `ports` (before their first read).
void installTunerPorts(ProviderScope& scope, const TunerPorts& ports);
// Writes `ports` into the eight port providers.
void writeTunerPorts(ProviderScope& scope, const TunerPorts& ports);
// What the eight port providers hold now.
[[nodiscard]] TunerPorts readTunerPorts(ProviderScope& scope);

}  // namespace korvane
