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

void HlsProxyServerLifecycleManager::resetForTests() {
    _sink = nullptr;
    _upstreams.clear();
    _device = nullptr;
}

}  // namespace korvane
