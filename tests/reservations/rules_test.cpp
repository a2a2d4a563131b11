// The reservation rules over a small stored guide: repeat masks, the two windows, the guide
// match, overlaps, event sets and lookups, the failure texts and the qualities. The suite runs
// under TZ=UTC and TZ=Asia/Tokyo: every result is Japan time either way.

#include "core/app_preferences.h"
#include "reservation_fixture.h"
#include "reservations/record_helper.h"
#include "reservations/record_state.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_helper.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::reservations;
using namespace dovur::v1;
using test::jst;
using test::reservation;

namespace {

// Monday 6 January 2025, noon in Japan.
const QDateTime kNow = jst(2025, 1, 6, 12);

class RulesTest : public test::StoreTest {
  protected:
    std::unique_ptr<ReservationGuide> guide = makeDatabaseGuide();
};

std::vector<QDateTime> starts(const std::vector<Occurrence>& occ) {
    std::vector<QDateTime> out;
    for (const auto& o : occ) out.push_back(o.start);
    return out;
}

}  // namespace

TEST(RepeatRuleTest, MasksMatchTheirDaysAsWholeNumbers) {
    // The week from Sunday 5 to Saturday 11 January 2025; the reservation starts on Wed 8.
    struct Case {
        std::uint32_t mask;
        QString days;  // one letter per day, Sunday first: x matches
    };
    const Case cases[] = {
        {0, "...x..."},          {1, "x......"},   {2, ".x....."},   {4, "..x...."},
        {8, "...x..."},          {16, "....x.."},  {32, ".....x."},  {64, "......x"},
        {62, ".xxxxx."},         {126, ".xxxxxx"}, {127, "xxxxxxx"}, {10, "......."},
        {65, "......."},         {6, "......."},   {3, "......."},   {128, "......."},
        {0xFFFFFFFF, "......."},
    };
    for (const auto& c : cases) {
        const auto r = reservation(1, jst(2025, 1, 8, 21), 1800, c.mask);
        QString got;
        for (int d = 5; d <= 11; ++d) got += _matchesRepeat(r, QDate(2025, 1, d)) ? 'x' : '.';
        EXPECT_EQ(got, c.days) << "mask " << c.mask;
    }
}

TEST(RepeatRuleTest, WindowsOfOneOffsAndDailies) {
    const QDateTime to = kNow.addSecs(kLookAheadSeconds);
    // A one-off today at 21:00: one occurrence; nine days ahead: none.
    const auto today = reservation(1, jst(2025, 1, 6, 21), 1800);
    EXPECT_EQ(_expandOccurrences(today, reservationStart(today), to),
              (std::vector<Occurrence>{{jst(2025, 1, 6, 21), jst(2025, 1, 6, 21, 30)}}));
    const auto later = reservation(2, jst(2025, 1, 15, 21), 1800);
    EXPECT_TRUE(_expandOccurrences(later, reservationStart(later), to).empty());
    // 10 and 65 never record.
    for (std::uint32_t mask : {10u, 65u})
        EXPECT_TRUE(
            _expandOccurrences(reservation(3, jst(2025, 1, 6, 21), 1800, mask), kNow, to).empty());

    // A daily begun 20 days back, at 21:00: from its start it runs 20 days back to the last
    // start before now + eight days; from now it begins with today's.
    const auto daily = reservation(4, jst(2024, 12, 17, 21), 3600, 127);
    const auto fromStart = starts(_expandOccurrences(daily, reservationStart(daily), to));
    ASSERT_EQ(fromStart.size(), 28u);
    EXPECT_EQ(fromStart.front(), jst(2024, 12, 17, 21));
    EXPECT_EQ(fromStart.back(), jst(2025, 1, 13, 21));
    EXPECT_EQ(starts(_expandOccurrences(daily, kNow, to)).front(), jst(2025, 1, 6, 21));
    // One at 09:00 has ended today: the window from now begins tomorrow.
    const auto morning = reservation(5, jst(2024, 12, 17, 9), 3600, 127);
    EXPECT_EQ(starts(_expandOccurrences(morning, kNow, to)).front(), jst(2025, 1, 7, 9));

    // Seen on a Monday, a Wednesday weekly that starts the Wednesday after next: the window
    // from now counts the coming Wednesday, the one from its start counts none.
    const auto weekly = reservation(6, jst(2025, 1, 15, 20), 3600, 8);
    EXPECT_EQ(starts(_expandOccurrences(weekly, kNow, to)),
              (std::vector<QDateTime>{jst(2025, 1, 8, 20)}));
    EXPECT_TRUE(_expandOccurrences(weekly, reservationStart(weekly), to).empty());

    // Nonsense does not crash: a huge or negative duration, no start at all.
    auto odd = reservation(7, jst(2025, 1, 6, 21), std::numeric_limits<std::int32_t>::max(), 127);
    EXPECT_FALSE(_expandOccurrences(odd, kNow, to).empty());
    odd.set_duration(-5000);
    EXPECT_NO_THROW((void)_expandOccurrences(odd, kNow, to));
    odd.clear_starttime();
    EXPECT_NO_THROW((void)_expandOccurrences(odd, reservationStart(odd), to));
}

TEST(RepeatRuleTest, WeekdayBitAndHeaderRange) {
    EXPECT_EQ(repeatFlagFromDate(QDate(2025, 1, 5)), 1u);    // Sunday
    EXPECT_EQ(repeatFlagFromDate(QDate(2025, 1, 6)), 2u);    // Monday
    EXPECT_EQ(repeatFlagFromDate(QDate(2025, 1, 11)), 64u);  // Saturday
    // Instants in any zone read in Japan time.
    const QDateTime start = jst(2025, 1, 6, 23, 30);
    EXPECT_EQ(formatJpRange(start, 1800), "2025/1/6(月) 23:30 - 24:00");
    EXPECT_EQ(formatJpRange(start, 3600), "2025/1/6(月) 23:30 - 00:30");
    EXPECT_EQ(formatJpRange(start.toUTC(), 3600), "2025/1/6(月) 23:30 - 00:30");
    EXPECT_EQ(formatJpRange(jst(2025, 1, 12, 0), 86400), "2025/1/12(日) 00:00 - 24:00");
}

TEST_F(RulesTest, OverlapsAreStrictAndSkipDone) {
    const auto a = reservation(1, jst(2025, 1, 6, 20), 3600, 0, "A", 1, 1);
    const auto touching = reservation(2, jst(2025, 1, 6, 21), 3600, 0, "B", 1, 2);
    const auto crossing = reservation(3, jst(2025, 1, 6, 20, 59), 3660, 0, "C", 1, 3);
    auto done = reservation(4, jst(2025, 1, 6, 20, 30), 600, 0, "D", 1, 4);
    done.set_state(DMS_X_SRS_STATE_DONE);
    const ReservationList list{a, touching, crossing, done};
    GuideMatcher m(guide.get(), kNow);
    const auto ofA = m.findOverlappingItems(a, list);
    ASSERT_EQ(ofA.size(), 1);
    EXPECT_EQ(ofA[0].id(), 3u);
    EXPECT_TRUE(m.findOverlappingItems(done, list).isEmpty());
    EXPECT_EQ(findOverlappingItemsSimple(a, list, kNow).size(), 1);
    // Reservations of different services or tuners still overlap: only time counts.
    EXPECT_EQ(m.findOverlappingItems(crossing, list).size(), 2);
}

TEST_F(RulesTest, GuideCorrectionMatchesTheNearestEntryOfTheSameTitle) {
    const QDateTime occ = jst(2025, 1, 7, 19);
    // Same title 10 minutes before and after (the earlier wins), one of another title at the
    // exact time, and entries exactly 14,400 s and 14,401 s away for a second reservation.
    test::storeGuide(db(), 16625, 101,
                     {{occ.addSecs(-600), 5, "ニュース７", 501},
                      {occ, 5, "天気予報", 502},
                      {occ.addSecs(600), 5, "ニュース７", 503}},
                     kNow);
    test::storeGuide(
        db(), 16625, 102,
        {{occ.addSecs(14400), 30, "映画", 601}, {occ.addSecs(-14401), 30, "映画", 602}}, kNow);
    GuideMatcher m(guide.get(), kNow);
    const auto news = reservation(1, occ, 1800, 0, "ニュース７", 16625, 101);
    auto matched = m.searchEpgInfo(news);
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0].eventId, 501);
    // The occurrence moves onto the matched entry's times.
    EXPECT_EQ(m._expandOccurrencesWithEpgSearch(news),
              (std::vector<Occurrence>{{occ.addSecs(-600), occ.addSecs(-300)}}));

    const auto film = reservation(2, occ, 1800, 0, "映画", 16625, 102);
    matched = m.searchEpgInfo(film);
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0].eventId, 601);

    // No entry of that title: no match, the occurrence stays as it was.
    const auto other = reservation(3, occ, 1800, 0, "ドラマ", 16625, 101);
    EXPECT_TRUE(m.searchEpgInfo(other).empty());
    EXPECT_EQ(m._expandOccurrencesWithEpgSearch(other),
              (std::vector<Occurrence>{{occ, occ.addSecs(1800)}}));
    // An odd mask has no occurrences, so no match and no query.
    const int before = m.guideQueries();
    EXPECT_TRUE(m.searchEpgInfo(reservation(4, occ, 1800, 65, "ニュース７", 16625, 101)).empty());
    EXPECT_EQ(m.guideQueries(), before);
}

TEST_F(RulesTest, EventSetsAndLookupsCostOneQueryPerReservation) {
    const QDateTime occ = jst(2025, 1, 7, 19);
    test::storeGuide(db(), 16625, 101,
                     {{occ, 60, "ニュース７", 700}, {occ.addDays(1), 60, "ニュース７", 701}}, kNow);
    const auto daily = reservation(1, occ, 3600, 127, "ニュース７", 16625, 101);
    const auto clash = reservation(2, occ.addSecs(1800), 3600, 0, "映画", 16625, 102);
    const auto lone = reservation(3, jst(2025, 1, 10, 8), 600, 0, "ドラマ", 16625, 103);
    const ReservationList list{daily, clash, lone};
    const auto sets = buildEventSets(list, guide.get(), kNow);
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets[0].epgItems.size(), 2u);
    ASSERT_EQ(sets[0].overlappingItems.size(), 1);
    EXPECT_EQ(sets[0].overlappingItems[0].id(), 2u);
    EXPECT_TRUE(sets[2].overlappingItems.isEmpty());

    GuideMatcher m(guide.get(), kNow);
    for (const auto& r : list) (void)m.findOverlappingItems(r, list);
    EXPECT_EQ(m.guideQueries(), 3);

    store::VideoEPGInfoEntity entry = sets[0].epgItems[1];
    ASSERT_TRUE(findReservationItem(sets, entry).has_value());
    EXPECT_EQ(findReservationItem(sets, entry)->id(), 1u);
    EXPECT_EQ(findOverlappingList(sets, entry)->size(), 1);
    entry.eventId = 9999;
    EXPECT_FALSE(findReservationItem(sets, entry).has_value());
    const QVariantMap channel{
        {"network_id", 4}, {"service_id", 101}, {"ts_id", 16625}, {"event_id", 700}};
    ASSERT_TRUE(findReservationItemFromChannel(sets, channel).has_value());
    EXPECT_EQ(findOverlappingListFromChannel(sets, channel)->size(), 1);
    // Without a guide match the reservation is still found by itself.
    EXPECT_TRUE(findOverlappingListFromReservation(sets, lone)->isEmpty());
    EXPECT_FALSE(findReservationItemFromChannel(sets, {{"service_id", 103}}).has_value());

    // The sorted list: earliest first, equal starts in list order.
    const auto sorted = sortedReservations({lone, clash, daily});
    EXPECT_EQ(sorted[0].id(), 1u);
    EXPECT_EQ(sorted[2].id(), 3u);
}

TEST(FailureTextTest, TextsFollowTheirOrderAndVariants) {
    EXPECT_TRUE(recordMessageForRS(0, false, false).isEmpty());
    for (std::uint32_t bits : {0x800u, 0x1000u, 0x8000u})
        EXPECT_TRUE(recordMessageForRS(bits, false, false).isEmpty());
    EXPECT_EQ(recordMessageForRS(0x3, false, false),
              (QStringList{"HDD容量不足のため、録画を中止しました。",
                           "予約重複、もしくは番組編成変更などの理由により予定された番組が行われ"
                           "なかったため、録画を中止しました。"}));
    EXPECT_EQ(recordMessageForRS(0x80000000u, false, false),
              QStringList{"問題が発生したため、録画を中止しました。"});
    struct Case {
        std::uint32_t bits;
        bool cloud, partial;
        const char* text;
    };
    const Case cases[] = {
        {0x4, false, false, "HDDが存在しないため、録画を中止しました。"},
        {0x4, false, true, "HDDが存在しないため、録画を中止しました。"},
        {0x4, true, false, "ストレージ契約期限切れのため、録画を中止しました。"},
        {0x4, true, true, "ストレージ契約期限切れのため、番組の一部のみ録画されています。"},
        {0x2, true, true, "クラウドストレージ容量不足のため、録画を中断しました。"},
        {0x100, false, true, "CASエラーのため、録画できませんでした。"},
        {0x40, true, true, "未契約番組があります。未契約番組部分は録画できません。"},
        {0x10, false, true, "放送中の番組がなくなったため、録画を中断しました。"},
        {0x80000000u, false, true, "問題が発生したため、録画を中断しました。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordMessageForRS(c.bits, c.cloud, c.partial), QStringList{c.text})
            << std::hex << c.bits << c.cloud << c.partial;
    // All fourteen causes at once come in the fixed order.
    const QStringList all = recordMessageForRS(0xFFFFFFFFu, false, false);
    ASSERT_EQ(all.size(), 14);
    EXPECT_EQ(all.first(), "HDD容量不足のため、録画を中止しました。");
    EXPECT_EQ(all.last(), "予約番組未放送のため、録画を中止しました。");
}

TEST(QualityPreferenceTest, UnsetStoredAndUnknownValues) {
    AppPreferences::instance().init(nullptr, test::freshDir("quality") + "/preferences.ini");
    EXPECT_EQ(getRecordQualityToSP(), DMS_X_SRS_QUALITY_TC_MID_RES);
    setRecordQualityToSP(DMS_X_SRS_QUALITY_DR);
    EXPECT_EQ(getRecordQualityToSP(), DMS_X_SRS_QUALITY_DR);
    AppPreferences::instance().setInt(prefkeys::defaultRecordQuality, 9);
    EXPECT_EQ(getRecordQualityToSP(), DMS_X_SRS_QUALITY_TC_MID_RES);
    setOutsideLiveQualityToSP(DMS_X_SRS_QUALITY_TC_LOW_4_RES);
    EXPECT_EQ(getOutsideLiveQualityToSP(), DMS_X_SRS_QUALITY_TC_LOW_4_RES);
}
