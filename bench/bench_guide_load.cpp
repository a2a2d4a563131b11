// The eight-day guide and the channel refresh against the simulated tuner with its large
// line-up (40 transport streams, 140 services), started as its own process so that the
// times below are the app side's alone.
//
//   guide load     every transport stream's eight 24-hour windows through the guide update
//                  service and the guide loader: wall and CPU time, rows, database size
//   raw insert     the same rows, converted beforehand, inserted with prepared statements in
//                  one transaction into the same schema: the floor
//   refresh        the 60 s channel refresh (terrestrial with sub-channels, BS, CS): rows
//                  written and time, the first one and then unchanged ones (median of 11)

#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/epg_loader.h"
#include "store/guide/epg_rows.h"
#include "tuner/grpc_client_manager_pool.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <malloc.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <set>

using namespace korvane;
using namespace korvane::store;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <class T>
T waitFor(const Future<T>& f) {
    if (!f.isFinished()) {
        QEventLoop loop;
        f.finally([&loop] { loop.quit(); });
        loop.exec();
    }
    return f.value();
}

// Runs the event loop until `done` holds, looking every 20 ms.
void waitUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(20);
    loop.exec();
}

// Resident memory of this process, in MB.
double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

qint64 databaseBytes(const QString& dir, SQLite::Database& db) {
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return QFileInfo(dir + "/default.db").size();
}

// Passes every fetch on to the guide loader and keeps a copy of what it delivered, for the
// raw insert. The copy goes to a file, not into memory: kept in memory, its many small
// blocks would sit among the app's freed ones and keep the allocator from handing those
// pages back, so the resident figures would not be the app's.
class TeeFetcher final : public EpgFetcher {
  public:
    TeeFetcher() {
        if (!_file.open()) std::fprintf(stderr, "cannot open a file for the received events\n");
    }
    std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest& request,
                                          Callbacks callbacks) override {
        auto inner = callbacks.events;
        const qint64 ts = request.event.krtsid();
        callbacks.events = [this, inner, ts](std::vector<dovur::v1::VideoEPGInfo> events) {
            QDataStream out(&_file);
            for (const auto& e : events) {
                out << channelIndex(ts, e.stream().krserviceid()) << quint32(e.eventid())
                    << QByteArray::fromStdString(e.SerializeAsString());
            }
            if (inner) inner(std::move(events));
        };
        return _loader.fetch(request, std::move(callbacks));
    }
    // What was received, by channel index and event id (of two with the same id, the later).
    std::map<QString, std::map<unsigned, dovur::v1::VideoEPGInfo>> received() {
        std::map<QString, std::map<unsigned, dovur::v1::VideoEPGInfo>> out;
        _file.flush();
        _file.seek(0);
        QDataStream in(&_file);
        while (!in.atEnd()) {
            QString index;
            quint32 id = 0;
            QByteArray bytes;
            in >> index >> id >> bytes;
            if (in.status() != QDataStream::Ok) break;
            out[index][id].ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()));
        }
        _file.seek(_file.size());
        return out;
    }
    [[nodiscard]] qint64 copiedBytes() const { return _file.size(); }

  private:
    EpgLoader _loader;
    QTemporaryFile _file;
};

struct Counts {
    qint64 events = 0, details = 0, links = 0, groups = 0, bytes = 0;
};

Counts countsOf(SQLite::Database& db, const QString& dir) {
    EpgCollection epg(db);
    Counts c{epg.eventCount(), epg.detailCount(), epg.linkCount(), epg.groupCount(), 0};
    c.bytes = databaseBytes(dir, db);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QProcess sim;
    sim.start(QStringLiteral(KORVANE_SIM_BINARY), {"--large-guide", "--ports", "0,0,0,0,0",
                                                   "--http-ports", "0,0,0", "--ssdp-port", "-1"});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the simulated tuner did not start\n");
        return 1;
    }
    const QJsonObject ready = QJsonDocument::fromJson(sim.readLine()).object();
    auto reader = std::make_shared<BasicStateReader>();
    GrpcPorts ports = reader->grpcPorts();
    ports.general = ready["general"].toInt();
    ports.epg = ready["epg"].toInt();
    ports.content = ready["content"].toInt();
    ports.channel = ready["channel"].toInt();
    reader->setGrpcPorts(ports);
    const QString address = QStringLiteral("http://127.0.0.1:8000");

    // --- channel refresh ---------------------------------------------------------------------
    QTemporaryDir channelDir;
    DatabaseService::instance().closeForTests();
    DatabaseService::instance().initAt(channelDir.path());
    SQLite::Database* db = &DatabaseService::instance().database();
    std::map<unsigned, unsigned> streams;  // transport stream -> wave
    auto refresh = [&](int& writes, int& channels) {
        const int before = sqlite3_total_changes(db->getHandle());
        QElapsedTimer t;
        t.start();
        channels = 0;
        for (auto [wave, sub] :
             {std::pair{WaveSource::TR, true}, {WaveSource::BS, false}, {WaveSource::CS, false}}) {
            const auto list = waitFor(fetchChannelList(address, reader, wave, {}, sub));
            channels += list.size();
            for (const auto& m : list)
                streams[m.value("ts_id").toUInt()] =
                    static_cast<unsigned>(m.value("source").toLongLong());
        }
        writes = sqlite3_total_changes(db->getHandle()) - before;
        return t.nsecsElapsed() / 1e6;
    };
    int firstWrites = 0, channels = 0;
    const double firstMs = refresh(firstWrites, channels);
    std::vector<double> times;
    int unchangedWrites = 0;
    for (int i = 0; i < 11; ++i) {
        int w = 0;
        times.push_back(refresh(w, channels));
        unchangedWrites = std::max(unchangedWrites, w);
    }
    std::sort(times.begin(), times.end());
    std::printf("channel refresh (%d channels, 3 calls):\n", channels);
    std::printf("  first       %7.1f ms  %4d rows written\n", firstMs, firstWrites);
    std::printf("  unchanged   %7.1f ms  %4d rows written at most (time: median of 11)\n", times[5],
                unchangedWrites);
    DatabaseService::instance().closeForTests();

    // --- guide load --------------------------------------------------------------------------
    QTemporaryDir guideDir;
    DatabaseService::instance().initAt(guideDir.path());
    db = &DatabaseService::instance().database();
    TeeFetcher fetcher;
    Counts service;
    double wall = 0, cpu = 0, afterLoadMb = 0, heldFreeMb = 0, afterTrimMb = 0, idleCpu = 0;
    double beforeLoadMb = 0, receivedMb = 0;
    {
        EpgEventService::Environment env;
        const int epgPort = ports.epg;
        env.guidePort = [epgPort] { return epgPort; };
        env.isRemote = [] { return false; };
        EpgEventService guide(*db, fetcher, env);
        guide.configure(address);
        beforeLoadMb = residentMb();
        QElapsedTimer t;
        t.start();
        const double c0 = cpuSeconds();
        for (auto [ts, wave] : streams) {
            dovur::v1::UpdateEpgEventResponse e;
            e.set_krtsid(ts);
            e.set_wavetype(wave);
            guide.callGetEpgs(e);
        }
        waitUntil([&] {
            return guide.loadEpgState().state() == LoadEpgState::completed &&
                   guide.queuedJobs() == 0 && guide.openFetches() == 0 && !guide.isSaving();
        });
        wall = t.nsecsElapsed() / 1e9;
        cpu = cpuSeconds() - c0;
        // The service hands freed memory back when its run ends; what the allocator still
        // holds free is what a trim would give back on top.
        afterLoadMb = residentMb();
        heldFreeMb = double(mallinfo2().fordblks) / 1048576.0;
        // The benchmark's own copy of every received event (for the raw insert below) is
        // in a file, so that memory is the app's alone.
        receivedMb = double(fetcher.copiedBytes()) / 1048576.0;
        malloc_trim(0);
        afterTrimMb = residentMb();
        // Idle with the service and the tuner connection up.
        const double idle0 = cpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(30000, &idle, &QEventLoop::quit);
        idle.exec();
        idleCpu = cpuSeconds() - idle0;
    }
    service = countsOf(*db, guideDir.path());
    DatabaseService::instance().closeForTests();

    // --- raw insert of the same rows -----------------------------------------------------------
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<std::pair<QString, std::vector<VideoEPGInfoEntity>>> groups;
    for (const auto& [index, events] : fetcher.received()) {
        std::vector<VideoEPGInfoEntity> list;
        for (const auto& [id, e] : events) {
            VideoEPGInfoEntity entity = convertToVideoEPGInfoEntity(e);
            if (entity.scheduledEndTimeCache && *entity.scheduledEndTimeCache <= now) continue;
            list.push_back(std::move(entity));
        }
        groups.emplace_back(index, std::move(list));
    }
    QTemporaryDir rawDir;
    DatabaseService::instance().initAt(rawDir.path());
    db = &DatabaseService::instance().database();
    QElapsedTimer t;
    t.start();
    const double c0 = cpuSeconds();
    {
        SQLite::Transaction tx(*db);
        SQLite::Statement group(*db,
                                "INSERT INTO video_epg_info_entity_group (chIndex) VALUES (?)");
        SQLite::Statement detail(*db, epg_rows::insertDetail());
        SQLite::Statement event(*db, epg_rows::insertEvent());
        SQLite::Statement link(
            *db,
            "INSERT INTO video_epg_info_entity_group_items (group_id, entity_id) VALUES (?, ?)");
        for (const auto& [index, events] : groups) {
            group.bind(1, index.toStdString());
            group.exec();
            group.reset();
            const qint64 groupId = db->getLastInsertRowid();
            for (const auto& e : events) {
                epg_rows::bindDetail(detail, *e.epgBase);
                detail.exec();
                detail.reset();
                epg_rows::bindEvent(event, e, db->getLastInsertRowid());
                event.exec();
                event.reset();
                link.bind(1, static_cast<int64_t>(groupId));
                link.bind(2, static_cast<int64_t>(db->getLastInsertRowid()));
                link.exec();
                link.reset();
            }
        }
        tx.commit();
    }
    const double rawWall = t.nsecsElapsed() / 1e9;
    const double rawCpu = cpuSeconds() - c0;
    const Counts raw = countsOf(*db, rawDir.path());
    DatabaseService::instance().closeForTests();

    std::printf("guide load, eight days of %zu transport streams from the simulated tuner:\n",
                streams.size());
    std::printf(
        "  service + loader  wall %6.2f s  cpu %6.2f s  events %lld  details %lld  links %lld  "
        "groups %lld  "
        "db %.1f MB\n",
        wall, cpu, (long long)service.events, (long long)service.details, (long long)service.links,
        (long long)service.groups, service.bytes / 1048576.0);
    std::printf(
        "  raw insert        wall %6.2f s  cpu %6.2f s  events %lld  details %lld  links %lld  "
        "groups %lld  "
        "db %.1f MB\n",
        rawWall, rawCpu, (long long)raw.events, (long long)raw.details, (long long)raw.links,
        (long long)raw.groups, raw.bytes / 1048576.0);
    std::printf("  ratio load / raw insert: wall %.1f, cpu %.1f\n", wall / rawWall, cpu / rawCpu);
    std::printf(
        "  resident before the load %.1f MB, after it %.1f MB (the benchmark's copy of the "
        "received events, %.1f MB, is in a file)\n",
        beforeLoadMb, afterLoadMb, receivedMb);
    std::printf(
        "  free memory the allocator held after the run's trim %.1f MB (counted whether or not "
        "its pages were handed back), resident after a further trim %.1f MB\n",
        heldFreeMb, afterTrimMb);
    std::printf("  cpu over 30 s idle after the load: %.3f s\n", idleCpu);

    bool down = false;
    GrpcClientManagerPool::instance().shutdownAll().subscribe(
        [&](const Future<void>&) { down = true; });
    waitUntil([&] { return down; });
    sim.terminate();
    sim.waitForFinished(5000);
    return unchangedWrites == 0 && service.events == raw.events ? 0 : 1;
}
