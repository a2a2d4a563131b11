// The search screen's engine over the search benchmark's store (about 100,000 guide events
// with their descriptions, 20,000 recordings, a channel per service): from the submit of a
// keyword to its grouped hits and the first page of rows (50 guide rows of the page shown
// and 50 recordings), beside the index query alone (the guide and recording scans with the
// same first pages read), in the same run.
//
//   per query kind  p50 and p95 of the run and of the index query, and their ratio; the
//                   longest turn of the event loop during the runs
//   opening         the first frame's search for "" on a fresh screen: time and longest turn
//   screen          the desktop screen itself with its real rows: Enter in its field to the
//                   first page painted, per query kind; the longest turn until then (wall and
//                   the thread's own CPU time), while the answers arrive (the narrowing words,
//                   the rows' likes) and while typing (a character every 30 ms)
//   scrolling       a frame (a 40 px step and its paint) through 5,000 results of the screen's
//                   list, beside a plain QListWidget of 5,000 labelled rows
//   TV scrolling    the same through the TV layout's guide list with its real rows (1920 x 1080,
//                   a common word's results), beside a plain QListWidget of 5,000 labelled
//                   rows of the list's size
//
// Goals: p95 of a run at most 50 ms per keyword; no turn of the loop over 8 ms; scroll frames
// p95 at most 8 ms.
//
// The vendor's services (likes, chat) are the simulator, started as a process of its own.
// "--screen" measures the screen only.

#include "app/theme_style.h"
#include "app/themes.h"
#include "core/app_config.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "loop_timing.h"
#include "search/search_plain_row.h"
#include "search/search_result_list.h"
#include "search/search_result_pager.h"
#include "search/search_screen.h"
#include "search/search_screen_model.h"
#include "search/search_tv_layout.h"
#include "search_bench_fill.h"
#include "store/db/database_service.h"
#include "store/search/local_search.h"
#include "store/store_providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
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

// The simulated vendor services in a process of their own (the likes and the chat answers
// the shown rows and the runs ask for), its settings written to the app's configuration. False
// when it does not start.
bool startVendorSim(QProcess& sim, const QString& dir) {
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(KORVANE_VENDOR_SIM_BINARY), {});
    if (!sim.waitForStarted()) return false;
    // The simulator prints one line once it listens.
    while (!sim.canReadLine())
        if (!sim.waitForReadyRead(-1)) return false;
    const QJsonObject ready = QJsonDocument::fromJson(sim.readLine()).object();
    const QJsonObject settings = ready.value(QStringLiteral("settings")).toObject();
    if (settings.isEmpty()) return false;
    const QString path = dir + QStringLiteral("/config.ini");
    {
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = settings.begin(); it != settings.end(); ++it)
            ini.setValue(it.key(), it.value().toString());
    }
    qputenv("KORVANE_CONFIG", path.toUtf8());
    AppConfig::instance().reload();
    return true;
}

}  // namespace

namespace {

// Frames of 40 px steps through a list, each painted; their p50 and p95.
Percentiles scrollFrames(QAbstractScrollArea& area) {
    QImage canvas(area.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = area.verticalScrollBar();
    std::vector<double> ms;
    for (int f = 0; f < 600 && bar->value() < bar->maximum(); ++f) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() + 40);
        QCoreApplication::processEvents();
        area.render(&canvas);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return percentiles(ms);
}

void sendKey(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &release);
}

// Paint events reaching the widgets under a root, counted.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget* root) : _root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() &&
            _root->isAncestorOf(static_cast<QWidget*>(o)))
            ++count;
        return false;
    }

  private:
    QWidget* _root;
};

// Runs the loop (it waits for events, as the application's does) until `done`, at most a minute.
void spin(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The index query alone: the guide and recording scans with the first pages read.
double indexQueryMs(LocalSearchIndex& index, const QString& text) {
    QElapsedTimer clock;
    clock.start();
    const auto guide = index.guideHits({text, std::nullopt, kNow});
    const auto contents = index.contentHits({text, {}});
    (void)index.guideRows(search_index::idsOf(guide), 0, kPage);
    (void)index.contentRows(search_index::idsOf(contents), 0, kPage);
    return double(clock.nsecsElapsed()) / 1e6;
}

// A connected screen over the bench's fixture, its clock held at the fixture's now.
search::SearchScreen::Params screenParams() {
    search::SearchScreen::Params p;
    p.isConnected = true;
    p.tunerUrl = QStringLiteral("http://127.0.0.1:8000");
    p.now = [] { return kNow; };
    p.refreshExternalInformation = [] { return makeReadyFuture(); };
    return p;
}

void benchScreen(ProviderScope& scope, LocalSearchIndex& index,
                 const std::pair<const char*, QString>* queries, int n) {
    search::SearchScreen screen(scope, screenParams());
    screen.resize(1600, 1000);
    screen.show();
    QCoreApplication::processEvents();
    (void)longestBlock([&] { return screen.model().idle(); });
    QLineEdit* field = screen.field();
    PaintCounter painted(screen.pager());
    bench::LoopStallProbe probe;
    for (int q = 0; q < n; ++q) {
        const auto& [name, text] = queries[q];
        std::vector<double> runs;
        double firstTurn = 0, firstCpu = 0, answersTurn = 0, answersCpu = 0;
        for (int i = 0; i < 11; ++i) {
            field->setFocus();
            field->setText(text);
            spin([&] { return screen.model().idle(); });
            // The key is pressed in a turn of the loop once the probe ticks, so that the press
            // itself and the paint it asks for are turns it measures.
            probe.start();
            spin([&] { return probe.ticking(); });
            QElapsedTimer clock;
            bool pressed = false;
            QTimer::singleShot(0, field, [&] {
                clock.start();
                sendKey(field, Qt::Key_Return);
                pressed = true;
            });
            // The first page is painted once the run has ended and the pager's page painted.
            painted.count = 0;
            spin([&] { return pressed && !screen.model().isSearching() && painted.count > 0; });
            runs.push_back(double(clock.nsecsElapsed()) / 1e6);
            probe.stop();
            firstTurn = std::max(firstTurn, probe.longestMs());
            firstCpu = std::max(firstCpu, probe.longestCpuMs());
            // The answers that follow: the narrowing words, then the shown rows' likes and
            // pictures (on loopback they come well within the quarter second after).
            probe.start();
            spin([&] { return screen.model().idle(); });
            QElapsedTimer after;
            after.start();
            spin([&] { return after.elapsed() >= 250; });
            probe.stop();
            answersTurn = std::max(answersTurn, probe.longestMs());
            answersCpu = std::max(answersCpu, probe.longestCpuMs());
        }
        std::vector<double> scans;
        for (int i = 0; i < 11; ++i) scans.push_back(indexQueryMs(index, text));
        const Percentiles run = percentiles(runs);
        const Percentiles scan = percentiles(scans);
        std::printf(
            "  screen %-14s Enter to the first page painted p50 %7.2f ms p95 %7.2f ms | index "
            "query alone p95 %7.2f ms, ratio %.2f | longest turn until then %5.2f ms (cpu %5.2f), "
            "while the answers arrive %5.2f ms (cpu %5.2f)\n",
            name, run.p50, run.p95, scan.p95, scan.p95 > 0 ? run.p95 / scan.p95 : 0.0, firstTurn,
            firstCpu, answersTurn, answersCpu);
    }
    // Typing: a character every 30 ms.
    field->setFocus();
    field->clear();
    const QString typed = QStringLiteral("ドラマ 第5話 再会 ニュース");
    int at = 0;
    QTimer typing;
    typing.setInterval(30);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        if (at < typed.size()) field->insert(typed.mid(at++, 1));
    });
    typing.start();
    probe.start();
    spin([&] { return at >= typed.size(); });
    probe.stop();
    typing.stop();
    std::printf(
        "  screen typing (a character per 30 ms): longest turn %5.2f ms (cpu %5.2f; goal 8 ms)\n",
        probe.longestMs(), probe.longestCpuMs());
}

// Opening: the first frame's search for "" (with the date bounds and the channel lists).
void benchOpening(ProviderScope& scope, const search::SearchScreenModel::Options& options) {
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

// The model alone per keyword kind, beside the index query alone.
void benchModel(ProviderScope& scope, const search::SearchScreenModel::Options& options,
                LocalSearchIndex& index, const std::pair<const char*, QString>* queries, int n) {
    search::SearchScreenModel model(scope, options);
    model.start();
    model.setPagerAttached(true);
    bool allWithinGoal = true;
    for (int q = 0; q < n; ++q) {
        const auto& [name, text] = queries[q];
        std::vector<double> runs;
        std::vector<double> scans;
        double longest = 0;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer clock;
            clock.start();
            (void)model.searchItemsByKeyword(text);
            // The run ends when its results are stored; the narrowing words asked after it
            // arrive later.
            const double block = longestBlock([&] { return !model.isSearching(); });
            readFirstPages(model);
            runs.push_back(double(clock.nsecsElapsed()) / 1e6);
            longest = std::max({longest, block, longestBlock([&] { return model.idle(); })});

            scans.push_back(indexQueryMs(index, text));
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
}

void benchScrolling() {
    constexpr int kRows = 5000;
    search::SearchResultList list(64);
    list.resize(800, 900);
    list.setRows(kRows, [](int i, QWidget* parent) -> QWidget* {
        return new search::SearchPlainRow(QStringLiteral("番組タイトル %1").arg(i),
                                          QStringLiteral("12/21(月) 19:00〜19:30  テスト局"),
                                          parent);
    });
    list.show();
    QListWidget plain;
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < kRows; ++i) plain.addItem(QStringLiteral("番組タイトル %1").arg(i));
    plain.resize(800, 900);
    plain.show();
    QCoreApplication::processEvents();
    const Percentiles ours = scrollFrames(list);
    const Percentiles base = scrollFrames(plain);
    std::printf(
        "  scrolling 5,000 results: frame p50 %5.2f ms p95 %5.2f ms | QListWidget p50 %5.2f "
        "ms p95 %5.2f ms | ratio p95 %.2f (goal p95 8 ms)\n",
        ours.p50, ours.p95, base.p50, base.p95, base.p95 > 0 ? ours.p95 / base.p95 : 0.0);
}

// The TV layout's guide list with its real rows, scrolled as the screen's list is.
void benchTvScrolling(ProviderScope& scope, const QString& keyword) {
    resetAppEnvForTests();
    setAppEnv(AppEnv{true, false});
    {
        search::SearchScreen screen(scope, screenParams());
        screen.resize(1920, 1080);
        screen.show();
        spin([&] { return screen.model().idle(); });
        (void)screen.model().searchItemsByKeyword(keyword);
        spin([&] { return screen.model().idle(); });
        search::SearchTvLayout* tv = screen.tvLayout();
        if (tv == nullptr || tv->epgButton() == nullptr) {
            std::printf("  TV scrolling: the TV layout has no guide list\n");
        } else {
            tv->epgButton()->click();
            QCoreApplication::processEvents();
            search::SearchResultList& list = *tv->guideList();
            QListWidget plain;
            plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            for (int i = 0; i < 5000; ++i) plain.addItem(QStringLiteral("番組タイトル %1").arg(i));
            plain.resize(list.size());
            plain.show();
            QCoreApplication::processEvents();
            const Percentiles ours = scrollFrames(list);
            const Percentiles base = scrollFrames(plain);
            std::printf(
                "  TV scrolling %d results: frame p50 %5.2f ms p95 %5.2f ms | QListWidget p50 "
                "%5.2f ms p95 %5.2f ms | ratio p95 %.2f (goal p95 8 ms)\n",
                list.count(), ours.p50, ours.p95, base.p50, base.p95,
                base.p95 > 0 ? ours.p95 / base.p95 : 0.0);
        }
    }
    resetAppEnvForTests();
    setAppEnv(AppEnv{false, true});
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The app's fonts and style: the rows' text and the lists' bars are drawn as in the app.
    registerThemeFonts();
    installThemeStyle();
    // The font the app's window gives its screens, for every list here.
    QFont font;
    font.setFamilies(themeFontFamilies({QStringLiteral("NormalFont"), QStringLiteral("ARIBFont")}));
    font.setPixelSize(14);
    QApplication::setFont(font);
    // Each figure as soon as it is measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "--screen": the screen's figures only.
    const bool screenOnly = QCoreApplication::arguments().contains(QStringLiteral("--screen"));
    QTemporaryDir dir;
    QProcess vendorSim;
    if (!startVendorSim(vendorSim, dir.path())) {
        std::fprintf(stderr, "the vendor simulator did not start\n");
        return 1;
    }
    // The result rows read the likes' user id from the preferences.
    AppPreferences::instance().init(nullptr, dir.path() + QStringLiteral("/preferences.ini"));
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

    const std::pair<const char*, QString> queries[] = {
        {"common word", "ニュース"},
        {"cast name", "山田太郎"},
        {"rare title", "七つの鍵 第3話"},
        {"three words", "ドラマ 第5話 再会"},
        {"one kanji", "旅"},
        {"two kanji", "映画"},
        {"empty keyword", ""},
    };
    if (!screenOnly) {
        benchOpening(scope, options);
        benchModel(scope, options, index, queries, int(std::size(queries)));
    }
    benchScreen(scope, index, queries, int(std::size(queries)));
    benchScrolling();
    benchTvScrolling(scope, QStringLiteral("ニュース"));
    // The services the rows made read the database as they go.
    scope.dispose();
    DatabaseService::instance().closeForTests();
    vendorSim.terminate();
    vendorSim.waitForFinished();
    return 0;
}
