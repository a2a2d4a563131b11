#include "tuner/provider_state_reader.h"

#include "app/providers.h"
#include "app/state/provider_scope.h"

namespace korvane {

ProviderStateReader::ProviderStateReader(ProviderScope& scope, QObject* owner, RequestToastSink* sink)
    : _scope(scope), _owner(owner), _hasOwner(owner != nullptr), _sink(sink) {}

bool ProviderStateReader::isMounted() const { return !_hasOwner || !_owner.isNull(); }

bool ProviderStateReader::isAppActive() const { return _scope.read(appActiveProvider).value(); }

bool ProviderStateReader::isOutsideConnect() const { return _scope.read(outsideConnectProvider).value(); }

GrpcPorts ProviderStateReader::grpcPorts() const {
    return {_scope.read(gprcPortProvider).value(), _scope.read(gprcPortEpgProvider).value(),
            _scope.read(gprcPortThmbProvider).value(), _scope.read(gprcPortContentProvider).value(),
            _scope.read(gprcPortChannelProvider).value()};
}

QList<ConnectedTuner> ProviderStateReader::connectedDevices() const {
    QList<ConnectedTuner> out;
    for (const DiscoveredDevice& d : _scope.read(connectedDevicesProvider).value()) {
        out.append({d.address.toString(), d.port});
    }
    return out;
}

}  // namespace korvane
