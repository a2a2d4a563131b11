/*
 * Runs the keyword history and the rankings cache against the fixture's database, passing explicit
 * times in most tests so that order and expiry can be checked exactly. Keywords go in through a
 * collection or through the database service and are read back as a joined list, newest first. The
 * cache test moves the load time around one fixed save time to find the last moment at which an
 * entry is still returned.
 */
#include "store/db/search_history.h"
#include "../store_fixtures.h"
#include "store/db/unified_rankings_cache.h"

using namespace korvane;
using namespace korvane::store;
using korvane::test::utc;

namespace {

using SearchHistoryTest = korvane::test::StoreTest;

// Joins in list order, so a single comparison checks content, order and number of entries. Test
// keywords must not contain a comma.
QString keywords(const std::vector<SearchHistory>& list) {
    QStringList out;
    for (const SearchHistory& h : list) out.append(h.keyword);
    return out.join(',');
}

TEST_F(SearchHistoryTest, NewestFirstOncePerKeywordAndCaseCounts) {
    SearchHistoryCollection history(db());
    const QDateTime t = utc(2024, 3, 10, 3);
    history.addSearchKeyword("ニュース", t);
    history.addSearchKeyword("News", t.addSecs(1));
    history.addSearchKeyword("news", t.addSecs(2));
    EXPECT_EQ(keywords(history.fetchSearchHistory()), "news,News,ニュース");
    // Searched again: one entry, with the new time, at the top.
    history.addSearchKeyword("ニュース", t.addSecs(3));
    const auto list = history.fetchSearchHistory();
    EXPECT_EQ(keywords(list), "ニュース,news,News");
    EXPECT_EQ(list[0].timestamp, t.addSecs(3));
    EXPECT_EQ(history.count(), 3);
    history.removeSearchKeyword("news");
    EXPECT_EQ(keywords(history.fetchSearchHistory()), "ニュース,News");
    history.removeAllSearchKeywords();
    EXPECT_EQ(history.count(), 0);
}

TEST_F(SearchHistoryTest, KeepsAHundredAndShowsTen) {
    SearchHistoryCollection history(db());
    const QDateTime t = utc(2024, 3, 10, 3);
    // Fills the history exactly to its limit, k0 oldest and k99 newest, so nothing has been
    // dropped yet.
    for (int i = 0; i < 100; ++i) history.addSearchKeyword(QString("k%1").arg(i), t.addSecs(i));
    EXPECT_EQ(history.count(), 100);
    history.addSearchKeyword("k100", t.addSecs(100));  // the 101st distinct keyword
    EXPECT_EQ(history.count(), 100);
    const auto shown = history.fetchSearchHistory();
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown.front().keyword, "k100");
    EXPECT_EQ(shown.back().keyword, "k91");
    // Queries the table directly because the fetch shows ten entries at most. With k0 gone and k1
    // still there, exactly the oldest row made room.
    EXPECT_EQ(db().execAndGet("SELECT count(*) FROM search_history WHERE keyword = 'k0'").getInt(),
              0);
    EXPECT_EQ(db().execAndGet("SELECT count(*) FROM search_history WHERE keyword = 'k1'").getInt(),
              1);
}

TEST_F(SearchHistoryTest, TheDatabaseServiceOffersTheOperations) {
    auto& service = DatabaseService::instance();
    service.addSearchKeyword("天気");
    service.addSearchKeyword("野球");
    EXPECT_EQ(keywords(service.fetchSearchHistory()), "野球,天気");
    service.removeSearchKeyword("野球");
    EXPECT_EQ(keywords(service.fetchSearchHistory()), "天気");
    service.removeAllSearchKeywords();
    EXPECT_TRUE(service.fetchSearchHistory().empty());
}

TEST_F(SearchHistoryTest, RankingCacheLivesTenMinutes) {
    const QDateTime t = utc(2024, 3, 10, 3);
    EXPECT_FALSE(loadUnifiedRankingsCache(db(), t).has_value());
    saveUnifiedRankingsCache("all", db(), "[1]", t);
    saveUnifiedRankingsCache("all", db(), "[2]", t);
    saveUnifiedRankingsCache("bs", db(), "[3]", t);
    // The second save under "all" replaced the first, so three saves leave two rows.
    EXPECT_EQ(count("unified_rankings_cache"), 2);
    EXPECT_EQ(loadUnifiedRankingsCache(db(), t.addSecs(599)), QString("[2]"));
    // The limit is inclusive: an entry exactly 600 seconds old still loads, one second more and it
    // does not.
    EXPECT_EQ(loadUnifiedRankingsCache(db(), t.addSecs(600)), QString("[2]"));
    EXPECT_FALSE(loadUnifiedRankingsCache(db(), t.addSecs(601)).has_value());
    UnifiedRankingsCache record;
    record.timestamp = t;
    // The same limit in milliseconds: an age of 600000 is still valid, 600001 is expired.
    EXPECT_FALSE(record.isExpired(t.addMSecs(600000)));
    EXPECT_TRUE(record.isExpired(t.addMSecs(600001)));
}

}  // namespace
