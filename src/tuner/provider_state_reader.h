#pragma once

#include "tuner/state_reader.h"

#include <QPointer>

namespace korvane {

class ProviderScope;

// The request wrappers' view of the app, read from the providers of one scope: whether the
// calling screen is still there, whether the app is active and connected from outside, the
// gRPC ports (which the remote tunnel remaps) and the connected tuners. Made per screen or
// service; holds no state of its own.
class ProviderStateReader final : public StateReader {
public:
    // `owner`: the screen or service whose calls these are; null means "always mounted".
    // `scope` and `sink` must outlive the reader (the scope owns the services that use it).
    ProviderStateReader(ProviderScope& scope, QObject* owner, RequestToastSink* sink);

    [[nodiscard]] bool isMounted() const override;
    [[nodiscard]] bool isAppActive() const override;
    [[nodiscard]] bool isOutsideConnect() const override;
    [[nodiscard]] GrpcPorts grpcPorts() const override;
    [[nodiscard]] QList<ConnectedTuner> connectedDevices() const override;
    [[nodiscard]] RequestToastSink* toastSink() const override { return _sink; }

private:
    ProviderScope& _scope;
    QPointer<QObject> _owner;
    bool _hasOwner;
    RequestToastSink* _sink;
};

}  // namespace korvane
