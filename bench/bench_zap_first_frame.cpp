// Zapping: from the release of a sideways swipe on the playing player screen to the first
// frame showing the neighbouring channel's picture in the screen's view (simulated tuner, local
// proxy, libmpv with picture; run under a display with OpenGL), beside opening that channel in a
// new player screen to its first frame with the picture, in the same run. The switch starts at
// the release; the 220 ms settle of the cards runs meanwhile. Prints medians and the ratio.
// Also the longest event-loop turn while a screen showing a picture is closed, and while a view
// takes the next player from one that still plays (a recording's recovery or stream change).

#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "host/hls_proxy_server.h"
#include "host/mpv_player_controller.h"
#include "host/video_player_channels.h"
#include "host/video_view.h"
#include "loop_timing.h"
#include "picture_frames.h"
#include "playback/playback_providers.h"
#include "playback/playback_session.h"
#include "playback_rig.h"
#include "player/swipe_zapping.h"
#include "player/video_player_screen.h"
#include "tuner/tuner_providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvane;
using bench::median;
using bench::waitFor;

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
    auto channel = [&](const QString& key) {
        return QVariantMap{{"key", key}, {"target_uri", base + "/live/" + key}};
    };
    const QList<QVariantMap> list = {channel("tr1"), channel("tr2"), channel("tr3")};
    auto play = [&](const QString& key) {
        VideoInfoState info;
        info.isLive = true;
        info.programList = list;
        info.liveId = key;
        info.contentId = 0;
        info.videoUrl = base + "/live/" + key;
        info.liveUrl = base + "/static/default_live/master.m3u8";
        info.isFullscreen = true;
        scope.read(videoInfoProvider).set(info);
    };

    QWidget window;
    window.resize(1280, 720);
    window.show();
    QElapsedTimer clock;
    clock.start();
    // When the tuner saw each tune request (a click's first effect on the tuner).
    qint64 tuneAt = -1;
    QObject::connect(&rig.sim, &sim::TunerHttpSim::requestHandled, &app,
                     [&](const QString& path, int) {
                         if (path.startsWith("/live/") && tuneAt < 0) tuneAt = clock.elapsed();
                     });
    // A screen playing `key`, and the time its first frame of a controller other than
    // `before` was drawn (ms since `from`), or -1.
    struct Opened {
        VideoPlayerScreen* screen = nullptr;
        qint64 frameAt = -1;
    };
    auto openScreen = [&](const QString& key, Opened& out) {
        play(key);
        out.frameAt = -1;
        out.screen = new VideoPlayerScreen(scope, {}, {true, false, &rig.registry}, &window);
        out.screen->setGeometry(window.rect());
        out.screen->show();
    };
    // `before` is watched, not compared by address alone: the next player may be made where
    // the disposed one was.
    auto firstFrameAfter = [&](VideoPlayerScreen* s, QPointer<host::MpvPlayerController> before,
                               qint64& at) {
        host::MpvVideoView* view = s->videoView();
        // The first frame that shows the picture: a view draws black until its player has one.
        return QObject::connect(
            view, &host::MpvVideoView::frameRendered, view,
            [&at, view, before, &clock] {
                if (at >= 0 || !view->controller() || view->controller() == before.data()) return;
                const qreal r = view->devicePixelRatioF();
                if (bench::framebufferShowsPicture(view->defaultFramebufferObject(),
                                                   int(view->width() * r), int(view->height() * r)))
                    at = clock.elapsed();
            },
            Qt::DirectConnection);
    };
    // The longest loop turn from the close on, until the players and the view are gone.
    bench::LoopStallProbe probe;
    auto close = [&](VideoPlayerScreen* s) -> double {
        const QPointer<host::MpvVideoView> view = s->videoView();
        probe.start();
        waitFor([&] { return false; }, 30);
        delete s;
        QCoreApplication::processEvents();
        waitFor([&] { return rig.registry.count() == 0 && !view; }, 5000);
        probe.stop();
        return probe.longestMs();
    };

    // The swipe: tr1 playing, a drag of most of the card to the left, released still.
    // Also the part from the switch (the old item left, the new one starting) to the picture.
    double fromSwitch = -1, zapTune = -1, openTune = -1;
    auto zap = [&]() -> double {
        Opened o;
        openScreen("tr1", o);
        qint64 firstAt = -1;
        firstFrameAfter(o.screen, nullptr, firstAt);
        SwipeZapper& z = o.screen->zapper();
        if (!waitFor([&] { return firstAt >= 0 && z.nextCard().has_value(); })) {
            std::fprintf(stderr, "the first channel: %s\n",
                         firstAt < 0 ? "no picture" : "no neighbour to swipe to");
            close(o.screen);
            return -1;
        }
        // Playing for a moment, as a person watches before zapping.
        const qint64 settled = clock.elapsed();
        waitFor([&] { return clock.elapsed() - settled > 500; }, 1000);
        auto* before =
            qobject_cast<host::MpvPlayerController*>(o.screen->session().controller().get());
        qint64 at = -1, switchedAt = -1;
        firstFrameAfter(o.screen, before, at);
        QObject::connect(&z, &SwipeZapper::switched, o.screen,
                         [&] { switchedAt = clock.elapsed(); });
        z.onSwipeDragUpdate(-400);
        z.onSwipeDragUpdate(-500);
        const qint64 released = clock.elapsed();
        tuneAt = -1;
        z.onSwipeDragEnd(0);
        const bool ok = waitFor([&] { return at >= 0; });
        const double ms = ok ? double(at - released) : -1;
        fromSwitch = ok && switchedAt >= 0 ? double(at - switchedAt) : -1;
        zapTune = tuneAt >= 0 ? double(tuneAt - released) : -1;
        close(o.screen);
        return ms;
    };
    // The baseline: tr2 opened in a new screen, closed after its first picture.
    double closeTurn = -1;
    auto direct = [&]() -> double {
        Opened o;
        tuneAt = -1;
        const qint64 start = clock.elapsed();
        openScreen("tr2", o);
        qint64 at = -1;
        firstFrameAfter(o.screen, nullptr, at);
        const bool ok = waitFor([&] { return at >= 0; });
        const double ms = ok ? double(at - start) : -1;
        openTune = tuneAt >= 0 ? double(tuneAt - start) : -1;
        closeTurn = close(o.screen);
        return ms;
    };

    (void)direct();  // warm-up: the media files, the GL stack
    (void)zap();
    // A view given the next player while the old one plays (a recording's recovery or stream
    // change): the longest loop turn from the hand-over until the old one's picture is down.
    QNetworkAccessManager nam;
    auto handOver = [&]() -> double {
        QNetworkReply* r =
            nam.get(QNetworkRequest(QUrl(base + "/live/tr3?quality=TC-MID-RES&client_id=bench")));
        waitFor([&] { return r->isFinished(); });
        const QString id =
            QJsonDocument::fromJson(r->readAll()).object().value("session_id").toString();
        r->deleteLater();
        const QString url = base + "/static/default_live/master.m3u8?session_id=" + id;
        auto* view = new host::MpvVideoView(&window);
        view->setGeometry(window.rect());
        view->show();
        waitFor([&] { return view->context() && view->context()->isValid(); });
        auto first = std::make_shared<host::MpvPlayerController>(
            url, host::MpvPlayerOptions{true, false}, &rig.registry);
        view->setController(first.get());
        auto init = first->initialize();
        double longest = -1;
        if (waitFor([&] { return init.isFinished(); }) && !init.hasError()) {
            (void)first->play();
            if (waitFor([&] { return view->framesRendered() > 10; })) {
                auto next = std::make_shared<host::MpvPlayerController>(
                    url, host::MpvPlayerOptions{true, false}, &rig.registry);
                probe.start();
                waitFor([&] { return false; }, 30);
                view->setController(next.get());
                waitFor([&] { return view->retiringPlayers() == 0; }, 5000);
                waitFor([&] { return false; }, 30);
                probe.stop();
                longest = probe.longestMs();
                (void)next->dispose();
            }
        }
        (void)first->dispose();
        waitFor([&] { return view->retiringPlayers() == 0; }, 5000);
        delete view;
        waitFor([&] { return rig.registry.count() == 0; }, 5000);
        return longest;
    };

    std::vector<double> zaps, switches, directs, zapTunes, openTunes, handOvers, closeTurns;
    for (int i = 0; i < runs; ++i) {
        const double z = zap();
        const double d = direct();
        if (z < 0 || d < 0) {
            std::fprintf(stderr, "a run did not reach its first frame (swipe %.0f, direct %.0f)\n",
                         z, d);
            return 1;
        }
        zaps.push_back(z);
        switches.push_back(fromSwitch);
        directs.push_back(d);
        zapTunes.push_back(zapTune);
        openTunes.push_back(openTune);
        closeTurns.push_back(closeTurn);
        handOvers.push_back(handOver());
    }
    const double z = median(zaps), d = median(directs);
    std::printf("runs: %d (medians, ms)\n", runs);
    std::printf(
        "swipe release to the neighbour's first picture: %.0f (the 220 ms settle runs "
        "meanwhile)\n",
        z);
    std::printf("  of it from the switch (old item left) to the picture: %.0f\n", median(switches));
    std::printf("the same channel opened in a new player screen: %.0f\n", d);
    if (d > 0) std::printf("ratio swipe / direct open: %.2f (goal <= 1.3)\n", z / d);
    std::printf(
        "to the tune request at the tuner: from the screen's creation %.0f (goal <= 50), from "
        "the swipe's release %.0f\n",
        median(openTunes), median(zapTunes));
    std::printf(
        "longest event-loop turn: closing the screen with its picture %.0f; a view given the "
        "next player while the old one plays %.0f\n",
        median(closeTurns), median(handOvers));
    rig.proxy.stop();
    rig.sim.stop();
    return 0;
}
