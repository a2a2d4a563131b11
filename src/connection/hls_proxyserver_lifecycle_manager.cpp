#include "connection/hls_proxyserver_lifecycle_manager.h"

namespace korvane {

HlsProxyServerLifecycleManager& HlsProxyServerLifecycleManager::instance() {
    static HlsProxyServerLifecycleManager manager;
    return manager;
}

Future<void> HlsProxyServerLifecycleManager::startMacOS(const QString& serial) {
    Promise<void> done;
    if (!_device) {
        done.resolve();
        return done.future();
    }
    _device->startHlsProxyServer(serial, [done](const host::HostReply&) { done.resolve(); });
    return done.future();
}

Future<void> HlsProxyServerLifecycleManager::stopMacOS() {
    Promise<void> done;
    if (!_device) {
        done.resolve();
        return done.future();
    }
    _device->stopHlsProxyServer([done](const host::HostReply&) { done.resolve(); });
    return done.future();
}

void HlsProxyServerLifecycleManager::setUpstreams(const QList<Upstream>& upstreams) {
    _upstreams = upstreams;
    if (_sink) _sink(upstreams);
}

void HlsProxyServerLifecycleManager::setupPowerEventHandler() {
    if (!_device) return;
    _device->setMethodCallHandler([this](const QString& method, const QVariantMap&) { onPowerEvent(method); });
}

void HlsProxyServerLifecycleManager::onPowerEvent(const QString& method) {
    const Handler* slot = nullptr;
    if (method == QLatin1String("pc_power_willSleep")) {
        slot = &onWillSleep;
    } else if (method == QLatin1String("pc_power_didWake")) {
        slot = &onDidWake;
    } else if (method == QLatin1String("pc_power_displaySleepBegan")) {
        slot = &onDisplaySleepBegan;
    } else if (method == QLatin1String("pc_power_willLock")) {
        slot = &onWillLock;
    } else if (method == QLatin1String("pc_power_didUnlock")) {
        slot = &onDidUnlock;
    }
    // "pc_power_displaySleepEnded", "pc_power_willTerminate" and the rest reach no slot.
    if (slot && *slot) {
        Handler run = *slot;  // a handler may replace the slots
        run();
    }
}

void HlsProxyServerLifecycleManager::resetForTests() {
    onWillSleep = onDidWake = onDisplaySleepBegan = onWillLock = onDidUnlock = nullptr;
    _sink = nullptr;
    _upstreams.clear();
    _device = nullptr;
}

}  // namespace korvane
