/*
 * Passes start and stop requests to the host channel and turns each callback reply into a future
 * that resolves whatever the reply says. A failed start is logged and told to the listeners before
 * its future resolves. The upstream list takes a separate path: it is kept here and handed to the
 * sink.
 */
#include "connection/hls_proxyserver_lifecycle_manager.h"

#include "core/logger.h"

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
    _device->startHlsProxyServer(serial, [done](const host::HostReply& reply) {
        if (!reply.ok()) instance()._startFailed(*reply.platformError);
        done.resolve();
    });
    return done.future();
}

void HlsProxyServerLifecycleManager::onStartFailed(const QObject* context,
                                                   StartFailureListener listener) {
    // A context is required because its end is what removes the listener, at the next failed
    // start.
    if (!context || !listener) return;
    _failureListeners.append({context, std::move(listener)});
}

void HlsProxyServerLifecycleManager::_startFailed(const QString& reason) {
    Logger::e(QStringLiteral("startHlsProxyServer failed: ") + reason,
              QStringLiteral("connection"));
    _failureListeners.removeIf([](const FailureListener& l) { return l.context.isNull(); });
    // A listener may add another (a new supervisor after an app reset): work on a copy.
    const QList<FailureListener> listeners = _failureListeners;
    for (const FailureListener& l : listeners) {
        // Checked again after the pruning above, since a listener called earlier in this loop may
        // have destroyed this one's context.
        if (l.context) l.listener(reason);
    }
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
    // Without a sink the list is only stored; a sink set later hears nothing until the next call.
    if (_sink) _sink(upstreams);
}

void HlsProxyServerLifecycleManager::resetForTests() {
    _sink = nullptr;
    _upstreams.clear();
    _failureListeners.clear();
    _device = nullptr;
}

}  // namespace korvane
