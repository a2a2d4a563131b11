// The live ranking's rules: rows from the vendor's entries, the branch reduction, the trend
// classes and the live words' freshness.

#include "home/live_ranking.h"
#include "core/resource_converter.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace korvane::home {
namespace {

using namespace dovur::v1;

// Start and duration are plain text so that a test can pass a malformed one; the name is built
// from the service id.
QVariantMap program(const char* type, int sid, int eid,
                    const QString& start = "2026-12-26T20:00:00+09:00",
                    const QString& duration = "01:00:00") {
    return QVariantMap{{"broadcast_type", type},
                       {"service_id", sid},
                       {"event_id", eid},
                       {"name", QStringLiteral("番組%1").arg(sid)},
                       {"start_time", start},
                       {"duration", duration},
                       {"contents", QVariantList{QVariantMap{{"content_nibble_level_1", 5}}}}};
}

// Rank and count are variants so that tests can pass fractions or text. Without a station list the
// one programme also becomes the only item of "programs".
QVariantMap entry(QVariant rank, QVariant count, const QVariantMap& p, QVariantList programs = {}) {
    if (programs.isEmpty()) programs = {QVariantMap{{"program", p}}};
    return QVariantMap{{"rank", rank}, {"count", count}, {"program", p}, {"programs", programs}};
}

// The branch is a variant because one test needs a branch that is not a number.
QVariantMap channel(int sid, int source, const QString& id = {}, QVariant branch = 0) {
    return QVariantMap{{"service_id", qint64(sid)},
                       {"source", qint64(source)},
                       {"channel_id", id},
                       {"branch_number", branch},
                       {"key", QString::number(sid)}};
}

// Holds just the count and the wave, which is enough for the trend class and the icon.
RankingInfo row(qint64 count, int wave) {
    return RankingInfo{{"count", count}, {"waveSource", wave}};
}

TEST(LiveRanking, DurationsOfBothShapes) {
    EXPECT_EQ(parseRankingDuration("01:30:00"), 5400);
    // The part before the dot is days: 86400 + 30 * 60 = 88200 seconds.
    EXPECT_EQ(parseRankingDuration("1.00:30:00"), 88200);
    // Text without the colon-separated shape gives 0, whereas the right shape with a non-numeric
    // part throws.
    EXPECT_EQ(parseRankingDuration("90"), 0);
    EXPECT_EQ(parseRankingDuration(""), 0);
    EXPECT_THROW((void)parseRankingDuration("01:x0:00"), RankingEntryError);
}

TEST(LiveRanking, RowsMatchViewedChannelsAndCarryTunerTimes) {
    const QVariantMap on1024 = program("tr", 1024, 7);
    const QVariantMap on1032 = program("tr", 1032, 7);
    // One entry carried by two stations. Only 1032 is among the viewed channels below, so the row
    // must take the second station although 1024 comes first.
    const QVariantList entries{entry(
        1, 1234.9, on1024, {QVariantMap{{"program", on1024}}, QVariantMap{{"program", on1032}}})};
    const auto rows = rankingInfoListFromUnifiedRankingList({channel(1032, 1)}, false, entries);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rowEpgInfo(rows[0]).stream().krserviceid(), 1032u);
    // The fractional count 1234.9 is cut off, not rounded to 1235.
    EXPECT_EQ(rowCount(rows[0]), 1234);
    // 20:00 in Japan is 11:00 UTC; the guide holds it as the tuner's wall-clock time.
    const QDateTime start = QDateTime::fromString("2026-12-26T20:00:00+09:00", Qt::ISODate);
    EXPECT_EQ(rows[0].value("startEpoch").toLongLong(), start.toSecsSinceEpoch());
    // The end is the start plus the parsed duration, here one hour.
    EXPECT_EQ(rows[0].value("endEpoch").toLongLong(), start.toSecsSinceEpoch() + 3600);
    EXPECT_EQ(KorvaneConverter::toJstDateTime(rowEpgInfo(rows[0]).epgbase().scheduledstarttime()),
              start);
    // Without a viewed channel for any station the entry is left out; tunerless it counts.
    EXPECT_TRUE(
        rankingInfoListFromUnifiedRankingList({channel(1032, 2)}, false, entries).isEmpty());
    EXPECT_EQ(rankingInfoListFromUnifiedRankingList({}, true, entries).size(), 1);
}

TEST(LiveRanking, AMalformedEntryIsSkippedAndTheRestKept) {
    // The first five entries break one thing each: the start time, a fractional rank, a count that
    // is text, the duration, and an item that is no object. Only the sixth can become a row.
    const QVariantList entries{
        entry(1, 100, program("tr", 1024, 1, "not a time")),
        entry(1.5, 100, program("tr", 1024, 2)),
        entry(3, "many", program("tr", 1024, 3)),
        entry(4, 90, program("tr", 1024, 4, "2026-12-26T20:00:00+09:00", "1:x:00")),
        QVariant(QStringLiteral("no object")),
        entry(5, 80, program("tr", 1024, 5)),
    };
    const auto rows = rankingInfoListFromUnifiedRankingList({channel(1024, 1)}, false, entries);
    ASSERT_EQ(rows.size(), 1);
    // The survivor keeps the vendor's rank 5; ranks are not renumbered after the skips.
    EXPECT_EQ(rows[0].value("rank").toInt(), 5);
}

TEST(LiveRanking, BranchReductionKeepsTheSmallestAtTheFirstPlace) {
    // Services 1 and 3 share the id "011" with branches 2 and 1. Service 3 wins with the smaller
    // branch but takes the place where service 1 stood, ahead of service 2. The empty id and the
    // branch "x" are dropped.
    const QList<QVariantMap> in{channel(1, 1, "011", 2), channel(2, 1, "021", 0),
                                channel(3, 1, "011", 1), channel(4, 1, "", 0),
                                channel(5, 1, "031", QStringLiteral("x"))};
    const auto out = keepMinBranchByChannelId(in);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].value("service_id").toInt(), 3);
    EXPECT_EQ(out[1].value("service_id").toInt(), 2);
}

TEST(LiveRanking, TrendThresholdsPerWave) {
    struct Case {
        qint64 count;
        int wave;
        ContentsTrending want;
    };
    // Wave 0 becomes hot at 500 and a trend at 1000, both inclusive. Waves 1 and 2 are tested
    // against lower limits: 300 is already a trend, 100 is hot and 99 is normal.
    for (const Case c :
         {Case{1000, 0, ContentsTrending::hotTrendLive}, Case{999, 0, ContentsTrending::nowHot},
          Case{500, 0, ContentsTrending::nowHot}, Case{499, 0, ContentsTrending::normal},
          Case{300, 1, ContentsTrending::hotTrendLive}, Case{100, 2, ContentsTrending::nowHot},
          Case{99, 1, ContentsTrending::normal}}) {
        EXPECT_EQ(contentsTrending(row(c.count, c.wave)), c.want) << c.count << " " << c.wave;
    }
    EXPECT_EQ(trendingIconPath(std::nullopt), "assets/images/LIVE_Smartphone.svg");
    EXPECT_EQ(trendingIconPath(row(1000, 0)), "assets/images/HOT_TREND_LIVE_TR_Smartphone.svg");
    // 150 lies between the satellite limits of 100 and 300, so it is hot here, while on wave 0 it
    // would be normal.
    EXPECT_EQ(trendingIconPath(row(150, 2)), "assets/images/NOW_HOT_BSCS_Smartphone.svg");
    EXPECT_EQ(trendingCaption(ContentsTrending::hotTrendLive), "今特に注目のライブ番組");
}

// The region, timestamp and device are arguments because filtering and the choice between
// duplicates depend on them.
QVariantMap word(int region, qint64 ts, const char* type, int tsid, int sid, const QString& device,
                 QVariantList words) {
    return QVariantMap{{"region", region},       {"timestamp", ts},   {"broadcast_type", type},
                       {"ts_id", tsid},          {"service_id", sid}, {"device", device},
                       {"frequent_words", words}};
}

TEST(LiveWords, FreshnessIsInclusiveAtExactly180Seconds) {
    const qint64 now = 1'800'000'000;
    // An age of 180 seconds passes in both directions, past and future, and 181 fails in both. The
    // last word is fresh but belongs to region 4, so asking for region 3 drops it.
    const QList<QVariantMap> in{
        word(3, now - 180, "TB", 1, 1, "a", {}), word(3, now - 181, "TB", 1, 2, "a", {}),
        word(3, now + 181, "TB", 1, 3, "a", {}), word(3, now + 180, "TB", 1, 4, "a", {}),
        word(4, now, "TB", 1, 5, "a", {})};
    const auto out = filterByRegionAndDedup(in, 3, now);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].value("service_id").toInt(), 1);
    EXPECT_EQ(out[1].value("service_id").toInt(), 4);
}

TEST(LiveWords, NewestThenDeviceOrderWinsAtTheFirstPosition) {
    const qint64 now = 1'800'000'000;
    // Service 101 has two words and the newer one, from device "b", wins at index 0. The two of
    // service 102 have equal timestamps, so the device order decides and "c" beats "z".
    const QList<QVariantMap> in{
        word(0, now - 20, "BS", 9, 101, "a", {"old"}), word(0, now, "BS", 9, 102, "z", {"x"}),
        word(0, now - 10, "BS", 9, 101, "b", {"new"}), word(0, now, "BS", 9, 102, "c", {"y"})};
    const auto out = filterByRegionAndDedup(in, 0, now);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].value("frequent_words").toList().front().toString(), "new");
    EXPECT_EQ(out[1].value("device").toString(), "c");
}

TEST(LiveWords, TerrestrialFirstThenSatelliteAtRegionZero) {
    const qint64 now = 1'800'000'000;
    // The region comes from bits 10 to 15 of the service id: 1024 >> 10 is 1, so this terrestrial
    // word lies in region 1.
    const int region = (1024 >> 10) & 0x3F;
    const QList<QVariantMap> in{word(region, now, "TB", 0x7FE0, 1024, "a", {"天気", 5, "野球"}),
                                word(0, now, "BS", 0x4010, 101, "a", {"中継"})};
    LiveWordChannels channels{{channel(1024, 1)}, {channel(101, 2)}, {}};
    // The number 5 between the two words is left out because it is not text.
    EXPECT_EQ(liveWordsWithTuner(in, channels, "TB", 0x7FE0, 1024, now),
              (QStringList{"天気", "野球"}));
    // The satellite word is stored under region 0, so it is found although the terrestrial channel
    // belongs to region 1.
    EXPECT_EQ(liveWordsWithTuner(in, channels, "BS", 0x4010, 101, now), (QStringList{"中継"}));
    // With an empty second argument and no value for the third, nothing comes back even though
    // both words are fresh.
    EXPECT_TRUE(liveWordsTunerless(in, {}, std::nullopt, now).isEmpty());
}

}  // namespace
}  // namespace korvane::home
