// Seeking, navigation files and the cloud flow against the simulated tuner and web services,
// through the real local HLS proxy and real libmpv players (no picture, no sound).

#include "playback_fixture.h"

#include "connection/connection_providers.h"
#include "core/app_config.h"
#include "playback/cloud_object_store.h"
#include "playback/video_info_state.h"
#include "vendor/vendor_http.h"
#include "vendor_sim.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTimeZone>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

class SeekStreamTest : public PlaybackFixture {
  protected:
    host::VideoPlayerController* player() const {
        return session && session->controller() ? session->controller().get() : nullptr;
    }
    bool playingPast(qint64 ms) const {
        return player() && player()->value().isPlaying && player()->value().positionMs > ms;
    }
    // A recording of `segments` 2 s segments with its own navigation files.
    QVariantMap navigationRecording(qint64 key, int segments, const QByteArray& chapters,
                                    const QByteArray& highlights, const QByteArray& thumbs = {}) {
        sim::TunerHttpSim::Recording rec;
        rec.segments = segments;
        rec.chapterVtt = chapters;
        rec.highlightVtt = highlights;
        rec.thumbnailsVtt = thumbs;
        sim.setRecording(key, rec);
        QVariantMap item = recording(key);
        item.insert("start_time", QDateTime(QDate(2026, 1, 1), QTime(20, 0), QTimeZone::utc()));
        item.insert("end_time", QDateTime(QDate(2026, 1, 1), QTime(20, 30), QTimeZone::utc()));
        return item;
    }
};

TEST_F(SeekStreamTest, APausedLiveStreamKeepsItsPlaceWhileItsWindowGrows) {
    playLive({channel("tr1")}, "tr1");
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return firstFrames > 0; }, 20s));
    PlayerSeek& seek = session->seek();
    EXPECT_TRUE(seek.isPolling());
    ASSERT_TRUE(waitUntil([&] { return seek.seekEndMs() > seek.seekStartMs(); }, 10s));

    (void)player()->pause();
    spin(600ms);
    const qint64 end = seek.seekEndMs(), pos = seek.seekPosMs();
    const auto masters = sim.requestsTo("/static/default_live/master.m3u8").size();
    spin(5s);
    // The poll moved the window on while the player stood still.
    EXPECT_GE(seek.seekEndMs() - end, 3000);
    EXPECT_NEAR(static_cast<double>(seek.seekPosMs()), static_cast<double>(pos), 100.0);
    EXPECT_LT(seek.state().value().liveRealSliderMs, seek.liveWindowMs() - 3000);

    // Resuming natively goes on from there without reopening the stream.
    (void)session->playNoRestartIfLive(true);
    ASSERT_TRUE(waitUntil([&] { return playingPast(pos + 500); }, 10s));
    spin(2s);
    EXPECT_EQ(sim.requestsTo("/static/default_live/master.m3u8").size(), masters);
}

// libmpv's restart after the seek clears the pending value: the test's clock stands still, so
// neither the position rule nor the 8 s cap can.
TEST_F(SeekStreamTest, APlayingRecordingsPendingValueClearsWhenLibmpvHasLanded) {
    sim::TunerHttpSim::Recording rec;
    rec.segments = 30;
    sim.setRecording(1004, rec);
    const QVariantMap item = recording(1004);
    playRecording({item}, item, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return playingPast(1000); }, 20s));
    PlayerSeek& seek = session->seek();
    seek.setClockForTests([] { return qint64(1'000'000); });
    QSignalSpy cleared(&seek, &PlayerSeek::pendingCleared);
    seek.seekVodFromUi(40.0);
    ASSERT_TRUE(seek.vodPendingSec());
    ASSERT_TRUE(waitUntil([&] { return !seek.vodPendingSec(); }, 20s));
    EXPECT_EQ(cleared.count(), 1);
    // What the bar shows then is where playback went on from the target.
    EXPECT_NEAR(seek.state().value().vodDisplayedSec, 40.0, 1.5);
    EXPECT_TRUE(player()->value().isPlaying);
}

// Within one round of the simulated media (60 s): libmpv's seeks across the repeated rounds of
// a longer simulated recording sometimes end at its end, so the highlights lie in the first
// minute.
TEST_F(SeekStreamTest, HighlightPlaybackPlaysOnlyTheHighlightsAndStopsAtTheEnd) {
    const QVariantMap rec = navigationRecording(
        1003, 30, {},
        "WEBVTT\n\n00:00:10.000 --> 00:00:20.000\n最初\n\n00:00:40.000 --> 00:00:50.000\n次\n");
    playRecording({rec}, rec, false);
    scope->read(videoInfoProvider).update([](VideoInfoState s) {
        s.isHighlightPlayback = true;
        return s;
    });
    makeSession();
    (void)session->startNewPlayback();
    // Playback starts at the first highlight, not at the recording's start.
    ASSERT_TRUE(waitUntil([&] { return playingPast(10000); }, 20s));
    EXPECT_LT(player()->value().positionMs, 15000);

    // Played faster than real time: at the end of the first highlight playback jumps over the
    // gap to the second.
    (void)player()->setPlaybackSpeed(4.0);
    ASSERT_TRUE(waitUntil([&] { return playingPast(40000); }, 30s)) << player()->value().positionMs;
    EXPECT_LT(player()->value().positionMs, 46000);
    EXPECT_EQ(session->navigation().state().value().highlightCueIndex, 1);

    // And it stops at the end of the last one.
    ASSERT_TRUE(waitUntil(
        [&] { return !player()->value().isPlaying && player()->value().positionMs >= 49000; }, 20s))
        << player()->value().positionMs;
    spin(1s);
    EXPECT_FALSE(player()->value().isPlaying);
    EXPECT_NEAR(static_cast<double>(player()->value().positionMs), 50000.0, 1500.0);
}

TEST_F(SeekStreamTest, ChaptersMarksAndThumbnailsComeFromTheRecordingsFolder) {
    const QVariantMap rec = navigationRecording(
        1004, 90,
        "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nA\n\n00:00:30.000 --> 00:00:31.000\nB\n\n"
        "00:01:00.000 --> 00:01:01.000\nC\n",
        {},
        "WEBVTT\n\n00:00:00.000 --> 00:00:10.000\nthumb_001.jpg\n\n"
        "00:00:30.000 --> 00:00:40.000\n../x\n\n"
        "00:01:00.000 --> 00:01:10.000\nmissing.jpg\n");
    playRecording({rec}, rec, false);
    makeSession();
    (void)session->startNewPlayback();
    PlayerNavigation& nav = session->navigation();
    QSignalSpy loaded(&nav, &PlayerNavigation::loaded);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0 && firstFrames > 0; }, 20s));
    ASSERT_TRUE(nav.state().value().chapters);
    EXPECT_EQ(nav.state().value().chapters->size(), 3);
    EXPECT_EQ(nav.state().value().chapters->last().endMs, 30 * 60 * 1000);  // the programme
    EXPECT_EQ(nav.state().value().chapterThumbnails,
              (QStringList{"thumb_001.jpg", "../x", "missing.jpg"}));
    EXPECT_EQ(nav.chapterStartPositions(), (QList<double>{30.0 / 180, 60.0 / 180}));
    EXPECT_TRUE(nav.state().value().highlights &&
                nav.state().value().highlights->isEmpty() == false);

    auto image = nav.fetchChapterThumbnail(0);
    ASSERT_TRUE(waitUntil([&] { return image.isFinished(); }));
    ASSERT_TRUE(image.value());
    EXPECT_TRUE(image.value()->startsWith("\xFF\xD8"));  // a JPEG
    // "../x" is not a file name: nothing is asked for it.
    auto unsafe = nav.fetchChapterThumbnail(1);
    ASSERT_TRUE(waitUntil([&] { return unsafe.isFinished(); }));
    EXPECT_FALSE(unsafe.value());
    // A thumbnail that fails gives none and is not fetched again.
    for (int i = 0; i < 2; ++i) {
        auto missing = nav.fetchChapterThumbnail(2);
        ASSERT_TRUE(waitUntil([&] { return missing.isFinished(); }));
        EXPECT_FALSE(missing.value());
    }
    EXPECT_EQ(nav.thumbnailDownloads(), 2);
    EXPECT_EQ(sim.requestsTo("/rec/1004/thumbnails/missing.jpg").size(), 1);
    for (const auto& r : sim.requestsTo("/rec/"))
        EXPECT_FALSE(r.path.contains("..")) << r.path.toStdString();
}

// A cloud recording kept in the simulated object store, through the tuner's cloud session.
class CloudStreamTest : public SeekStreamTest {
  protected:
    void SetUp() override {
        SeekStreamTest::SetUp();
        vendorSim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        QString error;
        ASSERT_TRUE(vendorSim->start("127.0.0.1", 0, 0, &error)) << error.toStdString();
        // The object store by its name, as a real one is: numeric tuner addresses are
        // rewritten to the connected tuner, names never.
        container = vendorSim->settings()
                        .value("cloud/recording_container_url")
                        .toString()
                        .replace("127.0.0.1", "localhost");
        const QString path = freshDir("config") + "/config.ini";
        {
            QSettings ini(path, QSettings::IniFormat);
            const QJsonObject all = vendorSim->settings();
            for (auto it = all.begin(); it != all.end(); ++it)
                ini.setValue(it.key(), it.value().toString());
            ini.setValue("cloud/recording_container_url", container);
        }
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
        vendor::resetHttpForTests();
        auto upstreams = proxy.allowedUpstreams();
        upstreams.append({"localhost", vendorSim->port()});
        proxy.setAllowedUpstreams(upstreams);
        QObject::connect(&proxy, &host::HlsProxyServer::downloadFlowDelta, &videoInfo,
                         [this](qint64 size) {
                             reported += size;
                             videoInfo.invokeMethod("notifyDownloadFlowDelta", {{"size", size}});
                         });
        scope->read(playbackHostProvider)
            .set({&device, &channels, &channels, &streamState, &videoInfo});
        scope->read(pairingListProvider)
            .set({{"me", AppPreferences::instance().getOrCreateId(),
                   QDateTime::currentDateTimeUtc().addDays(30)}});
        scope->read(dovCloudUserIdProvider).set(QString("dov_sim_free"));
    }
    void TearDown() override {
        session.reset();
        vendorSim.reset();
        qunsetenv("KORVANE_CONFIG");
        AppConfig::instance().reload();
        SeekStreamTest::TearDown();
    }
    QVariantMap cloudRecording() const {
        QVariantMap m = recording(7001, "cloudrec");
        m.insert("target_uri", container + "/cloudrec/7001/index.m3u8");
        m.insert("start_time", QDateTime(QDate(2026, 1, 1), QTime(20, 0), QTimeZone::utc()));
        m.insert("end_time", QDateTime(QDate(2026, 1, 1), QTime(20, 1), QTimeZone::utc()));
        return m;
    }
    int get(const QString& address) {
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(address)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    qint64 used() const {
        return vendorSim->scenario().cloudAccount.accounts.value("dov_sim_free").downloadUsed;
    }

    std::unique_ptr<vendorsim::VendorSim> vendorSim;
    host::VideoInfoMethods videoInfo;
    QString container;
    qint64 reported = 0;
};

TEST_F(CloudStreamTest, EveryByteTheProxyForwardsIsBookedToTheAccount) {
    const qint64 before = used();
    const QVariantMap rec = cloudRecording();
    playRecording({rec}, rec, false);
    makeSession();
    (void)session->startNewPlayback();
    ASSERT_TRUE(waitUntil([&] { return playingPast(1000); }, 30s));
    EXPECT_EQ(sim.requestsTo("/content/cloud_rec.000").size(), 1);
    // The navigation files came from the object store through temporary URLs.
    ASSERT_TRUE(
        waitUntil([&] { return session->navigation().state().value().chapters.has_value(); }, 10s));
    EXPECT_EQ(session->navigation().state().value().chapters->size(), 3);
    session.reset();  // the player goes: its transfers end and are reported
    ASSERT_TRUE(waitUntil([&] { return reported > 0 && used() - before == reported; }, 10s))
        << reported << " reported, " << used() - before << " booked";
    spin(500ms);
    EXPECT_EQ(used() - before, reported);
}

TEST_F(CloudStreamTest, AnAccountWithoutVolumeLeftPausesPlaybackOnce) {
    // 512 KiB left this month: enough to start, used up by the first segments.
    auto& account = vendorSim->scenario().cloudAccount.accounts["dov_sim_free"];
    account.downloadTotal = account.downloadUsed + 512 * 1024;
    const QVariantMap rec = cloudRecording();
    playRecording({rec}, rec, false);
    makeSession();
    (void)session->startNewPlayback();
    // A re-check after a report answers that no volume is left.
    ASSERT_TRUE(waitUntil([&] { return hasNotice(0x90000000); }, 30s));
    // Also when it ran out while the player was still opening, the player stays paused.
    ASSERT_TRUE(waitUntil([&] { return player() && player()->value().isInitialized; }, 20s));
    spin(500ms);
    EXPECT_FALSE(player()->value().isPlaying);
    spin(1s);
    EXPECT_EQ(noticeCount(0x90000000), 1);
    EXPECT_FALSE(scope->read(dovCloudDownloadFlowProvider).value());
}

TEST_F(CloudStreamTest, SignedAddressesAreAcceptedUntilTheyExpire) {
    const QString chapters = container + "/cloudrec/7001/navigation/auto_chapter.vtt";
    const QString address = generateConoHaTempUri(chapters);
    ASSERT_NE(address, chapters);
    EXPECT_EQ(get(address), 200);
    EXPECT_EQ(get(chapters), 401);
    // Another object with this signature is refused too.
    EXPECT_EQ(get(QString(address).replace("auto_chapter", "highlight")), 401);
    vendorSim->setClockOffsetSeconds(86400 + 5);
    EXPECT_EQ(get(address), 401);
    // An address off the list is left as it is.
    const QString other = QString(chapters).replace("localhost", "127.0.0.1");
    EXPECT_EQ(generateConoHaTempUri(other), other);
}

}  // namespace
