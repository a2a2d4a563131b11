#pragma once

#include "core/state/provider_scope.h"
#include "tuner/polling_service.h"

#include <QList>
#include <QPointer>

namespace korvane {

// The pollers that must all stop when the app is reset, in the order they were registered.
// It does not own them; a poller that goes away leaves the set by itself.
class PollingRegistry final {
  public:
    PollingRegistry() = default;
    PollingRegistry(const PollingRegistry&) = delete;
    PollingRegistry& operator=(const PollingRegistry&) = delete;
    // Shuts every registered poller down.
    ~PollingRegistry();

    // Adds a poller ("register"); one added twice is held once.
    void registerService(PollingServiceBase* service);
    // Shuts every poller down, then forgets them all.
    void shutdownAll();
    [[nodiscard]] int size() const;

  private:
    QList<QPointer<PollingServiceBase>> _services;
};

// One registry per provider scope; the scope's disposal (the app reset) shuts down every
// registered poller.
inline const Provider<PollingRegistry> pollingRegistryProvider{
    "pollingRegistryProvider", [](ProviderScope&) { return std::make_unique<PollingRegistry>(); }};

}  // namespace korvane
