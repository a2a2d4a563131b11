// The search screen's engine over the search benchmark's store (about 100,000 guide events
// with their descriptions, 20,000 recordings, a channel per service): from the submit of a
// keyword to its grouped hits and the first page of rows (50 guide rows of the page shown
// and 50 recordings), beside the index query alone (the guide and recording scans with the
// same first pages read), in the same run.
//
//   per query kind  p50 and p95 of the run and of the index query, and their ratio; the
//                   longest turn of the event loop during the runs
//   opening         the first frame's search for "" on a fresh screen: time and longest turn
//
// Goals: p95 of a run at most 50 ms per keyword; no turn of the loop over 8 ms.

#include "core/state/provider_scope.h"
#include "loop_timing.h"
#include "search/search_screen_model.h"
#include "search_bench_fill.h"
#include "store/db/database_service.h"
#include "store/search/local_search.h"
#include "store/store_providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace korvane;
using namespace korvane::store;
using korvane::bench::kNow;
using korvane::bench::longestBlock;

namespace {

constexpr std::size_t kPage = 50;

struct Percentiles {
    double p50 = 0, p95 = 0;
};

Percentiles percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95)};
}

// What the screen reads once a run has ended: the rows of the page shown and of the
// recorded tab's first screen.
void readFirstPages(search::SearchScreenModel& m) {
    const search::EpgViewCache page = m.pageContents(m.currentPage());
    (void)m.guideRows(page.items, 0, kPage);
    (void)m.contentRows(0, kPage);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseService::instance().initAt(dir.path());
    const int events = bench::fill(DatabaseService::instance().database(), 100000, 20000);
    const auto& maps = bench::benchChannelMaps();
    std::printf("%d guide events with descriptions, 20000 recordings, %lld channels\n", events,
                static_cast<long long>(maps[0].size() + maps[1].size() + maps[2].size()));
    LocalSearchIndex& index = *DatabaseService::instance().searchIndex();
    index.buildNow();

    ProviderScope scope;
    scope.read(channelListProvider).set(maps[0]);
    scope.read(channelListProviderBS).set(maps[1]);
    scope.read(channelListProviderCS).set(maps[2]);
    search::SearchScreenModel::Options options;
    options.isConnected = true;
    options.tvEdition = false;
    options.now = [] { return kNow; };
    options.refreshExternalInformation = [] { return makeReadyFuture(); };

    // Opening: the first frame's search for "" (with the date bounds and the channel lists).
    {
        search::SearchScreenModel opening(scope, options);
        opening.start();
        opening.setPagerAttached(true);
        QElapsedTimer clock;
        clock.start();
        (void)opening.firstFrame();
        const double longest = longestBlock([&] { return opening.idle(); });
        readFirstPages(opening);
        std::printf(
            "  opening: the first search for \"\" to its first pages %.2f ms; the longest turn of "
            "the loop %.2f ms (goal 8 ms)\n",
            double(clock.nsecsElapsed()) / 1e6, longest);
    }

    search::SearchScreenModel model(scope, options);
    model.start();
    model.setPagerAttached(true);
    const std::pair<const char*, QString> queries[] = {
        {"common word", "ニュース"},
        {"cast name", "山田太郎"},
        {"rare title", "七つの鍵 第3話"},
        {"three words", "ドラマ 第5話 再会"},
        {"one kanji", "旅"},
        {"two kanji", "映画"},
        {"empty keyword", ""},
    };
    bool allWithinGoal = true;
    for (const auto& [name, text] : queries) {
        std::vector<double> runs;
        std::vector<double> scans;
        double longest = 0;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer clock;
            clock.start();
            (void)model.searchItemsByKeyword(text);
            const double block = longestBlock([&] { return model.idle(); });
            readFirstPages(model);
            runs.push_back(double(clock.nsecsElapsed()) / 1e6);
            longest = std::max(longest, block);

            clock.restart();
            const auto guide = index.guideHits({text, std::nullopt, kNow});
            const auto contents = index.contentHits({text, {}});
            (void)index.guideRows(search_index::idsOf(guide), 0, kPage);
            (void)index.contentRows(search_index::idsOf(contents), 0, kPage);
            scans.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        const Percentiles run = percentiles(runs);
        const Percentiles scan = percentiles(scans);
        allWithinGoal = allWithinGoal && run.p95 <= 50 && longest <= 8;
        std::printf(
            "  %-14s run p50 %7.2f ms p95 %7.2f ms | index query alone p50 %7.2f ms p95 %7.2f ms | "
            "ratio %.2f | longest turn %5.2f ms | %zu programme hits, %zu recordings\n",
            name, run.p50, run.p95, scan.p50, scan.p95, scan.p50 > 0 ? run.p50 / scan.p50 : 0.0,
            longest, model.programmeCount(), model.recordedCount());
    }
    std::printf("  goals (p95 <= 50 ms per keyword, no turn over 8 ms): %s\n",
                allWithinGoal ? "met" : "NOT MET");
    DatabaseService::instance().closeForTests();
    return 0;
}
