// SubtitleEngine over the real caption library (and a scripted one for frames the real one
// never makes): the queue, its pacing and catch-up, resets, disposal and sounds.

#include "host/captions/subtitle_engine.h"
#include "caption_data.h"
#include "caption_test_support.h"
#include "core/logger.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::host;
using korvane::sim::captions::statementPes;
using korvane::sim::captions::StatementText;

namespace {

// The function-local static keeps one library object for the whole process, so the tests that use
// the real library share it, and the last engine to let go does not destroy it.
std::shared_ptr<VosketaLibrary> realLibrary() {
    static auto lib = std::make_shared<VosketaLibrary>(QStringLiteral(KORVANE_VOSKETA_PATH));
    return lib;
}

// The time that counts is the one handed to feedPes beside the packet. The packet itself is built
// with 0 every time, yet a sound fed at 30 is reported with pts=30.
QByteArray statement(const QString& text, bool textSuper = false) {
    return statementPes(textSuper, 0,
                        StatementText().clearScreen().position(8, 4).text(text).bytes(), 0);
}

// One notification: the scheduler's time when it came, and the frame's gen, or -1 when the
// notifier held no frame.
struct Shown {
    qint64 at;
    qint64 gen;
};

// The scheduler is declared before the engine, so it is built first and destroyed last: the engine
// gets a pointer to it and must not outlive it. The listener writes through `this`, so a Rig has
// to stay where it was built.
struct Rig {
    test::ManualScheduler scheduler;
    SubtitleEngine engine{QStringLiteral(KORVANE_TEST_CAPTION_FONT), 2, realLibrary(), &scheduler};
    std::vector<Shown> shown;
    QObject context;
    Rig() {
        engine.frameNotifier().listen(&context, [this](const std::optional<CaptionFrame>& f) {
            shown.push_back({scheduler.now, f ? f->gen : -1});
        });
    }
    // A statement due at `pts` on the media clock, fed ahead of time.
    void queue(qint64 pts) { engine.feedPes(statement(QString::number(pts)), pts); }
    // Takes one statement the whole way. It is fed before the clock reaches it, and runAll is
    // needed because the frame is shown from scheduled work, not inside advanceClock.
    void showAt(qint64 pts) {
        queue(pts);
        engine.advanceClock(pts);
        scheduler.runAll();
    }
};

}  // namespace

TEST(SubtitleEngine, TwelveFramesInOneAdvanceShowOnlyTheNewest) {
    Rig r;
    // The statements are due at 100, 200 and so on up to 1200, so the single jump to 1200 makes
    // all twelve due at once.
    for (int i = 1; i <= 12; ++i) r.queue(i * 100);
    r.engine.advanceClock(1200);
    // Read before the scheduler runs, while the backlog still stands: the bound has to hold at
    // that moment too, not just after the work is done.
    EXPECT_LE(r.engine.pendingCount(), SubtitleEngine::kMaxQueued);
    r.scheduler.runAll();
    ASSERT_EQ(r.shown.size(), 1u);
    ASSERT_TRUE(r.engine.frameNotifier().value());
    EXPECT_GT(r.engine.frameNotifier().value()->image.width(), 0);
    // Nothing was shown before this frame, so there is no distance to pace and no wait is asked
    // for.
    EXPECT_TRUE(r.scheduler.waits.empty());
}

TEST(SubtitleEngine, FramesArePacedByTheirPtsUpToTwoSeconds) {
    // After the pts-1000 frame was shown (and one UI frame, 16 ms, has passed), two frames
    // are queued together: the first waits out the rest of its pts distance (at most 2 s;
    // 50 ms or less is no wait), the second follows on the next UI frame.
    struct Case {
        qint64 first, second;
        int wait;        // the pacing wait asked for (0: none)
        qint64 firstAt;  // when the first is shown, after the pts-1000 frame
    };
    // 1400 lies 400 ms after 1000; 16 have passed, so the wait is 384 and the frame shows at 400.
    // 9000 lies 8000 ms after, which is cut to a wait of 2000, shown at 2016. 1030 lies 30 ms
    // after, within the 50, so it shows on the next UI frame, at 16.
    for (const Case& c :
         {Case{1400, 1800, 384, 400}, Case{9000, 9100, 2000, 2016}, Case{1030, 1060, 0, 16}}) {
        Rig r;
        r.showAt(1000);
        ASSERT_EQ(r.shown.size(), 1u);
        const qint64 shownAt = r.shown[0].at;
        // Forgets what the pts-1000 frame recorded, so that the comparison below sees the waits of
        // the two queued frames alone.
        r.scheduler.waits.clear();
        r.queue(c.first);
        r.queue(c.second);
        r.engine.advanceClock(c.second);
        r.scheduler.runAll();
        // Three are the pts-1000 frame and both queued ones: with two waiting, neither is skipped
        // to catch up.
        ASSERT_EQ(r.shown.size(), 3u) << c.first;
        if (c.wait == 0) {
            EXPECT_TRUE(r.scheduler.waits.empty()) << c.first;
        } else {
            // One entry, although 1800 lies 400 ms after 1400: the second frame asks for no pacing
            // wait of its own.
            EXPECT_EQ(r.scheduler.waits, std::vector<int>{c.wait}) << c.first;
        }
        EXPECT_EQ(r.shown[1].at - shownAt, c.firstAt) << c.first;
        EXPECT_EQ(r.shown[2].at - r.shown[1].at, 16) << c.first;
        EXPECT_LT(r.shown[1].gen, r.shown[2].gen);
    }
}

TEST(SubtitleEngine, AFrameDecodingAcrossAResetIsDiscarded) {
    Rig r;
    r.queue(500);
    r.engine.advanceClock(500);
    // The clock has already made the frame due, but its work has not run yet. The reset falls in
    // between, so the result that runAll brings belongs to the time before it.
    r.engine.reset();
    r.scheduler.runAll();
    EXPECT_TRUE(r.shown.empty());
    EXPECT_FALSE(r.engine.frameNotifier().value());
    // The engine stays usable after a reset, and the count of one shows that the discarded frame
    // does not turn up late.
    r.showAt(700);
    EXPECT_EQ(r.shown.size(), 1u);
}

TEST(SubtitleEngine, DisposeTwiceIsHarmlessAndLaterCallsFail) {
    Rig r;
    r.showAt(100);
    r.engine.dispose();
    r.engine.dispose();
    EXPECT_FALSE(r.engine.frameNotifier().value());
    try {
        r.engine.advanceClock(200);
        // FAIL returns from the test and throws nothing, so the catch below sees just the engine's
        // own error.
        FAIL() << "no error";
    } catch (const SubtitleEngineError& e) {
        EXPECT_STREQ(e.what(), "SubtitleEngine has been disposed");
    }
    EXPECT_THROW(r.engine.feedPes(statement(QStringLiteral("x")), 1), SubtitleEngineError);
}

TEST(SubtitleEngine, SoundsReachListenersAndAreDroppedWithoutThem) {
    Rig r;
    const QByteArray withSound = statementPes(true, 0, StatementText().sound(5).bytes(), 0);
    r.engine.feedPes(withSound, 10);
    r.engine.advanceClock(10);  // nobody listens: taken out and lost
    std::vector<InternalSoundEvent> heard;
    QObject::connect(&r.engine, &SubtitleEngine::internalSound, &r.context,
                     [&](const InternalSoundEvent& e) { heard.push_back(e); });
    // A second advance with a listener in place: the sound taken out at 10 was not kept for
    // whoever connects later.
    r.engine.advanceClock(20);
    EXPECT_TRUE(heard.empty());
    r.engine.feedPes(withSound, 30);
    r.engine.advanceClock(30);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, InternalSoundKind::textsuper);
    EXPECT_EQ(heard[0].soundId, 5);
    // The gen is put in from the event itself, since its number is the library's choice; the other
    // fields are fixed by the test.
    EXPECT_EQ(heard[0].toString(),
              QStringLiteral(
                  "InternalSoundEvent(kind=InternalSoundKind.textsuper, soundId=5, pts=30, gen=%1)")
                  .arg(heard[0].gen));
}

TEST(SubtitleEngine, EmptyPacketsNeverReachTheLibrary) {
    Rig r;
    r.engine.feedPes(QByteArray(), 10);
    r.engine.feedMessageData(QByteArray(), 10);
    r.engine.advanceClock(10);
    EXPECT_EQ(r.engine.pendingCount(), 0);
}

TEST(SubtitleEngine, AFrameOutsideItsPlaneIsDroppedBeforeItIsCopied) {
    auto lib = std::make_shared<VosketaLibrary>(QStringLiteral(KORVANE_FAKE_VOSKETA_PATH));
    using QueueFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         uint64_t, uint64_t);
    // A symbol's name carries no types, so QueueFn has to repeat the fake function's parameter
    // list by hand and must change along with it.
    auto queue = lib->fn<QueueFn>("fake_vosketa_queue");
    test::ManualScheduler scheduler;
    SubtitleEngine engine(QStringLiteral("unused.ttf"), 2, lib, &scheduler);
    struct Bad {
        int w, h, stride, x, y, pw, ph;
    };
    // One fault a row: 1900 + 100 passes 1920; a stride of 399 is under 100 * 4; 1075 + 10 passes
    // 1080; x is negative; the width is zero; the plane is 4000 wide; and a stride of 2^30 over 10
    // rows comes to more bytes than 32 bits can count.
    const Bad bad[] = {{100, 10, 400, 1900, 0, 1920, 1080}, {100, 10, 399, 0, 0, 1920, 1080},
                       {100, 10, 400, 0, 1075, 1920, 1080}, {100, 10, 400, -1, 0, 1920, 1080},
                       {0, 10, 400, 0, 0, 1920, 1080},      {100, 10, 400, 0, 0, 4000, 1080},
                       {100, 10, 1 << 30, 0, 0, 1920, 1080}};
    uint64_t gen = 1;
    for (const Bad& b : bad) queue(1, b.w, b.h, b.stride, b.x, b.y, b.pw, b.ph, gen++, 0);
    engine.advanceClock(1);
    EXPECT_EQ(engine.rejectedFrames(), static_cast<int>(std::size(bad)));
    EXPECT_EQ(engine.pendingCount(), 0);
    // A clear first, with nothing shown, tells nobody; a good frame after it is shown.
    int notified = 0;
    QObject ctx;
    engine.frameNotifier().listen(&ctx, [&](const auto&) { ++notified; });
    // A first argument of 2 queues a clear, and 1 queues a picture.
    queue(2, 0, 0, 0, 0, 0, 0, 0, gen++, 0);
    engine.advanceClock(2);
    scheduler.runAll();
    EXPECT_EQ(notified, 0);
    // The stride is exactly 100 * 4, the smallest that holds a row, and it is accepted.
    queue(1, 100, 10, 400, 10, 10, 1920, 1080, gen++, 0);
    engine.advanceClock(3);
    scheduler.runAll();
    EXPECT_EQ(notified, 1);
}

TEST(SubtitleEngine, AMissingLibraryOrSymbolIsAnErrorOfItsOwn) {
    // Built outside the try: a name that cannot be loaded has to surface when the engine is made,
    // not when the library object is.
    auto missing = std::make_shared<VosketaLibrary>(QStringLiteral("libnot-there-vosketa.so"));
    try {
        SubtitleEngine e(QStringLiteral("font.ttf"), 2, missing);
        FAIL() << "no error";
    } catch (const SubtitleEngineError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Failed to load dynamic library")));
    }
    EXPECT_THROW(realLibrary()->fn<void()>("sub_engine_not_a_symbol"), SubtitleEngineError);
    try {
        SubtitleEngine e(QStringLiteral("/no/such/font.ttf"), 2, realLibrary());
        FAIL() << "no error";
    } catch (const SubtitleEngineError& e) {
        EXPECT_STREQ(
            e.what(),
            "sub_engine_create failed (font: /no/such/font.ttf, plane: 1920x1080, scale: 2)");
    }
}

TEST(CaptionFrame, DestRectScalesEachAxisOfThePlane) {
    // The plane is halved on both axes: (960, 540) moves to (480, 270), and 192x108 shrinks to
    // 96x54, which puts the far corner at (576, 324).
    CaptionFrame f{QImage(192, 108, QImage::Format_RGBA8888), 960, 540, 1920, 1080, 1};
    EXPECT_EQ(f.destRect(QSizeF(960, 540)), QRectF(QPointF(480, 270), QPointF(576, 324)));
    // With no plane width there is nothing to divide by, so the frame fills the whole box.
    f.planeWidth = 0;
    EXPECT_EQ(f.destRect(QSizeF(960, 540)), QRectF(0, 0, 960, 540));
}
