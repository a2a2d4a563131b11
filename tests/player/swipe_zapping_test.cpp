// Zapping between neighbours: the thresholds and the flick as tables, the neighbour search
// through the programme list (wrapping, skipped channels and recordings), the preview cards,
// and a real switch to the next channel against the simulated tuner.

#include "../playback/playback_fixture.h"

#include "app/assets.h"
#include "player/swipe_zapping.h"
#include "player/video_player_screen.h"
#include "tuner/live_thumbnail.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Pure arithmetic on sizes and speeds, so it needs no fixture, tuner or event loop. The later
// tests rely on these numbers when they choose how far to drag.
TEST(Zapping, CardWidthThresholdAndFlick) {
    // The card is half as wide as a 16:9 picture of the screen's height: 720 gives 640 and 400
    // gives about 355.6. A height of 3000 would give about 2667, which the upper limit holds at
    // 720.
    EXPECT_DOUBLE_EQ(zapping::cardWidth({1280, 720}), 640);
    EXPECT_DOUBLE_EQ(zapping::cardWidth({1280, 400}), 400 * 16.0 / 9 / 2);
    EXPECT_DOUBLE_EQ(zapping::cardWidth({4000, 3000}), 720);
    const QSizeF screen(1280, 720);
    const double card = zapping::cardWidth(screen);
    // The cases below bracket this limit without fixing it exactly: on the 640 px card, 384 px is
    // too short and 448 px is enough.
    const double threshold = zapping::dragThreshold(screen);
    struct Case {
        const char* what;
        double offset;
        double vx;
        bool confirmed;
        bool toNext;
    };
    // Negative offsets and speeds point left, towards the next item. A flick overrules the drag in
    // both answers: at offset 10 and -2100 px/s the swipe is confirmed and goes to the next item,
    // although the finger lies right of the start. The limit is exclusive, so exactly 2000 px/s
    // leaves the 10 px drag unconfirmed.
    const Case cases[] = {
        {"0.6 of the card, slow", -0.6 * card, 0, false, true},
        {"0.7 of the card, slow", -0.7 * card, 0, true, true},
        {"0.7 to the right", 0.7 * card, 0, true, false},
        {"a 2100 px/s flick left, offset right", 10, -2100, true, true},
        {"a 2100 px/s flick right, offset left", -10, 2100, true, false},
        {"2000 px/s is no flick", -10, -2000, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zapping::isSwipeConfirmed(c.offset, threshold, c.vx), c.confirmed) << c.what;
        EXPECT_EQ(zapping::isSwipeToNext(c.offset, c.vx), c.toNext) << c.what;
    }
    // An unconfirmed swipe goes back to 0. A confirmed one travels 976 px on this screen, left for
    // the next item and right for the previous one.
    EXPECT_DOUBLE_EQ(zapping::settleTarget(false, true, screen), 0);
    EXPECT_DOUBLE_EQ(zapping::settleTarget(true, true, screen), -(640 + 16 + 320));
    EXPECT_DOUBLE_EQ(zapping::settleTarget(true, false, screen), 640 + 16 + 320);
}

class ZappingTest : public PlaybackFixture {
  protected:
    // With both defaults at 0 the channel can be played from anywhere. A nonzero prohibit bars it
    // from outside only, a nonzero refer bars it everywhere.
    QVariantMap live(const QString& key, int prohibit = 0, int refer = 0) const {
        QVariantMap m = channel(key, prohibit);
        m.insert("epg_base", QVariantMap{{"referServiceId", refer}});
        m.insert("title", "番組 " + key);
        m.insert("channel_name", "チャンネル " + key);
        return m;
    }
    // Reduces the found item to its key. An empty map from the search becomes an empty string,
    // which the tests read as "no neighbour".
    QString next(const QList<QVariantMap>& list, const QString& key, bool toNext, bool isLive,
                 bool outside = false) {
        return getNextOrPreviousItem(list, key, toNext, isLive, outside).value("key").toString();
    }
    // One flat colour in a lossless format, so a pixel read back after decoding can be compared
    // exactly.
    static QByteArray png(QColor colour) {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(ZappingTest, TheNeighbourSearchWrapsAndSkipsWhatCannotPlay) {
    // Going forwards from a, the search meets b (barred from outside), then c (shared service),
    // then d. The expected key therefore shows which of them was passed over.
    const QList<QVariantMap> channels = {live("a"), live("b", 1), live("c", 0, 0x400), live("d")};
    EXPECT_EQ(next(channels, "d", true, true), "a");        // wraps forwards
    EXPECT_EQ(next(channels, "a", false, true), "d");       // and backwards
    EXPECT_EQ(next(channels, "a", true, true), "b");        // on the LAN b may be viewed
    EXPECT_EQ(next(channels, "a", true, true, true), "d");  // from outside it is skipped
    EXPECT_EQ(next(channels, "b", true, true), "d");        // a shared service never
    EXPECT_EQ(next(channels, "zz", true, true), "");        // the key is not listed
    EXPECT_EQ(next({live("a")}, "a", true, true), "a");     // one item is its own neighbour
    const QList<QVariantMap> recs = {recording(1), recording(2, "rec", std::nullopt, 0x4),
                                     recording(3)};
    EXPECT_EQ(next(recs, "1", true, false), "3");
    EXPECT_EQ(next(recs, "3", false, false), "1");
    // Unlike the lone channel above, this sole recording does not qualify. Coming round to the
    // start is no exemption: the starting item has to be playable to be returned.
    EXPECT_EQ(next({recording(2, "rec", std::nullopt, 0x4)}, "2", true, false), "");
}

TEST_F(ZappingTest, OneItemIgnoresDragsAndNoNeighbourSpringsBack) {
    playLive({live("tr1")}, "tr1");
    makeSession();
    session->setProgramList({live("tr1")});
    SwipeZapper z(*scope, *session);
    // The zapper asks this callback for its size, so the drag logic runs here without any widget.
    z.screenSize = [] { return QSizeF(1280, 720); };
    // On a 1280x720 screen 500 px would be enough to confirm, so the offset staying at 0 shows
    // that the drag itself is refused when the list has one item.
    z.onSwipeDragUpdate(-500);
    EXPECT_EQ(z.offset(), 0);
    // Two items, none of which qualifies from outside: the swipe confirms but springs back.
    scope->read(outsideConnectProvider).set(true);
    session->setProgramList({live("tr1", 1), live("tr2", 1)});
    z.onSwipeDragUpdate(-500);
    EXPECT_EQ(z.offset(), -500);
    z.updateNeighbour();
    EXPECT_FALSE(z.nextCard());
    EXPECT_FALSE(z.previousCard());
    // With no speed the distance has to confirm alone: 500 px is above the 448 px that the table
    // test accepts.
    z.onSwipeDragEnd(0);
    EXPECT_TRUE(z.isSettling());
    z.onSwipeDragUpdate(-50);  // refused while it settles
    ASSERT_TRUE(waitUntil([&] { return !z.isSettling(); }));
    ASSERT_TRUE(waitUntil([&] { return z.offset() == 0; }));
    // Springing back must leave the tuner alone: the whole gesture ends without one live request.
    EXPECT_TRUE(sim.requestsTo("/live/").isEmpty());
}

TEST_F(ZappingTest, CardsShowAFreshLivePictureElseTheLogo) {
    QVariantMap a = live("a");
    QVariantMap b = live("b");
    // The cache is looked up by this pair of ids, so b needs the same two values that put() builds
    // its key from.
    b.insert("ts_id", 32736);
    b.insert("service_id", 1024);
    auto& cache = scope->read(liveThumbnailCacheProvider);
    // Replaces the whole cache with one picture of the given age. Calls with 179 and 181 seconds
    // sit on either side of the age at which a picture stops being used.
    auto put = [&](qint64 ageSeconds) {
        cache.set({{liveThumbnailKey(32736, 1024),
                    {png(Qt::red), QDateTime::currentDateTimeUtc().addSecs(-ageSeconds)}}});
    };
    put(179);
    auto card = createNeighbour(*scope, {a, b}, "a", true, true);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->coverBox);
    EXPECT_EQ(card->picture.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(card->title, "番組 b");
    EXPECT_EQ(card->subtitle, "チャンネル b");
    put(181);
    card = createNeighbour(*scope, {a, b}, "a", true, true);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->coverBox);  // the default logo, at its own size
    EXPECT_FALSE(card->picture.isNull());
    QImage logoDefault(assetPath("images/logo_default.png"));
    EXPECT_EQ(card->picture.size(), logoDefault.size());
    // A broken logo text falls back to the default too; no neighbour gives no card.
    b.insert("logo_image_base64", "not base64 at all");
    EXPECT_EQ(createNeighbour(*scope, {a, b}, "a", true, true)->picture.size(), logoDefault.size());
    EXPECT_FALSE(createNeighbour(*scope, {a}, "zz", true, true));
    // The dimmed card as it is drawn.
    put(10);
    // The card holds the picture chosen when it was created, so it has to be built again after the
    // cache changes.
    card = createNeighbour(*scope, {a, b}, "a", true, true);
    const QImage dimmed = dimmedThumbnail(*card, QSize(320, 180));
    // Full red is 255, and 35 % of it is about 89. The bounds of 70 and 100 leave room for
    // rounding and scaling.
    EXPECT_LT(dimmed.pixelColor(160, 90).red(), 100);  // 35 % of the red shows through
    EXPECT_GT(dimmed.pixelColor(160, 90).red(), 70);
    dimmed.save(outputDir() + "/zapping_card_live.png");
}

TEST_F(ZappingTest, ARecordingsCardHasItsStartAndChannel) {
    QVariantMap r1 = recording(1);
    QVariantMap r2 = recording(2);
    r2.insert("title", "ドラマ");
    r2.insert("channel_name", "みなと総合");
    // Given in UTC so that the card has to convert it: 10:00 plus nine hours is 19:00 on the same
    // day.
    r2.insert("start_time", QDateTime(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC));
    const auto card = createNeighbour(*scope, {r1, r2}, "1", true, false);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->subtitle, "12/21 19:00  みなと総合");  // Japan time, whatever the machine's
    EXPECT_FALSE(card->picture.isNull());                  // the default thumbnail
}

TEST_F(ZappingTest, AConfirmedSwipeTunesTheNextChannelOnce) {
    // Three channels keep the two directions apart: from tr1 the next is tr2, while the previous
    // wraps round to tr3.
    const QList<QVariantMap> list = {live("tr1"), live("tr2"), live("tr3")};
    playLive(list, "tr1");
    QWidget window;
    window.resize(1280, 720);
    auto* screen = new VideoPlayerScreen(*scope, {}, {false, false, &registry}, &window);
    screen->setGeometry(window.rect());
    int frames = 0;
    QObject::connect(&screen->session(), &PlaybackSession::firstFrame, &window, [&] { ++frames; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }, 20s));
    SwipeZapper& z = screen->zapper();
    ASSERT_TRUE(waitUntil([&] { return z.nextCard().has_value(); }));
    EXPECT_EQ(z.nextCard()->key, "tr2");
    EXPECT_EQ(z.previousCard()->key, "tr3");
    // Taken before the switch, because afterwards the session hands out the new channel's
    // controller and the old one's disposal could not be checked through it.
    const auto old = screen->session().controller();
    QSignalSpy switched(&z, &SwipeZapper::switched);
    QSignalSpy leaving(&z, &SwipeZapper::aboutToSwitch);
    // Updates are steps that add up: -300 and -200 make -500, which confirms. The last step alone,
    // 200 px, would be too short.
    z.onSwipeDragUpdate(-300);
    z.onSwipeDragUpdate(-200);
    z.onSwipeDragEnd(0);
    // The switch starts at the release, while the cards still settle.
    EXPECT_TRUE(z.isSettling());
    EXPECT_EQ(leaving.size(), 1);
    // A spy's wait() only notices signals that arrive after it is called, so a switch that has
    // already happened must be looked for first.
    ASSERT_TRUE(switched.size() > 0 || switched.wait(5000));
    EXPECT_EQ(switched.at(0).at(0).toString(), "tr2");
    screen->grab().save(outputDir() + "/zapping_switched.png");
    ASSERT_TRUE(waitUntil([&] { return !z.isSettling(); }));
    EXPECT_EQ(z.offset(), 0);
    screen->grab().save(outputDir() + "/zapping_settled.png");
    EXPECT_EQ(scope->read(videoInfoProvider).value().liveId, "tr2");
    // The count stood at one or more from tr1, and a further first frame shows that tr2 really
    // plays.
    ASSERT_TRUE(waitUntil([&] { return frames > 1; }, 20s));
    EXPECT_TRUE(old->isDisposed());
    // A surplus request cannot be waited for, so the test gives it time to reach the simulator
    // before counting.
    QTest::qWait(300);
    EXPECT_EQ(sim.requestsTo("/live/tr2").size(), 1);  // the info watcher starts no second tune
    EXPECT_EQ(z.nextCard()->key, "tr3");
    // Deleted by hand while the frame counter and the spies still exist. Left to the window, the
    // screen would outlive them, as they were declared later and go first.
    delete screen;
}

}  // namespace
