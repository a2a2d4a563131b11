// The controls layer of a playing recording: what one position change costs (the seek
// positions announce it, the bar updates its texts and slider and paints), beside a bare
// QSlider given the same values and painted at the same rate, in the same run.

#include "player/controls_fakes.h"

#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "player/controls_bar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr int kUpdates = 600;  // ten minutes of one change a second
constexpr int kRounds = 5;

template <typename F>
double medianUsPerUpdate(F&& step) {
    for (int i = 0; i < 50; ++i) step(i);  // warm the font and pixmap caches
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kUpdates; ++i) step(i);
        rounds.push_back(double(t.nsecsElapsed()) / 1000.0 / kUpdates);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    registerThemeFonts();
    AppPreferences::instance().init(nullptr, dir.path() + "/preferences.ini");
    ProviderScope scope;
    VideoInfoState info;
    info.contentId = 1001;
    info.videoUrl = "http://127.0.0.1:1/rec/1001/index.m3u8";
    scope.read(videoInfoProvider).set(info);

    FakePlayback playback;
    playback.duration = 3'600'000;
    FakeSeek seek;
    seek.chapterFractions = {0.1, 0.3, 0.5, 0.7, 0.9};
    QWidget window;
    window.resize(1280, 720);
    auto* bar = new PlayerControlsBar(scope, &playback, &seek, {}, &window);
    bar->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);

    QWidget bare;
    bare.resize(1280, 720);
    auto* slider = new QSlider(Qt::Horizontal, &bare);
    slider->setGeometry(16, 640, 1248, 28);
    slider->setRange(0, 3600);
    bare.show();
    QApplication::processEvents();

    const double barUs = medianUsPerUpdate([&](int i) {
        seek.vodSec = i;
        seek.moved();
        bar->render(&frame);
    });
    const double fullUs = medianUsPerUpdate([&](int i) {
        seek.vodSec = i;
        bar->rebuild();
        bar->render(&frame);
    });
    const double bareUs = medianUsPerUpdate([&](int i) {
        slider->setValue(i);
        bare.render(&frame);
    });
    std::printf("position change of a recording (us per update, median of %d x %d):\n", kRounds,
                kUpdates);
    std::printf("  bare QSlider set and painted:          %8.1f\n", bareUs);
    std::printf("  controls bar, position update + paint: %8.1f  (ratio %.2f)\n", barUs,
                barUs / bareUs);
    std::printf("  controls bar, full rebuild + paint:    %8.1f  (ratio %.2f)\n", fullUs,
                fullUs / bareUs);
    return 0;
}
