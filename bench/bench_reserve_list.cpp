// The reservation list with 100 reservations on the offscreen platform at the desktop scale:
//
//   open     from the screen's creation to its first painted frame with cards (median of 15)
//   scroll   one frame per 40 px step of scrolling through the whole list: p50 and p95
//   baseline a plain QListWidget of 100 labelled rows, opened and scrolled the same way in
//            the same run

#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/resource_converter.h"
#include "core/state/provider_scope.h"
#include "reservations/reserve_list_view.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"

#include "frame_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;
using namespace korvane::reservations;

namespace {

using bench::Stats;
using bench::stats;

using bench::ms;

// Lets events queued by earlier events run too. After a widget is deleted, this clears what it
// left before the next clock starts.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Times each 40-unit step together with a synchronous paint of `top`. For the reservation view,
// `area` is the inner list and `top` the whole view, so the frame includes everything around the
// list; the plain list passes itself as both.
std::vector<double> scrollFrames(QAbstractScrollArea* area, QWidget* top) {
    std::vector<double> out;
    QScrollBar* bar = area->verticalScrollBar();
    for (int v = 0; v <= bar->maximum(); v += 40) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        top->repaint();
        out.push_back(ms(t));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which reads the platform at construction; a caller's own choice
    // stays.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    registerThemeFonts();
    setAppEnv(AppEnv{false, true});
    QTemporaryDir dir;
    store::DatabaseService::instance().initAt(dir.path());
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, dir.path() + QStringLiteral("/preferences.ini"));

    ProviderScope scope;
    QList<X_ScheduledRecordingItem> list;
    // Starts a day ahead, so all the reservations lie in the future. Starts 1,800 s apart with
    // durations of 1,800 s put them end to end, the last beginning 49.5 hours after the first.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(1);
    for (int i = 0; i < 100; ++i) {
        X_ScheduledRecordingItem r;
        r.set_id(i + 1);
        // Every seventh item from the first is running, 15 of the 100.
        r.set_state(i % 7 == 0 ? dovur::v1::DMS_X_SRS_STATE_RUNNING
                               : dovur::v1::DMS_X_SRS_STATE_IDLE);
        r.set_title(
            QStringLiteral("予約した番組 その%1 とても長い副題のついた回").arg(i).toStdString());
        r.set_networkid(4);
        r.set_tsid(16625);
        r.set_serviceid(101 + i % 5);
        r.set_eventid(1000 + i);
        *r.mutable_starttime() = KorvaneConverter::fromJstDateTime(base.addSecs(i * 1800));
        r.set_duration(1800);
        // Every third item repeats on all seven days (34 of them); the others are one-offs.
        r.set_repeat(i % 3 == 0 ? 127 : 0);
        r.set_quality(dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES);
        list << r;
    }
    scope.overrideWith(reservationGuideProvider,
                       [](ProviderScope&) { return std::make_unique<ReservationGuideSource>(); });
    // Set before the first view is created, so that filling the list is not part of the open time.
    scope.read(scheduledRecordItemsProvider).set(list);

    std::vector<double> open, openBase;
    std::vector<double> scroll, scrollBase;
    for (int run = 0; run < 15; ++run) {
        {
            QElapsedTimer t;
            t.start();
            auto* view = new ReserveListView(scope, QStringLiteral("http://127.0.0.1:9"));
            view->resize(900, 700);
            // The cards appear during later turns of the loop, and the wait below ends once there
            // is one, so the list in the scope must not be empty.
            view->show();
            while (view->list()->cards().isEmpty()) QApplication::processEvents();
            view->repaint();
            open.push_back(ms(t));
            settle();
            // Taken in the first run alone: the open medians rest on 15 samples, the scroll
            // figures on one pass through the list.
            if (run == 0) scroll = scrollFrames(view->list(), view);
            delete view;
            settle();
        }
        {
            QElapsedTimer t;
            t.start();
            // Creating the widget and adding its 100 rows fall inside the timed span, as the
            // making of the cards does for the view.
            auto* plain = new QListWidget;
            for (int i = 0; i < 100; ++i) plain->addItem(QString::fromStdString(list[i].title()));
            plain->resize(900, 700);
            plain->show();
            // Part of the timed span here, unlike the settle() calls after each clock reading: it
            // handles the show and layout events before the painted frame.
            settle();
            plain->repaint();
            openBase.push_back(ms(t));
            if (run == 0) scrollBase = scrollFrames(plain, plain);
            delete plain;
            settle();
        }
    }
    const Stats o = stats(open), ob = stats(openBase), s = stats(scroll), sb = stats(scrollBase);
    // A baseline median of 0 prints a ratio of 0.0 in place of a division by zero.
    std::printf("  open to first frame   median %7.2f ms   baseline %6.2f ms   ratio %.1f\n", o.p50,
                ob.p50, ob.p50 > 0 ? o.p50 / ob.p50 : 0.0);
    std::printf(
        "  scroll frame          p50 %6.2f ms  p95 %6.2f ms   baseline p50 %5.2f p95 %5.2f"
        "   ratio p95 %.1f\n",
        s.p50, s.p95, sb.p50, sb.p95, sb.p95 > 0 ? s.p95 / sb.p95 : 0.0);
    // The scope's providers go first, while the database is still open; the database is then
    // closed before `dir` removes its files on return.
    scope.dispose();
    store::DatabaseService::instance().closeForTests();
    return 0;
}
