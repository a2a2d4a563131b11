// The mini player's hand-over: the longest gap between drawn frames (in whichever view shows
// the stream) over a round trip full size -> mini -> full size of a playing live channel in
// the overlay host (simulated tuner, local proxy, libmpv with picture; run under a display
// with OpenGL), beside the longest gap of the same player playing at full size over a span
// of the same length, in the same run; counting any drawn frame, and only frames that show
// the picture (not black). Prints medians over the runs and the ratios. BENCH_TRACE=1 prints
// each frame (time from the swipe's release, picture or not, view and size) to stderr.

#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/video_player_channels.h"
#include "host/video_view.h"
#include "picture_frames.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback_rig.h"
#include "player/player_overlay.h"
#include "player/player_overlay_controller.h"
#include "player/video_player_screen.h"
#include "tuner/tuner_providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvane;
using bench::median;

namespace {

// Short slices: the hand-over is timed to its frames.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    return bench::waitFor(done, ms, 2);
}

void runFor(qint64 ms) {
    QElapsedTimer t;
    t.start();
    waitFor([&] { return t.elapsed() >= ms; }, int(ms) + 1000);
}

// The times (ms) at which any of the views it was given drew a frame, and which of them
// showed the picture.
class FrameLog {
  public:
    explicit FrameLog(const QElapsedTimer& clock) : _clock(clock) {}
    void watch(host::MpvVideoView* view) {
        if (!view || _seen.contains(view)) return;
        _seen.insert(view);
        QObject::connect(
            view, &host::MpvVideoView::frameRendered, view,
            [this, view] {
                if (!view->controller()) return;
                const qreal r = view->devicePixelRatioF();
                _frames.push_back(
                    {_clock.elapsed(),
                     bench::framebufferShowsPicture(view->defaultFramebufferObject(),
                                                    int(view->width() * r),
                                                    int(view->height() * r)),
                     view->parentWidget() && view->parentWidget()->objectName() == "mini-player"
                         ? "mini"
                         : "full",
                     view->width(), view->height()});
            },
            Qt::DirectConnection);
    }
    // The longest gap between frames (with the picture only, or any) within [from, to]; the
    // span's ends count as frames.
    [[nodiscard]] double longestGap(qint64 from, qint64 to, bool pictureOnly) const {
        qint64 last = from, gap = 0;
        for (const Frame& f : _frames) {
            if (f.at < from || f.at > to || (pictureOnly && !f.picture)) continue;
            gap = std::max(gap, f.at - last);
            last = f.at;
        }
        return double(std::max(gap, to - last));
    }
    [[nodiscard]] int count(qint64 from, qint64 to) const {
        return int(std::count_if(_frames.begin(), _frames.end(),
                                 [&](const Frame& f) { return f.at >= from && f.at <= to; }));
    }

    void dump(qint64 from, qint64 to) const {
        for (const Frame& f : _frames)
            std::fprintf(stderr, "%lld %d %s %dx%d\n", static_cast<long long>(f.at - from),
                         f.picture, f.view, f.w, f.h);
        std::fprintf(stderr, "end %lld\n", static_cast<long long>(to - from));
    }

  private:
    struct Frame {
        qint64 at;
        bool picture;
        const char* view;
        int w, h;
    };
    const QElapsedTimer& _clock;
    QSet<host::MpvVideoView*> _seen;
    std::vector<Frame> _frames;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    bench::useSandboxHome(sandbox);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "needs a display with OpenGL (run under xvfb-run)\n");
        return 1;
    }
    AppPreferences::instance().init(nullptr, sandbox.path() + "/preferences.ini");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    bench::PlaybackRig rig;
    QString error;
    if (!rig.start(&error)) {
        std::fprintf(stderr, "simulated tuner: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = rig.base();

    ProviderScope scope;
    rig.attach(scope);
    VideoInfoState info;
    info.isLive = true;
    info.programList = {{{"key", "tr1"}, {"target_uri", base + "/live/tr1"}}};
    info.liveId = "tr1";
    info.contentId = 0;
    info.videoUrl = base + "/live/tr1";
    info.liveUrl = base + "/static/default_live/master.m3u8";
    info.isFullscreen = true;

    QWidget window;
    window.resize(1280, 720);
    auto* host = new PlayerOverlayController(scope, {true, false, &rig.registry}, &window);
    host->setGeometry(window.rect());
    window.show();
    QElapsedTimer clock;
    clock.start();
    auto& overlay = scope.read(playerOverlayProvider);
    const auto mode = [&] { return overlay.value().mode; };

    constexpr qint64 kMiniMs = 1500;   // how long the mini player plays
    constexpr qint64 kAfterMs = 1500;  // how long the full player plays after coming back
    std::vector<double> handOver, plain, handOverPicture, plainPicture, handOverFrames, plainFrames;
    for (int i = 0; i <= runs; ++i) {
        FrameLog log(clock);
        // Each view that shows the stream is watched from the moment the host makes it.
        auto watchAll = [&] {
            if (host->screen()) log.watch(host->screen()->videoView());
            log.watch(host->miniWindow()->videoView());
        };
        QMetaObject::Connection watching = overlay.listen(
            &window, [&](const PlayerOverlayState&, const PlayerOverlayState&) { watchAll(); });
        scope.read(videoInfoProvider).set(info);
        overlay.openFullscreen(true);
        watchAll();
        if (!waitFor([&] {
                return host->screen() && scope.read(videoControllerReadyProvider).value() &&
                       host->screen()->videoView()->framesRendered() > 10;
            })) {
            std::fprintf(stderr, "the player did not start\n");
            return 1;
        }
        // Full -> mini (a swipe past the distance, released) -> full (a tap on the mini player).
        const qint64 from = clock.elapsed();
        host->handleSwipeStart(300);
        host->handleSwipeUpdate(30);
        host->handleSwipeUpdate(200);
        host->handleSwipeEnd(0);
        if (!waitFor([&] { return mode() == VideoPlayerMode::pip && !host->screen(); })) {
            std::fprintf(stderr, "no hand-over\n");
            return 1;
        }
        watchAll();
        runFor(kMiniMs);
        overlay.openFullscreen(false);
        watchAll();
        if (!waitFor([&] { return host->screen() && !host->isFullscreenEntering(); })) {
            std::fprintf(stderr, "no hand-back\n");
            return 1;
        }
        runFor(kAfterMs);
        const qint64 to = clock.elapsed();
        // Then plain playback at full size over a span as long as the round trip.
        const qint64 plainFrom = clock.elapsed();
        runFor(to - from);
        const qint64 plainTo = clock.elapsed();
        QObject::disconnect(watching);
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) log.dump(from, to);
        if (i > 0) {  // the first round warms the caches and the GL stack
            handOver.push_back(log.longestGap(from, to, false));
            plain.push_back(log.longestGap(plainFrom, plainTo, false));
            handOverPicture.push_back(log.longestGap(from, to, true));
            plainPicture.push_back(log.longestGap(plainFrom, plainTo, true));
            handOverFrames.push_back(1000.0 * log.count(from, to) / double(to - from));
            plainFrames.push_back(1000.0 * log.count(plainFrom, plainTo) /
                                  double(plainTo - plainFrom));
        }
        (void)overlay.closeAndDispose();
        waitFor([&] { return rig.registry.count() == 0 && !host->screen(); }, 5000);
    }
    const double h = median(handOver), p = median(plain);
    const double hp = median(handOverPicture), pp = median(plainPicture);
    std::printf("runs: %d (medians; the round trip plays %lld ms in mini, %lld ms after)\n", runs,
                static_cast<long long>(kMiniMs), static_cast<long long>(kAfterMs));
    std::printf("longest gap between drawn frames, full -> mini -> full: %.0f ms (%.1f frames/s)\n",
                h, median(handOverFrames));
    std::printf("longest gap between drawn frames, plain playback:       %.0f ms (%.1f frames/s)\n",
                p, median(plainFrames));
    if (p > 0) std::printf("ratio hand-over / plain (any frame): %.2f\n", h / p);
    std::printf(
        "longest gap between frames showing the picture (not black), hand-over: %.0f ms, "
        "plain: %.0f ms\n",
        hp, pp);
    if (pp > 0) std::printf("ratio hand-over / plain (picture): %.2f\n", hp / pp);
    rig.proxy.stop();
    rig.sim.stop();
    return 0;
}
