// Local search over the simulated tuner's large line-up stretched to about 100,000 guide
// events with their real descriptions, and 20,000 recordings: the in-memory index against
// the database query it replaced, in the same run over the same store.
//
//   build        reading the index on the event loop after the database opens: total, and
//                the longest turn of the loop while it reads
//   per query    p50 and p95 to the first page of rows (50), index against database, with
//                the ratio of the p50s; both give the same ids (checked)
//   typing       a query typed one character per 30 ms through the searcher: the longest
//                turn of the event loop from the first key to the first page

#include "loop_timing.h"
#include "search_bench_fill.h"
#include "store/db/database_service.h"
#include "store/guide/epg_rows.h"
#include "store/recordings/content.h"
#include "store/recordings/content_helper.h"
#include "store/recordings/content_list_helper.h"
#include "store/search/local_search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace korvane;
using namespace korvane::store;
using korvane::bench::fill;
using korvane::bench::kNow;

using korvane::bench::longestBlock;

namespace {

constexpr size_t kPage = 50;

struct Percentiles {
    double p50 = 0, p95 = 0;
};

Percentiles measure(int runs, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto s = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95)};
}

void row(const char* what, const char* name, Percentiles index, Percentiles sql, size_t hits,
         bool same) {
    std::printf(
        "  %-10s %-16s index p50 %7.2f ms p95 %7.2f ms | database p50 %8.2f ms p95 %8.2f "
        "ms | ratio %.3f | %6zu hits%s\n",
        what, name, index.p50, index.p95, sql.p50, sql.p95, sql.p50 > 0 ? index.p50 / sql.p50 : 0.0,
        hits, same ? "" : "  RESULTS DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database* dbp = &DatabaseService::instance().database();
    SQLite::Database& db0 = *dbp;
    const int events = fill(db0, 100000, 20000);
    std::printf("%d guide events with descriptions, 20000 recordings\n", events);

    // The open: what it reads now, beside the whole-file check every open ran before.
    db0.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    DatabaseService::instance().closeForTests();
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--fill-only")) {
        // A copy of the filled database for the start-up benchmark.
        QFile::copy(dir.path() + "/default.db", QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    QElapsedTimer openClock;
    openClock.start();
    DatabaseService::instance().initAt(dir.path());
    const double openMs = double(openClock.nsecsElapsed()) / 1e6;
    openClock.restart();
    DatabaseService::instance().database().exec("PRAGMA quick_check");
    const double checkMs = double(openClock.nsecsElapsed()) / 1e6;
    std::printf("  open: %.2f ms; the whole-file check it no longer runs: %.2f ms (ratio %.3f)\n",
                openMs, openMs + checkMs, openMs / (openMs + checkMs));
    SQLite::Database& db = DatabaseService::instance().database();

    // The index as the app reads it: on the loop, after the database opened.
    LocalSearchIndex& index = *DatabaseService::instance().searchIndex();
    QElapsedTimer buildClock;
    buildClock.start();
    index.startBuilding();
    const double buildBlock =
        longestBlock([&] { return index.guideReady() && index.contentsReady(); });
    std::printf("  build: %lld ms in all, the longest turn of the loop %.2f ms\n",
                static_cast<long long>(buildClock.elapsed()), buildBlock);

    const std::pair<const char*, QString> queries[] = {
        {"common word", "ニュース"},
        {"cast name", "山田太郎"},
        {"rare title", "七つの鍵 第3話"},
        {"three words", "ドラマ 第5話 再会"},
        {"one kanji", "旅"},
        {"two kanji", "映画"},
        {"empty keyword", ""},
    };
    for (const auto& [name, text] : queries) {
        const GuideSearch q{text, std::nullopt, kNow};
        const auto ids = index.guideIds(q);
        const bool same = ids == index.sqlGuideIds(q);
        const Percentiles viaIndex = measure(21, [&] {
            const auto found = index.guideIds(q);
            (void)index.guideRows(found, 0, kPage);
        });
        const Percentiles viaSql =
            measure(5, [&] { (void)searchEpgForScreenInDatabase(db, text, std::nullopt, kNow); });
        row("guide", name, viaIndex, viaSql, ids.size(), same);
    }
    for (const auto& [name, text] : queries) {
        const ContentSearch q{text, {}};
        const auto ids = index.contentIds(q);
        const bool same = ids == index.sqlContentIds(q);
        const Percentiles viaIndex = measure(21, [&] {
            const auto found = index.contentIds(q);
            (void)index.contentRows(found, 0, kPage);
        });
        const Percentiles viaSql =
            measure(5, [&] { (void)ContentCollection(db).search(searchWords(text), {}); });
        row("recordings", name, viaIndex, viaSql, ids.size(), same);
    }

    // Typing: each key starts a search that supersedes the one before; the first page of
    // the last one is read on the loop when its ids arrive.
    LocalSearcher searcher(index);
    const QString typed = QStringLiteral("ドラマ 再会");
    bool paged = false;
    int key = 0;
    QTimer keys;
    keys.setInterval(30);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        ++key;
        auto f = searcher.searchGuide({typed.left(key), std::nullopt, kNow});
        const bool last = key == typed.size();
        f.then(&index, [&, last](const std::vector<qint64>& ids) {
            (void)index.guideRows(ids, 0, kPage);
            if (last) paged = true;
        });
        if (last) keys.stop();
    });
    keys.start();
    const double typingBlock = longestBlock([&] { return paged; });
    std::printf("  typing \"%s\" one key per 30 ms: the longest turn of the loop %.2f ms\n",
                typed.toUtf8().constData(), typingBlock);

    const auto maps = [] {
        QList<QVariantMap> list;
        for (int i = 0; i < 20000; ++i)
            list << QVariantMap{{"key", qint64(i + 1)},
                                {"title", QStringLiteral("番組 第%1話").arg(i % 50)},
                                {"start_time", kNow.addSecs(-qint64(i) * 3600)},
                                {"thumbnail_valid", false},
                                {"target_duration", 1800}};
        return list;
    }();
    const Percentiles group = measure(11, [&] {
        const auto filtered =
            content_list_helper::filteredContentList(maps, ContentFilterCondition{});
        (void)content_list_helper::groupedContentList(filtered, ContentViewMode::series);
    });
    std::printf("  load and group 20000 recordings: p50 %.2f ms p95 %.2f ms\n", group.p50,
                group.p95);
    DatabaseService::instance().closeForTests();
    return 0;
}
