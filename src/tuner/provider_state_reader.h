#pragma once

#include "core/state/provider_scope.h"
#include "tuner/state_reader.h"

#include <QPointer>

#include <functional>

namespace korvane {

// The request wrappers' view of the app, read from a provider scope: the gRPC ports of the
// port providers (the tunnel's local ports while it is open), whether the app is active,
// whether the tunnel carries the connection, and the connected tuners. `mounted` answers
// for the screen that owns the reader (empty: always mounted). Once the scope is gone the
// reader answers "not mounted" and the configured ports.
class ProviderStateReader final : public StateReader {
  public:
    explicit ProviderStateReader(ProviderScope& scope, std::function<bool()> mounted = {},
                                 RequestToastSink* toasts = nullptr);

    [[nodiscard]] bool isMounted() const override;
    [[nodiscard]] bool isAppActive() const override;
    [[nodiscard]] bool isOutsideConnect() const override;
    [[nodiscard]] GrpcPorts grpcPorts() const override;
    [[nodiscard]] QList<ConnectedTuner> connectedDevices() const override;
    [[nodiscard]] RequestToastSink* toastSink() const override { return _toasts; }

  private:
    QPointer<ProviderScope> _scope;
    std::function<bool()> _mounted;
    RequestToastSink* _toasts;
};

}  // namespace korvane
