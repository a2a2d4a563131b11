// The grid guide with the simulated tuner's large line-up (140 services, eight days), loaded
// into a fresh store through the guide update service, drawn at 1,600 x 1,000 at the TV
// scale and at r = 1 on the offscreen platform:
//
//   first grid / fully loaded   from the view's creation
//   vertical, horizontal        one frame per step of continuous scrolling: p50 and p95
//   arrow keys                  one frame per key press, moves down and right
//   during loading              scrolling while the loader publishes its blocks
//   with the 30 s refresh       scrolling with the on-air refresh every 10th frame
//   baseline                    one QWidget painting as many plain rectangles and texts as
//                               the grid drew cells, in the same run

#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "guide/epg_group_provider.h"
#include "guide/program_guide_view.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/epg_loader.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"

#include "frame_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace korvane;
using namespace korvane::store;
using namespace korvane::guide;

namespace {

// Turns this thread's event loop until the future is done, because a result delivered as an event
// could not arrive while the thread was blocked.
template <class T>
T waitFor(const Future<T>& f) {
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return f.value();
}

using bench::Stats;
using bench::stats;

// The baseline: plain rectangles and texts, as many as the grid drew.
class PlainCells final : public QWidget {
  public:
    // Set by main to the largest cell count it read from the grid, so the baseline draws as many
    // cells per frame.
    int cells = 0;
    double colW = 397;
    double offset = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        QFont f;
        f.setFamilies({QStringLiteral("NormalFont")});
        f.setPixelSize(22);
        p.setFont(f);
        p.setPen(Qt::white);
        // Spreads the cells over the columns that fit, plus one cut off at the edge: at 1,600 wide
        // and colW 397 that is 4 + 1 = 5, so 60 cells give 12 per column. The outer max matters
        // when there are fewer cells than columns, where the result would be 0 and the loop would
        // divide by it.
        const int perColumn = std::max(1, cells / std::max(1, int(width() / colW) + 1));
        for (int i = 0; i < cells; ++i) {
            const int c = i / perColumn, row = i % perColumn;
            // Rows shrink to fill the height whatever the cell count. The offset moves them up by
            // its remainder to 50 (58.5 gives 8.5), so positions change from frame to frame while
            // the number of cells drawn stays the same.
            const QRectF r(c * colW, row * (height() / double(perColumn)) - std::fmod(offset, 50.0),
                           colW - 2, height() / double(perColumn) - 2);
            p.fillRect(r, QColor(0x22, 0x1D, 0x34));
            p.drawText(r.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("番組タイトル %1").arg(i));
        }
    }
};

// Milliseconds for one paint. repaint() paints before it returns, whereas update() would only
// queue the work and leave nothing to time.
double timeRepaint(QWidget* w) {
    QElapsedTimer t;
    t.start();
    w->repaint();
    return t.nsecsElapsed() / 1e6;
}

// The ratio compares the p95 values, and above 1 the grid is slower than the plain cells. It
// prints as 0.0 when the baseline's p95 is 0, which avoids the division.
void report(const char* name, const Stats& s, const Stats& base) {
    std::printf(
        "  %-28s p50 %6.2f ms  p95 %6.2f ms   baseline p50 %5.2f p95 %5.2f   ratio p95 %.1f\n",
        name, s.p50, s.p95, base.p50, base.p95, base.p95 > 0 ? s.p95 / base.p95 : 0.0);
}

}  // namespace

// Fills the database once from the simulated tuner, then repeats every measurement per scale with
// a new provider scope and view over that same database.
int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin. A
    // platform the caller has set is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Line buffering makes each result appear as soon as it is printed, even when the output goes
    // to a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    registerThemeFonts();
    setAppEnv(AppEnv{true, false});
    QProcess sim;
    sim.start(QStringLiteral(KORVANE_SIM_BINARY), {"--large-guide", "--ports", "0,0,0,0,0",
                                                   "--http-ports", "0,0,0", "--ssdp-port", "-1"});
    // The simulator's first output doubles as its ready signal, and it is the JSON line with the
    // ports that is parsed next.
    if (!sim.waitForStarted() || !sim.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the simulated tuner did not start\n");
        return 1;
    }
    const QJsonObject ready = QJsonDocument::fromJson(sim.readLine()).object();
    auto reader = std::make_shared<BasicStateReader>();
    // Starts from the reader's own ports and replaces four of them with those the simulator
    // reported. This has to precede the first fetch, which is given this reader.
    GrpcPorts ports = reader->grpcPorts();
    ports.general = ready["general"].toInt();
    ports.epg = ready["epg"].toInt();
    ports.content = ready["content"].toInt();
    ports.channel = ready["channel"].toInt();
    reader->setGrpcPorts(ports);
    const QString address = QStringLiteral("http://127.0.0.1:8000");

    QTemporaryDir dir;
    AppPreferences::instance().init(nullptr, dir.path() + "/preferences.ini");
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database& db = DatabaseService::instance().database();
    // Keyed by transport stream, so channels that share a stream collapse into one entry and its
    // guide is requested once below.
    std::map<unsigned, unsigned> streams;
    std::map<WaveSource, QList<QVariantMap>> lists;  // with their present programmes
    for (auto [wave, sub] :
         {std::pair{WaveSource::TR, true}, {WaveSource::BS, false}, {WaveSource::CS, false}}) {
        lists[wave] = waitFor(fetchChannelList(address, reader, wave, {}, sub));
        for (const auto& m : lists[wave])
            streams[m.value("ts_id").toUInt()] =
                static_cast<unsigned>(m.value("source").toLongLong());
    }
    {
        // The block ends the service before any view is timed, so no fetch or save of its own runs
        // into the measurements. The fetcher is declared before the service and therefore outlives
        // it.
        EpgLoader fetcher;
        EpgEventService::Environment env;
        const int epgPort = ports.epg;
        env.guidePort = [epgPort] { return epgPort; };
        env.isRemote = [] { return false; };
        EpgEventService guide(db, fetcher, env);
        guide.configure(address);
        for (auto [ts, wave] : streams) {
            dovur::v1::UpdateEpgEventResponse e;
            e.set_krtsid(ts);
            e.set_wavetype(wave);
            guide.callGetEpgs(e);
        }
        // All four conditions must hold together: a state of completed with jobs queued, fetches
        // open or a save running would leave the views with a partly stored guide.
        while (!(guide.loadEpgState().state() == LoadEpgState::completed &&
                 guide.queuedJobs() == 0 && guide.openFetches() == 0 && !guide.isSaving()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
    }
    const qint64 events = db.execAndGet("SELECT count(*) FROM video_epg_info_entity").getInt64();
    std::printf("stored guide: %lld events, %zu transport streams\n", (long long)events,
                streams.size());

    for (double r : {0.83, 1.0}) {
        ProviderScope scope;
        // The channel lists are in place before the view is created, so fetching them is not part
        // of the opening time.
        for (auto& [wave, list] : lists) scope.read(getChannelListProvider(wave)).set(list);
        QWidget window;
        window.resize(1600, 1000);
        window.show();
        ProgramGuideView::Options vo;
        vo.sizeRatio = r;
        QElapsedTimer sinceOpen;
        // Started ahead of the constructor, so building the view counts towards both opening
        // times.
        sinceOpen.start();
        auto* view = new ProgramGuideView(scope, nullptr, nullptr, nullptr, vo, &window);
        view->resize(window.size());
        view->show();
        // Stays at -1 until the table has been seen visible and painted once. The time is taken
        // after that repaint, so it includes drawing the grid.
        double firstGrid = -1;
        auto& tr = scope.read(epgGroupProvider, ChannelType::tr);
        while (tr.value().phase != EPGLoadPhase::fullyLoaded) {
            if (firstGrid < 0 && view->table()->isVisible()) {
                view->table()->repaint();
                firstGrid = sinceOpen.nsecsElapsed() / 1e6;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        }
        const double trLoaded = sinceOpen.nsecsElapsed() / 1e6;
        // CS: the wave with the most channels of the line-up.
        QElapsedTimer csTimer;
        // Runs from just before the switch, so both CS times include the switch itself.
        csTimer.start();
        view->switchWave(ChannelType::cs);
        auto& cs = scope.read(epgGroupProvider, ChannelType::cs);
        std::vector<double> loading;
        double csFirst = -1;
        double v = 0;
        while (cs.value().phase != EPGLoadPhase::fullyLoaded) {
            // A frame: whatever the loop has to do (a block's query and merge), then the paint.
            QElapsedTimer frame;
            frame.start();
            // Does not wait for events, so a frame without loader work costs little more than its
            // paint. Turns in which the table is still hidden are left out of the samples.
            QCoreApplication::processEvents();
            if (!view->table()->isVisible()) continue;
            if (csFirst < 0) csFirst = csTimer.nsecsElapsed() / 1e6;
            v += 7.3;
            // The number of loading frames is not known beforehand, so the position wraps: frame
            // 410 is at 2,993, and frame 411 reaches 3,000.3 and lands at 0.3.
            view->setVerticalOffset(std::fmod(v, 3000.0));
            view->table()->repaint();
            loading.push_back(frame.nsecsElapsed() / 1e6);
        }
        const double csLoaded = csTimer.nsecsElapsed() / 1e6;
        const int columns = int(cs.value().groups.size());

        std::vector<double> vertical, horizontal, refresh, keys;
        view->setVerticalOffset(0);
        for (int i = 0; i < 600; ++i) {
            view->setVerticalOffset(i * 11.7);
            // Pending events are handled before the timer starts, so these samples hold the paint
            // alone, unlike the loading and refresh frames, which include event handling.
            QCoreApplication::processEvents();
            vertical.push_back(timeRepaint(view->table()));
        }
        int maxCells = view->table()->lastPaintedCells();
        for (int i = 0; i < 600; ++i) {
            // Jumps back to the left after the last column. With a maximum of 5,000, step 377 asks
            // for 5,014.1 and gets 13.1. The + 1 keeps the divisor above zero when all columns fit
            // and the maximum is 0.
            view->setHorizontalOffset(std::fmod(i * 13.3, view->maxHorizontalOffset() + 1));
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            view->table()->repaint();
            // The channel bar is repainted inside the timing too, so a horizontal frame covers two
            // widgets.
            view->channelBar()->repaint();
            horizontal.push_back(t.nsecsElapsed() / 1e6);
            maxCells = std::max(maxCells, view->table()->lastPaintedCells());
        }
        std::vector<double> refreshFrames;
        for (int i = 0; i < 300; ++i) {
            QElapsedTimer frame;
            frame.start();
            if (i % 10 == 0) view->refreshNow();  // the present-programme patch runs queued
            view->setVerticalOffset(2000 + i * 9.1);
            // Has to stay inside the timed part, since the patch queued by refreshNow() runs here.
            QCoreApplication::processEvents();
            view->table()->repaint();
            refresh.push_back(frame.nsecsElapsed() / 1e6);
            // These 30 frames are also among the 300 in refresh. Listed alone, their cost is not
            // diluted by the 270 frames without a refresh.
            if (i % 10 == 0) refreshFrames.push_back(refresh.back());
        }
        view->setHorizontalOffset(0);
        view->scrollToNow();
        QCoreApplication::processEvents();
        for (int i = 0; i < 200; ++i) {
            // Looked up again for each press, because the previous key may have moved the focus to
            // another widget. If the view cannot give any widget the focus, the loop ends early
            // with fewer samples.
            QWidget* f = QApplication::focusWidget();
            if (f == nullptr) {
                view->focusKey(view->focusedKey());
                f = QApplication::focusWidget();
            }
            if (f == nullptr) break;
            // Alternates in runs of 20: presses 0 to 19 go down, 20 to 39 go right, which makes
            // 100 of each.
            const int k = (i / 20) % 2 == 0 ? Qt::Key_Down : Qt::Key_Right;
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QElapsedTimer t;
            t.start();
            // sendEvent() delivers the key at once, so its handling is timed with the paint.
            // Whatever it posts for later is drained after the sample is taken.
            QApplication::sendEvent(f, &press);
            view->table()->repaint();
            keys.push_back(t.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
        }

        PlainCells plain;
        // setParent() hides a widget, so show() has to follow it. Being declared after the window,
        // this stack object is destroyed first and leaves its parent, so the window does not
        // delete it.
        plain.setParent(&window);
        plain.resize(view->table()->size());
        plain.colW = kColumnWidth * r;
        plain.cells = maxCells;
        plain.show();
        std::vector<double> base;
        for (int i = 0; i < 600; ++i) {
            // Uses the same step and count as the vertical scroll, and the same timing function.
            plain.offset = i * 11.7;
            base.push_back(timeRepaint(&plain));
        }
        const Stats b = stats(base);
        std::printf("\nr = %.2f, 1600 x 1000, CS %d columns, up to %d cells painted per frame\n", r,
                    columns, maxCells);
        std::printf(
            "  first grid %.0f ms, terrestrial fully loaded %.0f ms; CS after switch: first grid "
            "%.0f ms, fully loaded %.0f ms\n",
            firstGrid, trLoaded, csFirst, csLoaded);
        report("vertical scroll", stats(vertical), b);
        report("horizontal scroll", stats(horizontal), b);
        report("arrow keys", stats(keys), b);
        report("scroll during block loads", stats(loading), b);
        report("scroll with 30 s refresh", stats(refresh), b);
        report("  the refresh frames alone", stats(refreshFrames), b);
        delete view;
    }

    bool down = false;
    // The shutdown finishes asynchronously, and its callback writes to a local variable, so the
    // loop below must run until it has fired. The simulator is stopped only afterwards, while no
    // client still needs it.
    GrpcClientManagerPool::instance().shutdownAll().subscribe(
        [&](const Future<void>&) { down = true; });
    while (!down) QCoreApplication::processEvents(QEventLoop::AllEvents);
    sim.terminate();
    sim.waitForFinished(5000);
    // Closes the database while its temporary directory still exists; the directory is removed
    // when main returns.
    DatabaseService::instance().closeForTests();
    return 0;
}
