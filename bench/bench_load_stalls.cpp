// The longest turn of the event loop while data loads, against the simulated tuner started
// as its own process, beside the same figure of an idle loop (the floor) in the same run:
//
//   guide load        every transport stream's eight days through the guide update service
//                     and the guide loader, the search index following
//   special lists     ten lists of twenty programmes resolved against the stored guide
//   recordings load   every recording paged into the recordings list and the database
//
// with the simulated tuner's large line-up (140 services) and 20,000 recordings, and with
// four times the line-up. The goal for each: at most 16 ms, one frame.

#include "loop_stall.h"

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

const QString kAddress = QStringLiteral("http://127.0.0.1:8000");

// Measures `run` (which starts the work) until `done`.
Figure measure(const QString& what, const std::function<void()>& run,
               const std::function<bool()>& done) {
    LoopStallProbe probe;
    QElapsedTimer wall;
    probe.start();
    wall.start();
    run();
    waitUntil(done);
    probe.stop();
    return {what, probe.longestMs(), static_cast<double>(wall.nsecsElapsed()) / 1e9};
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

    {
        EpgLoader loader;
        EpgEventService::Environment env;
        const int epgPort = sim.reader->grpcPorts().epg;
        env.guidePort = [epgPort] { return epgPort; };
        EpgEventService guide(db, loader, env);
        guide.configure(kAddress);
        out.push_back(measure(
            QStringLiteral("guide load, %1 (%2 services)").arg(label).arg(services),
            [&] {
                for (auto [ts, wave] : streams) {
                    dovur::v1::UpdateEpgEventResponse e;
                    e.set_krtsid(ts);
                    e.set_wavetype(wave);
                    guide.callGetEpgs(e);
                }
            },
            [&] {
                return guide.loadEpgState().state() == LoadEpgState::completed &&
                       !guide.isSaving() && guide.queuedJobs() == 0 && guide.openFetches() == 0;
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
    DatabaseService::instance().closeForTests();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
    for (const Figure& f : runLineup(QStringLiteral("four times the line-up"),
                                     {"--large-guide", "--large-guide-scale", "4"}, false))
        all.push_back(f);

    std::printf("longest event-loop turn (a 1 ms timer's lateness), beside an idle loop's:\n");
    bool met = true;
    for (const Figure& f : all) {
        std::printf("  %-70s %7.1f ms  (%.1f s)  ratio to idle %.1f\n", qPrintable(f.what),
                    f.longestMs, f.wallS, idle.longestMs > 0 ? f.longestMs / idle.longestMs : 0.0);
        met = met && f.longestMs <= 16.0;
    }
    std::printf("goal: every turn at most 16 ms while data loads: %s\n", met ? "met" : "not met");
    if (getloadavg(load, 1) == 1) std::printf("load average at the end: %.1f\n", load[0]);
    return 0;
}
