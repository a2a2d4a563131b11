#pragma once

#include "app/global_env.h"
#include "app/state/provider_scope.h"
#include "connection/grpc_tuner_identity_probe.h"
#include "tuner/provider_state_reader.h"

#include <QString>

namespace korvane {

// The connected tuner's firmware version from its device information; "" while none is
// connected (and "0.0" when the tuner did not answer it).
inline const StateProvider<QString> tunerSoftwareVersionProvider{"tunerSoftwareVersionProvider", QString()};

}  // namespace korvane

namespace korvane {

// The scope's device-information probe: over the tuner protocol, on the ports of the
// scope's port providers (the tunnel's local ones while it is open).
inline const Provider<TunerIdentityProbe> tunerIdentityProbeProvider{
    "tunerIdentityProbeProvider", [](ProviderScope& scope) -> std::unique_ptr<TunerIdentityProbe> {
        return std::make_unique<GrpcTunerIdentityProbe>(std::make_shared<ProviderStateReader>(scope));
    }};

}  // namespace korvane
