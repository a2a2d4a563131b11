// Opening the largest entry of the app's licence list (Qt WebEngine's copyright, about
// 160 KB) on the offscreen platform, median of 5:
//
//   paint   from the view's creation to its first painted frame
//   stall   the longest the event loop was held until every paragraph is built
//
// beside QTextDocument::setPlainText of the same text, in the same run: the stall stays
// below that one call.

#include "loop_timing.h"
#include "settings/custom_license_page.h"
#include "ui/license_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class PaintWatch final : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QString error;
    const QList<ui::LicenseEntry> all =
        ui::LicenseRegistry::parseFile(QStringLiteral(KORVANE_LICENSES_JSON), &error);
    if (!error.isEmpty() || all.isEmpty()) {
        std::printf("no licence list: %s\n", qPrintable(error));
        return 1;
    }
    // The largest entry by its text.
    const ui::LicenseEntry* largest = nullptr;
    qsizetype largestSize = 0;
    for (const ui::LicenseEntry& e : all) {
        qsizetype size = 0;
        for (const ui::LicenseParagraph& p : e.paragraphs) size += p.text.size();
        if (size > largestSize) {
            largestSize = size;
            largest = &e;
        }
    }
    QString text;
    for (const ui::LicenseParagraph& p : largest->paragraphs)
        text += p.text + QStringLiteral("\n\n");

    std::vector<double> paints, stalls, plain;
    for (int run = 0; run < 5; ++run) {
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QElapsedTimer clock;
        clock.start();
        auto* view = new settings::PackageLicenseView(largest->packages.value(0), {*largest}, false,
                                                      &window);
        view->setGeometry(0, 0, 1000, 700);
        PaintWatch watch;
        view->installEventFilter(&watch);
        view->show();
        (void)bench::longestBlock([&] { return watch.painted; }, 10000);
        paints.push_back(double(clock.nsecsElapsed()) / 1e6);
        stalls.push_back(bench::longestBlock([&] { return view->loaded(); }, 30000));
        if (!view->loaded()) {
            std::printf("the entry was not built within 30 s\n");
            return 1;
        }

        QElapsedTimer doc;
        doc.start();
        QTextDocument d;
        d.setPlainText(text);
        plain.push_back(double(doc.nsecsElapsed()) / 1e6);
    }
    const double stall = median(stalls);
    const double base = median(plain);
    std::printf("entry %s, %lld characters in %lld paragraphs\n",
                qPrintable(largest->packages.value(0)), static_cast<long long>(largestSize),
                static_cast<long long>(largest->paragraphs.size()));
    std::printf("first paint      median %.1f ms\n", median(paints));
    std::printf("longest stall    median %.1f ms\n", stall);
    std::printf("setPlainText     median %.1f ms (baseline)\n", base);
    std::printf("stall / baseline %.2f (goal: below 1)\n", base > 0 ? stall / base : 0.0);
    return 0;
}
