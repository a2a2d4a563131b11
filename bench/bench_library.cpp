// The recordings library with 20,000 recordings in series (the simulated tuner's generated
// library) on the offscreen platform at the desktop scale:
//
//   open       from the screen's creation to its first painted frame, the series view and the
//              title view, each right after the recordings list changed (so the filtered,
//              sorted and grouped lists are worked out anew): the first run and the median of 7
//   scroll     one frame per 40 px step over 600 steps of the title view: p50 and p95
//   thumbnail  one recording's picture arriving in the list, to the frame that shows it:
//              median of 25, with how often the derived lists were worked out for it
//   baseline   a plain QListView of the 20,000 titles (QStringListModel), opened and scrolled
//              the same way in the same run

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/state/provider_scope.h"
#include "library/content_list_rows.h"
#include "library/content_list_view.h"
#include "sim_scenario.h"
#include "store/db/database_service.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/library_providers.h"
#include "store/store_providers.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;

namespace {

constexpr int kRecordings = 20000;

struct Stats {
    double p50 = 0, p95 = 0;
};
Stats stats(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(v.size() * 0.95))]};
}

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

std::vector<double> scrollFrames(QAbstractScrollArea* area, QWidget* top) {
    std::vector<double> out;
    QScrollBar* bar = area->verticalScrollBar();
    for (int step = 0, v = 0; step < 600 && v <= bar->maximum(); ++step, v += 40) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        top->repaint();
        out.push_back(ms(t));
    }
    return out;
}

QString pictureText(int seed) {
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// The list changed (one recording's start moved by a second): the derived lists are worked
// out anew, filtered, sorted and grouped.
void touch(ProviderScope& scope, int round) {
    auto& list = scope.read(contentListProvider);
    QList<QVariantMap> next = list.value();
    QVariantMap m = next.last();
    m.insert(QStringLiteral("start_time"),
             m.value(QStringLiteral("start_time")).toDateTime().addSecs(round % 2 ? 1 : -1));
    next.last() = m;
    list.set(next);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    // No vendor service is set: the cards ask nobody for likes.
    qputenv("KORVANE_CONFIG", (dir.path() + QStringLiteral("/none.ini")).toUtf8());
    QApplication app(argc, argv);
    registerThemeFonts();
    setAppEnv(AppEnv{false, true});
    Navigator::setAnimationsEnabled(false);
    store::DatabaseService::instance().initAt(dir.path());
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, dir.path() + QStringLiteral("/preferences.ini"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    sim::SimScenario sc = sim::defaultScenario(now);
    sim::setRecordingCount(sc, now, kRecordings);
    QList<QVariantMap> maps;
    QStringList titles;
    maps.reserve(kRecordings);
    for (const auto& item : sc.recordings()) {
        maps << store::contentMapFromItem(item, QStringLiteral("http://127.0.0.1:9"));
        titles << maps.last().value(QStringLiteral("title")).toString();
    }
    ProviderScope scope;
    scope.read(contentListProvider).set(maps);
    std::printf("  %d recordings in %d series\n", int(maps.size()),
                int(scope.read(store::groupedContentListByTitleProvider).value().groups.size()));

    auto openOnce = [&](store::ContentViewMode mode, int round, library::ContentListView** kept) {
        scope.read(store::contentFilterConditionProvider).update([mode](const auto& c) {
            return c.copyWith({}, {}, {}, mode);
        });
        touch(scope, round);
        QElapsedTimer t;
        t.start();
        auto* view = new library::ContentListView(scope, QStringLiteral("http://127.0.0.1:9"), {});
        view->resize(1100, 800);
        view->show();
        view->repaint();
        const double took = ms(t);
        settle();
        if (kept)
            *kept = view;
        else
            delete view;
        settle();
        return took;
    };
    auto openPlain = [&](QListView** kept) {
        QElapsedTimer t;
        t.start();
        auto* model = new QStringListModel(titles);
        auto* plain = new QListView;
        model->setParent(plain);
        plain->setUniformItemSizes(true);
        plain->setModel(model);
        plain->resize(1100, 800);
        plain->show();
        plain->repaint();
        const double took = ms(t);
        settle();
        if (kept)
            *kept = plain;
        else
            delete plain;
        settle();
        return took;
    };

    for (auto mode : {store::ContentViewMode::series, store::ContentViewMode::title}) {
        std::vector<double> open, openBase;
        double first = 0, firstBase = 0;
        for (int run = 0; run < 8; ++run) {
            const double o = openOnce(mode, run, nullptr);
            const double b = openPlain(nullptr);
            if (run == 0) {
                first = o;
                firstBase = b;
            } else {
                open.push_back(o);
                openBase.push_back(b);
            }
        }
        const Stats o = stats(open), ob = stats(openBase);
        std::printf(
            "  open %-6s  first %7.2f ms (baseline %6.2f)   median %7.2f ms   baseline "
            "%6.2f ms   ratio %.1f\n",
            mode == store::ContentViewMode::series ? "series" : "title", first, firstBase, o.p50,
            ob.p50, ob.p50 > 0 ? o.p50 / ob.p50 : 0.0);
    }

    // Scrolling the title view, beside the plain list.
    library::ContentListView* view = nullptr;
    (void)openOnce(store::ContentViewMode::title, 100, &view);
    const auto scroll = stats(scrollFrames(view->list(), view));
    QListView* plain = nullptr;
    (void)openPlain(&plain);
    const auto scrollBase = stats(scrollFrames(plain, plain));
    std::printf(
        "  scroll frame  p50 %6.2f ms  p95 %6.2f ms   baseline p50 %5.2f p95 %5.2f   "
        "ratio p95 %.1f\n",
        scroll.p50, scroll.p95, scrollBase.p50, scrollBase.p95,
        scrollBase.p95 > 0 ? scroll.p95 / scrollBase.p95 : 0.0);
    delete plain;

    // One picture arriving for a recording on screen: the list changes, the next turn shows it.
    view->list()->verticalScrollBar()->setValue(0);
    view->repaint();
    settle();
    auto& filtered = scope.read(store::filteredContentListProvider);
    std::vector<double> arrivals;
    int computations = 0, resets = 0;
    for (int round = 0; round < 25; ++round) {
        const int row = round % 4;
        QVariantMap m = view->list()->rows()->rowAt(row).content;
        m.insert(QStringLiteral("thumbnail_base64"), pictureText(round));
        m.insert(QStringLiteral("thumbnail_valid"), true);
        const int before = view->list()->rows()->rowChanges();
        const int filteredBefore = filtered.computations();
        const int resetsBefore = view->list()->rows()->resets();
        QElapsedTimer t;
        t.start();
        scope.read(contentListProvider).updateEntry(m);
        while (view->list()->rows()->rowChanges() == before) QApplication::processEvents();
        view->repaint();
        arrivals.push_back(ms(t));
        computations = std::max(computations, filtered.computations() - filteredBefore);
        resets += view->list()->rows()->resets() - resetsBefore;
    }
    const auto a = stats(arrivals);
    std::printf(
        "  thumbnail     median %6.2f ms  p95 %6.2f ms   derived lists worked out %d time(s) "
        "per arrival, %d list resets\n",
        a.p50, a.p95, computations, resets);
    delete view;
    settle();
    scope.dispose();
    store::DatabaseService::instance().closeForTests();
    return 0;
}
