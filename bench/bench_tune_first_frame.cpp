// Tune to first frame of a live channel: the simulated tuner (ready delay 0), the local HLS
// proxy and the player (libmpv without picture or sound), split into the tune's round trip,
// the status polls and the player's open; beside libmpv opening the same stream directly,
// in the same run. Prints medians and the ratios.

#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/mpv_player_controller.h"
#include "host/video_player_channels.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback_rig.h"
#include "tuner/tuner_providers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvane;
using bench::median;
using bench::waitFor;

namespace {

// One run's figures in ms. tune, polls and open are back to back and add up to total; dispose is
// measured after the first frame and lies outside total.
struct Stages {
    double tune = 0, polls = 0, open = 0, total = 0, dispose = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    bench::useSandboxHome(sandbox);
    // A platform set in the environment wins. This has to come before QApplication, which picks
    // its platform plugin while it is being constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppPreferences::instance().init(nullptr, sandbox.path() + "/preferences.ini");
    // Without an argument there are 7 runs; atoi turns text that is no number into 0, which is
    // raised to 1, so the medians have at least one sample.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    bench::PlaybackRig rig;
    QString error;
    if (!rig.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = rig.base();

    // Every mark below is read from this one clock, so marks taken in different callbacks can be
    // subtracted from each other.
    QElapsedTimer clock;
    clock.start();
    qint64 tuneAt = -1, completeAt = -1;
    // Each status request overwrites completeAt, so the last one handled by the time the stages
    // are computed ends the polling stage. The direct open's own tune request also lands in
    // tuneAt, which is why throughApp clears both marks before it starts.
    QObject::connect(&rig.sim, &sim::TunerHttpSim::requestHandled, &app,
                     [&](const QString& path, int) {
                         if (path.startsWith("/live/")) tuneAt = clock.elapsed();
                         if (path == "/live_check_status") completeAt = clock.elapsed();
                     });

    auto throughApp = [&]() -> Stages {
        ProviderScope scope;
        rig.attach(scope);
        VideoInfoState info;
        info.isLive = true;
        info.liveId = "tr1";
        info.contentId = 0;
        info.videoUrl = base + "/live/tr1";
        info.liveUrl = base + "/static/default_live/master.m3u8";
        info.programList = {{{"key", "tr1"}, {"target_uri", info.videoUrl}}};
        scope.read(videoInfoProvider).set(info);
        // As the player screen does: the player is made while the tuner readies the stream.
        std::shared_ptr<host::MpvPlayerController> ahead;
        auto make = [&](const QString& url) {
            return std::make_shared<host::MpvPlayerController>(
                url, host::MpvPlayerOptions{false, false}, &rig.registry);
        };
        // The exchange empties ahead as the player is handed over, so a later call to drop the
        // waiting player cannot dispose the one in use. With none waiting, a new player is made
        // with the URL from the start.
        PlaybackSession session(scope, [&](const QString& url) -> host::VideoPlayerControllerPtr {
            if (auto c = std::exchange(ahead, nullptr)) {
                c->setSource(url);
                return c;
            }
            return make(url);
        });
        // True makes a player without a source unless one is already waiting; false disposes one
        // that was not taken.
        session.setPlayerAhead([&](bool yes) {
            if (!yes) {
                if (auto c = std::exchange(ahead, nullptr)) (void)c->dispose();
            } else if (!ahead) {
                ahead = make(QString());
            }
        });
        qint64 frameAt = -1;
        QObject::connect(&session, &PlaybackSession::firstFrame, &app,
                         [&] { frameAt = clock.elapsed(); });
        tuneAt = completeAt = -1;
        const qint64 start = clock.elapsed();
        (void)session.startNewPlayback();
        if (!waitFor([&] { return frameAt >= 0; })) return {};
        Stages s;
        // With start at 1000, tuneAt at 1012, completeAt at 1230 and frameAt at 1400, this gives
        // tune 12, polls 218, open 170 and total 400.
        s.tune = double(tuneAt - start);
        s.polls = double(completeAt - tuneAt);
        s.open = double(frameAt - completeAt);
        s.total = double(frameAt - start);
        // The loop's share of closing the player (the core ends on a worker).
        QElapsedTimer closing;
        closing.start();
        session.dispose();
        s.dispose = double(closing.nsecsElapsed()) / 1e6;
        return s;
    };

    QNetworkAccessManager nam;
    // The baseline uses the same controller class but no session. It makes its own tune request
    // for a session id, and returns the ms from creating the player to its position first moving,
    // or -1 on failure.
    auto directly = [&]() -> double {
        QNetworkReply* r =
            nam.get(QNetworkRequest(QUrl(base + "/live/tr1?quality=TC-MID-RES&client_id=bench")));
        waitFor([&] { return r->isFinished(); });
        const QString id =
            QJsonDocument::fromJson(r->readAll()).object().value("session_id").toString();
        r->deleteLater();
        // Started only after the tune reply has been read, so this figure compares with the open
        // stage rather than with the whole path.
        const qint64 start = clock.elapsed();
        auto c = std::make_shared<host::MpvPlayerController>(
            base + "/static/default_live/master.m3u8?session_id=" + id,
            host::MpvPlayerOptions{false, false}, &rig.registry);
        auto init = c->initialize();
        if (!waitFor([&] { return init.isFinished(); }) || init.hasError()) return -1;
        (void)c->play();
        // The position need not start at 0, so playback counts as begun once it passes the value
        // read here.
        const qint64 from = c->value().positionMs;
        if (!waitFor([&] { return c->value().positionMs > from; })) return -1;
        const double ms = double(clock.elapsed() - start);
        (void)c->dispose();
        return ms;
    };

    (void)throughApp();  // warm-up: DNS-free loopback, caches, the media files
    (void)directly();
    std::vector<double> tune, polls, open, total, direct, dispose;
    // The two paths alternate within each run, so a slow spell of the machine falls on both rather
    // than skewing the ratio.
    for (int i = 0; i < runs; ++i) {
        const Stages s = throughApp();
        tune.push_back(s.tune);
        polls.push_back(s.polls);
        open.push_back(s.open);
        total.push_back(s.total);
        dispose.push_back(s.dispose);
        direct.push_back(directly());
    }
    const double d = median(direct);
    std::printf("runs: %d (medians, ms)\n", runs);
    std::printf(
        "through the app: tune round trip %.0f, status polls %.0f, player open %.0f, "
        "whole path %.0f\n",
        median(tune), median(polls), median(open), median(total));
    std::printf("libmpv opening the same stream directly: %.0f\n", d);
    std::printf("closing the player, time on the event loop: %.1f\n", median(dispose));
    // Skips the ratios when the direct median is 0 or the -1 of a failed open.
    if (d > 0) {
        std::printf("ratio player open / direct: %.2f (goal <= 1.1)\n", median(open) / d);
        std::printf(
            "ratio whole path / direct: %.2f (includes the 200 ms wait before the first "
            "status poll)\n",
            median(total) / d);
    }
    rig.proxy.stop();
    rig.sim.stop();
    return 0;
}
