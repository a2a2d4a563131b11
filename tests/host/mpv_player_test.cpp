// The libmpv controller against the simulated tuner's streams. The tests with a picture need
// OpenGL: this binary runs under xvfb-run.

#include "host/mpv_player_controller.h"
#include "host/video_player_channels.h"
#include "host/video_view.h"
#include "support/test_env.h"
#include "tuner_http_sim.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>

#include <mpv/client.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::host;
using namespace std::chrono_literals;

// A tune to its first pictures decodes and draws with software OpenGL: on a machine running
// many tests and builds at once that takes far longer than alone. Waits still end on their
// event; this only bounds a failure.
constexpr std::chrono::seconds kPictureLimit{90};
using sim::TunerHttpSim;

namespace {

class MpvPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        sim.setLiveReadyDelayMs(0);
        TunerHttpSim::Recording rec;
        rec.segments = 60;
        sim.setRecording(7, rec);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(sim.ports().main); }
    QString session(const QString& path) {
        QNetworkReply* r = nam.get(QNetworkRequest(QUrl(base() + path)));
        test::waitUntil([&] { return r->isFinished(); });
        const QString id =
            QJsonDocument::fromJson(r->readAll()).object().value("session_id").toString();
        delete r;
        return id;
    }
    QString recordingUrl() {
        return base() +
               "/rec/7/index.m3u8?session_id=" + session("/content/rec.000?hls=&client_id=c");
    }
    QString liveUrl() {
        return base() + "/static/default_live/master.m3u8?session_id=" +
               session("/live/tr1?quality=TC-MID-RES&client_id=c");
    }
    static bool hasGl() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }
    template <class T>
    static bool finish(const Future<T>& f, std::chrono::milliseconds t = 15s) {
        return test::waitUntil([&] { return f.isFinished(); }, t);
    }

    TunerHttpSim sim;
    QNetworkAccessManager nam;
    VideoPlayerRegistry registry;
};

TEST_F(MpvPlayerTest, PlaysARecordingWithoutPictureAndAnswersTheChannels) {
    auto c = std::make_shared<MpvPlayerController>(recordingUrl(), MpvPlayerOptions{false, false},
                                                   &registry);
    int changes = 0;
    c->addListener([&] { ++changes; });
    const auto init = c->initialize();
    ASSERT_TRUE(finish(init));
    ASSERT_FALSE(init.hasError());
    EXPECT_TRUE(c->value().isInitialized);
    EXPECT_EQ(c->value().durationMs / 1000, 120);
    EXPECT_FALSE(c->value().isPlaying);
    (void)c->play();
    ASSERT_TRUE(test::waitUntil([&] { return c->value().positionMs > 500; }));
    EXPECT_GT(changes, 2);

    PlayerChannels channels(&registry);
    QList<SeekableRange> ranges;
    bool answered = false;
    ASSERT_TRUE(test::waitUntil([&] {
        answered = false;
        channels.getSeekableRanges(c->playerId(), [&](QList<SeekableRange> r) {
            ranges = r;
            answered = true;
        });
        test::waitUntil([&] { return answered; });
        return !ranges.isEmpty();
    })) <<
        [&] {
            char* st = mpv_get_property_string(c->handle(), "demuxer-cache-state");
            std::string out = st ? st : "(none)";
            mpv_free(st);
            return out;
        }();
    EXPECT_GT(ranges[0].duration, 0);

    // Seek on the time line, then the position channel follows.
    bool seeked = false;
    channels.seekTo(c->playerId(), 20000, [&] { seeked = true; });
    ASSERT_TRUE(test::waitUntil([&] { return seeked; }));
    ASSERT_TRUE(test::waitUntil([&] { return c->value().positionMs >= 20000; }));
    std::optional<qint64> at;
    channels.getPosition(c->playerId(), [&](std::optional<qint64> p) { at = p; });
    ASSERT_TRUE(test::waitUntil([&] { return at.has_value(); }));
    EXPECT_GE(*at, 20000);

    std::optional<int> code;
    channels.setAudioTrack(c->playerId(), 1, [&](int r) { code = r; });
    ASSERT_TRUE(test::waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, 0);
    char* aid = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        mpv_free(aid);
        aid = mpv_get_property_string(c->handle(), "aid");
        return aid && QByteArray(aid) == "2";
    }));
    mpv_free(aid);
    code.reset();
    channels.setAudioTrack(c->playerId(), 5, [&](int r) { code = r; });
    ASSERT_TRUE(test::waitUntil([&] { return code.has_value(); }));
    EXPECT_NE(*code, 0);
    aid = mpv_get_property_string(c->handle(), "aid");
    EXPECT_EQ(QByteArray(aid), "2");  // the selection stays
    mpv_free(aid);
    code.reset();
    channels.setAudioTrack(4242, 0, [&](int r) { code = r; });
    ASSERT_TRUE(test::waitUntil([&] { return code.has_value(); }));
    EXPECT_NE(*code, 0);

    // Dispose twice: the second does nothing; the channels no longer find the player.
    (void)c->dispose();
    (void)c->dispose();
    EXPECT_TRUE(c->isDisposed());
    EXPECT_EQ(registry.count(), 0);
    code.reset();
    channels.setAudioTrack(c->playerId(), 0, [&](int r) { code = r; });
    ASSERT_TRUE(test::waitUntil([&] { return code.has_value(); }));
    EXPECT_NE(*code, 0);
    c.reset();  // the destructor after a dispose
}

TEST_F(MpvPlayerTest, OpenFailuresReadAsSourceErrors) {
    struct Case {
        const char* name;
        QString url;
    };
    const QList<Case> cases = {
        {"missing playlist", base() + "/rec/99/index.m3u8?session_id=x"},
        {"nothing listening", QStringLiteral("http://127.0.0.1:9/live.m3u8")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpvPlayerController c(k.url, {false, false}, &registry);
        const auto init = c.initialize();
        ASSERT_TRUE(finish(init));
        ASSERT_TRUE(init.hasError());
        ASSERT_TRUE(c.value().errorDescription.has_value());
        EXPECT_TRUE(c.value().errorDescription->startsWith("source error: "))
            << c.value().errorDescription->toStdString();
    }
}

TEST_F(MpvPlayerTest, NoPictureStreamThatIsNotMediaReadsAsDecoderOrSourceError) {
    // A file with no stream in it: it opens, but there is nothing to decode.
    const QString path = test::freshDir("media") + "/empty.ts";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(188 * 20, '\xff'));
    f.close();
    MpvPlayerController c(QUrl::fromLocalFile(path).toString(), {false, false}, &registry);
    const auto init = c.initialize();
    ASSERT_TRUE(finish(init));
    ASSERT_TRUE(init.hasError());
    const QString text = c.value().errorDescription.value_or(QString());
    EXPECT_TRUE(text.startsWith("decoder error: ") || text.startsWith("source error: "))
        << text.toStdString();
}

TEST_F(MpvPlayerTest, PictureMovesBetweenViewsWithoutReopening) {
    if (!hasGl()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    QWidget window;
    window.resize(1280, 400);
    auto* first = new MpvVideoView(&window);
    auto* second = new MpvVideoView(&window);
    first->setGeometry(0, 0, 640, 360);
    second->setGeometry(640, 0, 640, 360);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return first->context() && first->context()->isValid(); }));

    auto c =
        std::make_shared<MpvPlayerController>(liveUrl(), MpvPlayerOptions{true, false}, &registry);
    first->setController(c.get());
    const auto init = c->initialize();
    ASSERT_TRUE(finish(init));
    ASSERT_FALSE(init.hasError()) << c->value().errorDescription.value_or("").toStdString();
    (void)c->setLooping(true);
    (void)c->play();
    ASSERT_TRUE(test::waitUntil([&] { return first->framesRendered() > 10; }, kPictureLimit));
    const QImage shot = first->grabFramebuffer();
    shot.save(test::outputDir() + "/mpv_view_live.png");

    // The same controller in the second view: no new load, frames go on there.
    const int loads = static_cast<int>(sim.requestsTo("/static/default_live/master.m3u8").size());
    second->setController(c.get());
    EXPECT_FALSE(first->hasRenderContext());
    EXPECT_TRUE(second->hasRenderContext());
    ASSERT_TRUE(test::waitUntil([&] { return second->framesRendered() > 10; }, kPictureLimit));
    EXPECT_EQ(sim.requestsTo("/static/default_live/master.m3u8").size(), loads);
    second->grabFramebuffer().save(test::outputDir() + "/mpv_view_moved.png");

    // Disposing frees the view's render context; the view outlives it cleanly.
    (void)c->dispose();
    EXPECT_FALSE(second->hasRenderContext());
    (void)c->dispose();
}

// A playing player's video output waits for each frame to be drawn: disposing the player
// takes its video down while the view still serves it, and frees the render context after,
// so the loop is never held waiting for libmpv to give up on a frame. The view goes on with
// the next player meanwhile, and a view closed before the end frees what it still holds.
TEST_F(MpvPlayerTest, DisposingAPlayingPlayerTakesItsVideoDownBeforeFreeingTheRenderContext) {
    if (!hasGl()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    for (const bool closeViewAtOnce : {false, true}) {
        SCOPED_TRACE(closeViewAtOnce ? "view closed at once" : "view stays");
        QWidget window;
        window.resize(640, 360);
        auto* view = new MpvVideoView(&window);
        view->setGeometry(0, 0, 640, 360);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return view->context() && view->context()->isValid(); }));
        auto playIn = [&](const std::shared_ptr<MpvPlayerController>& c) {
            view->setController(c.get());
            const auto init = c->initialize();
            if (!finish(init) || init.hasError()) return false;
            (void)c->play();
            const qint64 from = view->framesRendered();
            return test::waitUntil([&] { return view->framesRendered() > from + 10; },
                                   kPictureLimit);
        };
        auto first = std::make_shared<MpvPlayerController>(liveUrl(), MpvPlayerOptions{true, false},
                                                           &registry);
        ASSERT_TRUE(playIn(first));

        (void)first->dispose();
        EXPECT_FALSE(view->hasRenderContext());
        EXPECT_EQ(view->retiringPlayers(), 1);
        if (closeViewAtOnce) {
            delete view;
            EXPECT_EQ(registry.count(), 0);
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return view->retiringPlayers() == 0; }));

        auto second = std::make_shared<MpvPlayerController>(
            liveUrl(), MpvPlayerOptions{true, false}, &registry);
        EXPECT_TRUE(playIn(second));
        EXPECT_TRUE(view->hasRenderContext());
        (void)second->dispose();
        ASSERT_TRUE(test::waitUntil([&] { return view->retiringPlayers() == 0; }));
    }
}

// A view given the next player while the old one still plays (a recovery, a stream opened
// again) takes the old one's video down without waiting for its frame: the old player plays
// on without a picture, and its render context is freed when its core has dropped the video.
// A player disposed meanwhile leaves its core to the view, which ends it after. A view whose
// parent goes while it still retires stays in its window, hidden, until it is done.
TEST_F(MpvPlayerTest, AViewGivenTheNextPlayerTakesTheOldOnesVideoDownWithoutWaiting) {
    if (!hasGl()) KORVANE_SKIP_NEEDS("a display with OpenGL (run under xvfb-run)");
    enum class Then { playOn, disposeAtOnce, closeParent };
    for (const Then then : {Then::playOn, Then::disposeAtOnce, Then::closeParent}) {
        SCOPED_TRACE(static_cast<int>(then));
        QWidget window;
        window.resize(640, 360);
        auto* stage = new QWidget(&window);
        stage->setGeometry(0, 0, 640, 360);
        QPointer<MpvVideoView> view = new MpvVideoView(stage);
        view->setGeometry(0, 0, 640, 360);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return view->context() && view->context()->isValid(); }));
        auto first = std::make_shared<MpvPlayerController>(liveUrl(), MpvPlayerOptions{true, false},
                                                           &registry);
        view->setController(first.get());
        const auto init = first->initialize();
        ASSERT_TRUE(finish(init) && !init.hasError());
        (void)first->play();
        ASSERT_TRUE(test::waitUntil([&] { return view->framesRendered() > 10; }, kPictureLimit));

        auto second = std::make_shared<MpvPlayerController>(
            liveUrl(), MpvPlayerOptions{true, false}, &registry);
        view->setController(second.get());
        EXPECT_EQ(view->controller(), second.get());
        EXPECT_EQ(view->retiringPlayers(), 1);
        EXPECT_FALSE(first->isDisposed());
        EXPECT_EQ(first->view(), nullptr);
        if (then == Then::closeParent) {
            (void)second->dispose();
            (void)first->dispose();
            ASSERT_TRUE(view->stayUntilRetired());
            delete stage;
            ASSERT_TRUE(view) << "the view went with its parent while still retiring";
            EXPECT_EQ(view->parentWidget(), &window);
            EXPECT_FALSE(view->isVisible());
            EXPECT_EQ(registry.count(), 0);
            ASSERT_TRUE(test::waitUntil([&] { return !view; }));
            continue;
        }
        if (then == Then::disposeAtOnce) {
            (void)first->dispose();
            EXPECT_EQ(view->retiringPlayers(), 1);
        }
        ASSERT_TRUE(test::waitUntil([&] { return view->retiringPlayers() == 0; }));
        if (then == Then::playOn) {
            // The old player's core was never held: it plays on until its owner ends it.
            EXPECT_FALSE(first->isDisposed());
            const qint64 at = first->value().positionMs;
            EXPECT_TRUE(test::waitUntil([&] { return first->value().positionMs > at; }));
            (void)first->dispose();
            EXPECT_EQ(view->retiringPlayers(), 0);
        }
        const auto next = second->initialize();
        ASSERT_TRUE(finish(next) && !next.hasError());
        (void)second->play();
        const qint64 from = view->framesRendered();
        EXPECT_TRUE(
            test::waitUntil([&] { return view->framesRendered() > from + 10; }, kPictureLimit));
        EXPECT_TRUE(view->hasRenderContext());
        (void)second->dispose();
        ASSERT_TRUE(test::waitUntil([&] { return view->retiringPlayers() == 0; }));
        EXPECT_EQ(registry.count(), 0);
        // Nothing is retiring: a view whose parent goes, goes with it.
        EXPECT_FALSE(view->stayUntilRetired());
    }
}

}  // namespace

namespace {

// The first video view in a window prepared for it leaves the window's native window as it
// was (a replaced one flickers and drops the keyboard focus); an unprepared window is replaced.
TEST(VideoWindow, APreparedWindowKeepsItsNativeWindowWhenTheFirstVideoViewComes) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display with OpenGL (run under xvfb-run)";
    for (bool prepared : {true, false}) {
        QWidget window;
        window.resize(320, 180);
        if (prepared) korvane::host::prepareWindowForVideo(&window);
        window.show();
        ASSERT_TRUE(korvane::test::waitUntil([&] { return window.windowHandle() != nullptr; }));
        const WId before = window.winId();
        auto* view = new korvane::host::MpvVideoView(&window);
        view->resize(window.size());
        view->show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        if (prepared)
            EXPECT_EQ(window.winId(), before) << "the window was replaced";
        else
            EXPECT_NE(window.winId(), before) << "Qt no longer replaces the window";
    }
}

}  // namespace
