// The detail page's related rows over the simulated tuner's large guide, with the series keys
// that match the most: the empty key (every event not yet ended) and the one letter found in
// the most titles. The rows' guide search as it ran before (the store's query with details,
// sorted, in one turn of the event loop) beside the search it runs now (the local search
// index's scan on a worker, ids only; the programmes read a page at a time for the cards
// made), in the same run over the same store.
//
//   old search    the database query the rows ran on the loop, p50 of 5; its longest turn
//                 of the loop, run in a queued turn as the rows ran it
//   scan          the index's scan of the ids (on a worker in the app), p50 of 5
//   page read     the rows of one read of programmes (a page of cards), p50 of 5
//   first paint   from a new page's related items to the first painted programme row: the
//                 queued search, the row's cards in view and one grab of the rows; with the
//                 longest turn of the loop until the row has its cards (the process's first
//                 page, which also loads fonts and icons, is a warm-up reported apart)
//   baselines     the store's plain count of the events (COUNT) and its plain query of the
//                 events not yet ended (no details)

#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/state/provider_scope.h"
#include "detail/related_items.h"
#include "detail/related_rows.h"
#include "loop_timing.h"
#include "sim_scenario.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_guide_store.h"
#include "store/recordings/content_helper.h"
#include "store/search/local_search.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

using namespace korvane;
using namespace korvane::store;

using korvane::bench::longestBlock;

namespace {

const QDateTime kNow = QDateTime::currentDateTimeUtc();

double ms(const std::function<void()>& run) {
    const auto s = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count();
}

double p50(int runs, const std::function<void()>& run) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) v.push_back(ms(run));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int fill(SQLite::Database& db) {
    const sim::SimScenario sc = sim::largeGuideScenario(kNow.toSecsSinceEpoch());
    std::map<QString, std::vector<VideoEPGInfoEntity>> byChannel;
    for (const auto& e : sc.events()) {
        VideoEPGInfoEntity x = convertToVideoEPGInfoEntity(e);
        byChannel[channelIndex(x.stream->krTsId, x.stream->krServiceId)].push_back(std::move(x));
    }
    EpgGuideStore guide(db, [] { return kNow.addDays(-1); });
    int n = 0;
    for (auto& [ch, list] : byChannel) {
        n += static_cast<int>(list.size());
        guide.saveEpgsIfChanged(ch, std::move(list), kNow.addDays(-1));
    }
    return n;
}

// The character found in the most stored titles.
QString commonestLetter(SQLite::Database& db) {
    QHash<QChar, int> counts;
    for (const auto& e : EpgCollection(db).findAll(epg_conditions::idGreaterThan(0))) {
        QSet<QChar> seen;
        for (QChar c : e.titleHalfWidth.value_or(QString()))
            if (!c.isSpace()) seen.insert(c);
        for (QChar c : seen) ++counts[c];
    }
    QChar best;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) most = it.value(), best = it.key();
    return QString(best);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    registerThemeFonts();
    setAppEnv(AppEnv{false, true});
    QTemporaryDir dir;
    DatabaseService::instance().initAt(dir.path());
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, dir.path() + QStringLiteral("/preferences.ini"));
    SQLite::Database& db = DatabaseService::instance().database();
    const int stored = fill(db);
    const QString letter = commonestLetter(db);

    qint64 count = 0;
    const double countMs = p50(5, [&] { count = EpgCollection(db).eventCount(); });
    size_t notEnded = 0;
    const double plainMs = p50(5, [&] {
        notEnded =
            EpgCollection(db)
                .findAll(epg_conditions::epgBase(epg_conditions::scheduledEndTimeGreaterThan(kNow)))
                .size();
    });
    std::printf(
        "guide: %d events stored; plain COUNT %.2f ms (%lld); plain query of the %zu "
        "not ended %.2f ms\n",
        stored, countMs, static_cast<long long>(count), notEnded, plainMs);

    // The index is read on the loop in slices after the app's first frame, before any page.
    LocalSearchIndex& index = *DatabaseService::instance().searchIndex();
    QElapsedTimer building;
    building.start();
    index.startBuilding();
    const double buildBlock = longestBlock([&] { return index.guideReady(); });
    std::printf("index: read in %lld ms, the longest turn of the loop %.2f ms\n",
                static_cast<long long>(building.elapsed()), buildBlock);

    // The first page of the process also loads the cards' fonts and icons: a warm-up page
    // with the one-letter key goes first and is reported on its own.
    bool warmUp = true;
    for (const QString& key : {letter, QString(), letter}) {
        QString name = key.isEmpty() ? QStringLiteral("empty key")
                                     : QStringLiteral("one letter \"%1\"").arg(key);
        if (warmUp) name = QStringLiteral("warm-up, the process's first page, ") + name;
        warmUp = false;
        // Before: the query with details and the sort, in one turn.
        size_t found = 0;
        const double oldMs = p50(5, [&] { found = searchEpgInfoInDatabase(db, key, kNow).size(); });
        bool oldDone = false;
        QTimer::singleShot(0, [&] {
            (void)searchEpgInfoInDatabase(db, key, kNow);
            oldDone = true;
        });
        const double oldBlock = longestBlock([&] { return oldDone; });

        // Now: ids on a worker, rows for the cards.
        const SeriesSearch query{key, std::nullopt, kNow};
        std::vector<qint64> ids;
        const double scanMs = p50(5, [&] {
            ids = search_index::scanGuide(*index.guideSnapshot(),
                                          LocalSearchIndex::seriesQuery(query));
        });
        const bool same = ids == index.sqlSeriesIds(query);
        const double readMs = p50(5, [&] {
            (void)index.guideRows(ids, ids.size() / 2, detail::RelatedItems::kEpgRowsPerRead);
        });

        // A page's related items and rows: the queued search, then the row in view, painted.
        ProviderScope scope;
        int built = 0;
        double paintBlock = 0;
        const double paintMs = ms([&] {
            detail::RelatedItems::Page page;
            page.itemType = reservations::ItemType::recProgram;
            page.title = key;
            auto* items = new detail::RelatedItems(
                scope, page, [&index] { return &index; }, [] { return kNow; });
            QWidget window;
            window.resize(1280, 700);
            detail::RelatedRowsView::Env env;
            env.card.scope = &scope;
            auto* rows = new detail::RelatedRowsView(items, env, &window);
            rows->resize(1280, 700);
            window.show();
            paintBlock = longestBlock([&] {
                return items->searched() &&
                       (items->relatedEpgCount() == 0 || rows->epgRow()->builtCount() > 0);
            });
            QApplication::processEvents();
            (void)window.grab();
            built = rows->epgRow()->builtCount();
            delete rows;
            delete items;
        });
        scope.dispose();
        std::printf(
            "%s: %zu events (index ids %s)\n"
            "  before: search %.2f ms on the loop (x%.1f the plain query), its turn of the loop "
            "%.2f ms\n"
            "  now:    scan %.2f ms on a worker (x%.3f the old search), read of %zu programmes "
            "%.2f ms; first paint %.2f ms with %d of %zu cards made (x%.3f the old search), "
            "the longest turn of the loop %.2f ms (x%.4f the old turn)\n",
            qPrintable(name), found, same ? "the same" : "DIFFER", oldMs,
            oldMs / std::max(plainMs, 0.001), oldBlock, scanMs, scanMs / std::max(oldMs, 0.001),
            detail::RelatedItems::kEpgRowsPerRead, readMs, paintMs, built, ids.size(),
            paintMs / std::max(oldMs, 0.001), paintBlock, paintBlock / std::max(oldBlock, 0.001));
    }
    DatabaseService::instance().closeForTests();
    return 0;
}
