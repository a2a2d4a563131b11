// The UI loop's lag under a storm of pointer moves (8 per millisecond for 2 s) over the
// playing player screen (simulated tuner, local proxy, libmpv without picture), beside the
// same storm over an empty window of the same size, in the same run. The lag shows in the
// intervals of a 10 ms probe timer; their p50 and p95 and the ratios are printed, with the
// playing player without moves for what playback itself costs.

#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/video_player_channels.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback_rig.h"
#include "player/video_player_screen.h"
#include "tuner/tuner_providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvane;
using bench::waitFor;

namespace {

double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

// Posts moves at `target` for `ms` and returns the probe timer's intervals (ms).
std::vector<double> storm(QWidget* target, int ms, int movesPerMs = 8) {
    std::vector<double> lateness;
    QElapsedTimer clock;
    clock.start();
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    int step = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < movesPerMs; ++i, ++step) {
            const QPointF at(50 + (step * 7) % (target->width() - 100),
                             50 + (step * 3) % (target->height() - 100));
            QCoreApplication::postEvent(
                target, new QMouseEvent(QEvent::MouseMove, at, target->mapToGlobal(at),
                                        Qt::NoButton, Qt::NoButton, Qt::NoModifier));
        }
    });
    feeder.start(1);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 last = clock.nsecsElapsed();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(double(now - last) / 1e6);
        last = now;
    });
    probe.start(10);
    waitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
    feeder.stop();
    probe.stop();
    QCoreApplication::processEvents();
    return lateness;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    bench::useSandboxHome(sandbox);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppPreferences::instance().init(nullptr, sandbox.path() + "/preferences.ini");

    bench::PlaybackRig rig;
    QString error;
    if (!rig.start(&error)) {
        std::fprintf(stderr, "simulated tuner: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = rig.base();

    // The baseline: an empty window.
    QWidget empty;
    empty.resize(1280, 720);
    empty.setMouseTracking(true);
    empty.show();
    const std::vector<double> bare = storm(&empty, 2000);
    empty.hide();

    ProviderScope scope;
    rig.attach(scope);
    VideoInfoState info;
    info.isLive = true;
    info.programList = {{{"key", "tr1"}, {"target_uri", base + "/live/tr1"}}};
    info.liveId = "tr1";
    info.contentId = 0;
    info.videoUrl = base + "/live/tr1";
    info.liveUrl = base + "/static/default_live/master.m3u8";
    scope.read(videoInfoProvider).set(info);
    QWidget window;
    window.resize(1280, 720);
    VideoPlayerScreenParams params;
    auto* screen =
        new VideoPlayerScreen(scope, std::move(params), {false, false, &rig.registry}, &window);
    screen->setGeometry(window.rect());
    window.show();
    if (!waitFor([&] { return screen->streamReady(); })) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }
    const std::vector<double> quiet = storm(screen->gestureLayer(), 2000, 0);
    const std::vector<double> player = storm(screen->gestureLayer(), 2000);
    const int acted = screen->controls().pointerEventsActedOn();
    delete screen;

    const double b50 = pct(bare, 0.5), b95 = pct(bare, 0.95);
    const double p50 = pct(player, 0.5), p95 = pct(player, 0.95);
    std::printf("empty window (baseline): probe interval p50 %.3f ms, p95 %.3f ms (%zu probes)\n",
                b50, b95, bare.size());
    std::printf("playing player, no moves: probe interval p50 %.3f ms, p95 %.3f ms\n",
                pct(quiet, 0.5), pct(quiet, 0.95));
    std::printf(
        "playing player screen:   probe interval p50 %.3f ms, p95 %.3f ms (%zu probes, "
        "%d moves acted on)\n",
        p50, p95, player.size(), acted);
    std::printf("ratio p50 %.2f, p95 %.2f\n", p50 / b50, p95 / b95);
    rig.proxy.stop();
    rig.sim.stop();
    return 0;
}
