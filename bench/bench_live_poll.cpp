// The live player's update poll on the large line-up (140 services): one whole cycle (the
// recording state, the channel list with sub-channels fetched and stored, the viewed
// selection published, the programme list rebuilt) beside, in the same run, the channel
// list's gRPC call alone and the store's channel-list fetch alone. Median of 15 each, against
// the simulated tuner over loopback.

#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "playback/live_info_poll.h"
#include "playback/playback_session.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvane;

namespace {

// The count is odd, so the sorted samples have a true middle one and the median is a measured
// time, not an average of two.
constexpr int kRuns = 15;

// Keeps the event loop turning on this thread so that the futures' callbacks can run. With nothing
// pending, processEvents returns at once, so the loop spins rather than sleeps and adds little
// delay to a timed run. The last look at done() counts work that finished in the final slice.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60'000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Times one asynchronous operation from the call that starts it until its future reports
// completion. The runs follow one another, never overlapping. A run that doesn't finish within
// waitFor's 60 seconds ends the measurement with -1 in place of a median.
double medianMs(const std::function<Future<void>()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns + 1; ++i) {
        bool done = false;
        QElapsedTimer t;
        t.start();
        run().subscribe([&](const Future<void>&) { done = true; });
        if (!waitFor([&] { return done; })) return -1;
        if (i > 0) ms.push_back(double(t.nsecsElapsed()) / 1e6);  // the first warms up
    }
    std::sort(ms.begin(), ms.end());
    // With 15 samples this is index 7: seven are no larger and seven no smaller.
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the preferences and the database open, so that paths derived from these variables
    // fall inside the temporary directory, which is deleted at exit.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    AppPreferences::instance().init(nullptr, dir.filePath("preferences.ini"));
    store::DatabaseService::instance().initAt(dir.filePath("db"));

    sim::TunerSim tuner(sim::largeGuideScenario(QDateTime::currentSecsSinceEpoch()));
    QString error;
    if (!tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error)) {
        std::fprintf(stderr, "simulated tuner: %s\n", qPrintable(error));
        return 1;
    }
    ProviderScope scope;
    // The tuner was started on ephemeral ports, so the real numbers exist only after start() and
    // must reach the providers before the first fetch through the reader.
    const auto p = tuner.ports();
    scope.read(gprcPortProvider).set(p.general);
    scope.read(gprcPortEpgProvider).set(p.epg);
    scope.read(gprcPortThmbProvider).set(p.thumbnail);
    scope.read(gprcPortContentProvider).set(p.content);
    scope.read(gprcPortChannelProvider).set(p.channel);
    DiscoveredDevice device;
    device.address = QHostAddress(QStringLiteral("127.0.0.1"));
    scope.read(connectedDevicesProvider).set({device});
    const QString address = device.toHttpUrl();
    auto reader = std::make_shared<ProviderStateReader>(scope);

    // The wave with the most services of the line-up is the one watched.
    WaveSource wave = WaveSource::TR;
    int services = 0;
    // The comparison is strict, so on a tie the earlier wave stays: counts of 60, 60 and 20 choose
    // TR. A fetch that delivers nothing in time leaves n at 0 and can't win.
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) {
        int n = 0;
        bool done = false;
        store::fetchChannelList(address, reader, w, {}, true)
            .then([&](const QList<QVariantMap>& l) {
                n = int(l.size());
                done = true;
            });
        waitFor([&] { return done; });
        if (n > services) {
            services = n;
            wave = w;
        }
    }
    // The loop above kept only the sizes, so the chosen wave's list is fetched again for its
    // contents.
    QList<QVariantMap> list;
    {
        bool done = false;
        store::fetchChannelList(address, reader, wave, {}, true)
            .then([&](const QList<QVariantMap>& l) {
                list = l;
                done = true;
            });
        waitFor([&] { return done; });
    }
    if (list.isEmpty()) {
        std::fprintf(stderr, "no channels\n");
        return 1;
    }
    // Makes the first channel the one being watched. first() needs a non-empty list, which the
    // check above ensures.
    VideoInfoState info;
    info.isLive = true;
    info.waveSource = wave;
    info.programList = list;
    info.liveId = list.first().value("key").toString();
    info.videoUrl = list.first().value("target_uri").toString();
    scope.read(videoInfoProvider).set(info);
    // The factory hands back a null controller, so the session carries its state without a video
    // player behind it.
    PlaybackSession session(scope, [](const QString&) { return host::VideoPlayerControllerPtr(); });
    session.setProgramList(list);
    LiveInfoPoll poll(scope, session);

    dovur::v1::VideoCondition condition;
    condition.set_source(wave == WaveSource::BS   ? dovur::v1::VIDEO_SRC_BS
                         : wave == WaveSource::CS ? dovur::v1::VIDEO_SRC_CS
                                                  : dovur::v1::VIDEO_SRC_TR);
    condition.set_showsharedevent(true);
    const DOVURClient client = getClientWithPort(address, p.channel, QStringLiteral("channel"));

    // The empty continuation drops the response, giving the Future<void> that medianMs expects.
    const double call = medianMs([&] {
        return client
            .getVideoBroadcastProps(condition, CallOptions::withTimeout(std::chrono::seconds(10)))
            .then([](const dovur::v1::VideoBroadcastProps&) {});
    });
    // This wave has already been fetched twice by now, so no timed run is the first to fill the
    // store.
    const double fetch = medianMs([&] {
        return store::fetchChannelList(address, reader, wave, {}, true)
            .then([](const QList<QVariantMap>&) {});
    });
    const double cycle = medianMs([&] { return poll.runCycle(); });

    std::printf("services on the watched wave: %d (line-up 140)\n", services);
    std::printf("%-46s %9.2f ms  (baseline)\n", "channel-list gRPC call alone", call);
    // Ratios are against the bare call: 4 ms for the call and 10 ms for the fetch print 2.50x.
    std::printf("%-46s %9.2f ms  %6.2fx\n", "store fetch (call + 1 transaction per channel)", fetch,
                fetch / call);
    std::printf("%-46s %9.2f ms  %6.2fx\n", "one update-poll cycle", cycle, cycle / call);
    tuner.stop();
    return 0;
}
