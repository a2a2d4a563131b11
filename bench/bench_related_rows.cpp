// The detail page's related rows over the simulated tuner's large guide, with the series keys
// that match the most: the empty key (every event not yet ended) and the one letter found in
// the most titles.
//
//   search        the related guide search (the store's bound, escaped query with details,
//                 sorted), p50 of 5 runs
//   first paint   from a new page's related items to the first painted programme row: the
//                 queued search, the row's cards in view and one grab of the rows
//   baselines     in the same run over the same store: the store's plain count of the events
//                 (COUNT) and its plain query of the events not yet ended (no details)

#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/state/provider_scope.h"
#include "detail/related_items.h"
#include "detail/related_rows.h"
#include "sim_scenario.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_guide_store.h"
#include "store/recordings/content_helper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

using namespace korvane;
using namespace korvane::store;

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

    for (const QString& key : {QString(), letter}) {
        const QString name = key.isEmpty() ? QStringLiteral("empty key")
                                           : QStringLiteral("one letter \"%1\"").arg(key);
        ContentHelper helper(db);
        size_t found = 0;
        const double searchMs =
            p50(5, [&] { found = detail::searchRelatedEpg(helper, key, kNow).size(); });

        // A page's related items and rows: the queued search, then the row in view, painted.
        ProviderScope scope;
        int built = 0;
        const double paintMs = ms([&] {
            detail::RelatedItems::Page page;
            page.itemType = reservations::ItemType::recProgram;
            page.title = key;
            auto* items = new detail::RelatedItems(
                scope, page, [&db] { return std::make_shared<ContentHelper>(db); },
                [] { return kNow; });
            QWidget window;
            window.resize(1280, 700);
            detail::RelatedRowsView::Env env;
            env.card.scope = &scope;
            auto* rows = new detail::RelatedRowsView(items, env, &window);
            rows->resize(1280, 700);
            window.show();
            while (!items->searched()) QApplication::processEvents();
            QApplication::processEvents();
            (void)window.grab();
            built = rows->epgRow()->builtCount();
            delete rows;
            delete items;
        });
        scope.dispose();
        std::printf(
            "%s: %zu events; search %.2f ms (x%.1f the plain query, x%.1f the COUNT); "
            "first paint %.2f ms with %d of %zu cards made (x%.1f the plain query)\n",
            qPrintable(name), found, searchMs, searchMs / std::max(plainMs, 0.001),
            searchMs / std::max(countMs, 0.001), paintMs, built, found,
            paintMs / std::max(plainMs, 0.001));
    }
    DatabaseService::instance().closeForTests();
    return 0;
}
