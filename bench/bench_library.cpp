// The recordings library with 20,000 recordings in series (the simulated tuner's generated
// library) on the offscreen platform at the desktop scale:
//
//   open       from the screen's creation to its first painted frame, the series view and the
//              title view, each right after one recording's start moved (the filtered, sorted
//              and grouped lists and the chip and error counts follow that one change): the
//              first run and the median of 7
//   scroll     one frame per 40 px step over 600 steps of the title view: p50 and p95
//   thumbnail  one recording's picture arriving in the list, to the frame that shows it (the
//              row's own repaint): median of 25, with how often the derived lists were worked
//              out for it
//   baseline   a plain QListView of the 20,000 titles (QStringListModel), opened and scrolled
//              the same way in the same run
//   bulk delete  a page of 500 of them, all selected and deleted against the simulated tuner
//              (its question answered by the bench): the wall time beside 500 destroy calls
//              sent straight to the simulator in the same run (half before, half after), the
//              longest loop turn, and how often the recordings list changed

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "connection/tuner_ports.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/state/provider_scope.h"
#include "library/content_list_rows.h"
#include "library/content_list_view.h"
#include "library/group_detail_view.h"
#include "library/selection_control_bar.h"
#include "loop_timing.h"
#include "sim_scenario.h"
#include "store/db/database_service.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/library_providers.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner_sim.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"

#include "frame_stats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;

namespace {

constexpr int kRecordings = 20000;

using bench::Stats;
using bench::stats;

using bench::ms;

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

// One recording's start moved by a second, as the app learns of a changed recording: the
// derived lists and counts follow that change before the screen opens.
void touch(ProviderScope& scope, int round) {
    auto& list = scope.read(contentListProvider);
    QVariantMap m = list.value().last();
    m.insert(QStringLiteral("start_time"),
             m.value(QStringLiteral("start_time")).toDateTime().addSecs(round % 2 ? 1 : -1));
    list.updateEntry(m);
}

// Notes each paint of a widget that covers a rectangle: the frame that shows a row.
class PaintWatch final : public QObject {
  public:
    explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }
    void expect(const QRect& rect) {
        _rect = rect;
        _painted = false;
    }
    [[nodiscard]] bool painted() const { return _painted; }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().intersects(_rect))
            _painted = true;
        return false;
    }

  private:
    QRect _rect;
    bool _painted = false;
};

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
    PaintWatch watch(view->list()->viewport());
    for (int round = 0; round < 25; ++round) {
        const int row = round % 4;
        QVariantMap m = view->list()->rows()->rowAt(row).content;
        m.insert(QStringLiteral("thumbnail_base64"), pictureText(round));
        m.insert(QStringLiteral("thumbnail_valid"), true);
        const int before = view->list()->rows()->rowChanges();
        const int filteredBefore = filtered.computations();
        const int resetsBefore = view->list()->rows()->resets();
        // To the frame that shows it: the paint the row's change asked for, as the window
        // system gets it (only the row's part of the list is painted again).
        watch.expect(view->list()->visualRect(view->list()->model()->index(row, 0)));
        QElapsedTimer t;
        t.start();
        scope.read(contentListProvider).updateEntry(m);
        while ((view->list()->rows()->rowChanges() == before || !watch.painted()) &&
               t.elapsed() < 5000)
            QApplication::processEvents();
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

    // Bulk delete: 500 plain recordings on a page, against the simulated tuner.
    sim::TunerSim tuner(sc);
    QString error;
    if (!tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error)) {
        std::printf("  bulk delete: the simulated tuner did not start: %s\n", qPrintable(error));
    } else {
        const QString address = tuner.tunerAddress();
        // A scope of its own, whose ports are the simulator's.
        ProviderScope bulk;
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(bulk, ports);
        QList<QVariantMap> live;
        live.reserve(maps.size());
        for (const auto& item : sc.recordings()) live << store::contentMapFromItem(item, address);
        bulk.read(contentListProvider).set(live);
        QList<QVariantMap> page;
        QList<std::uint32_t> raw;
        for (const auto& item : sc.recordings()) {
            if (item.krprotection() || item.krrecordingstate()) continue;
            if (page.size() < 500)
                page << store::contentMapFromItem(item, address);
            else if (raw.size() < 500)
                raw << item.contentid();
        }
        // The same number of destroy calls straight to the simulator, one after another: 250
        // before the bulk delete and 250 after it, so that a change in the machine's load
        // during the run weighs on both sides alike.
        auto reader = std::make_shared<ProviderStateReader>(bulk);
        auto rawCalls = [&](qsizetype from, qsizetype to) {
            QElapsedTimer rawClock;
            rawClock.start();
            qsizetype at = from;
            std::function<void()> next = [&] {
                if (at >= to) return;
                (void)callCdsDestroyObjectVideoItem(address, reader, UiContext(), raw[at])
                    .then([&](const dovur::v1::CdsDestroyObjectVideoItem&) {
                        ++at;
                        next();
                    });
            };
            next();
            (void)bench::longestBlock([&] { return at >= to; }, 120000);
            return ms(rawClock);
        };
        const double rawBefore = rawCalls(0, raw.size() / 2);

        auto* nav = new Navigator;
        nav->resize(1100, 800);
        nav->show();
        // The library under the page, as in the app: it follows the deletes too.
        nav->push(new library::ContentListView(bulk, address, {}));
        settle();
        library::GroupDetailRequest request{
            QStringLiteral("bench"), QStringLiteral("bench"), {}, page};
        auto* groupPage = new library::GroupDetailView(bulk, request);
        nav->push(groupPage);
        settle();
        bulk.read(store::selectionModeProvider).set(true);
        settle();
        auto* bar = groupPage->selectionBar();
        bar->params().onSelectAllChanged(true);
        settle();
        const int selected = int(groupPage->figures().contents.size());
        int listChanges = 0;
        QObject::connect(&bulk.read(contentListProvider), &NotifierBase::changed,
                         [&] { ++listChanges; });
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        bool deleted = false;
        (void)groupPage->_deleteMultipleContents(groupPage->figures().contents).then([&](bool ok) {
            finished = true;
            deleted = ok;
        });
        bool answered = false;
        const double longest = bench::longestBlock(
            [&] {
                if (!answered)
                    if (auto* d = ui::topDialog(nav))
                        if (auto* ok =
                                d->findChild<QAbstractButton*>(QStringLiteral("dialogOkButton"))) {
                            answered = true;
                            ok->click();
                        }
                return finished;
            },
            120000);
        const double bulkMs = ms(clock);
        const double rawMs = rawBefore + rawCalls(raw.size() / 2, raw.size());
        std::printf(
            "  bulk delete   %d recordings %8.1f ms (%s)   raw destroy calls %8.1f ms   ratio "
            "%.2f   longest loop turn %.1f ms   list changes %d\n",
            selected, bulkMs,
            !finished ? "unfinished at the 120 s limit"
            : deleted ? "deleted"
                      : "failed",
            rawMs, rawMs > 0 ? bulkMs / rawMs : 0.0, longest, listChanges);
        delete nav;
        settle();
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)bench::longestBlock([&] { return closing.isFinished(); }, 5000);
        bulk.dispose();
        tuner.stop();
    }
    scope.dispose();
    store::DatabaseService::instance().closeForTests();
    return 0;
}
