#include "tuner/polling_registry.h"

namespace korvane {

PollingRegistry::~PollingRegistry() { shutdownAll(); }

void PollingRegistry::registerService(PollingServiceBase* service) {
    if (service == nullptr) return;
    for (const auto& s : std::as_const(_services)) {
        if (s == service) return;
    }
    _services.append(QPointer<PollingServiceBase>(service));
}

void PollingRegistry::shutdownAll() {
    // Every shutdown completes at once; take the list first so that a poller registering
    // itself again from its shutdown lands in a fresh set.
    const auto services = std::exchange(_services, {});
    for (const auto& s : services) {
        if (s) s->shutdown();
    }
}

int PollingRegistry::size() const {
    int n = 0;
    for (const auto& s : _services) n += s ? 1 : 0;
    return n;
}

}  // namespace korvane
