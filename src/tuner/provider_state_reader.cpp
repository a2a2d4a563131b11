/*
 * Answers each question by reading the providers at the time of the call and keeps no copy of
 * their values. Every method that reads the scope first checks that it still exists and is not
 * disposed, so a reader may outlive its scope.
 */
#include "tuner/provider_state_reader.h"

#include "core/providers.h"
#include "tuner/tuner_providers.h"

namespace korvane {

ProviderStateReader::ProviderStateReader(ProviderScope& scope, std::function<bool()> mounted,
                                         RequestToastSink* toasts)
    : _scope(&scope), _mounted(std::move(mounted)), _toasts(toasts) {}

bool ProviderStateReader::isMounted() const {
    // Two separate cases: the QPointer is null once the scope is destroyed, while a disposed scope
    // may still exist.
    if (!_scope || _scope->isDisposed()) return false;
    return !_mounted || _mounted();
}

bool ProviderStateReader::isAppActive() const {
    // The order matters: the provider is read only after both checks pass; otherwise the answer is
    // false.
    return _scope && !_scope->isDisposed() && _scope->read(appActiveProvider).value();
}

bool ProviderStateReader::isOutsideConnect() const {
    return _scope && !_scope->isDisposed() && _scope->read(outsideConnectProvider).value();
}

GrpcPorts ProviderStateReader::grpcPorts() const {
    if (!_scope || _scope->isDisposed()) return grpcPortsFromConfig();
    GrpcPorts p;
    p.general = _scope->read(gprcPortProvider).value();
    p.epg = _scope->read(gprcPortEpgProvider).value();
    p.thumbnail = _scope->read(gprcPortThmbProvider).value();
    p.content = _scope->read(gprcPortContentProvider).value();
    p.channel = _scope->read(gprcPortChannelProvider).value();
    return p;
}

QList<ConnectedTuner> ProviderStateReader::connectedDevices() const {
    QList<ConnectedTuner> out;
    // Without a usable scope the list is empty.
    if (!_scope || _scope->isDisposed()) return out;
    for (const DiscoveredDevice& d : _scope->read(connectedDevicesProvider).value()) {
        out.append({d.address.toString(), d.port});
    }
    return out;
}

}  // namespace korvane
