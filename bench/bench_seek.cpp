// Seeking through the engine against the simulated tuner, the local HLS proxy and libmpv
// (no picture, no sound): the time from a final seek to its pending value being cleared, on a
// recording and on a live stream, beside libmpv's own seek on the same stream reaching the
// same place; and the process CPU of a paused live stream (its 400 ms window poll) and of a
// held slider (the throttle's re-checks), beside a paused player without either. Medians and
// ratios; everything in one run.

#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/mpv_player_controller.h"
#include "host/video_player_channels.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback_rig.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"

#include "dovur/v1/dovur.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace korvane;
using bench::median;
using bench::waitFor;

namespace {

// Runs the event loop for `ms` without busy waiting, so the CPU figures are the player's.
void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// libmpv alone on the same stream: its own seek, from the command to its restart after the
// seek (the moment it has landed and plays again), the baseline of the engine's figures.
class RawMpv {
  public:
    explicit RawMpv(const QString& url, bool live) {
        _h = mpv_create();
        for (auto [k, v] : {std::pair{"vo", "null"},
                            {"ao", "null"},
                            {"config", "no"},
                            {"terminal", "no"},
                            {"cache", "yes"},
                            {"hwdec", "no"}})
            mpv_set_option_string(_h, k, v);
        if (live) {
            // As the app's player keeps a live window: seekable from its own cache.
            for (auto [k, v] : {std::pair{"force-seekable", "yes"},
                                {"demuxer-seekable-cache", "yes"},
                                {"demuxer-readahead-secs", "600"},
                                {"cache-secs", "600"}})
                mpv_set_option_string(_h, k, v);
        }
        mpv_initialize(_h);
        const QByteArray u = url.toUtf8();
        const char* cmd[] = {"loadfile", u.constData(), nullptr};
        mpv_command_async(_h, 0, cmd);
    }
    ~RawMpv() { mpv_terminate_destroy(_h); }
    // Playing, past `ms` into the stream's time line from where it began.
    bool playPast(qint64 ms) {
        mpv_set_property_string(_h, "pause", "no");
        double first = -1;
        return waitFor([&] {
            _drain();
            const double at = timePos();
            if (at >= 0 && first < 0) first = at;
            return first >= 0 && at - first > double(ms) / 1000.0;
        });
    }
    [[nodiscard]] double timePos() const {
        double at = -1;
        if (mpv_get_property(_h, "time-pos", MPV_FORMAT_DOUBLE, &at) < 0) return -1;
        return at;
    }
    // ms from the seek command to its restart, or -1.
    double seekMs(double seconds) {
        _drain();
        _restarted = false;
        const QByteArray at = QByteArray::number(seconds, 'f', 3);
        const char* cmd[] = {"seek", at.constData(), "absolute+exact", nullptr};
        QElapsedTimer t;
        t.start();
        mpv_command_async(_h, 0, cmd);
        if (!waitFor([&] {
                _drain();
                return _restarted;
            }))
            return -1;
        return double(t.nsecsElapsed()) / 1e6;
    }

  private:
    void _drain() {
        for (;;) {
            mpv_event* e = mpv_wait_event(_h, 0);
            if (!e || e->event_id == MPV_EVENT_NONE) return;
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) _restarted = true;
        }
    }
    mpv_handle* _h = nullptr;
    bool _restarted = false;
};

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    bench::useSandboxHome(sandbox);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppPreferences::instance().init(nullptr, sandbox.path() + "/preferences.ini");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    bench::PlaybackRig rig;
    QString error;
    if (!rig.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    sim::TunerHttpSim::Recording rec;
    rec.segments = 300;
    rig.sim.setRecording(1001, rec);
    const QString base = rig.base();

    ProviderScope scope;
    rig.attach(scope);
    const QVariantMap recording{{"key", "1001"},
                                {"target_uri", base + "/rec/1001/index.m3u8"},
                                {"origin", QVariant::fromValue(dovur::v1::VideoItemProp())}};
    const QVariantMap channel{{"key", "tr1"}, {"target_uri", base + "/live/tr1"}};

    auto open = [&](bool live) {
        VideoInfoState info;
        info.isLive = live;
        info.isResumePlay = false;
        if (live) {
            info.liveId = "tr1";
            info.contentId = 0;
            info.videoUrl = base + "/live/tr1";
            info.liveUrl = base + "/static/default_live/master.m3u8";
            info.programList = {channel};
        } else {
            info.contentId = 1001;
            info.videoUrl = recording.value("target_uri").toString();
            info.programList = {recording};
            scope.read(contentListProvider).set({recording});
        }
        scope.read(videoInfoProvider).set(info);
        auto session = std::make_unique<PlaybackSession>(scope, [&](const QString& url) {
            return std::make_shared<host::MpvPlayerController>(
                url, host::MpvPlayerOptions{false, false}, &rig.registry);
        });
        (void)session->startNewPlayback();
        waitFor([&] {
            return session->controller() && session->controller()->value().isPlaying &&
                   session->controller()->value().positionMs > 500;
        });
        return session;
    };

    // ---- seek latency --------------------------------------------------------------------
    std::vector<double> vodEngine, vodDirect, liveEngine, liveDirect;
    {
        auto s = open(false);
        PlayerSeek& seek = s->seek();
        RawMpv raw(s->controller()->url(), false);
        raw.playPast(500);
        for (int i = 0; i < runs; ++i) {
            const double target = 60.0 + 50.0 * i;
            QElapsedTimer t;
            t.start();
            seek.seekVodFromUi(target);
            if (waitFor([&] { return !seek.vodPendingSec(); })) vodEngine.push_back(t.elapsed());
            const double direct = raw.seekMs(target + 25.0);
            if (direct >= 0) vodDirect.push_back(direct);
        }
        s->dispose();
    }
    {
        auto s = open(true);
        PlayerSeek& seek = s->seek();
        RawMpv raw(s->controller()->url(), true);
        raw.playPast(8000);
        waitFor([&] { return seek.seekEndMs() - seek.seekStartMs() > 8000; });
        for (int i = 0; i < runs; ++i) {
            // Back to 4 s behind the edge through the engine, then 4 s back through libmpv.
            const qint64 slider = seek.liveWindowMs() - 4000;
            QElapsedTimer t;
            t.start();
            seek.seekLiveFromUiSliderMs(double(slider));
            if (waitFor([&] { return !seek.livePendingSliderMs(); }))
                liveEngine.push_back(t.elapsed());
            raw.playPast(1000);
            const double direct = raw.seekMs(raw.timePos() - 4.0);
            if (direct >= 0) liveDirect.push_back(direct);
        }
        s->dispose();
    }
    std::printf("runs: %d (medians, ms)\n", runs);
    std::printf(
        "recording: final seek to pending cleared %.0f; libmpv alone, its seek to its restart "
        "%.0f",
        median(vodEngine), median(vodDirect));
    if (median(vodDirect) > 0) std::printf("; ratio %.2f", median(vodEngine) / median(vodDirect));
    std::printf(
        "\nlive: final seek to pending cleared %.0f; libmpv alone, its seek to its restart %.0f",
        median(liveEngine), median(liveDirect));
    if (median(liveDirect) > 0)
        std::printf("; ratio %.2f", median(liveEngine) / median(liveDirect));
    std::printf(
        "\n  (a recording's pending value clears when the player reports the seek done; live "
        "150 ms near it, 250 ms after the request at the soonest)\n");

    // ---- CPU -----------------------------------------------------------------------------
    constexpr int kSpanMs = 5000;
    auto cpuOver = [&](const std::function<void()>& during) {
        const double before = cpuMs();
        during();
        return cpuMs() - before;
    };
    double idle = 0, pausedLive = 0, held = 0;
    {
        auto s = open(false);
        (void)s->controller()->pause();
        spinFor(1000);
        idle = cpuOver([&] { spinFor(kSpanMs); });
        s->seek().onChangeStart(30);
        s->seek().onChanged(40);
        spinFor(300);
        held = cpuOver([&] { spinFor(kSpanMs); });
        (void)s->seek().onChangeEnd(40);
        s->dispose();
    }
    {
        auto s = open(true);
        (void)s->controller()->pause();
        spinFor(1000);
        pausedLive = cpuOver([&] { spinFor(kSpanMs); });
        s->dispose();
    }
    std::printf(
        "process CPU over %d ms: paused recording (idle player) %.0f ms, held slider %.0f "
        "ms, paused live stream %.0f ms\n",
        kSpanMs, idle, held, pausedLive);
    if (idle > 0)
        std::printf("ratios to the idle player: held slider %.2f, paused live %.2f\n", held / idle,
                    pausedLive / idle);
    rig.proxy.stop();
    rig.sim.stop();
    return 0;
}
