#pragma once

// For the benchmarks that play through the app's own playback path: a home of their own,
// the simulated tuner's HTTP side answering at once, the local HLS proxy in front of it and
// the host's player methods, wired as the app wires them.

#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/video_player_channels.h"
#include "playback/playback_providers.h"
#include "tuner/tuner_providers.h"
#include "tuner_http_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace korvane::bench {

// Runs the event loop until `done` or `ms` have passed; `sliceMs` is the longest a single
// pass may wait for events (shorter for benchmarks that time single frames).
inline bool waitFor(const std::function<bool()>& done, int ms = 20000, int sliceMs = 5) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    return done();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Points the data, config and cache homes and the app's config file into `sandbox`, so a
// run reads nothing of the user's and leaves nothing behind. Call before QApplication.
inline void useSandboxHome(const QTemporaryDir& sandbox) {
    const QByteArray root = sandbox.path().toUtf8();
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("KORVANE_CONFIG", root + "/none.ini");
}

// The tuner's HTTP side and the player's host, as one piece.
class PlaybackRig {
  public:
    PlaybackRig() : device(&proxy), channels(&registry) {}

    // Starts the simulator on free loopback ports and the proxy in front of it.
    bool start(QString* error) {
        if (!sim.start(QHostAddress::LocalHost, {0, 0, 0}, error)) return false;
        sim.setLiveReadyDelayMs(0);
        proxy.setAllowedUpstreams({{"127.0.0.1", sim.ports().main},
                                   {"127.0.0.1", sim.ports().video},
                                   {"127.0.0.1", sim.ports().audio}});
        proxy.start("BENCH");
        return true;
    }
    // "http://127.0.0.1:<main port>", the tuner's address as the app names it.
    [[nodiscard]] QString base() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(sim.ports().main);
    }
    // Gives `scope` the player's host and this tuner as the connected one.
    void attach(ProviderScope& scope) {
        scope.read(playbackHostProvider).set({&device, &channels, &channels, &streamState});
        DiscoveredDevice tuner;
        tuner.address = QHostAddress(QStringLiteral("127.0.0.1"));
        tuner.port = sim.ports().main;
        scope.read(connectedDevicesProvider).set({tuner});
    }

    sim::TunerHttpSim sim;
    host::HlsProxyServer proxy;
    host::LinuxDeviceMethods device;
    host::VideoPlayerRegistry registry;
    host::PlayerChannels channels;
    host::StreamStateMethods streamState;
};

}  // namespace korvane::bench
