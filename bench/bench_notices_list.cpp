// The notices list on the offscreen platform at the desktop scale, with 1,000 notices beside
// 20 in the same run (half in the news tab, half important):
//
//   open     from the page's creation to its first painted frame (median of 15)
//   switch   a tab change to its painted frame (median of 15 changes)
//   scroll   one frame per 40 px step through the 1,000-notice tab: p50 and p95

#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/state/provider_scope.h"
#include "points/notification_list_view.h"
#include "points/notification_pager.h"
#include "points/notification_tab_page.h"
#include "ui/custom_tab_bar.h"

#include "frame_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;
using namespace korvane::points;

namespace {

using bench::Stats;
using bench::stats;

using bench::ms;

// Handling one event can post another, so a single pass may leave work behind. The fixed number of
// passes keeps this from waiting on timers, and it is called outside the timed spans.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Builds the same notices on every run from a fixed date, newest first and an hour apart: n0 at
// 15:30, n1 at 14:30. Odd ones are important and every third is read, so both tabs mix read and
// unread. For 20 notices that gives 10 important and 7 read.
NotificationsState stateOf(int count) {
    NotificationsState s;
    const QDateTime base(QDate(2025, 3, 6), QTime(15, 30), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        AppNotification n;
        n.id = QStringLiteral("n%1").arg(i);
        n.title = QStringLiteral("お知らせ その%1 新しい機能と番組表の改善について").arg(i);
        n.createdAt = base.addSecs(-3600 * i);
        if (i % 2 == 1) n.category = QStringLiteral("important");
        s.items.append(n);
        if (i % 3 == 0) s.readIds.insert(n.id);
    }
    return s;
}

struct Figures {
    std::vector<double> open, change;
    std::vector<double> scroll;
};

// The notices are in the provider before the clock starts, so the page is created with its full
// content. Each call adds one open sample and two tab changes.
void measure(ProviderScope& scope, int count, Figures& f, bool scrollToo) {
    scope.read(notificationsProvider).set(stateOf(count));
    QElapsedTimer t;
    t.start();
    auto* view = new NotificationListView(scope);
    view->resize(1280, 800);
    view->show();
    QApplication::processEvents();
    // repaint() draws synchronously, so the frame is finished when the time is taken; update()
    // would only schedule it.
    view->repaint();
    f.open.push_back(ms(t));
    settle();
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer c;
        c.start();
        // Heads for whichever of the two tabs isn't current.
        view->tabController()->animateTo(view->tabController()->index() == 0 ? 1 : 0);
        view->repaint();
        f.change.push_back(ms(c));
    }
    if (scrollToo) {
        view->tabController()->animateTo(1);
        // Lets the tab change finish before the scroll range is read.
        settle();
        QScrollBar* bar = view->tabPage(1)->scrollArea()->verticalScrollBar();
        // Stops at the last multiple of 40 within the range: a maximum of 100 gives frames at 0,
        // 40 and 80.
        for (int v = 0; v <= bar->maximum(); v += 40) {
            QElapsedTimer s;
            s.start();
            bar->setValue(v);
            view->repaint();
            f.scroll.push_back(ms(s));
        }
    }
    // Deleted directly so that the old page is gone before the next call replaces the notices, and
    // can't react within its timings.
    delete view;
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is only the default; a platform already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Line buffering shows each result at once even when the output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    registerThemeFonts();
    setAppEnv(AppEnv{false, true});
    QTemporaryDir dir;
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, dir.path() + QStringLiteral("/preferences.ini"));

    ProviderScope scope;
    // The notices are set here; the page's refresh asks nothing.
    scope.overrideWith(notificationsProvider,
                       [](ProviderScope&) { return std::make_unique<NotificationsNotifier>(); });
    Figures many, few;
    // The two sizes alternate, so a drift in the machine's speed affects both alike. One scroll
    // pass is enough, as it yields a sample per step.
    for (int run = 0; run < 15; ++run) {
        measure(scope, 1000, many, run == 0);
        measure(scope, 20, few, false);
    }
    const Stats o = stats(many.open), ob = stats(few.open);
    const Stats c = stats(many.change), cb = stats(few.change);
    const Stats s = stats(many.scroll);
    std::printf("  open to first frame   1000: median %7.2f ms   20: %6.2f ms   ratio %.2f\n",
                o.p50, ob.p50, ob.p50 > 0 ? o.p50 / ob.p50 : 0.0);
    std::printf("  tab switch            1000: median %7.2f ms   20: %6.2f ms   ratio %.2f\n",
                c.p50, cb.p50, cb.p50 > 0 ? c.p50 / cb.p50 : 0.0);
    std::printf("  scroll frame (1000)   p50 %6.2f ms  p95 %6.2f ms   (bound 8 ms)\n", s.p50,
                s.p95);
    scope.dispose();
    return 0;
}
