// The points history on the offscreen platform at the desktop scale, with 5,000 rows beside
// 50 in the same run:
//
//   open     from the page's creation to its first painted frame (median of 15)
//   scroll   one frame per 40 px step through the 5,000 rows: p50 and p95

#include "app/themes.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "points/clear_history_page.h"

#include "frame_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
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

// Four passes, since handling one event can queue others, such as layout or paint requests. Called
// between timed spans, it keeps one page's leftovers out of the next figure.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// A history model whose rows the benchmark sets.
class FixedHistory final : public PointHistoryModel {
  public:
    // Row i is dated 30 minutes before row i - 1, so the list runs newest first; 5,000 rows reach
    // back about 104 days.
    void set(int count) {
        QList<QVariantMap> rows;
        rows.reserve(count);
        const QDateTime base(QDate(2026, 3, 10), QTime(21, 0), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            rows.append(QVariantMap{
                {QStringLiteral("points"), i % 2 == 0 ? 5 : 10},
                {QStringLiteral("dateTime"), base.addSecs(-1800LL * i)},
                {QStringLiteral("description"), i % 2 == 0 ? QStringLiteral("番組に Good !! しよう")
                                                           : QStringLiteral("録画を再生しよう")}});
        }
        // Rows and loading flag are both set before the signal, so a slot run directly by
        // changed() sees the finished state.
        _history = std::move(rows);
        _isLoading = false;
        emit changed();
    }
};

struct Figures {
    std::vector<double> open;
    std::vector<double> scroll;
};

// Times one page over `count` rows and appends to `f`. The model is filled before the clock
// starts, so the cost of making the rows stays out of the open figure.
void measure(const PointsEnvPtr& env, FixedHistory& model, int count, Figures& f, bool scrollToo) {
    model.set(count);
    QElapsedTimer t;
    t.start();
    auto* page = new ClearHistoryPage(env);
    page->resize(1280, 800);
    page->show();
    QApplication::processEvents();
    // repaint() paints before it returns, unlike update(), so the clock is read after a finished
    // frame.
    page->repaint();
    f.open.push_back(ms(t));
    settle();
    if (scrollToo) {
        QScrollBar* bar = page->list()->verticalScrollBar();
        // The maximum is read again at each step, so the loop follows a range that changes while
        // scrolling. A maximum of 100 gives steps at 0, 40 and 80.
        for (int v = 0; v <= bar->maximum(); v += 40) {
            QElapsedTimer s;
            s.start();
            bar->setValue(v);
            page->repaint();
            f.scroll.push_back(ms(s));
        }
    }
    // The page goes before the next call changes the model, so no old page reacts to changed()
    // inside a later measurement.
    delete page;
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform when constructed, so this must come first. A value set by
    // the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    registerThemeFonts();
    setAppEnv(AppEnv{false, true});
    QTemporaryDir dir;
    host::MemoryCredentialStore secrets;
    AppPreferences::instance().init(&secrets, dir.path() + QStringLiteral("/preferences.ini"));

    ProviderScope scope;
    scope.overrideWith<PointHistoryModel>(
        pointHistoryModelProvider, [](ProviderScope&) { return std::make_unique<FixedHistory>(); });
    // The cast holds because the override above makes the provider build a FixedHistory; without
    // it this would be undefined behaviour.
    auto& model = static_cast<FixedHistory&>(scope.read(pointHistoryModelProvider));
    auto env = std::make_shared<PointsEnv>();
    env->scope = &scope;
    Figures many, few;
    for (int run = 0; run < 15; ++run) {
        // The two sizes alternate within each run, so a slow drift of the machine touches both
        // medians. Scroll frames come from the first large page alone.
        measure(env, model, 5000, many, run == 0);
        measure(env, model, 50, few, false);
    }
    const Stats o = stats(many.open), ob = stats(few.open);
    const Stats s = stats(many.scroll);
    std::printf(
        "  open to first frame   5000: median %7.2f ms   50: %6.2f ms   ratio %.2f (bound 3)\n",
        o.p50, ob.p50, ob.p50 > 0 ? o.p50 / ob.p50 : 0.0);
    std::printf("  scroll frame (5000)   p50 %6.2f ms  p95 %6.2f ms   (bound 8 ms)\n", s.p50,
                s.p95);
    scope.dispose();
    return 0;
}
