#pragma once

#include "core/future.h"
#include "host/device_methods.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

// The app's side of the host's local HLS proxy, on "device_methods". One instance for the
// process (it survives the app reset); the proxy is started with the connected tuner's
// serial. The power events that restart it reach the connection supervisor directly
// (host::PowerEvents), so an app reset cannot leave a stale handler here.
//
// The host proxy forwards only to upstreams the app names: before each start the manager
// hands the connected tuner's host and its three HTTP ports (or the tunnel's local ones) to
// the upstream sink, and an empty list when no tuner is connected.
class HlsProxyServerLifecycleManager final {
  public:
    struct Upstream {
        QString host;
        int port = 0;
        friend bool operator==(const Upstream&, const Upstream&) = default;
    };
    using UpstreamSink = std::function<void(const QList<Upstream>&)>;
    using StartFailureListener = std::function<void(const QString& reason)>;

    [[nodiscard]] static HlsProxyServerLifecycleManager& instance();

    // The host channel (not owned). Without one every call answers at once.
    void setDeviceMethods(host::DeviceMethods* device) { _device = device; }
    [[nodiscard]] host::DeviceMethods* deviceMethods() const { return _device; }
    void setUpstreamSink(UpstreamSink sink) { _sink = std::move(sink); }

    // "startHlsProxyServer" {"serial"}. The future always completes without error, so a
    // restart goes on as if the host had answered; a failure is logged and told to the
    // start-failure listeners, since without the proxy no video can play.
    Future<void> startMacOS(const QString& serial);
    // Tells `listener` of every failed start while `context` lives.
    void onStartFailed(const QObject* context, StartFailureListener listener);
    // "stopHlsProxyServer"; a failure is dropped.
    Future<void> stopMacOS();
    // Names the upstreams the proxy may reach (see above).
    void setUpstreams(const QList<Upstream>& upstreams);
    [[nodiscard]] const QList<Upstream>& upstreams() const { return _upstreams; }

    // No work on this platform.
    [[nodiscard]] std::optional<int> getChaseVodSegAhead() const { return std::nullopt; }
    void setLinuxVodSeekStartMs(qint64) {}

    // Clears the sink, the listeners and the channel (tests).
    void resetForTests();

  private:
    HlsProxyServerLifecycleManager() = default;
    void _startFailed(const QString& reason);

    struct FailureListener {
        QPointer<const QObject> context;
        StartFailureListener listener;
    };
    QPointer<host::DeviceMethods> _device;
    UpstreamSink _sink;
    QList<FailureListener> _failureListeners;
    QList<Upstream> _upstreams;
};

}  // namespace korvane
