// Saving a full eight-day guide: about 40 transport streams with 140 services, 30 programmes
// per service and day, Japanese titles with series numbering and long descriptions.
//
//   service  the update service end to end: eight day jobs per transport stream, three open
//            at a time, events delivered on the event loop, converted, compared and saved
//            (one transaction per channel and day, with the links)
//   refetch  the same guide fetched again: nothing changed, nothing may be written
//   raw      the same rows (events, details, links, groups) inserted with prepared
//            statements in one transaction into the same schema: the floor
//
// Each runs with the database settings the app now uses (synchronous NORMAL, a 16 MB page
// cache, fewer checkpoints while a run saves) and, as the baseline, with the settings it
// used before (SQLite's defaults: synchronous FULL, a 2 MB cache, a checkpoint every
// 1,000 pages). Each is run three times on a fresh database; the median is shown. The
// service keeps its code either way (a job's channels share one transaction); the raw
// insert is also run into the indexes of schema version 2 (the long texts themselves, not
// their hashes). "written" is what the process wrote to files meanwhile: the log, the
// checkpoints and temporary files; "log" is the most the write-ahead log held.

#include "core/resource_converter.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/epg_rows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

using namespace korvane;
using namespace korvane::store;

namespace {

constexpr int kTransportStreams = 40;
constexpr int kServices = 140;
constexpr int kDays = 8;
constexpr int kPerDay = 30;
constexpr int kRuns = 3;

const QDateTime kNow = QDateTime(QDate(2026, 12, 21), QTime(5, 17), QTimeZone::utc());

// Bytes this process has written so far (to files and pipes alike).
qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
    qint64 written = 0;
};

template <class F>
Timing measure(F&& f) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    const qint64 b0 = bytesWritten();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(),
            cpuSeconds() - c0, bytesWritten() - b0};
}

const char* const kSeries[] = {"朝の連続ドラマ「ひかりの道」",
                               "大河ドラマ　風の城",
                               "ニュース７",
                               "アニメ　星の旅人",
                               "世界ふしぎ紀行",
                               "プロ野球中継",
                               "わが家の料理帖",
                               "映画「遠い海」"};
const char* const kLine =
    "今回は港町を訪ね、そこで暮らす人々の一日を追います。朝の市場の賑わい、漁から戻る船、"
    "昔ながらの商店街で受け継がれてきた手仕事、そして夕暮れの海辺に集う家族の姿。";

// The guide as the tuner streams it: per transport stream, the events of its services.
struct Guide {
    std::map<qint64, std::vector<dovur::v1::VideoEPGInfo>> byTs;
    size_t events = 0;
};

Guide makeGuide() {
    Guide g;
    int service = 0;
    for (int t = 0; t < kTransportStreams; ++t) {
        const qint64 ts = 16384 + t;
        const int services =
            kServices / kTransportStreams + (t < kServices % kTransportStreams ? 1 : 0);
        auto& events = g.byTs[ts];
        for (int s = 0; s < services; ++s, ++service) {
            const qint64 sid = 100 + service;
            const int minutes = 24 * 60 / kPerDay;
            for (int i = 0; i < kDays * kPerDay; ++i) {
                dovur::v1::VideoEPGInfo e;
                const std::string title = std::string(kSeries[(i + s) % 8]) + "（" +
                                          std::to_string(i / 8 + 1) + "）#" +
                                          std::to_string(i % 13 + 1);
                e.set_title(title);
                e.set_eventid(static_cast<uint32_t>(1000 + i));
                e.set_wavetype(t < 10 ? 1 : (t < 30 ? 2 : 3));
                auto* st = e.mutable_stream();
                st->set_krnetworkid(t < 10 ? 32736 : (t < 30 ? 4 : 6));
                st->set_krtsid(static_cast<uint32_t>(ts));
                st->set_krserviceid(static_cast<uint32_t>(sid));
                st->set_krtsname("ＢＳテスト" + std::to_string(t));
                st->set_krservicetype(1);
                st->set_krgenrecode(static_cast<uint32_t>(0x01000000 | ((i % 12) << 4)));
                st->set_krepg("epg");
                auto* b = e.mutable_epgbase();
                b->set_isvaliddata(true);
                const QDateTime start = kNow.addSecs(qint64(i) * minutes * 60);
                *b->mutable_scheduledstarttime() = KorvaneConverter::fromJstDateTime(start);
                *b->mutable_scheduledendtime() =
                    KorvaneConverter::fromJstDateTime(start.addSecs(minutes * 60));
                b->set_dcdescription("港町の一日。市場、漁船、商店街の手仕事を訪ねる。第" +
                                     std::to_string(i) + "回");
                for (int l = 0; l < 3; ++l) b->add_ariblongdescription(kLine);
                b->add_aribvideocomponenttype(0xB3);
                b->add_aribaudiocomponent()->set_type(3);
                b->set_aribcopycontrolinfo("0x00");
                events.push_back(std::move(e));
            }
        }
        g.events += events.size();
    }
    return g;
}

// Answers every fetch from the generated guide, on the event loop. The events' start times
// are read once beforehand: picking a window is the tuner's work, not the app's, and must not
// count in the service's time.
class MemoryFetcher final : public EpgFetcher {
  public:
    explicit MemoryFetcher(const Guide& guide) : _guide(guide) {
        for (const auto& [ts, events] : guide.byTs) {
            auto& starts = _starts[ts];
            starts.reserve(events.size());
            for (const auto& e : events)
                starts.push_back(KorvaneConverter::toJstDateTime(e.epgbase().scheduledstarttime())
                                     .toSecsSinceEpoch());
        }
    }
    class Handle final : public EpgFetchHandle {
      public:
        void cancel() override {}
    };
    std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest& request,
                                          Callbacks callbacks) override {
        QTimer::singleShot(0, [this, request, callbacks] {
            std::vector<dovur::v1::VideoEPGInfo> window;
            const qint64 from = request.start.toSecsSinceEpoch();
            const qint64 to = request.end.toSecsSinceEpoch();
            const auto& events = _guide.byTs.at(request.event.krtsid());
            const auto& starts = _starts.at(request.event.krtsid());
            for (size_t i = 0; i < events.size(); ++i) {
                if (starts[i] >= from && starts[i] < to) window.push_back(events[i]);
            }
            callbacks.events(std::move(window));
            callbacks.finished(std::nullopt);
        });
        return std::make_unique<Handle>();
    }

  private:
    const Guide& _guide;
    std::map<qint64, std::vector<qint64>> _starts;
};

void loadThroughService(EpgEventService& service, const Guide& guide) {
    for (const auto& [ts, events] : guide.byTs) {
        dovur::v1::UpdateEpgEventResponse e;
        e.set_krtsid(static_cast<uint32_t>(ts));
        e.set_wavetype(events.front().wavetype());
        service.callGetEpgs(e);
    }
    while (service.queuedJobs() > 0 || service.openFetches() > 0 || service.isSaving()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

qint64 databaseBytes(const QString& dir, SQLite::Database& db) {
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return QFileInfo(dir + "/default.db").size();
}

struct Run {
    Timing save;
    Timing refetch;
    int refetchWrites = 0;
    qint64 events = 0, details = 0, links = 0, groups = 0, bytes = 0, walBytes = 0;
};

// The settings of the database before this change, for the baseline rows.
void useOldSettings(SQLite::Database& db) {
    db.exec("PRAGMA synchronous=FULL");
    db.exec("PRAGMA cache_size=-2000");
}

Run runService(const Guide& guide, bool oldSettings, bool refetch = true) {
    QTemporaryDir dir;
    DatabaseService::instance().closeForTests();
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database& db = DatabaseService::instance().database();
    if (oldSettings) useOldSettings(db);
    MemoryFetcher fetcher(guide);
    EpgEventService::Environment env;
    env.clock = [] { return kNow; };
    env.bulkCheckpoints = !oldSettings;
    Run r;
    {
        EpgEventService service(db, fetcher, env);
        service.configure("http://192.168.1.5:50052");
        r.save = measure([&] { loadThroughService(service, guide); });
        // The log never shrinks by itself: its size now is the most it held.
        r.walBytes = QFileInfo(dir.path() + "/default.db-wal").size();
        if (refetch) {
            const int before = sqlite3_total_changes(db.getHandle());
            r.refetch = measure([&] { loadThroughService(service, guide); });
            r.refetchWrites = sqlite3_total_changes(db.getHandle()) - before;
        }
        EpgCollection epg(db);
        r.events = epg.eventCount();
        r.details = epg.detailCount();
        r.links = epg.linkCount();
        r.groups = epg.groupCount();
    }
    r.bytes = databaseBytes(dir.path(), db);
    DatabaseService::instance().closeForTests();
    return r;
}

// The indexes of schema version 2 in place of version 3's: the long texts themselves.
void useVersionTwoIndexes(SQLite::Database& db) {
    db.exec("DROP INDEX video_epg_base_prop_entity_dcDescriptionHalfWidthHash");
    db.exec("DROP INDEX video_epg_base_prop_entity_aribLongDescriptionHalfWidthHash");
    db.exec(
        "CREATE INDEX video_epg_base_prop_entity_dcDescriptionHalfWidth ON "
        "video_epg_base_prop_entity (dcDescriptionHalfWidth COLLATE NOCASE)");
    db.exec(
        "CREATE INDEX video_epg_base_prop_entity_aribLongDescriptionHalfWidth ON "
        "video_epg_base_prop_entity (aribLongDescriptionHalfWidth COLLATE NOCASE)");
}

// The same rows, converted beforehand, written with prepared statements in one transaction.
Run runRaw(const Guide& guide, bool oldSettings, bool versionTwo = false) {
    std::map<QString, std::vector<VideoEPGInfoEntity>> groups;
    for (const auto& [ts, events] : guide.byTs) {
        for (const auto& e : events)
            groups[channelIndex(ts, e.stream().krserviceid())].push_back(
                convertToVideoEPGInfoEntity(e));
    }
    QTemporaryDir dir;
    DatabaseService::instance().closeForTests();
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database& db = DatabaseService::instance().database();
    if (oldSettings) useOldSettings(db);
    if (versionTwo) useVersionTwoIndexes(db);
    Run r;
    r.save = measure([&] {
        SQLite::Transaction tx(db);
        SQLite::Statement group(db, "INSERT INTO video_epg_info_entity_group (chIndex) VALUES (?)");
        SQLite::Statement detail(db, epg_rows::insertDetail());
        SQLite::Statement event(db, epg_rows::insertEvent());
        SQLite::Statement link(
            db,
            "INSERT INTO video_epg_info_entity_group_items (group_id, entity_id) VALUES (?, ?)");
        for (const auto& [index, events] : groups) {
            group.bind(1, index.toStdString());
            group.exec();
            group.reset();
            const qint64 groupId = db.getLastInsertRowid();
            for (const auto& e : events) {
                epg_rows::bindDetail(detail, *e.epgBase);
                detail.exec();
                detail.reset();
                const qint64 detailId = db.getLastInsertRowid();
                epg_rows::bindEvent(event, e, detailId);
                event.exec();
                event.reset();
                link.bind(1, static_cast<int64_t>(groupId));
                link.bind(2, static_cast<int64_t>(db.getLastInsertRowid()));
                link.exec();
                link.reset();
            }
        }
        tx.commit();
    });
    r.walBytes = QFileInfo(dir.path() + "/default.db-wal").size();
    EpgCollection epg(db);
    r.events = epg.eventCount();
    r.details = epg.detailCount();
    r.links = epg.linkCount();
    r.groups = epg.groupCount();
    r.bytes = databaseBytes(dir.path(), db);
    DatabaseService::instance().closeForTests();
    return r;
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Guide guide = makeGuide();
    // One save through the service and nothing else, for a profiler.
    if (app.arguments().contains(QStringLiteral("--service-only"))) {
        const Run s = runService(guide, false, false);
        std::printf("service %.0f ms wall, %.0f ms cpu, %.1f MiB written\n", s.save.wall * 1000,
                    s.save.cpu * 1000, double(s.save.written) / 1048576.0);
        return 0;
    }
    struct Series {
        std::vector<double> wall, cpu, written;
        Run last;
        void add(const Run& r, const Timing& t) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
            written.push_back(double(t.written));
            last = r;
        }
    };
    Series service, oldService, raw, oldRaw, v2Raw, refetch;
    for (int i = 0; i < kRuns; ++i) {
        const Run s = runService(guide, false);
        service.add(s, s.save);
        refetch.add(s, s.refetch);
        const Run o = runService(guide, true);
        oldService.add(o, o.save);
        const Run r = runRaw(guide, false);
        raw.add(r, r.save);
        const Run ro = runRaw(guide, true);
        oldRaw.add(ro, ro.save);
        const Run r2 = runRaw(guide, true, true);
        v2Raw.add(r2, r2.save);
    }
    std::printf("guide: %d transport streams, %d services, %d days x %d programmes = %zu events\n",
                kTransportStreams, kServices, kDays, kPerDay, guide.events);
    std::printf("%-26s %9s %9s %11s %8s %8s %8s %6s %9s %8s\n", "path", "wall ms", "cpu ms",
                "written MiB", "events", "details", "links", "groups", "db MiB", "log MiB");
    auto row = [](const char* name, const Series& s) {
        const Run& r = s.last;
        std::printf("%-26s %9.0f %9.0f %11.1f %8lld %8lld %8lld %6lld %9.1f %8.1f\n", name,
                    median(s.wall) * 1000, median(s.cpu) * 1000, median(s.written) / 1048576.0,
                    static_cast<long long>(r.events), static_cast<long long>(r.details),
                    static_cast<long long>(r.links), static_cast<long long>(r.groups),
                    double(r.bytes) / 1048576.0, double(r.walBytes) / 1048576.0);
    };
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) std::printf("load average at the end: %.1f\n", load[0]);
    row("service", service);
    row("service, old settings", oldService);
    row("raw", raw);
    row("raw, old settings", oldRaw);
    row("raw, old, v2 indexes", v2Raw);
    std::printf("%-22s %9.0f %9.0f   rows written: %d\n", "refetch", median(refetch.wall) * 1000,
                median(refetch.cpu) * 1000, refetch.last.refetchWrites);
    std::printf("ratio service / raw (best floor): wall %.2f, cpu %.2f\n",
                median(service.wall) / median(raw.wall), median(service.cpu) / median(raw.cpu));
    std::printf("ratio service / raw with the old settings: wall %.2f\n",
                median(service.wall) / median(oldRaw.wall));
    std::printf(
        "ratio service / raw with the old settings and version 2's text indexes: wall %.2f\n",
        median(service.wall) / median(v2Raw.wall));
    std::printf("ratio service / service with the old settings: wall %.2f, cpu %.2f\n",
                median(service.wall) / median(oldService.wall),
                median(service.cpu) / median(oldService.cpu));
    return refetch.last.refetchWrites == 0 && service.last.events == raw.last.events ? 0 : 1;
}
