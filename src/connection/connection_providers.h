#pragma once

// The connection's providers: the progress of connecting, the supervisor's one-shot
// requests, what the home view mirrors (phone check, usage-data consent, paired clients),
// the global error dialog and the device-information probe.

#include "connection/discover_device.h"
#include "connection/grpc_tuner_identity_probe.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "tuner/provider_state_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace korvane {

// Progress of the current connection attempt.
enum class ConnectingTunerState {
    standby,
    initialConnection,
    waitForNext,
    retryConnection,
    complete
};

// One device registered for remote viewing on the tuner.
struct PairngDevice {
    QString deviceName;
    QString uuid;
    QDateTime expiredTime;
    friend bool operator==(const PairngDevice&, const PairngDevice&) = default;
};

// A request to show the global error dialog of one code; 0 means no request.
struct GlobalDialogEvent {
    quint32 code = 0;
    friend bool operator==(const GlobalDialogEvent&, const GlobalDialogEvent&) = default;
};

// Connection and tuner state (the connection state itself is the tuner's type: see
// tuner/tuner_providers.h).
inline const StateProvider<ConnectingTunerState> connectingTunerStateProvider{
    "connectingTunerStateProvider", ConnectingTunerState::standby};

inline const StateProvider<bool> isKrConnectionUpdateEnabledProvider{
    "isKrConnectionUpdateEnabledProvider", true};

inline const StateProvider<OneShotAction> deviceActionProvider{"deviceActionProvider",
                                                               OneShotAction::none};

inline const StateProvider<bool> needRestartProxy{"needRestartProxy", false};

inline const StateProvider<QList<PairngDevice>> pairingListProvider{"pairingListProvider", {}};

inline const StateProvider<bool> isPhoneProvider{"isPhoneProvider", true};

inline const StateProvider<bool> activityLogProvider{"activityLogProvider", false};

inline const StateProvider<GlobalDialogEvent> dialogEventProvider{"dialogEventProvider",
                                                                  GlobalDialogEvent{}};

// The connected tuner's firmware version from its device information; "" while none is
// connected (and "0.0" when the tuner did not answer it).
inline const StateProvider<QString> tunerSoftwareVersionProvider{"tunerSoftwareVersionProvider",
                                                                 QString()};

}  // namespace korvane

namespace korvane {

// The scope's device-information probe: over the tuner protocol, on the ports of the
// scope's port providers (the tunnel's local ones while it is open).
inline const Provider<TunerIdentityProbe> tunerIdentityProbeProvider{
    "tunerIdentityProbeProvider", [](ProviderScope& scope) -> std::unique_ptr<TunerIdentityProbe> {
        return std::make_unique<GrpcTunerIdentityProbe>(
            std::make_shared<ProviderStateReader>(scope));
    }};

}  // namespace korvane

namespace korvane {

// The state of the open LAN search that the setup's search page starts and follows; it
// keeps its last state between pages and searches.
inline const Provider<DeviceNotifier> deviceProvider{
    "deviceProvider", [](ProviderScope&) -> std::unique_ptr<DeviceNotifier> {
        return std::make_unique<DeviceNotifier>();
    }};

}  // namespace korvane
