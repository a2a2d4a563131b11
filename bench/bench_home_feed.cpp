// The home feed against the simulated tuner's large line-up (40 transport streams, 140
// services) and the simulated web services, each started as its own process:
//
//   feed     from the connected tuner to the feed fully loaded (channels, eight days of
//            guide through the paced guide download, thumbnails, recordings): wall time and
//            peak memory of the process
//   guide    the guide load alone (every stream's eight days straight through the guide
//            update service, no pacing): the baseline of the feed's figures
//   scroll   the feed's frame time while scrolling with every live section filled, beside a
//            plain scroll area of the same height (p95 of the repaints)
//   rows     with a library of 20,000 recordings (`--recordings 20000`): the feed's frame time
//            while scrolling with the two recording rows (30 and 30 cards) and the genre grid
//            filled, beside a plain scroll area, and the loop time of one thumbnail arriving
//            (the recording changed in the list, until every section has caught up)
//   ranking  the longest loop turn while ten reservation-ranking cards look their programmes
//            up in the large guide, beside the longest turn of the same loop idle (target
//            under 16 ms)
//   idle     the CPU time of the whole process over 10 s of the filled feed left alone (every
//            section, the guide download over), beside 10 s of an empty window of the same size
//            in the same process before the feed is made
//
// Each measure is a mode of its own (`--scroll`, `--rows`, `--ranking`, `--idle`); other
// sections' measures add a mode and a line in main.
//
// Each of feed and guide runs in a child process of its own, so the peak memory is its own.

#include "connection/tuner_ports.h"
#include "core/app_config.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "home/home_core_view.h"
#include "home/home_feed_engine.h"
#include "home/home_section_content_row.h"
#include "home/home_section_fullcontent.h"
#include "home/home_section_playing_contents.h"
#include "home/home_section_rec_ranking.h"
#include "home/home_section_recently_contents.h"
#include "host/credential_store.h"
#include "loop_timing.h"
#include "store/channels/channel_helper.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_event_service.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "vendor/vendor_providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;

namespace {

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QJsonObject startSim(QProcess& p, const QString& binary, const QStringList& args) {
    p.start(binary, args);
    if (!p.waitForStarted() || !p.waitForReadyRead(60000)) return {};
    return QJsonDocument::fromJson(p.readLine()).object();
}

template <class F>
void spin(F done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

struct Bench {
    QProcess tuner, vendor;
    QTemporaryDir home;
    host::MemoryCredentialStore secrets;
    std::unique_ptr<ProviderScope> scope;
    QJsonObject ports;

    bool start(bool withVendor, const QStringList& tunerArgs = {"--large-guide"}) {
        ports = startSim(tuner, QStringLiteral(KORVANE_SIM_BINARY),
                         tunerArgs + QStringList{"--ports", "0,0,0,0,0", "--http-ports", "0,0,0",
                                                 "--ssdp-port", "-1"});
        if (ports.isEmpty()) return false;
        QSettings ini(home.path() + "/config.ini", QSettings::IniFormat);
        if (withVendor) {
            const QJsonObject ready =
                startSim(vendor, QStringLiteral(KORVANE_VENDOR_SIM_BINARY), {});
            const QJsonObject settings = ready["settings"].toObject();
            for (auto it = settings.begin(); it != settings.end(); ++it)
                ini.setValue(it.key(), it.value().toString());
        }
        ini.sync();
        qputenv("KORVANE_CONFIG", (home.path() + "/config.ini").toUtf8());
        AppConfig::instance().reload();
        store::DatabaseService::instance().initAt(home.path());
        AppPreferences::instance().init(&secrets, home.path() + "/preferences.ini");
        scope = std::make_unique<ProviderScope>();
        TunerPorts tp;
        tp.grpc.general = ports["general"].toInt();
        tp.grpc.epg = ports["epg"].toInt();
        tp.grpc.thumbnail = ports["thumbnail"].toInt();
        tp.grpc.content = ports["content"].toInt();
        tp.grpc.channel = ports["channel"].toInt();
        installTunerPorts(*scope, tp);
        return true;
    }
    ~Bench() {
        if (scope) scope->dispose();
        scope.reset();
        auto closing = GrpcClientManagerPool::instance().shutdownAll();
        spin([&] { return closing.isFinished(); });
        tuner.kill();
        vendor.kill();
        tuner.waitForFinished();
        vendor.waitForFinished();
    }
    DiscoveredDevice device() const {
        return {QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                QHostAddress::LocalHost,
                QStringLiteral("KRV-100_VK3200A0012345"),
                {},
                8000};
    }
    bool guideDone() {
        auto& g = scope->read(epgEventServiceProvider);
        return g.loadEpgState().state() == store::LoadEpgState::completed && g.queuedJobs() == 0 &&
               g.openFetches() == 0 && !g.isSaving();
    }
};

// The feed at the window's size, connected to the simulated tuner.
void showConnected(Bench& b, home::HomeCoreView& view) {
    view.resize(1280, 800);
    view.show();
    b.scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    b.scope->read(connectedDevicesProvider).set({b.device()});
}

// Loads every stream's eight days of guide straight through the guide update service;
// the number of streams. `elapsedMs`: the guide's time, without the channel list's.
int loadWholeGuide(Bench& b, qint64* elapsedMs = nullptr,
                   QList<QVariantMap>* channelsOut = nullptr) {
    auto& guide = b.scope->read(epgEventServiceProvider);
    const QString address = QStringLiteral("http://127.0.0.1:8000");
    guide.configure(address);
    home::HomeFeedDeps deps;
    deps.scope = b.scope.get();
    home::HomeFeedEngine engine(deps, address);
    // The channels first (they name the transport streams), outside the timing.
    auto channels = engine.loadChannelList(address);
    spin([&] { return channels.isFinished(); });
    QElapsedTimer t;
    t.start();
    int streams = 0;
    QSet<quint32> seen;
    for (const auto& c : channels.value()) {
        const quint32 ts = c.value("ts_id").toUInt();
        if (seen.contains(ts)) continue;
        seen.insert(ts);
        dovur::v1::UpdateEpgEventResponse e;
        e.set_krtsid(ts);
        const qint64 n = c.value("network_id").toLongLong();
        e.set_wavetype(n == 4 ? 2 : (n == 6 || n == 7) ? 3 : 1);
        guide.callGetEpgs(e);
        ++streams;
    }
    spin([&] { return b.guideDone(); });
    if (elapsedMs) *elapsedMs = t.elapsed();
    if (channelsOut) *channelsOut = channels.value();
    return streams;
}

int runGuide() {
    Bench b;
    if (!b.start(false)) return 1;
    qint64 ms = 0;
    const int streams = loadWholeGuide(b, &ms);
    std::printf("%lld %ld %d\n", static_cast<long long>(ms), peakKiB(), streams);
    return 0;
}

int runRanking() {
    Bench b;
    if (!b.start(false)) return 1;
    QList<QVariantMap> channels;
    loadWholeGuide(b, nullptr, &channels);
    // The viewed channels: a found programme becomes its channel's map.
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) {
        QList<QVariantMap> ofWave;
        for (const auto& m : channels)
            if (store::toWaveSource(m) == w) ofWave << m;
        b.scope->read(getChannelListProvider(w)).set(ofWave);
    }
    // Ten stored programmes spread over the guide, as the vendor's ranking names them.
    store::EpgCollection events(store::DatabaseService::instance().database());
    const auto all = events.findAll(store::epg_conditions::titleIsNotEmpty() &&
                                    !store::epg_conditions::epgBaseIsNull());
    if (all.size() < 10) return 1;
    QList<RankingInfo> entries;
    for (int i = 0; i < 10; ++i) {
        const auto& e = all[all.size() * i / 10];
        dovur::v1::VideoEPGInfo info;
        info.mutable_stream()->set_krgenrecode(static_cast<quint32>(e.genreMain));
        info.set_title(e.title->toStdString());
        entries << RankingInfo{{"epgInfo", QVariant::fromValue(info)},
                               {"title", *e.title},
                               {"waveSource", static_cast<int>(e.waveType) - 1},
                               {"startEpoch", QDateTime::currentSecsSinceEpoch()},
                               {"endEpoch", QDateTime::currentSecsSinceEpoch() + 3600},
                               {"rank", i + 1},
                               {"count", 100 - i}};
    }
    // Connected: a card without a tuner looks nothing up.
    b.scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    home::ManualHomeClock clock(QDateTime::currentDateTimeUtc());
    home::LiveCardHooks hooks;
    home::HomeSectionRecRanking section(home::LiveCardContext{
        b.scope.get(), &clock, &hooks, QStringLiteral("http://127.0.0.1:8000")});
    section.resize(1280, 240);
    section.show();
    QCoreApplication::processEvents();

    bench::LoopStallProbe probe;
    QElapsedTimer idle;
    probe.start();
    idle.start();
    spin([&] { return idle.elapsed() > 1000; });
    probe.stop();
    const double idleMs = probe.longestMs();

    auto found = [&] {
        int n = 0;
        for (auto* card : section.cards()) n += card->relatedContent().has_value();
        return n;
    };
    QElapsedTimer t;
    probe.start();
    t.start();
    b.scope->read(dovReservedRankingProvider).set(entries);
    auto lookedUp = [&] {
        int n = 0;
        for (auto* card : section.cards()) n += card->lookedUp();
        return n;
    };
    spin([&] { return (section.cards().size() == 10 && lookedUp() == 10) || t.elapsed() > 60000; });
    probe.stop();
    std::printf(
        "ranking look-up over %zu guide events: %d of 10 found in %lld ms, longest loop turn "
        "%.2f ms (cpu %.2f ms); idle loop %.2f ms; ratio %.2f; target < 16 ms\n",
        all.size(), found(), static_cast<long long>(t.elapsed()), probe.longestMs(),
        probe.longestCpuMs(), idleMs, idleMs > 0 ? probe.longestMs() / idleMs : 0.0);
    return 0;
}

// CPU time of the whole process (every thread) and of the calling thread, in ms.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct IdleCpu {
    double process = 0;
    double loop = 0;
};
// The event loop left to itself for `ms` (sleeping until its next event, as the app's does).
IdleCpu idleFor(int ms) {
    const double p = processCpuMs(), l = threadCpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return {processCpuMs() - p, threadCpuMs() - l};
}

int runIdle() {
    Bench b;
    if (!b.start(true)) return 1;
    constexpr int kIdleMs = 10000;
    // The baseline: an empty window of the feed's size, before anything of the feed exists.
    IdleCpu empty;
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        empty = idleFor(kIdleMs);
    }
    // The guide service pointed at the tuner, as the home page does.
    b.scope->read(epgEventServiceProvider).configure(QStringLiteral("http://127.0.0.1:8000"));
    home::HomeCoreView view(*b.scope, home::HomeCoreViewParams{});
    showConnected(b, view);
    QElapsedTimer loading;
    loading.start();
    spin([&] { return view.engine().loadsCompleted() == 1; });
    // Filled: the paced guide download is over and saved.
    spin([&] { return view.engine().guideDownloadsCompleted() >= 1 && b.guideDone(); });
    std::fprintf(stderr, "feed filled after %lld ms\n", static_cast<long long>(loading.elapsed()));
    (void)idleFor(3000);
    const IdleCpu feed = idleFor(kIdleMs);
    std::printf(
        "idle filled feed over %d s: cpu %.1f ms (loop thread %.1f ms, %.2f%% of a core); idle "
        "empty window: cpu %.1f ms (loop thread %.1f ms); ratio %.2f (loop thread %.2f)\n",
        kIdleMs / 1000, feed.process, feed.loop, feed.process / kIdleMs * 100, empty.process,
        empty.loop, empty.process > 0 ? feed.process / empty.process : 0.0,
        empty.loop > 0 ? feed.loop / empty.loop : 0.0);
    return 0;
}

int runFeed() {
    Bench b;
    if (!b.start(true)) return 1;
    const QString address = QStringLiteral("http://127.0.0.1:8000");
    b.scope->read(epgEventServiceProvider).configure(address);
    home::HomeFeedDeps deps;
    deps.scope = b.scope.get();
    home::HomeFeedEngine engine(deps);
    engine.start();
    QElapsedTimer t;
    t.start();
    b.scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    b.scope->read(connectedDevicesProvider).set({b.device()});
    spin([&] { return engine.loadsCompleted() == 1; });
    const qint64 loaded = t.elapsed();
    // Fully loaded: the guide download has sent its last batch and its jobs have saved
    // everything (the load's own completion, not a guess at its pauses).
    spin([&] { return engine.guideDownloadsCompleted() == 1 && b.guideDone(); });
    std::printf("%lld %ld %lld\n", static_cast<long long>(t.elapsed()), peakKiB(),
                static_cast<long long>(loaded));
    return 0;
}

double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.95))];
}

std::vector<double> scrollFrames(QScrollArea* area) {
    std::vector<double> out;
    QScrollBar* bar = area->verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        for (int v = 0; v <= bar->maximum(); v += 40) {
            bar->setValue(v);
            QElapsedTimer t;
            t.start();
            area->viewport()->repaint();
            out.push_back(t.nsecsElapsed() / 1e6);
        }
        bar->setValue(0);
    }
    return out;
}

// The baseline: a plain scroll area of labels as high as the feed, shown at the feed's size.
void showPlainScrollArea(QScrollArea& plain, int height) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    for (int i = 0; i < 40; ++i) col->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
    content->setMinimumHeight(height);
    plain.setWidget(content);
    plain.setWidgetResizable(true);
    plain.resize(1280, 800);
    plain.show();
    QCoreApplication::processEvents();
}

int runScroll() {
    Bench b;
    if (!b.start(true)) return 1;
    home::HomeCoreView view(*b.scope, home::HomeCoreViewParams{});
    showConnected(b, view);
    spin([&] { return view.engine().loadsCompleted() == 1; });
    QElapsedTimer settle;
    settle.start();
    spin([&] { return settle.elapsed() > 3000; });
    const auto feed = scrollFrames(view.scrollArea());

    QScrollArea plain;
    showPlainScrollArea(plain, view.scrollArea()->widget()->height());
    const auto base = scrollFrames(&plain);
    std::printf(
        "feed scroll frame p95 %.2f ms over %zu frames (%d live cards); plain scroll area p95 %.2f "
        "ms; ratio %.2f\n",
        p95(feed), feed.size(), static_cast<int>(view.findChildren<home::LiveItemCard*>().size()),
        p95(base), p95(base) > 0 ? p95(feed) / p95(base) : 0.0);
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int runRows() {
    Bench b;
    if (!b.start(true, {"--recordings", "20000"})) return 1;
    home::HomeCoreView view(*b.scope, home::HomeCoreViewParams{});
    showConnected(b, view);
    auto& list = b.scope->read(contentListProvider);
    QElapsedTimer loading;
    loading.start();
    qint64 said = 0;
    spin([&] {
        if (loading.elapsed() - said > 5000) {
            said = loading.elapsed();
            std::fprintf(stderr, "loading: %lld recordings, loads %d\n",
                         static_cast<long long>(list.value().size()),
                         view.engine().loadsCompleted());
        }
        return view.engine().loadsCompleted() >= 1 && list.value().size() >= 20000;
    });
    QElapsedTimer settle;
    settle.start();
    spin([&] { return settle.elapsed() > 3000; });
    auto* recent = view.recentlySection();
    auto* playing = view.playingSection();
    auto* grid = view.fullContentsSection();
    // Every card of both rows built (scrolled through), so the frames carry all 60.
    for (auto* row : {static_cast<home::HomeSectionContentRow*>(recent),
                      static_cast<home::HomeSectionContentRow*>(playing)}) {
        QScrollBar* bar = row->row()->horizontalScrollBar();
        for (int v = 0; v <= bar->maximum(); v += 200) {
            bar->setValue(v);
            QCoreApplication::processEvents();
        }
        bar->setValue(0);
    }
    const auto feed = scrollFrames(view.scrollArea());

    QScrollArea plain;
    showPlainScrollArea(plain, view.scrollArea()->widget()->height());
    const auto base = scrollFrames(&plain);
    std::printf(
        "rows scroll frame p95 %.2f ms over %zu frames (%d and %d cards, %zu series in the "
        "grid, %lld recordings); plain scroll area p95 %.2f ms; ratio %.2f (target p95 <= 8 ms)\n",
        p95(feed), feed.size(), int(recent->cards().size()), int(playing->cards().size()),
        grid->groups().size(), static_cast<long long>(list.value().size()), p95(base),
        p95(base) > 0 ? p95(feed) / p95(base) : 0.0);

    // One thumbnail arriving, as the receiver writes it: the recording with its picture put
    // in the list, then the loop until every posted event is handled (the sections' derive
    // and the repaint of what shows it), the feed scrolled to the rows.
    view.scrollArea()->ensureWidgetVisible(recent, 0, 0);
    QCoreApplication::processEvents();
    const QString picture = QString::fromLatin1(QByteArray(3000, 'A').toBase64());
    std::vector<double> turns, plainTurns;
    for (int i = 0; i < 40; ++i) {
        QVariantMap m = list.value()[(i * 487) % list.value().size()];
        m.insert(QStringLiteral("thumbnail_base64"), picture + QString::number(i));
        QElapsedTimer t;
        t.start();
        list.updateEntry(m);
        QCoreApplication::sendPostedEvents();
        view.scrollArea()->viewport()->repaint();
        turns.push_back(t.nsecsElapsed() / 1e6);
        // The baseline: the same change with nothing but the list (a copy of the list notifier
        // has no listeners).
        store::ContentListNotifier bare;
        bare.set(list.value());
        (void)bare.entryWithKey(m.value(QStringLiteral("key")));  // its key index made
        QElapsedTimer u;
        u.start();
        bare.updateEntry(m);
        QCoreApplication::sendPostedEvents();
        plain.viewport()->repaint();
        plainTurns.push_back(u.nsecsElapsed() / 1e6);
    }
    std::printf(
        "one thumbnail arriving, 20,000 recordings, feed open: median %.2f ms, p95 %.2f ms; the "
        "list change alone with a plain repaint: median %.2f ms; ratio %.2f (target < 8 ms)\n",
        median(turns), p95(turns), median(plainTurns),
        median(plainTurns) > 0 ? median(turns) / median(plainTurns) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("--guide")) {
        QCoreApplication app(argc, argv);
        return runGuide();
    }
    if (mode == QLatin1String("--feed")) {
        QCoreApplication app(argc, argv);
        return runFeed();
    }
    QApplication app(argc, argv);
    setAppEnv(AppEnv{false, true});
    if (mode == QLatin1String("--scroll")) return runScroll();
    if (mode == QLatin1String("--rows")) return runRows();
    if (mode == QLatin1String("--ranking")) return runRanking();
    if (mode == QLatin1String("--idle")) return runIdle();

    auto child = [&](const char* m) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(m)});
        p.waitForFinished(600000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    };
    const QStringList guide = child("--guide");
    const QStringList feed = child("--feed");
    if (guide.size() < 3 || feed.size() < 3) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double gms = guide[0].toDouble(), fms = feed[0].toDouble();
    const double gkb = guide[1].toDouble(), fkb = feed[1].toDouble();
    std::printf("guide load alone (%s transport streams): %8.0f ms  peak %7.1f MiB\n",
                qPrintable(guide[2].trimmed()), gms, gkb / 1024);
    std::printf(
        "feed fully loaded:                      %8.0f ms  peak %7.1f MiB  (load sequence ended "
        "after %s ms)\n",
        fms, fkb / 1024, qPrintable(feed[2].trimmed()));
    std::printf("ratio feed / guide alone: wall %.2f, peak memory %.2f\n", fms / gms, fkb / gkb);
    std::fflush(stdout);
    // Each view measure in a process of its own: its simulators and memory are its own.
    int failed = 0;
    for (const char* m : {"--scroll", "--rows", "--ranking", "--idle"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(m)});
        p.waitForFinished(900000);
        std::fputs(p.readAllStandardOutput().constData(), stdout);
        std::fflush(stdout);
        failed += p.exitCode() != 0;
    }
    return failed ? 1 : 0;
}
