// The longest turn of the event loop while data loads, against the simulated tuner started
// as its own process, beside the same figure of an idle loop (the floor) in the same run:
//
//   guide load        every transport stream's eight days through the guide update service
//                     and the guide loader, the search index following
//   special lists     ten lists of twenty programmes resolved against the stored guide
//   recordings load   every recording paged into the recordings list and the database
//
// with the simulated tuner's large line-up (140 services) and 20,000 recordings, and with
// four times the line-up (not with --large-only). Each figure twice: the wall time of the
// longest turn, and the main thread's own CPU time in its busiest turn (which a loaded
// machine does not stretch). The goal for each: at most 16 ms, one frame. With --slowest,
// the events that took more than 10 ms of the main thread's CPU, by receiver.

#include "loop_timing.h"

#include "core/state/provider_scope.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/epg_loader.h"
#include "store/guide/special_list_provider.h"
#include "store/recordings/content_list_loader.h"
#include "store/search/local_search.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

using namespace korvane;
using namespace korvane::store;
using bench::LoopStallProbe;

namespace {

// Runs the event loop until `done` holds, looking every 10 ms.
void waitUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(10);
    loop.exec();
}

template <class T>
T valueOf(const Future<T>& f) {
    waitUntil([&] { return f.isFinished(); });
    return f.value();
}

struct Figure {
    QString what;
    double longestMs = 0;
    double longestCpuMs = 0;
    double wallS = 0;
};

struct Sim {
    QProcess process;
    std::shared_ptr<BasicStateReader> reader = std::make_shared<BasicStateReader>();
    bool start(const QStringList& extra) {
        process.start(
            QStringLiteral(KORVANE_SIM_BINARY),
            QStringList{"--ports", "0,0,0,0,0", "--http-ports", "0,0,0", "--ssdp-port", "-1"} +
                extra);
        if (!process.waitForStarted() || !process.waitForReadyRead(300000)) return false;
        const QJsonObject ready = QJsonDocument::fromJson(process.readLine()).object();
        GrpcPorts ports = reader->grpcPorts();
        ports.general = ready["general"].toInt();
        ports.epg = ready["epg"].toInt();
        ports.content = ready["content"].toInt();
        ports.channel = ready["channel"].toInt();
        reader->setGrpcPorts(ports);
        return ports.epg > 0;
    }
    ~Sim() {
        auto down = GrpcClientManagerPool::instance().shutdownAll();
        waitUntil([&] { return down.isFinished(); });
        process.terminate();
        process.waitForFinished(10000);
    }
};

// With --slowest: the events that took the main thread more than 10 ms of CPU, by receiver.
class TimedApp final : public QCoreApplication {
  public:
    using QCoreApplication::QCoreApplication;
    bool timed = false;
    QString phase;
    std::vector<std::pair<double, QString>> slowest;
    bool notify(QObject* o, QEvent* e) override {
        if (!timed) return QCoreApplication::notify(o, e);
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        const QString what = QStringLiteral("%1: %2, event %3")
                                 .arg(phase)
                                 .arg(QLatin1String(o ? o->metaObject()->className() : "?"))
                                 .arg(int(e->type()));
        const bool handled = QCoreApplication::notify(o, e);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        const double ms = double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
        if (ms > 10) slowest.emplace_back(ms, what);
        return handled;
    }
};

const QString kAddress = QStringLiteral("http://127.0.0.1:8000");

// Measures `run` (which starts the work) until `done`.
Figure measure(const QString& what, const std::function<void()>& run,
               const std::function<bool()>& done) {
    if (auto* timed = dynamic_cast<TimedApp*>(QCoreApplication::instance())) timed->phase = what;
    LoopStallProbe probe;
    QElapsedTimer wall;
    probe.start();
    wall.start();
    run();
    waitUntil(done);
    probe.stop();
    return {what, probe.longestMs(), probe.longestCpuMs(),
            static_cast<double>(wall.nsecsElapsed()) / 1e9};
}

// One line-up: the guide load, the special lists over it and, when asked, the recordings.
std::vector<Figure> runLineup(const QString& label, const QStringList& simArgs, bool recordings) {
    std::vector<Figure> out;
    Sim sim;
    if (!sim.start(simArgs)) {
        std::fprintf(stderr, "the simulated tuner did not start\n");
        return out;
    }
    QTemporaryDir dir;
    DatabaseService::instance().closeForTests();
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database& db = DatabaseService::instance().database();
    // The app starts the search index after its first frame; here before the loads.
    DatabaseService::instance().searchIndex()->startBuilding();

    // The channels name the transport streams (outside the figures).
    std::map<unsigned, unsigned> streams;  // transport stream -> wave
    int services = 0;
    for (auto [wave, sub] :
         {std::pair{WaveSource::TR, true}, {WaveSource::BS, false}, {WaveSource::CS, false}}) {
        const auto list = valueOf(fetchChannelList(kAddress, sim.reader, wave, {}, sub));
        services += list.size();
        for (const auto& m : list)
            streams[m.value("ts_id").toUInt()] =
                static_cast<unsigned>(m.value("source").toLongLong());
    }

    // The guide service stays for the whole line-up, as in the app (the loop's checkpoints
    // go to its writer thread).
    EpgLoader loader;
    EpgEventService::Environment env;
    const int epgPort = sim.reader->grpcPorts().epg;
    env.guidePort = [epgPort] { return epgPort; };
    auto guide = std::make_unique<EpgEventService>(db, loader, env);
    guide->configure(kAddress);
    {
        out.push_back(measure(
            QStringLiteral("guide load, %1 (%2 services)").arg(label).arg(services),
            [&] {
                for (auto [ts, wave] : streams) {
                    dovur::v1::UpdateEpgEventResponse e;
                    e.set_krtsid(ts);
                    e.set_wavetype(wave);
                    guide->callGetEpgs(e);
                }
            },
            [&] {
                return guide->loadEpgState().state() == LoadEpgState::completed &&
                       !guide->isSaving() && guide->queuedJobs() == 0 && guide->openFetches() == 0;
            }));
    }

    // Special lists naming programmes of the stored guide, by their titles.
    QVariantList lists;
    {
        SQLite::Statement q(db,
                            "SELECT title, genreMain FROM video_epg_info_entity WHERE title <> '' "
                            "ORDER BY id LIMIT 200 OFFSET 1000");
        QVariantList programs;
        while (q.executeStep()) {
            programs << QVariantMap{
                {"start_time", "2026-01-01T00:00:00Z"},
                {"name", QString::fromStdString(q.getColumn(0).getString())},
                {"genre_code", QVariantList{qint64(q.getColumn(1).getInt64())}}};
            if (programs.size() == 20) {
                lists << QVariantMap{{"category", "c"},
                                     {"description", QStringLiteral("list %1").arg(lists.size())},
                                     {"collection", programs}};
                programs.clear();
            }
        }
    }
    {
        ProviderScope scope;
        scope.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        SpecialListController special(scope);
        int found = 0;
        out.push_back(measure(
            QStringLiteral("special lists, %1 (%2 lists of 20)").arg(label).arg(lists.size()),
            [&] {
                special._tryFetch(QVariantMap{{"special_list", lists}});
            },
            [&] {
                const auto& s = special.value();
                if (s.loading || s.lists.size() != lists.size()) return false;
                found = 0;
                for (const auto& l : s.lists) {
                    if (!l.searchCompleted()) return false;
                    for (const auto& p : l.programs) found += p.epgInfo.has_value();
                }
                return true;
            }));
        if (found == 0) std::fprintf(stderr, "no special-list programme was found\n");
    }

    if (recordings) {
        ContentListNotifier list;
        bool done = false;
        out.push_back(measure(
            QStringLiteral("recordings load, %1").arg(label),
            [&] {
                loadContentList(kAddress, sim.reader, QPointer<ContentListNotifier>(&list))
                    .subscribe([&](const Future<void>&) { done = true; });
            },
            [&] { return done; }));
        out.back().what += QStringLiteral(" (%1 recordings)").arg(list.state().size());
    }
    guide.reset();
    DatabaseService::instance().closeForTests();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    TimedApp app(argc, argv);
    app.timed = app.arguments().contains(QStringLiteral("--slowest"));
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) std::printf("load average at the start: %.1f\n", load[0]);

    // The floor: the same probe over an idle loop.
    Figure idle = measure(
        QStringLiteral("idle loop (2 s)"), [] {},
        [t = std::make_shared<QElapsedTimer>()]() mutable {
            if (!t->isValid()) t->start();
            return t->elapsed() >= 2000;
        });

    std::vector<Figure> all = {idle};
    for (const Figure& f : runLineup(QStringLiteral("large line-up, 20,000 recordings"),
                                     {"--large-guide", "--recordings", "20000"}, true))
        all.push_back(f);
    if (!app.arguments().contains(QStringLiteral("--large-only")))
        for (const Figure& f : runLineup(QStringLiteral("four times the line-up"),
                                         {"--large-guide", "--large-guide-scale", "4"}, false))
            all.push_back(f);

    std::printf(
        "longest event-loop turn: a 1 ms timer's lateness (wall, with the waits for a processor "
        "on a loaded machine) and the main thread's own CPU time in a turn, beside an idle "
        "loop's:\n");
    bool met = true, metCpu = true;
    for (const Figure& f : all) {
        std::printf("  %-70s wall %7.1f ms (ratio to idle %5.1f)  cpu %6.1f ms  (%.1f s)\n",
                    qPrintable(f.what), f.longestMs,
                    idle.longestMs > 0 ? f.longestMs / idle.longestMs : 0.0, f.longestCpuMs,
                    f.wallS);
        met = met && f.longestMs <= 16.0;
        metCpu = metCpu && f.longestCpuMs <= 16.0;
    }
    std::printf("goal: every turn at most 16 ms while data loads: wall %s, cpu %s\n",
                met ? "met" : "not met", metCpu ? "met" : "not met");
    if (getloadavg(load, 1) == 1) std::printf("load average at the end: %.1f\n", load[0]);
    for (const auto& [ms, what] : app.slowest)
        std::printf("  slow event: %.1f ms cpu, %s\n", ms, qPrintable(what));
    return 0;
}
